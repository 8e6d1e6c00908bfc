// The WebView2 backend through host.hpp, against the runtime stand-in (webview2_standin/):
// the windows it makes, the order of its calls to the runtime, its policy, bridge, closing and
// recovery. What the stand-in cannot show (rendering, sound, real scaling) is on the first-run
// checklist of packaging/windows/README.md.
#include <windows.h>

#include <gtest/gtest.h>

#include "WebView2.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "packaging/windows/tests/test_certificates.hpp"
#include "packaging/windows/tests/webview2_standin/standin_control.hpp"
#include "shell/assets/serve.hpp"
#include "shell/bridge/permission.hpp"
#include "shell/host/host.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora {
namespace {

using host::Host;
using host::HostConfig;
using host::WindowOptions;

// The stand-in's controls: the backend loads the same WebView2Loader.dll from this folder.
struct Standin {
  // Declared before the function pointers because members are initialised in declaration order and
  // get() reads dll. The library stays loaded until the test process ends.
  HMODULE dll = LoadLibraryW(L"WebView2Loader.dll");
  template <class Fn>
  Fn get(const char* name) const {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  }
  StandinReset reset = get<StandinReset>("standin_reset");
  StandinSet set = get<StandinSet>("standin_set");
  StandinCalls calls_text = get<StandinCalls>("standin_calls");
  StandinViewCount view_count = get<StandinViewCount>("standin_view_count");
  StandinFire fire_raw = get<StandinFire>("standin_fire");
  StandinParent parent_raw = get<StandinParent>("standin_parent");
  StandinInEvent in_event = get<StandinInEvent>("standin_in_event");

  // Returns a snapshot with one entry per logged line, so an index is a place in the order of
  // calls. Take a new one after pumping messages, or later calls are missing from it.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream in(calls_text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string fire(int view, const char* event, const std::string& a = "",
                   const std::string& b = "", int flag = 0) const {
    return fire_raw(view, event, a.c_str(), b.c_str(), flag);
  }
  // Gives the window a view sits in. The tests use it to measure the window and to send it
  // messages.
  HWND parent(int view) const { return static_cast<HWND>(parent_raw(view)); }
};

// The library is loaded at the first call and shared by all tests, so SetUp has to reset what an
// earlier test left in it.
const Standin& standin() {
  static Standin s;
  return s;
}

// Runs this thread's messages (the runtime's answers, posted work) until `done` or the limit.
template <class Pred>
bool pump_until(Pred done, DWORD limit_ms = 5000) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  MSG msg;
  while (!done()) {
    // The limit is checked once per round, before the queue is emptied. A single handler that
    // blocks can therefore overrun it.
    if (GetTickCount64() > deadline) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The condition is tested again so that a message which fulfilled it ends the loop without a
    // wait. The wait is cut to 10 ms because the condition may also come true without a message
    // for this thread.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The condition can't come true, so the whole time is used. Tests call this to let posted work
// run, or to show that something does not happen in that time.
void pump_for(DWORD ms) {
  pump_until([] { return false; }, ms);
}

// Index of the first call line containing `text`, or -1.
int find_call(const std::vector<std::string>& calls, const std::string& text, int from = 0) {
  // The start must not be negative, as it goes straight into calls[i]. A caller that passes the
  // result of another search has to know that this search found something.
  for (int i = from; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].find(text) != std::string::npos) return i;
  }
  return -1;
}

// Used behind << in the checks, where it is evaluated only when a check fails. The entries "a" and
// "b" become two indented lines.
std::string joined(const std::vector<std::string>& calls) {
  std::string out;
  for (const std::string& c : calls) out += "  " + c + "\n";
  return out;
}

// A URI of the app-local origin.
std::string app(const std::string& path) { return host::app_origin() + path; }

// The main window's table (src/main/startup.cpp).
WindowOptions main_window() {
  // The sizes are in units of 1/96 inch and are compared through scaled(), not directly with
  // pixels.
  WindowOptions w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Lumora";
  w.width = 1100;
  w.height = 720;
  w.min_width = 880;
  w.min_height = 560;
  w.app_pages_only = true;
  return w;
}

// Title and size are left unset on purpose for the first test, which expects the defaults "Lumora"
// and 800 by 600 from this table.
WindowOptions kick_window() {
  WindowOptions w;
  w.label = "kick-oauth";
  w.url = "https://kick.example/oauth/authorize";
  return w;
}

// The zeroed buffer gives an empty string when the title can't be read. Titles longer than 255
// characters are cut.
std::string window_text(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return platform::windows::narrow(buffer);
}

SIZE client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// 96 DPI is a scale of 100 %. At 144 DPI, 1100 becomes 1100 * 144 / 96 = 1650; MulDiv rounds to
// the nearest pixel.
int scaled(int dips, HWND hwnd) { return MulDiv(dips, GetDpiForWindow(hwnd), 96); }

