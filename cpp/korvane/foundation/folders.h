// Making the folders a session writes into (its log folder, the CTP flow
// folder), and the error of a file or folder that could not be made or
// written. The error carries what the system said and the path it said it
// of, so the caller sees it as the interpreter's own OSError.
#pragma once

#include <string>
#include <system_error>

namespace velmora::korvane::foundation {

class FileError : public std::system_error {
 public:
  FileError(int err, const std::string& path)
      : std::system_error(err, std::generic_category(), path), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates path and every missing parent folder, step by step as os.makedirs
// with exist_ok does: an existing folder is fine; otherwise the first step
// that fails throws FileError with its errno and the path of that step.
void make_dirs(const std::string& path);

}  // namespace velmora::korvane::foundation
