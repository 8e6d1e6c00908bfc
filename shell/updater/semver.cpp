/*
 * Reads version text into a Version, writes it back and puts two versions in order. parse_version
 * cuts the text at the first "+", then the first "-", then the dots, and passes the pieces to
 * helpers that return either a value or an error quoting the whole text. compare walks the three
 * numbers and then both identifier lists, so it relies on one identifier per entry, as the parser
 * leaves them. Nothing is kept between calls.
 */
#include "shell/updater/semver.hpp"

#include <algorithm>

namespace lumora::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// all_of holds for an empty range, so the empty string has to be ruled out first.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::string invalid(std::string_view text, std::string_view why) {
  return "invalid version `" + std::string(text) + "`: " + std::string(why);
}

Result<std::uint64_t> number(std::string_view whole, std::string_view part, const char* name) {
  if (part.empty()) return fail(invalid(whole, std::string("empty ") + name + " number"));
  if (!all_digits(part)) return fail(invalid(whole, std::string("invalid ") + name + " number"));
  if (part.size() > 1 && part[0] == '0')
    return fail(invalid(whole, std::string("leading zero in the ") + name + " number"));
  std::uint64_t v = 0;
  for (char c : part) {
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161 a next digit 5 still fits and gives UINT64_MAX, while 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - (c - '0')) / 10)
      return fail(invalid(whole, std::string(name) + " number too large"));
    v = v * 10 + (c - '0');
  }
  return v;
}

Result<std::vector<std::string>> identifiers(std::string_view whole, std::string_view part,
                                             bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = part.find('.', start);
    // Without a further dot the count is npos, which substr cuts to the end of the part. A
    // leading, doubled or trailing dot, as in "a..b" or "a.", leaves an empty id and fails below.
    std::string_view id = part.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return fail(invalid(whole, "empty identifier"));
    if (!std::all_of(id.begin(), id.end(), is_ident_char))
      return fail(invalid(whole, "unexpected character in identifier `" + std::string(id) + "`"));
    // Build identifiers may keep leading zeros, so "+01" passes while "-01" fails; "-0" and "-0a"
    // pass too.
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0')
      return fail(invalid(whole, "leading zero in pre-release identifier"));
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers by value without overflow: strip leading zeros, then length, then text.
int compare_numeric(std::string_view a, std::string_view b) {
  // Leaves the last digit, so "000" becomes "0". After that the longer text is the larger number.
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    return s;
  };
  std::string_view sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
  if (int c = sa.compare(sb)) return c < 0 ? -1 : 1;
  return 0;
}

// Identifier lists as both parts compare them: numeric before alphanumeric, alphanumeric in
// ASCII order, a list that runs out first is lower. For build parts, equal numeric values are
// then told apart by spelling, the shorter first ("1" before "01").
int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                  bool spelling) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool na = all_digits(a[i]), nb = all_digits(b[i]);
    int c = 0;
    if (na && nb) {
      c = compare_numeric(a[i], b[i]);
      if (c == 0 && spelling && a[i].size() != b[i].size()) c = a[i].size() < b[i].size() ? -1 : 1;
    } else if (na != nb) {
      c = na ? -1 : 1;
    } else {
      int t = a[i].compare(b[i]);
      c = t < 0 ? -1 : t > 0 ? 1 : 0;
    }
    if (c) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  if (s.empty()) return fail(invalid(text, "empty version"));
  Version v;
  // "+" is looked for first, so a dash in the build part stays there: "1.2.3+a-b" has no
  // pre-release. "1.2.3-a-b" splits at its first dash only and yields the identifier "a-b".
  std::size_t plus = s.find('+');
  std::string_view build = plus == std::string_view::npos ? "" : s.substr(plus + 1);
  std::string_view rest = s.substr(0, plus);
  std::size_t dash = rest.find('-');
  std::string_view pre = dash == std::string_view::npos ? "" : rest.substr(dash + 1);
  std::string_view core = rest.substr(0, dash);

  std::size_t d1 = core.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return fail(invalid(text, "expected major.minor.patch"));
  auto major = number(text, core.substr(0, d1), "major");
  if (!major) return major.failure();
  auto minor = number(text, core.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.failure();
  auto patch = number(text, core.substr(d2 + 1), "patch");
  if (!patch) return patch.failure();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  // Goes by the dash and not by the text after it, so "1.2.3-" is an error rather than a plain
  // release.
  if (dash != std::string_view::npos) {
    auto ids = identifiers(text, pre, true);
    if (!ids) return ids.failure();
    v.pre = std::move(*ids);
  }
  if (plus != std::string_view::npos) {
    auto ids = identifiers(text, build, false);
    if (!ids) return ids.failure();
    v.build = std::move(*ids);
  }
  return v;
}

std::string to_string(const Version& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre.size(); ++i) out += (i ? "." : "-") + v.pre[i];
  for (std::size_t i = 0; i < v.build.size(); ++i) out += (i ? "." : "+") + v.build[i];
  return out;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A version without pre-release ranks above one with it.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre, b.pre, false)) return c;
  // An empty list ranks lower here, so 1.0.0 comes before 1.0.0+1, which comes before 1.0.0+01.
  return compare_lists(a.build, b.build, true);
}

}  // namespace lumora::updater
