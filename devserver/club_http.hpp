#pragma once
#include <httplib.h>

#include <string>

#include "club.hpp"
#include "feed_hub.hpp"

namespace lumora::devserver {

// Routes of the club server: the REST operations, both feeds, CORS, update manifest and files.
void mount_club(httplib::Server& server, Club& club, FeedHub& hub, const std::string& releases_dir);

}  // namespace lumora::devserver
