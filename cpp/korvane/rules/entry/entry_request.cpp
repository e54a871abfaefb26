#include "korvane/rules/entry/entry_request.h"

#include <algorithm>
#include <climits>
#include <variant>

#include "core/repr.h"
#include "ctp/constants.h"

namespace velmora::korvane::trader::entry {

namespace {

constexpr const char* kRequired[] = {"ExchangeID", "Direction",  "Offset",
                                     "Volume",     "LimitPrice", "avoid_self_trade",
                                     "HedgeFlag",  "advanced",   "OrderMemo"};

bool is_unfit(const std::vector<std::string>& unfit, std::string_view key) {
  return std::find(unfit.begin(), unfit.end(), key) != unfit.end();
}

// " -<label>失败,<reason>", shown with the request.
Refusal failure(std::string_view label, std::string_view head, std::string_view detail) {
  std::string reason = " -";
  reason += label;
  reason += "失败,";
  reason += head;
  reason += detail;
  return Refusal{reason, ",参数:"};
}

}  // namespace

std::string text_of(const core::Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  return s ? *s : core::repr_value(v);
}

Verdict missing_order_key(const core::NamedValues& i) {
  for (const char* key : kRequired)
    if (!i.contains(key)) return missing_key(order_label, key);
  return std::nullopt;
}

OrderRequest read_order(const core::NamedValues& i, const std::vector<std::string>& unfit) {
  OrderRequest r;
  auto at = [&](const char* key) -> const core::Value& { return *i.find(key); };
  r.t.InstrumentID = text_of(at("InstrumentID"));
  r.t.ExchangeID = text_of(at("ExchangeID"));
  r.t.Direction = text_of(at("Direction"));
  r.t.Offset = text_of(at("Offset"));
  const core::Value& volume = at("Volume");
  r.volume_text = text_of(volume);
  if (const auto* n = std::get_if<long long>(&volume)) {
    r.volume_is_integer = true;
    // Beyond the range of a lot count it is beyond every volume bound as well.
    r.t.Volume = static_cast<int>(*n > INT_MAX ? INT_MAX : *n < INT_MIN ? INT_MIN : *n);
  } else if (const auto* b = std::get_if<bool>(&volume)) {
    r.volume_is_integer = true;
    r.t.Volume = *b ? 1 : 0;
  }
  const core::Value& price = at("LimitPrice");
  r.market = core::is_none(price);
  r.price_text = text_of(price);
  // A price that is no number (text, say) is a limit order without a usable price.
  if (const auto* d = std::get_if<double>(&price)) r.t.LimitPrice = *d;
  if (const auto* n = std::get_if<long long>(&price)) r.t.LimitPrice = static_cast<double>(*n);
  if (const auto* b = std::get_if<bool>(&price)) r.t.LimitPrice = *b ? 1.0 : 0.0;
  // A hedge flag or memo of any other kind would reach the exchange as its text form.
  r.t.words_are_text = std::holds_alternative<std::string>(at("HedgeFlag")) &&
                       !is_unfit(unfit, "HedgeFlag") && memo_fits(i, unfit);
  return r;
}

bool memo_fits(const core::NamedValues& i, const std::vector<std::string>& unfit) {
  const core::Value* memo = i.find("OrderMemo");
  if (!memo || core::is_none(*memo)) return true;
  const std::string* text = std::get_if<std::string>(memo);
  // Refused rather than cut: a memo cut short would no longer find the order by its memo.
  return text && !is_unfit(unfit, "OrderMemo") && text->size() <= ctp::kOrderMemoWidth;
}

Refusal missing_key(std::string_view label, std::string_view key) {
  return failure(label, "缺少参数:", key);
}

Refusal failed_with(std::string_view label, std::string_view what) {
  return failure(label, "错误信息:", what);
}

}  // namespace velmora::korvane::trader::entry
