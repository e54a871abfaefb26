/*
 * Turns a refused request into one line of text that is both logged and returned.
 */
#include "korvane/sessions/live/entry_messages.h"

#include <utility>

#include "core/repr.h"
#include "core/text.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

std::string request_text(const core::NamedValues& i) { return core::repr_value(i); }

std::string refuse(TraderApi& s, core::NamedValues& i, const entry::Refusal& r) {
  // Erased before the text is built, and from the caller's own values, since i is a reference.
  if (r.shows_request()) i.erase("_signal_quote");
  return logged(s, r.message(core::now_str(), request_text(i)));
}

std::string logged(TraderApi& s, std::string text, bool print) {
  s.log(text, print);
  return text;
}

}  // namespace velmora::korvane::trader
