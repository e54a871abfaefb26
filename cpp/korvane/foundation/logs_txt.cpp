#include "korvane/foundation/logs_txt.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

#include "core/console.h"
#include "core/text.h"

namespace velmora::korvane::foundation {

namespace {

std::string& folder_slot() {
  static std::string folder;
  return folder;
}

[[noreturn]] void fail(int err, const std::string& path) { throw FileError(err, path); }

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
  // The console sees the entry even when the file part fails.
  if (print) core::py_print(e);
  std::string folder = logfile.empty() ? module_folder() + "/logs" : std::string(logfile);
  make_dirs(folder);
  const std::string path = folder + "/" + core::today_str() + std::string(sf) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (f == nullptr) fail(errno, path);
  // Each entry is handed to the system before returning: nothing is buffered across calls.
  if (std::fwrite(e.data(), 1, e.size(), f) != e.size()) {
    const int err = errno;
    std::fclose(f);
    fail(err, path);
  }
  const bool sep_ok =
      std::fwrite(kLogSeparator.data(), 1, kLogSeparator.size(), f) == kLogSeparator.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !sep_ok) fail(sep_ok ? errno : err, path);
}

}  // namespace velmora::korvane::foundation
