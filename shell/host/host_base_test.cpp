/*
 * Runs HostBase against a backend without an engine, to check the order in which windows leave,
 * waiters run and the loop stops. Windows are made and destroyed within the call, and posted work
 * waits in a queue until run_posted or the loop drains it. The backend's steps are written to
 * `events`, which the tests compare as a whole, so an extra or misplaced step fails too.
 */
#include "shell/host/host_base.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace lumora::host {
namespace {

struct FakeWin : WindowRecord {
  bool made = false;
};

// An engine whose windows go at once and whose loop runs the posted work until stopped.
class FakeHost final : public HostBase<FakeWin> {
 public:
  // Has to happen in this class: once its destructor is done, the overrides that destroy and
  // release a window can no longer be called.
  ~FakeHost() override { destroy_all_windows(); }

  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  void run_posted() {
    while (!posted.empty()) {
      // Taken off the queue before it runs, so work that posts more, or drains the queue itself,
      // does not meet its own entry again.
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }
  // What the backend's transport does with a page's call.
  void page_calls(const std::string& label, std::string body) {
    Message message;
    // The window must be open here; its id is fixed now, and deliver checks it again when the call
    // is run.
    message.view = windows_.find(label)->id;
    message.label = label;
    message.body = std::move(body);
    deliver(std::move(message), Answer{});
  }
  // The user closes the window with the window manager, not through the host.
  void user_closes(const std::string& label) { destroy_window(*windows_.find(label)); }

  std::string refuse;  // make_window fails for this label
  std::function<void()> while_making;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> events;

 protected:
  Result<void> make_window(FakeWin& win, const WindowOptions& options) override {
    // The record is already registered but `made` is still false, so the hook can find the window
    // by its label.
    if (while_making) while_making();
    if (options.label == refuse) return fail("cannot make " + options.label);
    win.made = true;
    return {};
  }
  // A window still being made has nothing of the engine's to destroy yet.
  void destroy_window(FakeWin& win) override {
    // Without this check a close during make_window would remove the record while open_window is
    // still working on it, and being the last window it would end the program.
    if (win.made) window_ended(&win);
  }
  void release_window(FakeWin& win) override { events.push_back("release " + win.label); }
  void evaluate(FakeWin& win, const std::string& script) override {
    events.push_back("eval " + win.label + ": " + script);
  }
  void run_loop() override {
    events.push_back("loop");
    while (!stopped_) {
      if (posted.empty()) break;  // a real loop would wait; the test has nothing more to come
      run_posted();
    }
  }
  void stop_loop(int code) override {
    events.push_back("stop " + std::to_string(code));
    stopped_ = true;
  }

 private:
  bool stopped_ = false;
};

WindowOptions window(const char* label, bool ends_app = false) {
  WindowOptions options;
  options.label = label;
  options.ends_app = ends_app;
  return options;
}

TEST(HostBase, AWindowThatCannotBeMadeFreesItsLabelAndItsWaiters) {
  FakeHost host;
  host.refuse = "kick-oauth";
  bool waited = false;
  // Someone asks for the window to close while the engine is still making it.
  host.while_making = [&] { host.close_window("kick-oauth", [&] { waited = true; }); };
  auto opened = host.open_window(window("kick-oauth"));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "cannot make kick-oauth");
  // The close request only left its waiter behind, as nothing was made yet; abandon runs it after
  // make_window has failed.
  EXPECT_TRUE(waited);
  EXPECT_TRUE(host.window_labels().empty());

  host.refuse.clear();
  host.while_making = nullptr;
  EXPECT_TRUE(host.open_window(window("kick-oauth")).ok());
  // The label is taken this time, so the registry refuses the record before make_window is
  // reached.
  auto again = host.open_window(window("kick-oauth"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a window with the label \"kick-oauth\" already exists");
}

TEST(HostBase, AWindowGoesBeforeItsWaitersRunAndTheLastOneEndsTheProgram) {
  FakeHost host;
  std::vector<ViewId> gone;
  host.on_view_gone = [&](ViewId view) {
    gone.push_back(view);
    host.events.push_back("view gone");
  };
  ASSERT_TRUE(host.open_window(window("a")).ok());
  ASSERT_TRUE(host.open_window(window("b")).ok());
  EXPECT_FALSE(host.close_window("c", nullptr));

  EXPECT_TRUE(host.close_window("a", [&] {
    // The ids are expected to count from 1 in opening order: "a" is 1 and "b" is 2.
    EXPECT_FALSE(host.view_alive(1));
    host.events.push_back("waiter");
  }));
  EXPECT_EQ(host.events, (std::vector<std::string>{"release a", "view gone", "waiter"}));
  EXPECT_EQ(host.window_labels(), std::vector<std::string>{"b"});

  // "b" does not end the program by itself, but it leaves the registry empty, so window_ended
  // calls quit(0). No loop is running, so stop_loop is not called.
  host.user_closes("b");
  EXPECT_EQ(gone, (std::vector<ViewId>{1, 2}));
  EXPECT_EQ(host.run(), 0) << "quit before run: run returns at once";
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "loop"), 0);
}

TEST(HostBase, TheMainWindowTakesTheOthersWithIt) {
  FakeHost host;
  ASSERT_TRUE(host.open_window(window("main", true)).ok());
  ASSERT_TRUE(host.open_window(window("kick-oauth")).ok());
  ASSERT_TRUE(host.open_window(window("player")).ok());
  // Posted, so that the window closes while the loop runs and quit has a loop to stop.
  host.post([&] { host.user_closes("main"); });
  EXPECT_EQ(host.run(), 0);
  EXPECT_TRUE(host.window_labels().empty());
  // "main" is released first, then quit stops the loop, then the others are destroyed. By then the
  // host is quitting, so the last window to go adds no second "stop 0".
  EXPECT_EQ(host.events, (std::vector<std::string>{"loop", "release main", "stop 0",
                                                   "release kick-oauth", "release player"}));
}

TEST(HostBase, CallsArriveAfterTheEngineEventAndOnlyWhileTheirViewLives) {
  FakeHost host;
  std::vector<std::string> calls;
  host.on_message = [&](const Message& m, Answer) { calls.push_back(m.label + " " + m.body); };
  ASSERT_TRUE(host.open_window(window("main", true)).ok());
  ASSERT_TRUE(host.open_window(window("kick-oauth")).ok());

  host.page_calls("main", "one");
  host.page_calls("kick-oauth", "two");
  EXPECT_TRUE(calls.empty()) << "not inside the engine's event";
  // Closed between the call and its delivery: "two" is still queued, but view 2 is gone when it
  // runs.
  ASSERT_TRUE(host.close_window("kick-oauth", nullptr));
  host.run_posted();
  EXPECT_EQ(calls, std::vector<std::string>{"main one"});

  host.eval(1, "go()");
  host.eval(2, "gone()");
  // The script for view 2 leaves no event, so the one for "main" is still the last.
  EXPECT_EQ(host.events.back(), "eval main: go()");
}

TEST(HostBase, QuitEndsTheLoopWithItsCode) {
  FakeHost host;
  ASSERT_TRUE(host.open_window(window("main", true)).ok());
  host.post([&] { host.quit(3); });
  EXPECT_EQ(host.run(), 3);
  // quit leaves the window open, so no release is seen before the host is destroyed.
  EXPECT_EQ(host.events, (std::vector<std::string>{"loop", "stop 3"}));
}

}  // namespace
}  // namespace lumora::host
