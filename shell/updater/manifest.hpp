#pragma once
// The update manifest served at "/updates/latest.json": reading it, choosing this machine's
// entry and deciding whether it offers a newer release. Pure functions.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/result.hpp"
#include "shell/updater/rfc3339.hpp"
#include "shell/updater/semver.hpp"

namespace lumora::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Either the platforms map, or the flat form's one entry for every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> flat;
};

// A manifest body as JSON. Nothing real nests deeper than a few levels; a deeper text is
// refused before the library builds (and later copies) a tree for it.
inline constexpr int kMaxManifestDepth = 32;
Result<nlohmann::json> parse_manifest_json(std::string_view body);

Result<Manifest> parse_manifest(const nlohmann::json& json);

// What this program is, for the platform keys: "windows", "x86_64", and the installer kind
// stamped into it ("nsis"), if any.
struct Target {
  std::string os;
  std::string arch;
  std::optional<std::string> kind;
};

// The keys tried in order: with the kind first, then without.
std::vector<std::string> platform_keys(const Target& target);

Result<PlatformEntry> choose_entry(const Manifest& manifest, const Target& target);

// What a check hands to the page.
struct AvailableUpdate {
  std::string current_version;
  std::string version;              // normal form
  std::optional<std::string> date;  // pub_date re-written
  std::optional<std::string> body;  // notes
  nlohmann::json raw_json;          // for the page's answer only: not kept after it
  PlatformEntry entry;
};

// The entry is chosen before the versions are compared, so a manifest without an entry for
// this machine fails even when it offers nothing newer. nullopt: nothing newer.
Result<std::optional<AvailableUpdate>> decide_update(nlohmann::json json, const Version& running,
                                                     const Target& target);

}  // namespace lumora::updater
