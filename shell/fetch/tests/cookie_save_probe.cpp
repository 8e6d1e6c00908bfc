// Saves the cookie jar over and over until it is killed: for the crash test. Every save holds
// the same 200 cookies with new values, so any whole file parses to exactly 200 of them.
#include <curl/curl.h>

#include <unistd.h>

#include <ctime>
#include <string>

#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/cookie_jar.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto jar = lumora::fetch::CookieJar::open(argv[1]);
  if (!jar) return 3;
  CURL* easy = curl_easy_init();
  (*jar)->attach(easy);
  const std::int64_t expires = std::time(nullptr) + 86400;
  for (unsigned round = 0;; ++round) {
    // Each run starts from another letter, so a save by this run differs from the last run's.
    std::string value(600, static_cast<char>('a' + (::getpid() + round) % 26));
    for (int i = 0; i < 200; ++i) {
      lumora::fetch::Cookie c{
          "c" + std::to_string(i), value, "kick.example", true, "/", true, false, expires};
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, lumora::fetch::netscape_line(c).c_str());
    }
    (*jar)->schedule_save();
  }
}
