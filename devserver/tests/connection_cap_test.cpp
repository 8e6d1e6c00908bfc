#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "../http_common.hpp"

namespace lumora::devserver {
namespace {

// At the cap, the accept loop waits in enqueue until a connection ends; then it goes on.
TEST(ThreadPerConnection, HoldsAtMostItsCapAtOnce) {
  ThreadPerConnection pool(2);
  std::promise<void> release_promise;
  std::shared_future<void> release = release_promise.get_future().share();
  std::atomic<int> running{0}, peak{0};
  auto task = [&] {
    int now = ++running;
    for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
    }
    release.wait();
    --running;
  };
  pool.enqueue(task);
  pool.enqueue(task);
  auto third = std::async(std::launch::async, [&] { pool.enqueue(task); });
  EXPECT_EQ(third.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  release_promise.set_value();
  EXPECT_EQ(third.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  pool.shutdown();
  EXPECT_EQ(peak, 2);
  EXPECT_EQ(running, 0);
}

}  // namespace
}  // namespace lumora::devserver
