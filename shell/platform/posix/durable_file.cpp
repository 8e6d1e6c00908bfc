#include "shell/platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace lumora::platform {

namespace {

// Temporary files are "<name>.tmp-XXXXXX" beside the file they replace.
std::string temporary_prefix(const std::filesystem::path& file) {
  return file.filename().string() + ".tmp-";
}

std::string reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// What a crash between creating a temporary file and renaming it leaves behind.
void remove_leftover_temporaries(const std::filesystem::path& file) {
  const std::string prefix = temporary_prefix(file);
  std::error_code ec;
  std::filesystem::directory_iterator it(file.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace

Result<void> ensure_private_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  // Tightens a file an older version left open to others; a file system without modes
  // refuses, and that is no reason to stop.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::close(fd);
  remove_leftover_temporaries(file);
  return {};
}

Result<void> replace_file_durably(const std::filesystem::path& file, std::string_view content) {
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::string tmp = (folder / (temporary_prefix(file) + "XXXXXX")).string();
  // mkostemp creates the file 0600 and exclusively: no one else's file is ever written.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot save " + file.string() + ": " + reason("create"));
  auto abandon = [&](const char* step) {
    Failure f = fail("cannot save " + file.string() + ": " + reason(step));
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return f;
  };
  if (!write_all(fd, content)) return abandon("write");
  if (::fsync(fd) != 0) return abandon("flush");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("close");
  if (::rename(tmp.c_str(), file.c_str()) != 0) return abandon("rename");
  // The rename itself is durable only once the folder's entry is on disk.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("cannot save " + file.string() + ": " + reason("open the folder"));
  int synced = ::fsync(dir);
  int saved_errno = errno;
  ::close(dir);
  if (synced != 0) {
    errno = saved_errno;
    return fail("cannot save " + file.string() + ": " + reason("flush the folder"));
  }
  return {};
}

}  // namespace lumora::platform
