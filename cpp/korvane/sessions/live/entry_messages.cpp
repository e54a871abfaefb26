#include "korvane/sessions/live/entry_messages.h"

#include <utility>

#include "core/repr.h"
#include "core/text.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

std::string request_text(const core::NamedValues& i) { return core::repr_value(i); }

std::string refuse(TraderApi& s, core::NamedValues& i, const entry::Refusal& r) {
  if (r.shows_request()) i.erase("_signal_quote");
  return logged(s, r.message(core::now_str(), request_text(i)));
}

std::string logged(TraderApi& s, std::string text, bool print) {
  s.log(text, print);
  return text;
}

namespace {

// " -<label>失败,<reason>", shown with the request.
entry::Refusal failure(std::string_view label, std::string_view head, std::string_view detail) {
  std::string reason = " -";
  reason += label;
  reason += "失败,";
  reason += head;
  reason += detail;
  return entry::Refusal{reason, ",参数:"};
}

}  // namespace

entry::Refusal missing_key(std::string_view label, std::string_view key) {
  return failure(label, "缺少参数:", key);
}

entry::Refusal failed_with(std::string_view label, std::string_view what) {
  return failure(label, "错误信息:", what);
}

}  // namespace velmora::korvane::trader