class WebView2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first because the function pointers used from here on come out of this library. A
    // failed assertion in SetUp keeps the test body from running.
    ASSERT_NE(standin().dll, nullptr) << "the stand-in WebView2Loader.dll is not beside the test";
    standin().reset();
    folder_ = platform::make_private_temp_dir("lumora-webview2-test");
    ASSERT_TRUE(folder_.ok()) << folder_.error();
  }

  void TearDown() override {
    // The host goes first, so that the calls it makes while shutting down are in the log when it
    // is checked and its use of the data folder is over before the folder is removed.
    host_.reset();
    // Whatever a test did, the backend called nothing the runtime would not have and stayed on
    // its thread.
    auto calls = standin().calls();
    EXPECT_EQ(find_call(calls, "is not in the stand-in"), -1) << joined(calls);
    EXPECT_EQ(find_call(calls, "WRONG THREAD"), -1) << joined(calls);
    // A folder that can't be removed does not fail the test.
    std::error_code ignored;
    if (folder_.ok()) std::filesystem::remove_all(*folder_, ignored);
  }

  // Sets no development certificate and no development hosts, which is the state
  // AReleaseBuildTrustsNothingExtra relies on.
  HostConfig config() const {
    HostConfig c;
    c.app_name = "Lumora";
    c.app_version = "0.1.5";
    c.data_folder = *folder_;
    return c;
  }

  // A started host wired as the application wires it: the compiled-in files, and what reaches
  // the application recorded.
  Result<void> start(HostConfig c) {
    // The callbacks are attached after the host is made and before a window is opened, so the
    // first page request already finds its handler.
    auto created = host::create_host(c);
    if (!created) return fail(created.error());
    host_ = std::move(*created);
    host_->on_scheme_request = [](const std::string& path) -> Result<host::SchemeResponse> {
      auto file = assets::serve(assets::page_files, path);
      if (!file) return fail(file.error());
      return host::SchemeResponse{file->content_type, file->body};
    };
    // Records the message and whether the runtime was still inside an event, then answers by the
    // real permission check. Tests can thus compare both the sender and the answer.
    host_->on_message = [this](const host::Message& m, host::Answer answer) {
      messages_.push_back(m);
      in_event_.push_back(standin().in_event());
      auto allowed = bridge::check_permission({m.label, m.uri, m.top_frame});
      if (allowed) {
        // The value is JSON text, hence the inner quotes. For a call with id 7 from the main
        // window, the view is sent 7 v"ok main".
        answer.value("\"ok " + m.label + "\"");
      } else {
        answer.failure(allowed.error());
      }
    };
    host_->on_external_link = [this](const std::string& url) {
      links_.push_back(url);
      in_event_.push_back(standin().in_event());
    };
    // Collects the ids of views whose page has gone. The recovery tests count them, as a replaced
    // page has to be reported and a kept one must not be.
    host_->on_view_gone = [this](host::ViewId id) { gone_.push_back(id); };
    return {};
  }

  Result<void> start() { return start(config()); }

  // The main window, open and on its page.
  void open_main() {
    ASSERT_TRUE(start().ok());
    auto opened = host_->open_window(main_window());
    ASSERT_TRUE(opened.ok()) << opened.error() << "\n" << joined(standin().calls());
    // Waits for the document as well as the window, so a test that searches the log afterwards
    // finds the first page load in it.
    ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 1: document") >= 0; }))
        << joined(standin().calls());
  }

  // Starts as an error, which tells TearDown that there is no folder to remove when SetUp stopped
  // early.
  Result<std::filesystem::path> folder_ = fail("not made");
  std::unique_ptr<Host> host_;
  std::vector<host::Message> messages_;
  std::vector<std::string> links_;
  // Holds one entry per message or link, in order of arrival. 0 means that the callback ran after
  // the runtime's event handler had returned.
  std::vector<int> in_event_;
  std::vector<host::ViewId> gone_;
};

// 1. The windows of the tables, one per label.
TEST_F(WebView2Host, WindowsOpenWithTheirTablesAndALabelServesOneWindow) {
  open_main();
  HWND main = standin().parent(1);
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(window_text(main), "Lumora");
  EXPECT_EQ(client_size(main).cx, scaled(1100, main));
  EXPECT_EQ(client_size(main).cy, scaled(720, main));
  MINMAXINFO limits{};
  SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // The table gives the smallest client area, while the window reports the smallest outer size.
  // The frame is added for the window's own style and DPI before the two are compared.
  RECT min{0, 0, scaled(880, main), scaled(560, main)};
  AdjustWindowRectExForDpi(&min, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), FALSE, 0,
                           GetDpiForWindow(main));
  EXPECT_EQ(limits.ptMinTrackSize.x, min.right - min.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, min.bottom - min.top);
  EXPECT_NE(GetClassLongPtrW(main, GCLP_HICON), 0) << "the window has no icon";
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_STYLE) & WS_MAXIMIZEBOX);

  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  HWND kick = standin().parent(2);
  ASSERT_TRUE(IsWindow(kick));
  EXPECT_NE(kick, main);
  EXPECT_EQ(window_text(kick), "Lumora");  // no title given: the default one
  EXPECT_EQ(client_size(kick).cx, scaled(800, kick));
  EXPECT_EQ(client_size(kick).cy, scaled(600, kick));

  // The label is still in use, so the second window is refused. The view count of 2 below shows
  // that no web view was made for it.
  auto again = host_->open_window(kick_window());
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().find("already exists"), std::string::npos) << again.error();
  EXPECT_EQ(standin().view_count(), 2);
  // The labels don't come in the order of opening: main was opened first and stands last.
  EXPECT_EQ(host_->window_labels(), (std::vector<std::string>{"kick-oauth", "main"}));
}

// 2. Every document-start script is in place before the first navigation.
TEST_F(WebView2Host, PageScriptsAreRegisteredBeforeTheFirstNavigation) {
  ASSERT_TRUE(start().ok());
  // Must come before open_window, as the script has to be registered for that window's first
  // document. It is the third script; a host without it registers two, as the browser process test
  // shows.
  host_->add_page_script("window.linkClicks = true;");
  ASSERT_TRUE(host_->open_window(main_window()).ok());
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 1: document") >= 0; }));
  auto calls = standin().calls();
  int navigate = find_call(calls, "view 1: Navigate " + app("/index.html"));
  ASSERT_GE(navigate, 0) << joined(calls);
  // The log numbers the scripts from 1. Each must be registered before Navigate, or the first
  // document could run without it.
  for (int script = 1; script <= 3; ++script) {
    int registered = find_call(calls, "view 1: script " + std::to_string(script) + " registered");
    EXPECT_GE(registered, 0) << joined(calls);
    EXPECT_LT(registered, navigate) << joined(calls);
  }
  EXPECT_GE(find_call(calls, "view 1: document " + app("/index.html") + " with 3 scripts"), 0)
      << joined(calls);
}

