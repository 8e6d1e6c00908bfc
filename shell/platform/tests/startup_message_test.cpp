/*
 * Checks both outcomes of startup_message: a line with the missing-runtime description is replaced
 * by text in the member's language with a download offer, and another failure's line is kept under
 * a heading.
 */
#include "shell/platform/startup_message.hpp"

#include <gtest/gtest.h>

namespace lumora::platform {
namespace {

TEST(StartupMessage, AMissingRuntimeNamesTheFixInOneLanguage) {
  // Has to contain kMissingWebView2Runtime word for word, here in the middle of the line;
  // otherwise each case would get the general heading and no offer.
  const std::string line =
      "erro ao iniciar o Lumora: the Microsoft Edge WebView2 Runtime is not installed; install "
      "it and start Lumora again (HRESULT 0x80070002)";
  struct Case {
    const char* language;
    const char* says;
  };
  // Only the article tells Portuguese from Spanish here: "Instale o WebView2" against "Instale
  // WebView2".
  const Case cases[] = {
      {"pt", "Instale o WebView2 Runtime"},
      {"es", "Instale WebView2 Runtime"},
      {"en", "Install the WebView2 Runtime"},
      {"de", "Install the WebView2 Runtime"},  // a language of its own: English
  };
  for (const Case& c : cases) {
    StartupMessage m = startup_message(line, c.language);
    EXPECT_TRUE(m.offers_download) << c.language;
    EXPECT_NE(m.text.find(c.says), std::string::npos) << m.text;
    // Nothing of the line's other language, nor the code a member can do nothing with.
    EXPECT_EQ(m.text.find("HRESULT"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("erro ao iniciar"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("install it and start"), std::string::npos) << m.text;
  }
}

TEST(StartupMessage, OtherFailuresKeepTheirDescriptionUnderAHeading) {
  // A Portuguese line with Spanish asked for: only the heading follows the language, and the line
  // passes through untranslated.
  StartupMessage m = startup_message("erro ao iniciar o Lumora: cannot open the cookie file", "es");
  EXPECT_FALSE(m.offers_download);
  EXPECT_EQ(m.text,
            "Lumora no pudo iniciarse.\n\nerro ao iniciar o Lumora: cannot open the cookie file");
}

}  // namespace
}  // namespace lumora::platform
