#pragma once
// The trusted comment a release is signed with. It is the only signed text beside the
// installer, so the release's version is bound through it: a manifest can't relabel an old,
// genuinely signed installer as a newer release. The form lives in release_comment.txt, read
// by the release tool too: "{version}" and "{name}" stand for the release's version and its
// file name. Pure functions.
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

// The form as the release tool writes it, e.g. "Lumora {version} {name}".
std::string_view release_comment_form();

std::string release_comment(std::string_view form, std::string_view version, std::string_view name);

// The version named by a comment written in `form`: the text its "{version}" stands for.
Result<std::string> release_comment_version(std::string_view form, std::string_view comment);

// Refuses a verified installer whose trusted comment names another version than `version`
// (the manifest's, in normal form), so nothing older is ever written or started.
Result<void> check_release_comment(std::string_view comment, std::string_view version);

}  // namespace lumora::updater
