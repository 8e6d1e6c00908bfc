/*
 * Turns text and JSON from requests into checked values, returning either the value or a message
 * that callers in the club code pass on in a 400 reply. A body is first parsed into an object,
 * then each field is read by key with its type and limits, and e-mails and channel names are
 * brought to one spelling so that lookups by them match. The functions share no state and need no
 * lock.
 */
#include "fields.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumora::devserver {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "ação" has 6 bytes but
// counts as 4.
size_t utf8_length(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Parses without exceptions: a syntax error gives a discarded value, reported separately from
// valid JSON that is an array or a plain value.
Result<nlohmann::json> json_object_body(std::string_view body) {
  if (body.empty()) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return fail("corpo JSON inválido");
  if (!parsed.is_object()) return fail("o corpo deve ser um objeto JSON");
  return parsed;
}

// A missing key and an explicit null get the same error, so callers with an optional field test
// for both before calling. With min_chars = 0 an empty string is accepted.
Result<std::string> string_field(const nlohmann::json& obj, const char* key, size_t min_chars,
                                 size_t max_chars) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null())
    return fail(std::string("campo obrigatório ausente: ") + key);
  if (!it->is_string()) return fail(std::string("o campo ") + key + " deve ser texto");
  const auto& s = it->get_ref<const std::string&>();
  size_t n = utf8_length(s);
  if (n < min_chars) return fail(std::string("o campo ") + key + " está vazio ou curto demais");
  if (n > max_chars) return fail(std::string("o campo ") + key + " é longo demais");
  return s;
}

Result<std::int64_t> integer_field(const nlohmann::json& obj, const char* key, std::int64_t min,
                                   std::int64_t max) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null())
    return fail(std::string("campo obrigatório ausente: ") + key);
  if (it->is_number_integer() || it->is_number_unsigned()) {
    // Checked before the conversion, because an unsigned value such as 2^63 would turn negative as
    // int64 and be compared wrongly.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(max))
      return fail(std::string("o campo ") + key + " está fora do intervalo permitido");
    auto v = it->get<std::int64_t>();
    if (v < min || v > max)
      return fail(std::string("o campo ") + key + " está fora do intervalo permitido");
    return v;
  }
  // Whole numbers written as decimals are accepted: 2.0 gives 2, while 2.5 falls through to the
  // error at the end, as do strings and booleans.
  if (it->is_number_float()) {
    // In range before the conversion: converting a double beyond int64 (2e200) is undefined.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const double d = it->get<double>();
    // The upper bound is exclusive because 2^63 itself does not fit in int64, while -2^63 does.
    if (d >= -kTwoTo63 && d < kTwoTo63 && d == std::trunc(d)) {
      const auto v = static_cast<std::int64_t>(d);
      if (v >= min && v <= max) return v;
    }
  }
  return fail(std::string("o campo ") + key + " deve ser um número inteiro entre " +
              std::to_string(min) + " e " + std::to_string(max));
}

// Only JSON true and false pass; 1 and "true" are refused, not converted.
Result<bool> bool_field(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null())
    return fail(std::string("campo obrigatório ausente: ") + key);
  if (!it->is_boolean())
    return fail(std::string("o campo ") + key + " deve ser verdadeiro ou falso");
  return it->get<bool>();
}

Result<std::string> normalize_email(std::string_view email) {
  std::string out;
  for (char c : email) {
    if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20)
      return fail("e-mail inválido");
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto at = out.find('@');
  // Requires exactly one '@' with at least one character on each side, in at most 254 bytes.
  if (out.size() > 254 || at == std::string::npos || at == 0 || at + 1 >= out.size() ||
      out.find('@', at + 1) != std::string::npos)
    return fail("e-mail inválido");
  return out;
}

// Spaces are refused, not trimmed. Only ASCII gets through, so the byte count checked at the end
// is also the character count.
Result<std::string> normalize_slug(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    char l = static_cast<char>(std::tolower(u));
    if (!(std::isalnum(u) || c == '_' || c == '-') || u >= 0x80)
      return fail("nome de canal inválido");
    out += l;
  }
  if (out.size() < 3 || out.size() > 25)
    return fail("o nome do canal deve ter de 3 a 25 caracteres");
  return out;
}

}  // namespace lumora::devserver
