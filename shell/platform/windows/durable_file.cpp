#include "shell/platform/durable_file.hpp"

#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

namespace {

// Temporary files are "<name>.tmp-XXXXXX" beside the file they replace.
std::wstring temporary_prefix(const std::filesystem::path& file) {
  return file.filename().native() + L".tmp-";
}

// The default argument is evaluated at each call, so call this before anything else can change the
// thread's last error.
std::string reason(const char* step, DWORD code = GetLastError()) {
  return std::string(step) + ": " + windows::system_message(code);
}

std::wstring random_suffix() {
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::wstring s;
  // Six draws from 36 characters give about 2.2 billion names.
  for (int i = 0; i < 6; ++i) s += kChars[rd() % 36];
  return s;
}

// What a crash between creating a temporary file and renaming it leaves behind.
void remove_leftover_temporaries(const std::filesystem::path& file) {
  const std::wstring prefix = temporary_prefix(file);
  std::error_code ec;
  // A folder that can't be listed ends the sweep quietly; leftovers don't make the caller fail.
  std::filesystem::directory_iterator it(file.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().native().starts_with(prefix)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace

// OPEN_ALWAYS creates a missing file empty and keeps an existing one's content. Asking for read
// and append access makes an unusable file, or a folder of that name, fail here.
Result<void> ensure_private_file(const std::filesystem::path& file) {
  // The file inherits the data folder's ACL: the user's own.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return fail("cannot open " + windows::narrow(file.native()) + ": " +
                windows::system_message(GetLastError()));
  }
  CloseHandle(h);
  remove_leftover_temporaries(file);
  return {};
}

Result<void> replace_file_durably(const std::filesystem::path& file, std::string_view content) {
  const std::string name = windows::narrow(file.native());
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(L".");
  std::filesystem::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // CREATE_NEW: never someone else's file; a clash of names draws again.
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = folder / (temporary_prefix(file) + random_suffix());
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return fail("cannot save " + name + ": " + reason("create"));
  auto abandon = [&](const char* step) {
    Failure f = fail("cannot save " + name + ": " + reason(step));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(tmp.c_str());
    return f;
  };
  while (!content.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, content.data(), chunk, &written, nullptr) || written == 0) {
      return abandon("write");
    }
    content.remove_prefix(written);
  }
  if (!FlushFileBuffers(h)) return abandon("flush");
  BOOL closed = CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
  if (!closed) return abandon("close");
  // WRITE_THROUGH: the call returns once the rename is on disk. A reader that has the file
  // open without delete sharing (an antivirus or indexer, a test reading it) makes the rename
  // fail for as long as it holds it: tried again for up to half a second, or the save is lost.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(tmp.c_str(), file.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    DWORD error = GetLastError();
    if (attempt >= 50 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      SetLastError(error);
      return abandon("rename");
    }
    Sleep(10);
  }
}

}  // namespace lumora::platform
