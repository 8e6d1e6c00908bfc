// lumora.exe where no WebView2 runtime is installed (as under wine): the start-up fails with
// its one line on the error stream and a non-zero exit, without a crash or a hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora {
namespace {

// If the program can't be started, run_program returns these defaults. An exit code of 0 then
// means nothing, so a test must check finished before it reads the rest.
struct Outcome {
  DWORD exit_code = 0;
  bool finished = false;
  // Holds standard output as well as standard error, since the child gets the same pipe end for
  // both.
  std::string error_output;
};

// Runs the program without arguments and collects its output after it has ended or been stopped.
// Nothing reads the pipe during the wait, so the output has to fit in the pipe's buffer. A program
// that filled it would block in its write until the timeout.
Outcome run_program(const std::string& program, DWORD timeout_ms) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  // CreatePipe made both ends inheritable. The child needs the write end, so the read end is taken
  // out again and stays with this process.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets the buffer of a modifiable string.
  std::wstring line = platform::windows::wide(platform::windows_command_line(program, {}));
  Outcome run;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return run;
  }
  CloseHandle(write_end);  // the pipe ends when the program's copy closes
  run.finished = WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0;
  // Ending the program also closes its copy of the write end, which lets the read loop below
  // finish.
  if (!run.finished) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &run.exit_code);
  char buffer[4096];
  DWORD n = 0;
  // Once the last write end is closed and the buffer is empty, ReadFile fails and the loop ends.
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    run.error_output.append(buffer, n);
  }
  CloseHandle(read_end);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

TEST(Program, WithoutTheWebView2RuntimeStartUpFailsWithItsMessage) {
  Outcome run = run_program(LUMORA_PROGRAM, 90'000);
  ASSERT_TRUE(run.finished) << "lumora.exe did not end within 90 s";
  EXPECT_NE(run.exit_code, 0u);
  // An unhandled exception ends a process with its status code, such as 0xC0000005 for an access
  // violation. Those error codes have the top bit set and so lie at or above 0x80000000.
  EXPECT_LT(run.exit_code, 0x80000000u) << "ended by an exception, not by its own exit";
  EXPECT_TRUE(run.error_output.starts_with("erro ao iniciar o Lumora: ")) << run.error_output;
  EXPECT_NE(run.error_output.find("WebView2"), std::string::npos) << run.error_output;

  // The data folder is made before the web engine is asked for.
  auto base = platform::user_data_base();
  ASSERT_TRUE(base.ok());
  EXPECT_TRUE(std::filesystem::is_directory(*base / "lumora.desktop"));
}

// The application manifest the system reads when it starts lumora.exe.
TEST(Program, CarriesItsApplicationManifest) {
  // Mapped as data, the image runs no code and loads none of its imports, so the WebView2 loader
  // isn't needed here.
  HMODULE image = LoadLibraryExW(platform::windows::wide(LUMORA_PROGRAM).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr) << platform::windows::system_message(GetLastError());
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr) << "no manifest resource";
  const char* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
  // The resource lies inside the mapped image and has no terminating null. It is copied by its
  // size, before FreeLibrary takes the mapping away.
  const std::string manifest(data, SizeofResource(image, found));
  FreeLibrary(image);
  for (const char* part : {
           "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
           "PerMonitorV2</dpiAwareness>",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
           "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
           "UTF-8</activeCodePage>",
           "<requestedExecutionLevel level=\"asInvoker\"",
       }) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
  }
}

}  // namespace
}  // namespace lumora
