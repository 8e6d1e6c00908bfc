// The argument rules every operation shares: what each kind of field accepts, and the one
// failure text.
#include "shell/bridge/args.hpp"

#include <gtest/gtest.h>

namespace lumora::bridge {
namespace {

struct HandleCase {
  const char* name;
  Json args;
  std::optional<std::uint32_t> rid;  // nullopt: refused
};

void PrintTo(const HandleCase& c, std::ostream* out) { *out << c.name << ": " << c.args.dump(); }

class HandleArg : public ::testing::TestWithParam<HandleCase> {};

TEST_P(HandleArg, ReadsOneRule) {
  const HandleCase& c = GetParam();
  auto rid = handle_arg(c.args);
  if (!c.rid) {
    ASSERT_FALSE(rid.ok()) << *rid;
    EXPECT_EQ(rid.error(), "invalid argument: rid");
  } else {
    ASSERT_TRUE(rid.ok()) << rid.error();
    EXPECT_EQ(*rid, *c.rid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandleArg,
    ::testing::Values(HandleCase{"small", Json{{"rid", 7}}, 7u},
                      HandleCase{"zero", Json{{"rid", 0}}, 0u},
                      HandleCase{"largest", Json{{"rid", 4294967295ULL}}, 4294967295u},
                      HandleCase{"past 32 bits", Json{{"rid", 4294967296ULL}}, std::nullopt},
                      HandleCase{"negative", Json{{"rid", -1}}, std::nullopt},
                      HandleCase{"fraction", Json{{"rid", 1.5}}, std::nullopt},
                      HandleCase{"text", Json{{"rid", "1"}}, std::nullopt},
                      HandleCase{"missing", Json::object(), std::nullopt},
                      HandleCase{"null", Json{{"rid", nullptr}}, std::nullopt},
                      HandleCase{"past 63 bits", Json{{"rid", 18446744073709551615ULL}},
                                 std::nullopt}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(Args, IntegersKeepToTheirRange) {
  EXPECT_EQ(*int_arg(Json{{"code", -3}}, "code", INT32_MIN, INT32_MAX), -3);
  EXPECT_EQ(int_arg(Json{{"code", 4294967296LL}}, "code", INT32_MIN, INT32_MAX).error(),
            "invalid argument: code");
  EXPECT_EQ(int_arg(Json{{"code", "3"}}, "code").error(), "invalid argument: code");
}

TEST(Args, StringsAreStringsOnly) {
  EXPECT_EQ(*string_arg(Json{{"url", "https://a.example/"}}, "url"), "https://a.example/");
  EXPECT_EQ(string_arg(Json{{"url", 5}}, "url").error(), "invalid argument: url");
  EXPECT_EQ(string_arg(Json::object(), "url").error(), "invalid argument: url");
}

struct NullChannel : Channel {
  void send(Json) override {}
  void end() override {}
};

TEST(Args, ChannelsAreNamedByTheirReference) {
  CallContext ctx;
  ctx.channel = [](const Json& ref) -> std::shared_ptr<Channel> {
    return ref.is_object() && ref.contains("__channel") ? std::make_shared<NullChannel>() : nullptr;
  };
  EXPECT_TRUE(channel_arg(Json{{"onEvent", {{"__channel", 3}}}}, ctx, "onEvent").ok());
  EXPECT_EQ(channel_arg(Json{{"onEvent", 3}}, ctx, "onEvent").error(), "invalid argument: onEvent");
  EXPECT_EQ(channel_arg(Json::object(), ctx, "onEvent").error(), "invalid argument: onEvent");
}

struct Thing : Resource {};
struct Other : Resource {};

TEST(Args, ResourcesAreFoundByHandleAndType) {
  CallContext ctx;
  ctx.handles = std::make_shared<HandleTable>();
  const std::uint32_t thing = ctx.handles->add(std::make_shared<Thing>());
  const std::uint32_t other = ctx.handles->add(std::make_shared<Other>());

  auto found = resource_arg<Thing>(Json{{"rid", thing}}, ctx, "thing");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->rid, thing);
  EXPECT_EQ(resource_arg<Thing>(Json{{"rid", other}}, ctx, "thing").error(),
            "unknown thing handle: " + std::to_string(other));
  EXPECT_EQ(resource_arg<Thing>(Json{{"rid", -1}}, ctx, "thing").error(), "invalid argument: rid");
}

}  // namespace
}  // namespace lumora::bridge
