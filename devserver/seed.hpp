#pragma once
#include <string>
#include <utility>
#include <vector>

#include "club.hpp"

namespace lumora::devserver {

// Demo members: some linked and live (pinned online), some open to swaps, swaps in every state.
// Passwords are random and printed once; seeding again gives the same members new passwords.
std::vector<std::pair<std::string, std::string>> seed_demo(Club& club);

}  // namespace lumora::devserver
