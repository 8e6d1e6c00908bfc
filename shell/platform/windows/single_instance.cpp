// One program per data folder on Windows: a named mutex decides which launch runs, and a
// message-only window of the running program, found by its folder's name, takes a later
// launch's knock. The data folder lies in the user's own profile, so the name is the user's as
// well; the session's namespace ("Local\") keeps it apart from other users logged on at once.
// The mutex goes with the process, however it ends.
#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/platform/single_instance.hpp"

namespace lumora::platform {

namespace {

constexpr wchar_t kWindowClass[] = L"LumoraInstance";

// The folder as a name part: separate folders are separate programs. Windows' paths ignore
// case, so the name does too.
std::wstring folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(folder, ec);
  std::wstring text = (ec ? folder : absolute).native();
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : text) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t digits[17];
  swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

UINT knock_message() {
  static const UINT message = RegisterWindowMessageW(L"Lumora.SecondLaunch");
  return message;
}

class MutexClaim final : public InstanceClaim {
 public:
  explicit MutexClaim(std::function<void()> on_second_launch)
      : on_second_launch_(std::move(on_second_launch)) {}
  ~MutexClaim() override {
    if (window_) DestroyWindow(window_);
    if (mutex_) CloseHandle(mutex_);
  }
  MutexClaim(const MutexClaim&) = delete;
  MutexClaim& operator=(const MutexClaim&) = delete;

  // The window a later launch knocks on; it runs on this (the main) thread's message loop.
  void listen(const std::wstring& name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when registered already
    window_ = CreateWindowExW(0, kWindowClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  void hold(HANDLE mutex) { mutex_ = mutex; }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == knock_message()) {
      auto* self = reinterpret_cast<MutexClaim*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self && self->on_second_launch_) self->on_second_launch_();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  std::function<void()> on_second_launch_;
};

// Tells the running program a launch came; it may take the foreground from this process, which
// the user just started and so may give it.
void knock(const std::wstring& window_name) {
  // The running program may still be making its window.
  for (int attempt = 0; attempt < 20; ++attempt) {
    HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, window_name.c_str());
    if (running) {
      DWORD pid = 0;
      GetWindowThreadProcessId(running, &pid);
      AllowSetForegroundWindow(pid);
      PostMessageW(running, knock_message(), 0, 0);
      return;
    }
    Sleep(50);
  }
}

}  // namespace

Result<std::unique_ptr<InstanceClaim>> claim_instance(const std::filesystem::path& data_folder,
                                                      std::function<void()> on_second_launch) {
  const std::wstring key = folder_key(data_folder);
  const std::wstring window_name = L"Lumora instance " + key;
  // The window is made before the mutex, so a launch that sees the mutex finds the window.
  // Without it the program still runs alone; a later launch cannot bring it forward.
  auto claim = std::make_unique<MutexClaim>(std::move(on_second_launch));
  claim->listen(window_name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\Lumora-" + key).c_str());
  if (!mutex) {
    return fail("cannot create the program's instance mutex (error " +
                std::to_string(GetLastError()) + ")");
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    claim->hold(mutex);
    return std::unique_ptr<InstanceClaim>(std::move(claim));
  }
  CloseHandle(mutex);
  claim.reset();  // this launch's own window goes before the running one is looked for
  knock(window_name);
  return std::unique_ptr<InstanceClaim>();
}

}  // namespace lumora::platform
