/*
 * Pins how a signed release comment is tied to the version on offer. The form comes from
 * release_comment_form, is filled in by release_comment and is checked by check_release_comment,
 * so signing and checking are held to one text. A refusal must show which of two things failed:
 * the comment's form, or the version inside it.
 */
#include "shell/updater/release_comment.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

TEST(ReleaseComment, TheFormTheReleaseToolSignsWith) {
  EXPECT_EQ(release_comment_form(), "Lumora {version} {name}");
  EXPECT_EQ(release_comment(release_comment_form(), "0.2.0", "Lumora-0.2.0-setup.exe"),
            "Lumora 0.2.0 Lumora-0.2.0-setup.exe");
}

TEST(ReleaseComment, TheSignedVersionMustBeTheOfferedOne) {
  struct Case {
    const char* comment;
    const char* offered;
    const char* error;  // "" when accepted; otherwise the start of the message
  };
  const std::string refused = "The update was refused: ";
  // Versions are matched by meaning, not by text: `v0.2.0` is accepted for an offer of `0.2.0`.
  // Build parts still count, so `0.2.0+1` does not match `0.2.0`.
  const Case cases[] = {
      {"Lumora 0.2.0 Lumora-0.2.0-setup.exe", "0.2.0", ""},
      {"Lumora v0.2.0 Lumora-0.2.0-setup.exe", "0.2.0", ""},
      {"Lumora 0.2.0+7 x.zip", "0.2.0+7", ""},
      // A genuine old release relabelled by the manifest.
      {"Lumora 0.1.0 Lumora-0.1.0-setup.exe", "9.9.9",
       "the installer is signed as version 0.1.0, but the update offers version 9.9.9"},
      {"Lumora 0.2.0+1 x.zip", "0.2.0",
       "the installer is signed as version 0.2.0+1, but the update offers version 0.2.0"},
      {"Lumora 0.2.0-rc.1 x.zip", "0.2.0", "the installer is signed as version 0.2.0-rc.1"},
      {"Lumora zero x.zip", "0.2.0", "the installer is signed as version zero"},
      // Comments of another form, as minisign writes by default or a hostile signer might.
      {"release", "0.2.0", "the signed comment `release` is not of the form"},
      {"timestamp:1700000000\tfile:setup.exe\thashed", "0.2.0", "the signed comment"},
      {"lumora 0.2.0 x.zip", "0.2.0", "the signed comment"},
      {"Lumora  0.2.0 x.zip", "0.2.0", "the signed comment"},
      {"Lumora 0.2.0", "0.2.0", "the signed comment"},
      {"Lumora 0.2.0 ", "0.2.0", "the signed comment"},
      {"Lumora 0.2.0 x.zip and more", "0.2.0", "the signed comment"},
      {"", "0.2.0", "the signed comment `` is not of the form"},
  };
  for (const Case& c : cases) {
    auto r = check_release_comment(c.comment, c.offered);
    if (!*c.error) {
      EXPECT_TRUE(r.ok()) << c.comment << ": " << r.error();
      continue;
    }
    EXPECT_FALSE(r.ok()) << c.comment;
    // EXPECT_FALSE lets the test run on, so a wrongly accepted comment is skipped before its error
    // would be read.
    if (r.ok()) continue;
    EXPECT_TRUE(r.error().starts_with(refused + c.error)) << c.comment << ": " << r.error();
  }
}

TEST(ReleaseComment, AHostileCommentIsShownShortened) {
  // The three parts are in their places, so the comment has the right form and a version of 5000
  // digits. Quoted whole, it would push the message far past the limit below.
  auto r = check_release_comment("Lumora " + std::string(5000, '9') + " x", "0.2.0");
  ASSERT_FALSE(r.ok());
  EXPECT_LT(r.error().size(), 400u);
}

}  // namespace
}  // namespace lumora::updater
