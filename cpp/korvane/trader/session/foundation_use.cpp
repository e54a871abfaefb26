/*
 * Passes the session's calls for logging, disconnect texts, front probing and folders on to the
 * foundation functions, so that callers need not include the foundation's headers.
 */
#include "korvane/trader/session/foundation_use.h"

#include "korvane/foundation/folders.h"
#include "korvane/foundation/front_probe.h"
#include "korvane/foundation/logs_txt.h"
#include "korvane/foundation/tables.h"

namespace velmora::korvane::trader {

void write_log(const std::string& text, const std::string& folder, bool print) {
  foundation::logs_txt(text, folder, print);
}

std::optional<std::string> disconnect_reason(int nReason) {
  auto t = foundation::text_of(foundation::disconnectedreason, nReason);
  if (!t) return std::nullopt;
  // The text is copied into a string of its own, so the result does not depend on the table's
  // storage.
  return std::string(*t);
}

std::vector<std::pair<std::string, double>> probe_fronts(const std::vector<std::string>& fronts) {
  return foundation::select_fastest_front(fronts);
}

std::string module_folder() { return foundation::module_folder(); }

void make_folder(const std::string& folder) { foundation::make_dirs(folder); }

}  // namespace velmora::korvane::trader
