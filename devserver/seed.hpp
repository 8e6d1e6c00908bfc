#pragma once
#include <string>
#include <utility>
#include <vector>

#include "club.hpp"

namespace lumora::devserver {

// Demo members: some linked and live (pinned online), some open to swaps, swaps in every state.
// Seeded once per data folder: passwords are random and returned only by the seeding that
// creates the members; on a folder that has them already nothing changes and nothing is returned.
std::vector<std::pair<std::string, std::string>> seed_demo(Club& club);

}  // namespace lumora::devserver
