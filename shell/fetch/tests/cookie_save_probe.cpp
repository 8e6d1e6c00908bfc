// Saves the cookie jar over and over until it is killed: for the crash test. Every save holds
// the same 200 cookies with new values, so any whole file parses to exactly 200 of them.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/cookie_jar.hpp"

namespace {

int save_forever(const std::filesystem::path& folder) {
  // Room for all 200 on one host: the bounds are not what this probe is about.
  auto jar = lumora::fetch::CookieJar::open(folder, {1000, 10000, 64u << 20});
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

}  // namespace

// The folder as the system spells it (Windows: the wide argument; the narrow one would have
// lost what the ANSI code page can't spell, such as a user folder named "João").
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  return save_forever(argv[1]);
}
#else
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  return save_forever(argv[1]);
}
#endif
