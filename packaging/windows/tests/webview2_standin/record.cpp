// The stand-in's record of calls and the runtime's own thread: answers and events come
// later, through a message-only window of the thread that asked.
#include "standin.hpp"

namespace standin {

// ---- text -----------------------------------------------------------------------------------

std::string narrow(const wchar_t* w) {
  if (!w) return "<null>";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const char* s) {
  if (!s) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

LPWSTR hand_out(const std::wstring& s) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
  return out;
}

// "lumora://app/*": '*' stands for any text.
bool matches(const std::wstring& pattern, const std::wstring& text) {
  auto star = pattern.find(L'*');
  if (star == std::wstring::npos) return pattern == text;
  return text.compare(0, star, pattern, 0, star) == 0;
}

State& state() {
  static State s;
  return s;
}

void record(const std::string& line) {
  State& s = state();
  if (s.ui_thread && GetCurrentThreadId() != s.ui_thread) {
    s.calls.push_back("WRONG THREAD: " + line);
  } else {
    s.calls.push_back(line);
  }
}

constexpr UINT kRunLater = WM_APP + 7;

LRESULT CALLBACK later_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    KillTimer(hwnd, wp);
    auto found = state().timers.find(wp);
    if (found == state().timers.end()) return 0;
    auto fn = std::move(found->second);
    state().timers.erase(found);
    fn();
    return 0;
  }
  if (msg != kRunLater) return DefWindowProcW(hwnd, msg, wp, lp);
  State& s = state();
  if (!s.later.empty()) {
    auto fn = std::move(s.later.front());
    s.later.pop_front();
    fn();
  }
  return 0;
}

namespace {

// The runtime answers asynchronously on the thread that asked, through its message loop: this
// message-only window takes its answers and its timers.
HWND later_window() {
  State& s = state();
  if (!s.later_window) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = later_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"WebView2StandinLater";
    RegisterClassW(&wc);
    s.later_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
  }
  return s.later_window;
}

}  // namespace

void later(std::function<void()> fn) {
  state().later.push_back(std::move(fn));
  PostMessageW(later_window(), kRunLater, 0, 0);
}

// What the runtime does some time from now.
void after(UINT ms, std::function<void()> fn) {
  State& s = state();
  UINT_PTR id = s.next_timer++;
  s.timers[id] = std::move(fn);
  SetTimer(later_window(), id, ms, nullptr);
}

}  // namespace standin
