#pragma once
// A function looked up in a loaded module by name: the WebView2 loader's, or a system call that
// older Windows versions lack.
#include <windows.h>

namespace lumora::platform::windows {

// Null when the module is or the function is missing.
template <class Fn>
Fn module_function(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void*: a FARPROC cast straight to another function type draws -Wcast-function-type.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A function of a system module this process has loaded already (user32.dll, kernel32.dll).
template <class Fn>
Fn system_function(const wchar_t* module, const char* name) {
  return module_function<Fn>(GetModuleHandleW(module), name);
}

}  // namespace lumora::platform::windows
