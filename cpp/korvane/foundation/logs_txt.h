// The dated text log: every part of the module that logs writes through here.
// Entries go to one file per day (and suffix) in the caller's log folder, each
// followed by a row of dashes, so a day's trading can be read back in order.
#pragma once

#include <string>
#include <string_view>

#include "korvane/foundation/folders.h"

namespace velmora::korvane::foundation {

// Prints e (when print) through sys.stdout, then appends e and the separator
// to <logfile>/<YYYY-MM-DD><sf>.txt, creating the folder when missing. An empty
// logfile means the "logs" folder beside the module. The file stays open for
// the next entry while its path still names it; entries to any files are
// written one at a time. Throws FileError on a folder, open or write failure
// (after the print).
void logs_txt(std::string_view e, std::string_view logfile, bool print = true,
              std::string_view sf = "");
// The same into the file of `day` (YYYY-MM-DD) rather than today's.
void logs_txt_on(std::string_view day, std::string_view e, std::string_view logfile,
                 bool print = true, std::string_view sf = "");

// What follows every entry: a line end, 30 dashes, a line end.
inline constexpr std::string_view kLogSeparator = "\n------------------------------\n";

// The folder that holds the module's own file; set once by the module load
// (before that, the core library's folder, which is the same when installed).
void set_module_folder(std::string folder);
const std::string& module_folder();

}  // namespace velmora::korvane::foundation
