/*
 * Turns the text of an update manifest into a decision: an update to offer, nothing newer, or a
 * failure with its reason. parse_manifest_json makes the tree that decide_update takes;
 * decide_update then calls parse_manifest for typed fields, choose_entry for the download and
 * compare for the versions. The first fault found ends the work. A successful parse_manifest
 * leaves exactly one of platforms and flat set, and choose_entry relies on that.
 */
#include "shell/updater/manifest.hpp"

#include "shell/core/json_nesting.hpp"

namespace lumora::updater {

namespace {

using nlohmann::json;

std::string type_error(const std::string& field, const char* expected, const json& value) {
  return "invalid type for `" + field + "`: expected " + expected + ", got " + value.type_name();
}

// A string field that may be absent (or null); present with another type is a fault.
Result<std::optional<std::string>> optional_string(const json& obj, const std::string& field,
                                                   const std::string& shown) {
  auto it = obj.find(field);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(type_error(shown, "a string", *it));
  return std::optional<std::string>(it->get<std::string>());
}

// Both fields are required here, so an empty result from optional_string becomes a failure. The
// messages carry the key, as in "platforms.windows-x86_64.url", to show which entry is at fault.
Result<PlatformEntry> platform_entry(const json& value, const std::string& key) {
  const std::string where = "platforms." + key;
  if (!value.is_object()) return fail(type_error(where, "an object", value));
  auto url = optional_string(value, "url", where + ".url");
  if (!url) return url.failure();
  if (!*url) return fail("the `url` field was not set on the `" + key + "` platform entry");
  auto sig = optional_string(value, "signature", where + ".signature");
  if (!sig) return sig.failure();
  if (!*sig) return fail("the `signature` field was not set on the `" + key + "` platform entry");
  return PlatformEntry{**url, **sig};
}

}  // namespace

Result<json> parse_manifest_json(std::string_view body) {
  if (!json_nesting_within(body, kMaxManifestDepth))
    return fail("the update manifest is nested more than " + std::to_string(kMaxManifestDepth) +
                " levels deep");
  // With exceptions off, bad text yields a discarded value instead of a throw, so that has to be
  // tested before the result is used as a document.
  auto doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_discarded()) return doc;
  // Parsed again only for the parser's own message.
  try {
    [[maybe_unused]] const json again = json::parse(body);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  return fail("the update manifest is not JSON");
}

Result<Manifest> parse_manifest(const json& j) {
  if (!j.is_object()) return fail(type_error("manifest", "an object", j));
  Manifest m;

  auto version = optional_string(j, "version", "version");
  if (!version) return version.failure();
  // The name field stands in only when version is absent or null. A version of another type has
  // already failed above, and an empty string counts as present and goes to parse_version.
  if (!*version) {
    version = optional_string(j, "name", "name");
    if (!version) return version.failure();
  }
  if (!*version) return fail("missing field `version`");
  auto parsed = parse_version(**version);
  if (!parsed) return parsed.failure();
  m.version = std::move(*parsed);

  auto notes = optional_string(j, "notes", "notes");
  if (!notes) return notes.failure();
  m.notes = std::move(*notes);

  auto date = optional_string(j, "pub_date", "pub_date");
  if (!date) return date.failure();
  if (*date) {
    auto t = parse_rfc3339(**date);
    if (!t) return fail("invalid value for `pub_date`: " + t.error());
    m.pub_date = *t;
  }

  auto platforms = j.find("platforms");
  // A platforms object, even an empty one, decides the form: a top-level url and signature beside
  // it are not read. A null one counts as absent and leads to the flat form.
  if (platforms != j.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return fail(type_error("platforms", "an object", *platforms));
    std::map<std::string, PlatformEntry> entries;
    // Each entry is checked, not just this machine's, so one entry without a signature fails the
    // whole manifest.
    for (auto it = platforms->begin(); it != platforms->end(); ++it) {
      auto entry = platform_entry(it.value(), it.key());
      if (!entry) return entry.failure();
      entries.emplace(it.key(), std::move(*entry));
    }
    m.platforms = std::move(entries);
    return m;
  }

  auto url = optional_string(j, "url", "url");
  if (!url) return url.failure();
  if (!*url) return fail("the `url` field was not set on the updater response");
  auto sig = optional_string(j, "signature", "signature");
  if (!sig) return sig.failure();
  if (!*sig) return fail("the `signature` field was not set on the updater response");
  m.flat = PlatformEntry{**url, **sig};
  return m;
}

// With os "windows", arch "x86_64" and kind "nsis" this gives "windows-x86_64-nsis", then
// "windows-x86_64". The order matters, as choose_entry takes the first key it finds.
std::vector<std::string> platform_keys(const Target& target) {
  std::string base = target.os + "-" + target.arch;
  if (target.kind) return {base + "-" + *target.kind, base};
  return {base};
}

Result<PlatformEntry> choose_entry(const Manifest& manifest, const Target& target) {
  // Without platforms, parse_manifest has either set flat or failed. A Manifest built in another
  // way must keep that rule, or this dereference is invalid.
  if (!manifest.platforms) return *manifest.flat;
  auto keys = platform_keys(target);
  for (const auto& key : keys) {
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
  }
  std::string list;
  for (const auto& key : keys) list += (list.empty() ? "" : ", ") + key;
  return fail("None of the fallback platforms `" + list +
              "` were found in the response `platforms` object");
}

Result<std::optional<AvailableUpdate>> decide_update(json j, const Version& running,
                                                     const Target& target) {
  auto manifest = parse_manifest(j);
  if (!manifest) return manifest.failure();
  auto entry = choose_entry(*manifest, target);
  if (!entry) return entry.failure();
  // An equal version is not newer: running 2.1.0 against a manifest for 2.1.0 or 2.0.9 gives
  // nullopt.
  if (compare(manifest->version, running) <= 0) return std::optional<AvailableUpdate>();
  AvailableUpdate u;
  u.current_version = to_string(running);
  u.version = to_string(manifest->version);
  if (manifest->pub_date) u.date = format_rfc3339(*manifest->pub_date);
  u.body = manifest->notes;
  // The manifest holds its own copies of the strings, so moving the tree away leaves the entry
  // below intact.
  u.raw_json = std::move(j);
  u.entry = std::move(*entry);
  return std::optional<AvailableUpdate>(std::move(u));
}

}  // namespace lumora::updater
