// A file or folder the core could not make or write reaches Python as the
// OSError the interpreter itself would raise: the subclass its errno selects
// (FileExistsError, PermissionError, NotADirectoryError...), with errno, the
// system's text and the path.
#include <nanobind/nanobind.h>

#include <cerrno>
#include <exception>

#include "bindings/korvane/foundation.h"
#include "korvane/foundation/folders.h"

namespace nb = nanobind;
namespace fd = velmora::korvane::foundation;

namespace velmora::bindings {

void register_file_errors() {
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const fd::FileError& e) {
      errno = e.code().value();
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, e.path().c_str());
    }
  });
}

}  // namespace velmora::bindings
