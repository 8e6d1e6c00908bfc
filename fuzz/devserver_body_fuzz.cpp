// A JSON request body of the dev server, read as its routes read it: a JSON object (the body
// parser of every route), then each field through the typed readers and the e-mail and
// channel-name rules.
#include "devserver/fields.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::devserver;
  auto body = json_object_body(lumora::fuzz::text(data, size));
  if (!body) return 0;
  for (const char* key : {"email", "name", "password", "country", "message", "stream", "slug"}) {
    if (auto s = string_field(*body, key, 0, 200)) {
      (void)normalize_email(*s);
      (void)normalize_slug(*s);
      (void)utf8_length(*s);
    }
  }
  for (const char* key : {"viewers", "quantity"}) (void)integer_field(*body, key, 0, 1'000'000);
  for (const char* key : {"available", "autoAccept"}) (void)bool_field(*body, key);
  return 0;
}
