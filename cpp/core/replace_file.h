// Replacing a file whole. The new text goes to a temporary file beside it,
// which then takes the file's name in one step (rename): whoever reads the
// file, and the next session after a process was killed half-way through a
// write, finds the old text or the new one, never a part of either.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velmora::core {

// Writes text as the whole content of path. Throws std::runtime_error, naming
// the file and the system's reason, when it cannot; path is then left as it
// was. A file that already holds text is left in place with its times set to
// now.
void replace_file(const std::string& path, std::string_view text);
// The same for a text given as its pieces in order, written as they are, without joining them
// first (a book file of a long day is made of its lines).
void replace_file(const std::string& path, std::span<const std::string_view> pieces);

// Removes from folder the temporary files that replace_file left behind in a
// process that ended during a write; given a file name, only that file's (a
// folder the user shares with other files). Those of processes still running
// are kept: their writers may be using them right now.
void remove_stale_replacements(const std::string& folder, std::string_view file = {});

}  // namespace velmora::core