TEST_F(WebView2Host, APageScriptThatCannotBeAddedEndsTheStartUp) {
  // The call that adds a script can fail at once or later through its completion. Both ways must
  // make open_window return the error.
  for (const char* failure : {"sync", "async"}) {
    SCOPED_TRACE(failure);
    host_.reset();
    standin().reset();
    standin().set("script_failure", failure);
    ASSERT_TRUE(start().ok());
    auto opened = host_->open_window(main_window());
    ASSERT_FALSE(opened.ok()) << joined(standin().calls());
    EXPECT_NE(opened.error().find("page scripts"), std::string::npos) << opened.error();
    // A failed opening leaves no label behind, and the page is never asked for without its
    // scripts.
    EXPECT_TRUE(host_->window_labels().empty());
    EXPECT_EQ(find_call(standin().calls(), "Navigate"), -1);
  }
}

// 3. The app-local origin: plain http, answered from the files before anything reaches the
// network; no custom scheme is registered.
TEST_F(WebView2Host, TheAppOriginServesTheCompiledInFiles) {
  open_main();
  auto calls = standin().calls();
  EXPECT_EQ(app(""), "http://lumora.localhost");
  int environment = find_call(calls, "CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_GE(environment, 0);
  EXPECT_EQ(calls[environment].find("scheme="), std::string::npos) << calls[environment];
  EXPECT_NE(calls[environment].find("folder=set"), std::string::npos) << calls[environment];
  int filter = find_call(calls, "view 1: AddWebResourceRequestedFilter");
  ASSERT_GE(filter, 0);
  EXPECT_EQ(calls[filter], "view 1: AddWebResourceRequestedFilter " + app("/*"));
  // A navigation that started before the filter was in place could send its request past the
  // handler.
  EXPECT_LT(filter, find_call(calls, "view 1: Navigate")) << joined(calls);
  int document = find_call(calls, "view 1: document " + app("/index.html"));
  ASSERT_GE(document, 0);
  EXPECT_NE(calls[document].find("status=200"), std::string::npos) << calls[document];
  EXPECT_NE(calls[document].find("Content-Type: text/html"), std::string::npos) << calls[document];

  auto index = assets::serve(assets::page_files, "/index.html");
  ASSERT_TRUE(index.ok());
  // An unknown path is answered with the index page and status 200, not with an error. The length
  // must therefore be that of the index body.
  std::string unknown = standin().fire(1, "WebResourceRequested", app("/no/such/page?x#y"));
  EXPECT_NE(unknown.find("status=200"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("length=" + std::to_string(index->body.size())), std::string::npos)
      << unknown;
  EXPECT_NE(unknown.find("Content-Type: text/html"), std::string::npos) << unknown;
  // Goes through the compiled-in table itself, so a file added to the page is covered without a
  // change here.
  for (std::size_t i = 0; i < assets::page_files.count; ++i) {
    std::string path(assets::page_files.files[i].path);
    auto file = assets::serve(assets::page_files, path);
    ASSERT_TRUE(file.ok());
    std::string answer = standin().fire(1, "WebResourceRequested", app(path));
    // The line end is part of the search, so the whole type has to match and not just its
    // beginning.
    EXPECT_NE(answer.find("Content-Type: " + file->content_type + "\r\n"), std::string::npos)
        << path << ": " << answer;
    EXPECT_NE(answer.find("length=" + std::to_string(file->body.size())), std::string::npos)
        << path << ": " << answer;
  }
}

// The built page as the engine loads it: its module script, stylesheet, chunks by import()
// and logo, each with the Origin the engine sends; then the club server's requests.
TEST_F(WebView2Host, TheBuiltPageLoadsWithItsModuleScriptsAndChunks) {
  open_main();
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 1: document") >= 0; }));
  auto calls = standin().calls();
  EXPECT_EQ(find_call(calls, "view 1: refused"), -1) << joined(calls);
  EXPECT_EQ(find_call(calls, "view 1: failed"), -1) << joined(calls);
  EXPECT_EQ(find_call(calls, "view 1: to the network"), -1) << joined(calls);
  // Every script and the stylesheet went in CORS mode, carrying the app's origin.
  const std::string origin = ", Origin " + app("") + ")";
  int chunks = 0;
  for (std::size_t i = 0; i < assets::page_files.count; ++i) {
    std::string path(assets::page_files.files[i].path);
    // The index page is the document itself, so it isn't logged as loaded by one.
    if (path == "/index.html") continue;
    // The player's worker (hls.js's workerPath) is started by a tile, not by the document.
    if (path.find(".worker-") != std::string::npos) {
      EXPECT_EQ(standin().fire(1, "Request", app(path), "worker"),
                "loaded " + app(path) + " (worker)");
      continue;
    }
    // The " (" at the end keeps a path from matching a longer one that starts with it, as /a.js
    // would match /a.js.map.
    int loaded = find_call(calls, "view 1: loaded " + app(path) + " (");
    EXPECT_GE(loaded, 0) << path << " was never loaded\n" << joined(calls);
    // The check above doesn't stop the test, so the other files are still reported. This line
    // keeps -1 from being used as an index.
    if (loaded < 0) continue;
    const std::string& line = calls[loaded];
    // The size is tested first because size() - 3 would wrap round for a shorter path.
    bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    if (script || path.find(".css") != std::string::npos) {
      EXPECT_NE(line.find(origin), std::string::npos) << line;
    }
    chunks += line.find("(import()" + origin) != std::string::npos;
  }
  EXPECT_GE(chunks, 5) << joined(calls);  // the modules the main script loads on demand

  // The club server sees the app's origin on the page's requests and its feeds.
  for (const char* kind : {"fetch", "eventsource", "post"}) {
    EXPECT_EQ(standin().fire(1, "Request", "https://127.0.0.1:47801/api/me", kind),
              "to the network https://127.0.0.1:47801/api/me (" + std::string(kind) + ", Origin " +
                  app("") + ")");
  }
}

// Players start with sound by themselves: the runtime asks for autoplay and the main window's
// pages and player frames get it; no browser argument turns the policy off process-wide.
TEST_F(WebView2Host, AutoplayIsGrantedToTheMainWindowsPlayersOnly) {
  open_main();
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  auto calls = standin().calls();
  int environment = find_call(calls, "CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_GE(environment, 0);
  EXPECT_NE(calls[environment].find("arguments=\"\""), std::string::npos) << calls[environment];
  constexpr int allow = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  constexpr int deny = COREWEBVIEW2_PERMISSION_STATE_DENY;
  struct Case {
    int view;
    std::string uri;
    int kind;
    int state;
  };
  // Autoplay depends on both the window and the address: https frames in view 1 get it, a data:
  // address there doesn't, and view 2 doesn't even for its own page. The other kinds are denied,
  // including one asked for by the app's page.
  const Case cases[] = {
      {1, app("/index.html"), COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, allow},
      {1, "https://player.kick.example/embed/x", COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, allow},
      {1, "data:text/html,<video>", COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, deny},
      {1, app("/index.html"), COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, deny},
      {1, "https://player.kick.example/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, deny},
      {2, "https://kick.example/oauth/authorize", COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, deny},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standin().fire(c.view, "PermissionRequested", c.uri, "", c.kind),
              "state=" + std::to_string(c.state))
        << c.view << " " << c.uri << " kind " << c.kind;
  }
}

// 4. The bridge: who sent a call is the runtime's word, and answers go back to the asker.
TEST_F(WebView2Host, BridgeCallsCarryTheirSenderAndAnswersGoBackToIt) {
  open_main();
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  struct Case {
    int view;
    std::string source;
    const char* call;
    int not_text;
    // Null marks a message that must not reach on_message. The loop then checks only that nothing
    // was recorded.
    const char* label;
    const char* answer;  // the start of what the view is sent back; "" for nothing
  };
  // A call is an id, a space and JSON text. The answer repeats the id and adds v for a value or e
  // for a failure, so "8 enative calls" is id 8, a failure and the text "native calls". The third
  // case comes from the main window but from a foreign page, so the label alone doesn't earn an
  // answer.
  const Case cases[] = {
      {1, app("/index.html"), "7 {\"cmd\":\"listWindows\"}", 0, "main", "7 v\"ok main\""},
      {2, "https://kick.example/oauth/authorize", "8 {\"cmd\":\"listWindows\"}", 0, "kick-oauth",
       "8 enative calls are not allowed from the window \"kick-oauth\""},
      {1, "https://remote.example/", "9 {\"cmd\":\"listWindows\"}", 0, "main",
       "9 enative calls are not allowed from this page"},
      {1, app("/index.html"), "{\"cmd\":\"listWindows\"}", 1, nullptr, ""},  // not text
      {1, app("/index.html"), "no id", 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::size_t before = messages_.size();
    standin().fire(c.view, "WebMessageReceived", c.source, c.call, c.not_text);
    // The host handles the message after the event has returned, so the queue has to run before
    // the results are checked.
    pump_for(50);
    if (!c.label) {
      EXPECT_EQ(messages_.size(), before);
      continue;
    }
    ASSERT_EQ(messages_.size(), before + 1);
    EXPECT_EQ(messages_.back().label, c.label);
    EXPECT_EQ(messages_.back().uri, c.source);
    EXPECT_TRUE(messages_.back().top_frame);
    auto calls = standin().calls();
    std::string sent = "view " + std::to_string(c.view) + ": PostWebMessageAsString " + c.answer;
    EXPECT_GE(find_call(calls, sent), 0) << joined(calls);
    // With two views, 3 - view is the other one: 1 gives 2 and 2 gives 1. The first two characters
    // of the answer are the id and a space, such as "7 ", and each case that is answered has its
    // own id.
    std::string other = "view " + std::to_string(3 - c.view) + ": PostWebMessageAsString " +
                        std::string(c.answer).substr(0, 2);
    EXPECT_EQ(find_call(calls, other), -1) << joined(calls);
  }
}

// 5. What may show system UI runs after the runtime's event handler has returned.
TEST_F(WebView2Host, OpenerAndBridgeWorkRunAfterTheEventHandlerReturns) {
  open_main();
  // The last argument marks a navigation the user started. It is cancelled in the window, and its
  // address is handed to on_external_link instead.
  EXPECT_EQ(standin().fire(1, "NavigationStarting", "https://remote.example/a", "", 1), "cancel=1");
  EXPECT_EQ(standin().fire(1, "NewWindowRequested", "https://remote.example/b", "", 1),
            "handled=1 new_window=0");
  standin().fire(1, "WebMessageReceived", app("/index.html"), "1 {}");
  // Checked before any message is pumped. The vectors must still be empty here, as the work has
  // been posted and not yet run.
  EXPECT_TRUE(links_.empty()) << "the opener ran inside the runtime's event";
  EXPECT_TRUE(messages_.empty()) << "the call ran inside the runtime's event";
  pump_for(50);
  EXPECT_EQ(links_,
            (std::vector<std::string>{"https://remote.example/a", "https://remote.example/b"}));
  EXPECT_EQ(messages_.size(), 1u);
  // Two links and one message make three entries, all of them outside an event.
  EXPECT_EQ(in_event_, (std::vector<int>{0, 0, 0}));
}

// 6. A window leaves its page (so the page's unload handlers run) before it goes.
TEST_F(WebView2Host, ClosingAWindowLetsThePageLeaveFirst) {
  open_main();
  bool done = false;
  ASSERT_TRUE(host_->close_window("main", [&] { done = true; }));
  ASSERT_TRUE(pump_until([&] { return done; })) << joined(standin().calls());
  auto calls = standin().calls();
  int leave = find_call(calls, "view 1: Navigate about:blank");
  int left = find_call(calls, "view 1: document about:blank");
  int close = find_call(calls, "view 1: Close");
  ASSERT_GE(leave, 0) << joined(calls);
  // A missing step fails as well: if the blank document never loaded, left would be -1, which is
  // not above leave.
  EXPECT_LT(leave, left) << joined(calls);
  EXPECT_LT(left, close) << joined(calls);
  EXPECT_TRUE(host_->window_labels().empty());
}

TEST_F(WebView2Host, TheCloseBoxTakesTheSameWayAndAHungPageIsGivenUp) {
  open_main();
  // Set after the first page has loaded, so it is the move to about:blank that gets stuck.
  standin().set("navigations", "stall");
  HWND main = standin().parent(1);
  PostMessageW(main, WM_CLOSE, 0, 0);
  // After 1 s the window must still be there, waiting for its page. The later wait allows 6 s more
  // for the host to give the page up and close.
  pump_for(1000);
  EXPECT_TRUE(IsWindow(main)) << "the window went before its page had left";
  EXPECT_GE(find_call(standin().calls(), "view 1: Navigate about:blank"), 0);
  EXPECT_TRUE(pump_until([&] { return !IsWindow(main); }, 6000)) << "the page held the window";
  EXPECT_GE(find_call(standin().calls(), "view 1: Close"), 0);
}

TEST_F(WebView2Host, ALeavingPageMayGoToABlankPageOnly) {
  open_main();
  standin().set("navigations", "stall");
  // The stalled navigation holds the window in its closing state while the events below are
  // raised.
  ASSERT_TRUE(host_->close_window("main", nullptr));
  EXPECT_EQ(standin().fire(1, "NavigationStarting", "about:blank"), "cancel=0");
  // Even the app's own page is refused now, since loading it would bring back a page that is meant
  // to leave.
  EXPECT_EQ(standin().fire(1, "NavigationStarting", app("/index.html")), "cancel=1");
  EXPECT_EQ(standin().fire(1, "FrameNavigationStarting", "https://player.kick.example/"),
            "cancel=1");
  // Outside closing, about:blank is no page of the main window.
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  // The kick window isn't bound to the app's pages and may show a blank page at any time. The main
  // window's refusal outside closing is a case in NavigationsFollowTheSharedRule.
  EXPECT_EQ(standin().fire(2, "NavigationStarting", "about:blank"), "cancel=0");
}

// 7. window.close() from a page closes its window.
TEST_F(WebView2Host, WindowCloseFromThePageClosesItsWindow) {
  open_main();
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  HWND kick = standin().parent(2);
  standin().fire(2, "WindowCloseRequested");
  ASSERT_TRUE(pump_until([&] { return !IsWindow(kick); })) << joined(standin().calls());
  EXPECT_EQ(host_->window_labels(), (std::vector<std::string>{"main"}));
  // The request from the page takes the same way out as close_window, through a blank page.
  EXPECT_GE(find_call(standin().calls(), "view 2: Navigate about:blank"), 0);
}

// The program ends with its main window, and no other window outlives it.
TEST_F(WebView2Host, TheMainWindowTakesTheOthersWithIt) {
  ASSERT_TRUE(start().ok());
  WindowOptions main = main_window();
  // The shared table doesn't set this, so the other tests can close the main window without ending
  // the program.
  main.ends_app = true;
  ASSERT_TRUE(host_->open_window(main).ok()) << joined(standin().calls());
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  HWND kick = standin().parent(2);
  ASSERT_TRUE(host_->close_window("main", nullptr));
  ASSERT_TRUE(pump_until([&] { return !IsWindow(kick); })) << joined(standin().calls());
  EXPECT_TRUE(host_->window_labels().empty());
  // Both views are reported, the main window's first. The kick window was not closed by the test
  // itself.
  EXPECT_EQ(gone_, (std::vector<host::ViewId>{1, 2}));
  // The windows are already gone when run() is called. It must still return, and with exit code 0.
  EXPECT_EQ(host_->run(), 0);
}

// 8. A failed process brings the page back, as Microsoft's "Handling process-related events"
// describes per kind, and never in a tight loop.
int count_calls(const std::vector<std::string>& calls, const std::string& text, int from = 0) {
  int n = 0;
  // Each search starts one line after the last hit, so a line counts once even if it holds the
  // text twice. The loop ends at the first -1.
  for (int at = find_call(calls, text, from); at >= 0; at = find_call(calls, text, at + 1)) ++n;
  return n;
}

TEST_F(WebView2Host, AFailedRenderProcessReloadsThePageAndAgainOnlyAfterAWait) {
  open_main();
  constexpr int kExited = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  standin().fire(1, "ProcessFailed", "", "", kExited);
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 1: Reload") >= 0; }))
      << joined(standin().calls());
  // The reload replaces the page, so what belonged to the old one has to be given up. One report
  // per failure is expected.
  EXPECT_EQ(gone_.size(), 1u) << "the old page's handles stay";
  EXPECT_TRUE(pump_until([] {
    auto calls = standin().calls();
    // Searches from the reload onwards, because the first load left the same line in the log.
    return find_call(calls, "view 1: document " + app("/index.html"),
                     find_call(calls, "view 1: Reload")) >= 0;
  }));
  // A page that takes its process down again at once waits 1 s before it is loaded again.
  standin().fire(1, "ProcessFailed", "", "", kExited);
  // Half a second lies inside the 1 s wait, so the second failure must not have led to a reload
  // yet.
  pump_for(500);
  EXPECT_EQ(count_calls(standin().calls(), "view 1: Reload"), 1) << joined(standin().calls());
  EXPECT_TRUE(pump_until([] { return count_calls(standin().calls(), "view 1: Reload") == 2; }))
      << joined(standin().calls());
  EXPECT_EQ(gone_.size(), 2u);
}

TEST_F(WebView2Host, AnUnresponsivePageGetsANewWebView) {
  open_main();
  HWND main = standin().parent(1);
  constexpr int kHung = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  // The runtime repeats its report every few seconds until the page answers.
  standin().fire(1, "ProcessFailed", "", "", kHung);
  // The second report arrives while the first is still being dealt with and must not lead to
  // another web view.
  standin().fire(1, "ProcessFailed", "", "", kHung);
  ASSERT_TRUE(pump_until([] {
    return find_call(standin().calls(), "view 2: document " + app("/index.html")) >= 0;
  })) << joined(standin().calls());
  // Gives a wrongly made third view time to show up before the views are counted.
  pump_for(100);
  auto calls = standin().calls();
  EXPECT_GE(find_call(calls, "view 1: Close"), 0) << joined(calls);
  // The search for the new controller starts at the failure; from the beginning it would find the
  // one made for view 1. The hung view must be closed before its successor is made.
  EXPECT_LT(find_call(calls, "view 1: Close"), find_call(calls, "CreateCoreWebView2Controller",
                                                         find_call(calls, "fire ProcessFailed")))
      << joined(calls);
  EXPECT_EQ(find_call(calls, "view 1: Reload"), -1) << "a hung page is not reloaded in place";
  EXPECT_EQ(standin().view_count(), 2) << "one new web view for both reports";
  // The window itself stays, and the new view is put into it.
  EXPECT_EQ(standin().parent(2), main);
  EXPECT_EQ(gone_.size(), 1u);
  EXPECT_EQ(host_->window_labels(), (std::vector<std::string>{"main"}));
}

TEST_F(WebView2Host, AFramesRenderProcessThatExitsReloadsTheTilesItHeld) {
  open_main();
  constexpr int kFrame = COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  const std::string a = "https://player.kick.example/a?muted=true";
  const std::string b = "https://player.kick.example/b";
  // The scripts are compared as whole text. The first sets the list to the failed frames'
  // addresses and raises the event, and the second does the same with an empty list.
  const std::string kept_out = "window.__LUMORA_STOPPED_FRAMES__ = [\"" + a + "\",\"" + b +
                               "\"];window.dispatchEvent(new Event('lumora-stopped-frames'));";
  const std::string back =
      "window.__LUMORA_STOPPED_FRAMES__ = [];window.dispatchEvent(new "
      "Event('lumora-stopped-frames'));";
  // The page takes the frames' tiles down (the stopped-frames list) and puts them back, which
  // loads them anew; the page itself stays.
  standin().fire(1, "ProcessFailed", a + " " + b, "", kFrame);
  ASSERT_TRUE(pump_until([&] {
    return find_call(standin().calls(), "ExecuteScript " + back) >= 0;
  })) << joined(standin().calls());
  auto calls = standin().calls();
  EXPECT_GE(find_call(calls, "view 1: ExecuteScript " + kept_out), 0) << joined(calls);
  EXPECT_LT(find_call(calls, kept_out), find_call(calls, back)) << joined(calls);
  EXPECT_EQ(find_call(calls, "view 1: Reload"), -1);
  // The page was not replaced, so no view may be reported as gone.
  EXPECT_TRUE(gone_.empty()) << "the page and its handles stay";
  // Again at once: the tile is kept out for 1 s before it comes back.
  const std::string a_only = "window.__LUMORA_STOPPED_FRAMES__ = [\"" + a + "\"];";
  standin().fire(1, "ProcessFailed", a, "", kFrame);
  ASSERT_TRUE(pump_until([&] { return find_call(standin().calls(), a_only) >= 0; }));
  pump_for(500);
  // The count is still 1 from the first recovery, which shows that the tile is held back. It
  // becomes 2 once the wait is over.
  EXPECT_EQ(count_calls(standin().calls(), "ExecuteScript " + back), 1)
      << joined(standin().calls());
  EXPECT_TRUE(pump_until([&] {
    return count_calls(standin().calls(), "ExecuteScript " + back) == 2;
  })) << joined(standin().calls());
}

TEST_F(WebView2Host, AFailedBrowserProcessMakesEveryWebViewAnewOnceItHasExited) {
  open_main();
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 2: document") >= 0; }));
  // Kept from before the failure, to show later that the new views sit in the same two windows.
  HWND main = standin().parent(1), kick = standin().parent(2);
  standin().fire(1, "ProcessFailed", "", "",
                 COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  // Views 1 and 2 are lost with the browser process, so their successors are numbered 3 and 4.
  ASSERT_TRUE(pump_until([] {
    auto calls = standin().calls();
    return find_call(calls, "view 3: document") >= 0 && find_call(calls, "view 4: document") >= 0;
  })) << joined(standin().calls());
  auto calls = standin().calls();
  // The new environment is asked for only once the old browser process has let the user data
  // folder go, and is never refused.
  EXPECT_LT(find_call(calls, "environment 1: BrowserProcessExited"),
            find_call(calls, "CreateCoreWebView2EnvironmentWithOptions",
                      find_call(calls, "fire ProcessFailed")))
      << joined(calls);
  EXPECT_EQ(find_call(calls, "environment refused"), -1) << joined(calls);
  EXPECT_GE(find_call(calls, "environment 2: CreateCoreWebView2Controller"), 0) << joined(calls);
  EXPECT_EQ(gone_.size(), 2u);
  // Each window has a new web view, back on the page it showed.
  std::vector<HWND> parents{standin().parent(3), standin().parent(4)};
  // The two parents are looked up in either order, so this pair of checks doesn't depend on which
  // window gets its view first.
  EXPECT_NE(std::find(parents.begin(), parents.end(), main), parents.end());
  EXPECT_NE(std::find(parents.begin(), parents.end(), kick), parents.end());
  // The main window gets view 4 and the kick window view 3, the order in which window_labels lists
  // them. Both scripts the host registers must be back in the new views too.
  EXPECT_GE(find_call(calls, "view 4: document " + app("/index.html") + " with 2 scripts"), 0)
      << joined(calls);
  EXPECT_GE(find_call(calls, "view 3: document https://kick.example/oauth/authorize with 2"), 0)
      << joined(calls);
  EXPECT_EQ(host_->window_labels(), (std::vector<std::string>{"kick-oauth", "main"}));
}

TEST_F(WebView2Host, ANewEnvironmentThatFailsIsAskedForAgainAfterAWait) {
  open_main();
  // Set after the first environment exists, so the failure hits the one asked for during recovery.
  // The attempt after that succeeds.
  standin().set("environment_failure", "80004005 1");
  standin().fire(1, "ProcessFailed", "", "",
                 COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "environment fails") >= 0; }))
      << joined(standin().calls());
  pump_for(500);
  // The two requests are the one at start-up and the failed one. A third within 500 ms would mean
  // that the host doesn't wait.
  EXPECT_EQ(count_calls(standin().calls(), "CreateCoreWebView2EnvironmentWithOptions"), 2)
      << "asked again at once: " << joined(standin().calls());
  ASSERT_TRUE(pump_until([] { return find_call(standin().calls(), "view 2: document") >= 0; }))
      << joined(standin().calls());
  auto calls = standin().calls();
  // Start-up, the failed attempt and the successful one make three.
  EXPECT_EQ(count_calls(calls, "CreateCoreWebView2EnvironmentWithOptions"), 3) << joined(calls);
  EXPECT_GE(find_call(calls, "view 2: document " + app("/index.html")), 0) << joined(calls);
  // The window outlives the failed attempt and takes the new view.
  EXPECT_EQ(standin().parent(2), standin().parent(1));
}

// 9. The development certificate: trusted per request, for the development hosts only.
TEST_F(WebView2Host, TheDevelopmentCertificateIsTrustedForTheDevelopmentHostsOnly) {
  HostConfig c = config();
  // The certificate works together with the host list: an exception needs this certificate and one
  // of these hosts.
  c.dev_certificate_pem = std::string(test::kDevCertificate);
  c.dev_hosts = {"localhost", "127.0.0.1"};
  ASSERT_TRUE(start(c).ok());
  ASSERT_TRUE(host_->open_window(main_window()).ok());
  auto calls = standin().calls();
  int environment = find_call(calls, "CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_GE(environment, 0);
  // Trust must not be set through the environment's options, because they would apply to every
  // address the browser process visits.
  EXPECT_EQ(calls[environment].find("certificate"), std::string::npos)
      << "a process-wide switch: " << calls[environment];
  struct Case {
    const char* uri;
    std::string_view pem;
    const char* action;
  };
  const Case cases[] = {
      {"https://127.0.0.1:47801/api/me", test::kDevCertificate, "action=always_allow"},
      {"https://localhost:47802/api/v2/channels/x", test::kDevCertificate, "action=always_allow"},
      {"https://LOCALHOST/", test::kDevCertificate, "action=always_allow"},
      {"https://evil.example/", test::kDevCertificate, "action=default"},
      {"https://localhost.evil.example/", test::kDevCertificate, "action=default"},
      {"https://127.0.0.1@evil.example/", test::kDevCertificate, "action=default"},
      {"https://127.0.0.1:47801/", test::kOtherCertificate, "action=default"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(standin().fire(1, "ServerCertificateErrorDetected", k.uri, std::string(k.pem)),
              k.action)
        << k.uri;
  }
}

TEST_F(WebView2Host, AReleaseBuildTrustsNothingExtra) {
  open_main();
  EXPECT_EQ(standin().fire(1, "ServerCertificateErrorDetected", "https://127.0.0.1:47801/",
                           std::string(test::kDevCertificate)),
            "action=default");
  auto calls = standin().calls();
  // Without a development certificate the host doesn't even listen for the event, so the runtime's
  // default stands.
  EXPECT_EQ(find_call(calls, "add_ServerCertificateErrorDetected"), -1) << joined(calls);
  EXPECT_EQ(find_call(calls, "certificate-errors"), -1) << joined(calls);
}

// 10. The page has the keyboard when its window opens; sizes follow the window's own DPI.
TEST_F(WebView2Host, TheWebViewHasFocusAndTheWindowsSizeWhenItOpens) {
  open_main();
  HWND main = standin().parent(1);
  auto calls = standin().calls();
  // The 0 is the runtime's reason for a focus change made by the program, not by the Tab key.
  EXPECT_GE(find_call(calls, "view 1: MoveFocus 0"), 0) << joined(calls);
  // At 96 DPI this is "view 1: put_Bounds 1100x720"; at other scales both numbers grow with the
  // window.
  std::string bounds = "view 1: put_Bounds " + std::to_string(scaled(1100, main)) + "x" +
                       std::to_string(scaled(720, main));
  EXPECT_GE(find_call(calls, bounds), 0) << joined(calls);
}

// A minimized window's page keeps its size and stays visible, so its players and timers keep
// their pace; restored, it has the window's size again.
TEST_F(WebView2Host, AMinimizedWindowKeepsItsWebViewVisibleAndSized) {
  open_main();
  HWND main = standin().parent(1);
  const std::string size =
      std::to_string(scaled(1100, main)) + "x" + std::to_string(scaled(720, main));
  // Marks the end of the log so far, so that the checks below see just the calls made after the
  // window was minimized.
  std::size_t before = standin().calls().size();
  ShowWindow(main, SW_MINIMIZE);
  pump_for(100);
  ASSERT_TRUE(IsIconic(main));
  auto calls = standin().calls();
  std::vector<std::string> after(calls.begin() + static_cast<long>(before), calls.end());
  // A minimized window has an empty client area. Passing that size on would shrink the page to
  // nothing.
  EXPECT_EQ(find_call(after, "put_Bounds 0x0"), -1) << joined(after);
  EXPECT_EQ(find_call(after, "put_IsVisible 0"), -1) << joined(after);
  for (const std::string& line : after) {
    if (line.find("put_Bounds") != std::string::npos) {
      // A repeated call with the unchanged size is allowed, so the test doesn't ask for silence.
      EXPECT_NE(line.find(size), std::string::npos) << line;
    }
  }
  ShowWindow(main, SW_RESTORE);
  pump_for(100);
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(find_call(standin().calls(), "put_IsVisible 0"), -1);
}

// The browser's accelerator keys (F5, Ctrl+P, Alt+Left) go with the developer tools: on in a
// development build, off in a release build.
// A later launch of the program brings the main window forward (single_instance.hpp).
TEST_F(WebView2Host, APresentedWindowComesOutOfTheTaskbarWithItsPageFocused) {
  open_main();
  HWND main = standin().parent(1);
  ShowWindow(main, SW_MINIMIZE);
  pump_for(100);
  ASSERT_TRUE(IsIconic(main));
  // Opening the window has already moved the focus once, so the check needs a higher count and not
  // just any such call.
  const int focused = count_calls(standin().calls(), "view 1: MoveFocus");
  EXPECT_TRUE(host_->present_window("main"));
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_GT(count_calls(standin().calls(), "view 1: MoveFocus"), focused)
      << joined(standin().calls());
  // An unknown label is answered with false and isn't an error.
  EXPECT_FALSE(host_->present_window("no-such-window"));
}

TEST_F(WebView2Host, BrowserKeysFollowTheDeveloperTools) {
  open_main();
#ifdef LUMORA_DEV_TOOLS
  // Chosen when the test is compiled, so the test and the host have to be built with the same
  // setting of LUMORA_DEV_TOOLS.
  const std::string on = "1";
#else
  const std::string on = "0";
#endif
  auto calls = standin().calls();
  EXPECT_GE(find_call(calls, "view 1: settings AreBrowserAcceleratorKeysEnabled=" + on), 0)
      << joined(calls);
  EXPECT_GE(find_call(calls, "view 1: settings AreDevToolsEnabled=" + on), 0) << joined(calls);
}

// 11. The environment's language is left to the runtime.
TEST_F(WebView2Host, AnUnsetLanguageIsNull) {
  // No window is opened, as the environment is already asked for during start().
  ASSERT_TRUE(start().ok());
  auto calls = standin().calls();
  int environment = find_call(calls, "CreateCoreWebView2EnvironmentWithOptions");
  ASSERT_GE(environment, 0);
  // The log tells a null pointer from an empty string. Null is what leaves the choice to the
  // runtime.
  EXPECT_NE(calls[environment].find("language=<null>"), std::string::npos) << calls[environment];
}

// 12. A runtime without what the backend needs is a start-up error naming it.
TEST_F(WebView2Host, AnOldOrMissingRuntimeIsAStartUpError) {
  standin().set("version", "90.0.818.66");
  standin().set("interfaces", "3");
  // The host itself still starts with this runtime. What is lacking shows when the window is
  // opened, and the error must carry the version number.
  ASSERT_TRUE(start().ok());
  auto opened = host_->open_window(main_window());
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("90.0.818.66"), std::string::npos) << opened.error();
  EXPECT_TRUE(host_->window_labels().empty());

  host_.reset();
  standin().reset();
  // With an empty version the failure comes earlier, out of start() itself, before there is a host
  // to open a window with.
  standin().set("version", "");
  auto missing = start();
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("WebView2 Runtime is not installed"), std::string::npos)
      << missing.error();
}

// 13. Where a window and its frames may go: the shared rule.
TEST_F(WebView2Host, NavigationsFollowTheSharedRule) {
  open_main();
  ASSERT_TRUE(host_->open_window(kick_window()).ok());
  struct Case {
    int view;
    const char* event;
    std::string uri;
    // 1 marks a navigation started by the user. It doesn't open a way for file: or ms-settings:
    // addresses.
    int user;
    const char* answer;
  };
  // Frames in the main window may load https, srcdoc, data: and blob: content, while the window
  // itself is held to the app's pages. The kick window may move on to another https address but
  // not to a file.
  const Case cases[] = {
      {1, "FrameNavigationStarting", "https://player.kick.example/embed/x", 0, "cancel=0"},
      {1, "FrameNavigationStarting", "about:srcdoc", 0, "cancel=0"},
      {1, "FrameNavigationStarting", "data:text/html,<p>player</p>", 0, "cancel=0"},
      {1, "FrameNavigationStarting", "blob:https://player.kick.example/5f0c", 0, "cancel=0"},
      {1, "FrameNavigationStarting", "file:///C:/Windows/win.ini", 1, "cancel=1"},
      {1, "FrameNavigationStarting", "ms-settings:privacy", 1, "cancel=1"},
      {1, "NavigationStarting", app("/index.html"), 0, "cancel=0"},
      {1, "NavigationStarting", "https://remote.example/", 0, "cancel=1"},
      {1, "NavigationStarting", "about:blank", 0, "cancel=1"},
      {2, "NavigationStarting", "https://kick.example/oauth/next", 0, "cancel=0"},
      {2, "NavigationStarting", "file:///C:/", 1, "cancel=1"},
      {2, "NewWindowRequested", "https://kick.example/help", 1, "handled=1 new_window=0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standin().fire(c.view, c.event, c.uri, "", c.user), c.answer)
        << c.view << " " << c.event << " " << c.uri;
  }
  // A link that was handed on would have been posted, so the queue has to run before links_ is
  // checked.
  pump_for(50);
  EXPECT_TRUE(links_.empty()) << "only a link the user follows out of the main window is handed on";
  EXPECT_EQ(standin().fire(1, "DownloadStarting", "https://remote.example/x.exe"),
            "cancel=1 handled=1");
  // Even a player frame that may start with sound is refused the microphone. State 2 is the
  // runtime's value for deny.
  EXPECT_EQ(standin().fire(1, "PermissionRequested", "https://player.kick.example/", "",
                           COREWEBVIEW2_PERMISSION_KIND_MICROPHONE),
            "state=2");
}

}  // namespace
}  // namespace lumora
