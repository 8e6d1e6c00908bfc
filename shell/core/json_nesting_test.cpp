#include "shell/core/json_nesting.hpp"

#include <string>

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  const Case cases[] = {
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {R"({"a":[{"b":[]}]})", 4, true},
      {R"({"a":[{"b":[]}]})", 3, false},
      {R"(["[[[[", "{{{{"])", 1, true},
      {R"(["\"[[[["])", 1, true},     // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, false},  // an escaped backslash does
      {std::string(100000, '[') + std::string(100000, ']'), 64, false},
      {"[][][][]", 1, true},  // siblings do not add up
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text.substr(0, 40);
}

}  // namespace
}  // namespace lumora
