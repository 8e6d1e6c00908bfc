#pragma once
// HTML of the Kick stand-in: embedded player, channel page, sign-in form and its outcome.
#include <string>

namespace lumora::devserver {

std::string embed_page(const std::string& slug, const std::string& playlist_url, bool live,
                       bool muted);
std::string channel_page(const std::string& slug, const std::string& display_name,
                         const std::string& title, bool live);
std::string signin_page(const std::string& state, const std::string& error);
std::string linked_page(const std::string& slug);
std::string avatar_svg(const std::string& slug);

}  // namespace lumora::devserver
