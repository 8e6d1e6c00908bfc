/*
 * Checks that a configured endpoint uses https and builds the address to request from it. Filling
 * works on a copy of the endpoint, one placeholder at a time, with the version encoded beforehand.
 */
#include "shell/updater/endpoint.hpp"

#include <cstdio>

#include "shell/core/ascii.hpp"

namespace lumora::updater {

namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains its own placeholder can't
  // loop forever.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string encode_version(std::string_view v) {
  std::string out;
  for (char ch : v) {
    // Where char is signed, a byte such as 0xC3 would be negative and miss the 0x7f test.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '+' || c >= 0x7f) {
      // Room for "%", two hex digits and the terminator: "1.2.0+5" comes out as "1.2.0%2B5".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

Result<void> check_endpoint(std::string_view endpoint) {
  if (!istarts_with(endpoint, "https://"))
    return fail("The configured updater endpoint must use a secure protocol like `https`.");
  return {};
}

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version,
                          std::string_view target, std::string_view arch,
                          std::string_view bundle_type) {
  const std::string version = encode_version(current_version);
  std::string out(endpoint);
  replace_all(out, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(out, "%7B%7Btarget%7D%7D", target);
  replace_all(out, "%7B%7Barch%7D%7D", arch);
  replace_all(out, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(out, "{{current_version}}", version);
  replace_all(out, "{{target}}", target);
  replace_all(out, "{{arch}}", arch);
  replace_all(out, "{{bundle_type}}", bundle_type);
  return out;
}

}  // namespace lumora::updater
