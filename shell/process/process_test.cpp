/*
 * Calls exitApp and restartApp through a real registry, with a host that records the exit code
 * instead of quitting and a sink that turns the reply into text.
 */
#include <gtest/gtest.h>

#include "shell/host/stub_host.hpp"
#include "shell/process/service.hpp"

namespace lumora::process {
namespace {

struct QuitHost : host::StubHost {
  // Stays empty until quit is called, which tells a refused call from an exit with code 0.
  std::optional<int> quit_code;
  void quit(int code) override { quit_code = code; }
};

struct Capture : bridge::Reply::Sink {
  std::string* out;
  explicit Capture(std::string* o) : out(o) {}
  void value(bridge::Json v) override { *out = v.dump(); }
  void bytes(bridge::Bytes) override {}
  void failure(std::string m) override { *out = "fail: " + m; }
};

TEST(Process, ExitAndRestartEndTheLoopInOrder) {
  struct Case {
    const char* op;
    bridge::Json args;
    std::optional<int> quit;
    bool restart;
    std::string answer;
  };
  // 4294967296 is 2^32: cut to 32 bits it would become 0, so the case shows that the range is
  // checked before the cast.
  const Case cases[] = {
      {"exitApp", {{"code", 3}}, 3, false, ""},
      {"exitApp", {{"code", -1}}, -1, false, ""},
      {"exitApp", {{"code", 4294967296LL}}, std::nullopt, false, "fail: invalid argument: code"},
      {"exitApp", {{"code", "3"}}, std::nullopt, false, "fail: invalid argument: code"},
      {"restartApp", bridge::Json::object(), 0, true, ""},
  };
  for (const auto& c : cases) {
    // A fresh service for each case, since a restart request stays set once made.
    QuitHost host;
    ProcessService service(host, "/opt/lumora/lumora", {"--a", "b c"});
    bridge::Registry registry;
    service.register_operations(registry);
    std::string answer;
    bridge::CallContext ctx;
    (*registry.find(c.op))(c.args, ctx, bridge::Reply(std::make_shared<Capture>(&answer)));
    EXPECT_EQ(host.quit_code, c.quit) << c.op << c.args.dump();
    EXPECT_EQ(service.restart_requested(), c.restart);
    // Empty means that neither a value nor a failure arrived.
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace lumora::process
