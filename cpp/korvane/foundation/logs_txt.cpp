#include "korvane/foundation/logs_txt.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/console.h"
#include "core/text.h"

namespace velmora::korvane::foundation {

namespace {

std::string& folder_slot() {
  static std::string folder;
  return folder;
}

[[noreturn]] void fail(int err, const std::string& path) { throw FileError(err, path); }

// The dated files being written, kept open between entries: making the folder and opening and
// closing the file for every entry cost far more than the entry's own write. An entry goes to
// the kept file only while the path still names it (same device and inode); a new day, a file
// deleted, moved or replaced, or a folder removed gets the path opened afresh, as before.
class OpenLogs {
 public:
  static OpenLogs& instance() {
    static OpenLogs* logs = [] {
      auto* l = new OpenLogs;  // never destroyed: logging may go on while the process ends
      // A child forked while another thread writes must not inherit a held lock.
      pthread_atfork([] { instance().m_.lock(); }, [] { instance().m_.unlock(); },
                     [] { instance().m_.unlock(); });
      return l;
    }();
    return *logs;
  }

  void write(const std::string& folder, std::string_view sf, const std::string& path,
             std::string_view e) {
    std::lock_guard lk(m_);
    std::string key = folder;
    key += '\0';
    key += sf;
    Kept& k = kept_for(key, folder, path);
    iovec parts[2] = {{const_cast<char*>(e.data()), e.size()},
                      {const_cast<char*>(kLogSeparator.data()), kLogSeparator.size()}};
    // Each entry is handed to the system before returning: nothing is buffered across calls.
    std::size_t left = e.size() + kLogSeparator.size();
    int at = 0;
    while (left > 0) {
      const ssize_t n = ::writev(k.fd, parts + at, 2 - at);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        forget(key);
        fail(err, path);
      }
      left -= static_cast<std::size_t>(n);
      for (std::size_t done = static_cast<std::size_t>(n); done > 0 && at < 2;) {
        const std::size_t step = std::min(done, parts[at].iov_len);
        parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + step;
        parts[at].iov_len -= step;
        done -= step;
        if (parts[at].iov_len == 0) ++at;
      }
      while (at < 2 && parts[at].iov_len == 0) ++at;
    }
    k.used = ++clock_;
  }

 private:
  struct Kept {
    std::string path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t used = 0;
  };
  // A session writes one or two files; beyond this many folders the least recently used closes.
  static constexpr std::size_t kMaxOpen = 16;

  Kept& kept_for(const std::string& key, const std::string& folder, const std::string& path) {
    auto it = files_.find(key);
    if (it != files_.end()) {
      Kept& k = it->second;
      struct stat st {};
      if (k.path == path && ::stat(path.c_str(), &st) == 0 && st.st_dev == k.dev &&
          st.st_ino == k.ino)
        return k;
      forget(key);
    }
    make_dirs(folder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      fail(err, path);
    }
    if (files_.size() >= kMaxOpen) forget_oldest();
    return files_[key] = Kept{path, fd, st.st_dev, st.st_ino, 0};
  }

  void forget(const std::string& key) {
    auto it = files_.find(key);
    if (it == files_.end()) return;
    ::close(it->second.fd);
    files_.erase(it);
  }

  void forget_oldest() {
    auto oldest = files_.begin();
    for (auto it = files_.begin(); it != files_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    ::close(oldest->second.fd);
    files_.erase(oldest);
  }

  std::mutex m_;
  std::unordered_map<std::string, Kept> files_;
  std::uint64_t clock_ = 0;
};

}  // namespace

void set_module_folder(std::string folder) { folder_slot() = std::move(folder); }

const std::string& module_folder() {
  if (!folder_slot().empty()) return folder_slot();
  // Used before the korvane module has loaded (from another module): the
  // core library is installed beside it.
  static const std::string core_folder = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&set_module_folder), &info) == 0 || !info.dli_fname) {
      return std::string(".");
    }
    const std::string lib = info.dli_fname;
    const auto slash = lib.rfind('/');
    return slash == std::string::npos ? std::string(".") : lib.substr(0, slash);
  }();
  return core_folder;
}

void logs_txt(std::string_view e, std::string_view logfile, bool print, std::string_view sf) {
  logs_txt_on(core::today_str(), e, logfile, print, sf);
}

void logs_txt_on(std::string_view day, std::string_view e, std::string_view logfile, bool print,
                 std::string_view sf) {
  // The console sees the entry even when the file part fails.
  if (print) core::py_print(e);
  std::string folder = logfile.empty() ? module_folder() + "/logs" : std::string(logfile);
  std::string path = folder + "/";
  path += day;
  path += sf;
  path += ".txt";
  OpenLogs::instance().write(folder, sf, path, e);
}

}  // namespace velmora::korvane::foundation
