#include "korvane/foundation/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <tuple>
#include <utility>

namespace velmora::korvane::foundation {

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// posixpath.split: everything up to the last "/" (its trailing slashes
// dropped, unless it is all slashes) and the rest.
std::pair<std::string, std::string> split(const std::string& p) {
  const std::size_t i = p.rfind('/') + 1;  // 0 when there is none
  std::string head = p.substr(0, i);
  std::string tail = p.substr(i);
  if (!head.empty() && head.find_first_not_of('/') != std::string::npos) {
    head.erase(head.find_last_not_of('/') + 1);
  }
  return {head, tail};
}

}  // namespace

void make_dirs(const std::string& path) {
  auto [head, tail] = split(path);
  if (tail.empty()) std::tie(head, tail) = split(head);
  if (!head.empty() && !tail.empty() && !exists(head)) {
    try {
      make_dirs(head);
    } catch (const FileError& e) {
      // Made meanwhile by another thread or process: go on with this step.
      if (e.code().value() != EEXIST) throw;
    }
    if (tail == ".") return;  // "x/new/." exists once "x/new" does
  }
  if (mkdir(path.c_str(), 0777) == 0) return;
  // Not EEXIST alone: a system may report EACCES or EROFS for a folder that is there.
  const int err = errno;
  if (!is_directory(path)) throw FileError(err, path);
}

}  // namespace velmora::korvane::foundation
