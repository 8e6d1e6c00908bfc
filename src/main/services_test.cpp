// The operations the shell offers are exactly those of the one list the page's types are
// generated from (shell/bridge/operations.json): one added on either side only fails here or
// in the page's type check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shell/bridge/dispatcher.hpp"
#include "shell/host/stub_host.hpp"
#include "src/main/services.hpp"

namespace lumora::app {
namespace {

TEST(Services, TheRegistryHoldsExactlyTheListedOperations) {
  std::ifstream in(LUMORA_BRIDGE_OPERATIONS);
  ASSERT_TRUE(in) << LUMORA_BRIDGE_OPERATIONS;
  const auto list = nlohmann::json::parse(in);
  std::vector<std::string> listed;
  for (const auto& [name, types] : list.at("operations").items()) listed.push_back(name);

  const auto folder =
      std::filesystem::temp_directory_path() /
      ("lumora-services-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  host::StubHost host;
  bridge::Registry registry;
  bridge::add_builtin_operations(registry);
  std::vector<std::function<void()>> at_exit;
  TaskRunner tasks;
  ServiceContext ctx{registry, host, tasks, folder, "/opt/lumora/lumora", {}, at_exit};
  auto ok = register_services(ctx);
  ASSERT_TRUE(ok.ok()) << ok.error();
  std::vector<std::string> registered = registry.names();

  std::sort(listed.begin(), listed.end());
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, listed);

  for (auto it = at_exit.rbegin(); it != at_exit.rend(); ++it) (*it)();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumora::app
