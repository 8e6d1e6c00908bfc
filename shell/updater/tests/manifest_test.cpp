/*
 * Checks the path from the text of an update manifest to the decision whether to offer an update.
 * Text is first parsed under a nesting limit, then the JSON is checked for its fields, and finally
 * an entry is picked for the target and the versions are compared. A decision has three outcomes:
 * an error, success without a value when nothing newer exists, and success with the update.
 * Expected errors are mostly given as the start of the message, with an empty string for success.
 */
#include "shell/updater/manifest.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

using nlohmann::json;

// With this kind the lookup tries windows-x86_64-nsis first and then windows-x86_64.
const Target kNsis{"windows", "x86_64", std::string("nsis")};

// For valid version literals only, since the parse result is dereferenced unchecked.
Version running(const char* v) { return *parse_version(v); }

TEST(Manifest, ParsingMessages) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // "" when it parses; otherwise the start of the message
  };
  // A flat manifest needs a url and a signature at the top; one with platforms needs them in the
  // platform entry instead, and the message then names that entry. A null for notes counts as
  // absent, while a number there is an error. An unknown field may hold anything.
  const Case cases[] = {
      {"flat", R"({"version":"0.2.0","url":"https://x/a.exe","signature":"s"})", ""},
      {"name for version", R"({"name":"0.2.0","url":"https://x/a.exe","signature":"s"})", ""},
      {"platforms, top-level url ignored",
       R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", ""},
      {"unknown fields ignored",
       R"({"version":"0.2.0","url":"u","signature":"s","extra":[1,2],"notes":null})", ""},
      {"no url", R"({"version":"0.2.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {"no signature", R"({"version":"0.2.0","url":"https://x/a.exe"})",
       "the `signature` field was not set on the updater response"},
      {"bad pub_date",
       R"({"version":"0.2.0","url":"u","signature":"s","pub_date":"2025-13-01T00:00:00Z"})",
       "invalid value for `pub_date`: month out of range"},
      {"no version", R"({"url":"u","signature":"s"})", "missing field `version`"},
      {"bad version", R"({"version":"zero","url":"u","signature":"s"})", "invalid version `zero`"},
      {"version of the wrong type", R"({"version":2,"url":"u","signature":"s"})",
       "invalid type for `version`: expected a string, got number"},
      {"url of the wrong type", R"({"version":"0.2.0","url":["u"],"signature":"s"})",
       "invalid type for `url`: expected a string, got array"},
      {"signature of the wrong type", R"({"version":"0.2.0","url":"u","signature":{}})",
       "invalid type for `signature`: expected a string, got object"},
      {"notes of the wrong type", R"({"version":"0.2.0","url":"u","signature":"s","notes":1})",
       "invalid type for `notes`"},
      {"pub_date of the wrong type",
       R"({"version":"0.2.0","url":"u","signature":"s","pub_date":20250101})",
       "invalid type for `pub_date`"},
      {"platforms of the wrong type", R"({"version":"0.2.0","platforms":[]})",
       "invalid type for `platforms`: expected an object, got array"},
      {"platform entry without signature",
       R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u"}}})",
       "the `signature` field was not set on the `windows-x86_64` platform entry"},
      {"platform entry of the wrong type",
       R"({"version":"0.2.0","platforms":{"windows-x86_64":"u"}})",
       "invalid type for `platforms.windows-x86_64`"},
      {"not an object", R"(["0.2.0"])", "invalid type for `manifest`: expected an object"},
  };
  for (const Case& c : cases) {
    // json::parse throws on malformed text, so the rows have to be valid JSON; only their shape is
    // under test here.
    auto m = parse_manifest(json::parse(c.text));
    if (!*c.error) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a success.
      EXPECT_TRUE(m.ok()) << c.name << ": " << m.error();
      continue;
    }
    EXPECT_FALSE(m.ok()) << c.name;
    if (m.ok()) continue;
    EXPECT_TRUE(m.error().starts_with(c.error)) << c.name << ": " << m.error();
  }
}

TEST(Manifest, FlatNewerRelease) {
  auto j = json::parse(R"({"version":"v0.2.0","url":"https://x/a.exe","signature":"sig"})");
  auto u = decide_update(j, running("0.1.5"), kNsis);
  ASSERT_TRUE(u.ok()) << u.error();
  // The outer result says that the manifest was usable, the inner optional that it offers
  // something newer. Both must hold before the double dereference below.
  ASSERT_TRUE(u->has_value());
  const AvailableUpdate& a = **u;
  EXPECT_EQ(a.version, "0.2.0");
  EXPECT_EQ(a.current_version, "0.1.5");
  EXPECT_FALSE(a.date.has_value());
  EXPECT_FALSE(a.body.has_value());
  // The raw JSON keeps the manifest as received, including the v in v0.2.0, while the version
  // field above has it removed.
  EXPECT_EQ(a.raw_json, j);
  EXPECT_EQ(a.entry.url, "https://x/a.exe");
  EXPECT_EQ(a.entry.signature, "sig");

  auto dated =
      decide_update(json::parse(R"({"version":"0.2.0","url":"u","signature":"s","notes":"Fixes",
                      "pub_date":"2025-06-01T10:00:00.250+00:00"})"),
                    running("0.1.5"), kNsis);
  ASSERT_TRUE(dated.ok() && dated->has_value());
  // The date is normalised: the zero offset becomes Z and the trailing zero of the fraction goes,
  // so .250+00:00 turns into .25Z.
  EXPECT_EQ((*dated)->date, "2025-06-01T10:00:00.25Z");
  EXPECT_EQ((*dated)->body, "Fixes");
}

TEST(Manifest, OnlyAStrictlyNewerVersionIsOffered) {
  struct Case {
    const char* manifest;
    const char* running;
    bool offered;
  };
  // Leading v letters are ignored, even two of them. A pre-release ranks below its own release but
  // above the one before, so 0.1.6-beta.1 is offered over 0.1.5 and 0.1.5-rc.1 is not. Build
  // metadata takes part in the comparison, which plain Semantic Versioning precedence leaves out:
  // +2 is offered over +1, and not the other way round.
  const Case cases[] = {
      {"0.1.5", "0.1.5", false},      {"v0.1.5", "0.1.5", false},
      {"vv0.1.5", "0.1.5", false},    {"0.1.5+2", "0.1.5+1", true},
      {"0.1.5+1", "0.1.5+2", false},  {"0.1.6-beta.1", "0.1.5", true},
      {"0.1.5-rc.1", "0.1.5", false}, {"0.1.4", "0.1.5", false},
      {"v0.2.0", "0.1.5", true},
  };
  for (const Case& c : cases) {
    json j{{"version", c.manifest}, {"url", "u"}, {"signature", "s"}};
    auto u = decide_update(j, running(c.running), kNsis);
    EXPECT_TRUE(u.ok()) << u.error();
    if (!u.ok()) continue;
    EXPECT_EQ(u->has_value(), c.offered) << c.manifest << " over " << c.running;
  }
}

TEST(Manifest, PlatformChoiceComesBeforeTheVersionComparison) {
  const std::string fallback =
      "None of the fallback platforms `windows-x86_64-nsis, windows-x86_64` were found in the "
      "response `platforms` object";
  struct Case {
    const char* name;
    json platforms;
    const char* version;
    Target target;
    const char* url;  // chosen; nullptr: fails
    std::string error = "";
  };
  const json nsis{{"url", "nsis-url"}, {"signature", "s"}};
  const json plain{{"url", "plain-url"}, {"signature", "s"}};
  const json other{{"url", "other-url"}, {"signature", "s"}};
  // The older row fixes the order of the steps: 0.0.1 would not be offered over 0.1.5 anyway, yet
  // the result must be the missing-platform error and not a quiet success. A target without a kind
  // has just one key to try, so the nsis entry is not found for it.
  const Case cases[] = {
      {"nsis key first",
       {{"windows-x86_64", plain}, {"windows-x86_64-nsis", nsis}},
       "0.2.0",
       kNsis,
       "nsis-url"},
      {"plain key",
       {{"windows-x86_64", plain}, {"linux-x86_64", other}},
       "0.2.0",
       kNsis,
       "plain-url"},
      {"another system only", {{"darwin-aarch64", other}}, "0.2.0", kNsis, nullptr, fallback},
      {"another system only, older",
       {{"darwin-aarch64", other}},
       "0.0.1",
       kNsis,
       nullptr,
       fallback},
      {"another kind only", {{"windows-x86_64-msi", other}}, "0.2.0", kNsis, nullptr, fallback},
      {"no kind stamped",
       {{"windows-x86_64-nsis", nsis}},
       "0.2.0",
       Target{"windows", "x86_64", std::nullopt},
       nullptr,
       "None of the fallback platforms `windows-x86_64` were found in the response `platforms` "
       "object"},
  };
  for (const Case& c : cases) {
    // Each manifest also carries a usable url and signature at the top level, which shows that a
    // failed platform lookup does not fall back to them.
    json j{{"version", c.version}, {"platforms", c.platforms}, {"url", "top"}, {"signature", "t"}};
    auto u = decide_update(j, running("0.1.5"), c.target);
    if (!c.url) {
      EXPECT_FALSE(u.ok()) << c.name;
      if (u.ok()) continue;
      EXPECT_EQ(u.error(), c.error) << c.name;
      continue;
    }
    EXPECT_TRUE(u.ok() && u->has_value()) << c.name;
    if (!(u.ok() && u->has_value())) continue;
    EXPECT_EQ((*u)->entry.url, c.url) << c.name;
  }
}

TEST(Manifest, TheBodyIsReadWithANestingLimit) {
  // The surrounding object is a level of its own, so the total is depth + 1. With the limit of 32
  // that the message states, 31 arrays make exactly 32 levels and pass, and 32 arrays make 33 and
  // fail.
  const auto nested = [](int depth) {
    return R"({"version":"0.2.0","url":"https://x/a.exe","signature":"s","extra":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  struct Case {
    std::string name, body;
    const char* error;  // "" when it parses; otherwise the start of the message
  };
  const Case cases[] = {
      {"a plain manifest", R"({"version":"0.2.0","url":"https://x/a.exe","signature":"s"})", ""},
      {"an unknown field nested to the limit", nested(kMaxManifestDepth - 1), ""},
      {"one level more", nested(kMaxManifestDepth), "the update manifest is nested more than 32"},
      // 200 KB of brackets: overflowed the stack when the tree was copied for the page.
      {"100,000 levels in an unknown field", nested(100000),
       "the update manifest is nested more than 32"},
      {"brackets inside a string do not count",
       R"({"version":"0.2.0","notes":")" + std::string(1000, '[') + R"("})", ""},
      {"not JSON", "{\"version\":", "[json.exception.parse_error"},
      {"empty", "", "[json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    // Only JSON syntax and nesting are judged at this stage, which is why the row with brackets in
    // its notes passes without a url or signature.
    auto j = parse_manifest_json(c.body);
    if (!*c.error) {
      EXPECT_TRUE(j.ok()) << c.name << ": " << j.error();
      continue;
    }
    EXPECT_FALSE(j.ok()) << c.name;
    if (j.ok()) continue;
    EXPECT_TRUE(j.error().starts_with(c.error)) << c.name << ": " << j.error();
  }
}

}  // namespace
}  // namespace lumora::updater
