/*
 * Writes and reads the signed release comment through one template, and compares the version in it
 * with the one offered. release_comment fills the placeholders; release_comment_version walks
 * template and comment side by side to get the version back. check_release_comment uses the latter
 * with the compiled-in form and puts the same refusal text before each failure.
 */
#include "shell/updater/release_comment.hpp"

#include <vector>

#include "shell/core/ascii.hpp"
#include "shell/updater/semver.hpp"

namespace lumora::updater {

// Without extern, a const at namespace scope would be local to this file and need its value here.
extern const std::string_view release_comment_text;  // release_comment.txt, compiled in

namespace {

constexpr std::string_view kVersion = "{version}";
constexpr std::string_view kName = "{name}";

// At most this much of a hostile comment goes into a message.
std::string shown(std::string_view comment) {
  constexpr std::size_t kShown = 120;
  return comment.size() > kShown ? std::string(comment.substr(0, kShown)) + "…"
                                 : std::string(comment);
}

}  // namespace

std::string_view release_comment_form() { return trim(release_comment_text); }

std::string release_comment(std::string_view form, std::string_view version,
                            std::string_view name) {
  std::string out;
  // Inserted values go straight to the output and are not scanned again, so a name that holds
  // "{version}" stays as it is.
  while (!form.empty()) {
    if (form.starts_with(kVersion)) {
      out += version;
      form.remove_prefix(kVersion.size());
    } else if (form.starts_with(kName)) {
      out += name;
      form.remove_prefix(kName.size());
    } else {
      out += form.front();
      form.remove_prefix(1);
    }
  }
  return out;
}

Result<std::string> release_comment_version(std::string_view form, std::string_view comment) {
  const std::string mismatch =
      "the signed comment `" + shown(comment) + "` is not of the form `" + std::string(form) + "`";
  std::string version;
  bool have_version = false;
  while (!form.empty()) {
    const bool is_version = form.starts_with(kVersion);
    if (is_version || form.starts_with(kName)) {
      form.remove_prefix(is_version ? kVersion.size() : kName.size());
      // A placeholder runs to the next literal text of the form (or to the end), and is never
      // empty; versions and file names hold no spaces.
      std::size_t literal_end = form.find('{');
      std::string_view literal = form.substr(0, literal_end);
      // With the form "Lumora {version} {name}" and the comment "Lumora 1.4.0 setup.exe", the
      // literal after the version is " ", found at 5, so the value is "1.4.0"; the name has no
      // literal after it and takes the rest. Two placeholders with nothing between them never
      // match, as the first leaves the second empty.
      std::size_t end = literal.empty() ? comment.size() : comment.find(literal);
      if (end == 0 || end == std::string_view::npos) return fail(mismatch);
      std::string_view value = comment.substr(0, end);
      if (value.find(' ') != std::string_view::npos) return fail(mismatch);
      if (is_version) {
        version = std::string(value);
        have_version = true;
      }
      comment.remove_prefix(end);
    } else {
      if (comment.empty() || comment.front() != form.front()) return fail(mismatch);
      comment.remove_prefix(1);
      form.remove_prefix(1);
    }
  }
  // Text left over after the form, or a form without "{version}", is a mismatch too.
  if (!comment.empty() || !have_version) return fail(mismatch);
  return version;
}

Result<void> check_release_comment(std::string_view comment, std::string_view version) {
  const std::string refused = "The update was refused: ";
  auto named = release_comment_version(release_comment_form(), comment);
  if (!named) return fail(refused + named.error());
  auto signed_version = parse_version(*named);
  auto offered = parse_version(version);
  // Compared as parsed versions, not as text. If either side can't be parsed, the update is
  // refused just as for a different version.
  if (!signed_version || !offered || compare(*signed_version, *offered) != 0)
    return fail(refused + "the installer is signed as version " + shown(*named) +
                ", but the update offers version " + std::string(version));
  return {};
}

}  // namespace lumora::updater
