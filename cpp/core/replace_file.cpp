#include "core/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmora::core {

namespace fs = std::filesystem;

namespace {

// "<file>.tmp.<pid>.<n>": the writer's process id tells a stale temporary from
// one in use; n keeps two writers of one process apart.
constexpr std::string_view kMark = ".tmp.";

std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned long long> next{0};
  return path + std::string(kMark) + std::to_string(::getpid()) + "." + std::to_string(++next);
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process id of a temporary's file name, or 0 when the name is
// not one of ours.
long writer_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !all_digits(name.substr(dot + 1))) return 0;
  const std::string_view head = name.substr(0, dot);
  const std::size_t mark = head.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  const std::string_view pid = head.substr(mark + kMark.size());
  if (!all_digits(pid) || pid.size() > 9) return 0;
  return std::stol(std::string(pid));
}

bool running(long pid) {
  if (pid == ::getpid()) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

// True when path is a file holding exactly text, whose times were then set to now as a
// replacement would have set them. Rewriting an unchanged book file (a position query answers
// the same positions again and again) costs a rename over the file and the freeing of its
// blocks, far more than reading it; the reader finds the same bytes either way.
bool already_holds(const std::string& path, std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) != size)
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  std::size_t piece = 0, at = 0, read_total = 0;  // where the comparison stands in the pieces
  bool same = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = same && n == 0 && read_total == size;
      break;
    }
    const auto got = static_cast<std::size_t>(n);
    if (got > size - read_total) {
      same = false;
      break;
    }
    read_total += got;
    for (std::size_t done = 0; done < got && same;) {
      while (at == pieces[piece].size()) {
        ++piece;
        at = 0;
      }
      const std::size_t k = std::min(got - done, pieces[piece].size() - at);
      same = std::memcmp(buf + done, pieces[piece].data() + at, k) == 0;
      done += k;
      at += k;
    }
    if (!same) break;
  }
  same = same && ::futimens(fd, nullptr) == 0;
  ::close(fd);
  return same;
}

// The most pieces one writev takes on Linux.
constexpr std::size_t kMaxPieces = 1024;

// Writes the pieces to fd, as many at a time as one call takes. Returns 0 or the error.
int write_pieces(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> v;
  std::size_t next = 0, at = 0;  // the first piece not written whole, and how much of it is
  while (next < pieces.size()) {
    v.clear();
    for (std::size_t i = next; i < pieces.size() && v.size() < kMaxPieces; ++i) {
      const std::size_t skip = i == next ? at : 0;
      if (pieces[i].size() == skip) continue;
      v.push_back({const_cast<char*>(pieces[i].data() + skip), pieces[i].size() - skip});
    }
    if (v.empty()) return 0;
    const ssize_t n = ::writev(fd, v.data(), static_cast<int>(v.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    auto left = static_cast<std::size_t>(n);
    while (next < pieces.size() && left >= pieces[next].size() - at) {
      left -= pieces[next].size() - at;
      ++next;
      at = 0;
    }
    at += left;
  }
  return 0;
}

}  // namespace

void replace_file(const std::string& path, std::string_view text) {
  replace_file(path, std::span<const std::string_view>(&text, 1));
}

void replace_file(const std::string& path, std::span<const std::string_view> pieces) {
  if (already_holds(path, pieces)) return;
  const std::string tmp = temporary_name(path);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot write", tmp, errno);
  if (const int err = write_pieces(fd, pieces)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    fail("cannot write", tmp, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot write", tmp, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot replace", path, err);
  }
}

void remove_stale_replacements(const std::string& folder, std::string_view file) {
  const std::string prefix = file.empty() ? std::string() : std::string(file) + std::string(kMark);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const long pid = writer_of(name);
    std::error_code gone;
    if (pid <= 0 || running(pid) || !it->is_regular_file(gone)) continue;
    fs::remove(it->path(), gone);  // another session may have removed it first
  }
}

}  // namespace velmora::core
