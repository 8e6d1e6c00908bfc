/*
 * Checks the window option parser by itself, then the three bridge operations against a fake host.
 * The fake keeps labels in a list and holds each close back until the test runs it, which makes
 * the time between asking for a close and the window being gone visible.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/page_windows/service.hpp"
#include "shell/page_windows/window_options.hpp"

namespace lumora::page_windows {
namespace {

using bridge::Json;

TEST(WindowOptions, LabelsAndDefaults) {
  for (const char* ok : {"kick-oauth", "a/b:c_d", "Main2"}) EXPECT_TRUE(valid_label(ok)) << ok;
  for (const char* bad : {"", "with space", "dot.ted", "ünï", "a\"b"})
    EXPECT_FALSE(valid_label(bad)) << bad;

  // Options not given here, such as decorations and minWidth, must keep their defaults.
  auto w = parse_window_options({{"label", "kick-oauth"},
                                 {"url", "https://kick.example/login"},
                                 {"title", "Kick"},
                                 {"width", 520},
                                 {"height", 760},
                                 {"resizable", false},
                                 {"focus", true}});
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(w->url, "https://kick.example/login");
  EXPECT_EQ(w->width, 520);
  EXPECT_FALSE(w->resizable);
  EXPECT_TRUE(w->decorations);
  EXPECT_FALSE(w->min_width);

  // A label is the one option that must be given.
  auto d = parse_window_options({{"label", "x"}});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->width, 800);
  EXPECT_EQ(d->height, 600);
  EXPECT_TRUE(d->focus);
  EXPECT_EQ(d->title, "");

  struct Case {
    Json options;
    std::string message;
  };
  // Each row has one fault, and the message must name it. The second row has a good url but no
  // label. The last passes a null value, which is not an object and so fails before any field is
  // looked at.
  const Case cases[] = {
      {{{"label", "bad label"}}, std::string(kLabelRule)},
      {{{"url", "https://x.test/"}}, "invalid window option: label"},
      {{{"label", "x"}, {"url", "javascript:alert(1)"}}, "invalid window option: url"},
      {{{"label", "x"}, {"url", "file:///etc/passwd"}}, "invalid window option: url"},
      {{{"label", "x"}, {"url", "http://kick.example/login"}}, "invalid window option: url"},
      {{{"label", "x"}, {"width", "wide"}}, "invalid window option: width"},
      {{{"label", "x"}, {"focus", 1}}, "invalid window option: focus"},
      {Json(), "invalid window option: options"},
  };
  for (const auto& c : cases) {
    auto r = parse_window_options(c.options);
    ASSERT_FALSE(r.ok()) << c.options.dump();
    EXPECT_EQ(r.error(), c.message);
  }
}

// A host that keeps windows as labels; closing answers later, as a real one does.
struct FakeHost : host::Host {
  // Starts with "main", so the list the page gets holds more than the windows it opened.
  std::vector<std::string> labels{"main"};
  std::vector<std::function<void()>> pending_close;
  void add_page_script(std::string) override {}
  Result<void> open_window(const host::WindowOptions& o) override {
    labels.push_back(o.label);
    return {};
  }
  std::vector<std::string> window_labels() const override { return labels; }
  // An unknown label returns false and drops done uncalled. A known one returns true, yet stays in
  // labels until the stored closure runs.
  bool close_window(const std::string& label, std::function<void()> done) override {
    auto it = std::find(labels.begin(), labels.end(), label);
    if (it == labels.end()) return false;
    // The label is copied because the reference may be gone by the time this runs, and it is
    // looked up again because the list may have changed and left the iterator invalid. Erasing
    // comes before done, so whoever is told of the close already finds the label free.
    pending_close.push_back([this, label, done] {
      labels.erase(std::find(labels.begin(), labels.end(), label));
      done();
    });
    return true;
  }
  bool view_alive(host::ViewId) const override { return true; }
  void eval(host::ViewId, const std::string&) override {}
  void post(std::function<void()> fn) override { fn(); }
  void quit(int) override {}
  int run() override { return 0; }
};

// Stores values as JSON text, so a plain ok reads "null", and marks failures with "fail: ". An
// empty string therefore means no answer has come yet.
struct Capture : bridge::Reply::Sink {
  std::string* out;
  explicit Capture(std::string* o) : out(o) {}
  void value(Json v) override { *out = v.dump(); }
  void bytes(bridge::Bytes) override {}
  void failure(std::string m) override { *out = "fail: " + m; }
};

TEST(Windows, SecondWindowWithAUsedLabelFailsUntilTheFirstIsGone) {
  FakeHost host;
  bridge::Registry registry;
  register_operations(registry, host);
  // Returns a shared string, not a copy, because closeWindow answers after this call has returned.
  // Capture holds just the raw pointer, so the caller must keep the result until then, as closed
  // does below.
  auto call = [&](const char* op, Json args) {
    auto out = std::make_shared<std::string>();
    bridge::CallContext ctx;
    (*registry.find(op))(args, ctx, bridge::Reply(std::make_shared<Capture>(out.get())));
    return out;
  };
  Json open = {{"options", {{"label", "kick-oauth"}, {"url", "https://kick.example/"}}}};
  EXPECT_EQ(*call("openWebviewWindow", open), "null");
  EXPECT_EQ(*call("openWebviewWindow", open),
            "fail: a window with the label \"kick-oauth\" already exists");
  EXPECT_EQ(*call("listWindows", Json::object()), R"(["main","kick-oauth"])");

  auto closed = call("closeWindow", {{"label", "kick-oauth"}});
  EXPECT_EQ(*closed, "");  // not answered before the window is gone
  // Plays the host finishing the close; the answer arrives in the string already held.
  host.pending_close.front()();
  EXPECT_EQ(*closed, "null");
  // The same label opens again now that the first window has left the list.
  EXPECT_EQ(*call("openWebviewWindow", open), "null");
  EXPECT_EQ(*call("closeWindow", {{"label", "nope"}}), "fail: no window with the label \"nope\"");
  EXPECT_EQ(*call("closeWindow", {{"label", 3}}), "fail: invalid argument: label");
}

}  // namespace
}  // namespace lumora::page_windows
