/*
 * Passes the sessions' requests on to the module foundation and settles how their folder paths are
 * put together: which root to use and which account levels go below it.
 */
#include "korvane/kernel/foundation_use.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "korvane/foundation/folders.h"
#include "korvane/foundation/front_probe.h"
#include "korvane/foundation/logs_txt.h"
#include "korvane/foundation/tables.h"

namespace velmora::korvane::kernel {

std::optional<std::string> disconnect_reason(int nReason) {
  auto t = foundation::text_of(foundation::disconnectedreason, nReason);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::vector<std::pair<std::string, double>> probe_fronts(const std::vector<std::string>& fronts) {
  return foundation::select_fastest_front(fronts);
}

std::string module_folder() { return foundation::module_folder(); }

std::string root_folder(const std::string& flowfile) {
  if (!flowfile.empty()) return flowfile;
  if (std::string dir = module_folder(); !dir.empty()) return dir;
  std::error_code ec;
  // With an error code the call does not throw: a working directory that cannot be read gives
  // empty text.
  return std::filesystem::current_path(ec).string();
}

std::string account_levels(const std::string& broker, const std::string& user) {
  std::string out;
  // Each level brings its own slash: "b" and "u" give "b/u/", an empty user gives "b/", and two
  // empty names give "".
  for (const std::string* name : {&broker, &user})
    if (!name->empty()) out += *name + "/";
  return out;
}

void make_folder(const std::string& folder) { foundation::make_dirs(folder); }

}  // namespace velmora::korvane::kernel
