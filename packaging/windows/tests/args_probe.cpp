// Stands in for lumora.exe when the setup program is tested: writes the arguments it was started
// with, one per line as CommandLineToArgvW reads them, to "started-with.txt" beside itself.
// With "--stay" first it writes nothing and keeps running, as a member's open Lumora does.
#include <windows.h>

#include <shellapi.h>

#include <fstream>
#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // An open Lumora leaves nothing in its folder: neither does this one.
  if (argc > 1 && std::wstring(argv[1]) == L"--stay") Sleep(INFINITE);
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"started-with.txt";
  std::string out;
  for (int i = 1; i < argc; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
    out += arg + "\n";
  }
  // Written whole and renamed, so a reader never sees half of it.
  std::wstring tmp = path + L".tmp";
  std::ofstream(tmp.c_str(), std::ios::binary) << out;
  MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  LocalFree(argv);
  return 0;
}
