// Saves the cookie jar over and over until it is killed: for the crash test. Every save holds
// the same 200 cookies with new values, so any whole file parses to exactly 200 of them.
#include <unistd.h>

#include <ctime>
#include <string>

#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/cookie_jar.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Room for all 200 on one host: the bounds are not what this probe is about.
  auto jar = lumora::fetch::CookieJar::open(argv[1], {1000, 10000, 64u << 20});
  if (!jar) return 3;
  for (unsigned round = 0;; ++round) {
    // Each run starts from another letter, so a save by this run differs from the last run's.
    std::string value(600, static_cast<char>('a' + (::getpid() + round) % 26));
    for (int i = 0; i < 200; ++i) {
      (*jar)->store("c" + std::to_string(i) + "=" + value + "; Max-Age=86400; Path=/; Secure",
                    "https://kick.example/");
    }
    (*jar)->save_now();  // one save after another, without the saver's pause
  }
}
