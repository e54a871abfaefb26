// The outcome of a pre-trade check: pass (none) or a refusal that the order
// entry logs and returns. The caller stamps it with the time and the request's
// text, so the rules stay free of the clock and of the request's own form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::korvane::trader::entry {

// The operation label of every order-entry message.
inline constexpr std::string_view order_label = "报单";

struct Refusal {
  std::string reason;  // what follows the time stamp, e.g. " -报单:输入价格或下单数量错误"
  // Put before the request text; empty: the request is not shown.
  std::string request_label = ",报单参数:";
  std::string end = "\n";

  // The request's text is shown only when the label is set; the caller removes its quote
  // (`_signal_quote`) from the request before writing it out.
  bool shows_request() const { return !request_label.empty(); }
  std::string message(std::string_view stamp, std::string_view request_text) const {
    std::string m(stamp);
    m += reason;
    if (shows_request()) {
      m += request_label;
      m += request_text;
    }
    return m + end;
  }
};

using Verdict = std::optional<Refusal>;

// " -报单" + the reason, the request shown after ",报单参数:".
inline Refusal order_refusal(std::string_view reason) {
  std::string r = " -";
  r += order_label;
  r += reason;
  return Refusal{r};
}

}  // namespace velmora::korvane::trader::entry
