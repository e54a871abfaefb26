#include "korvane/rules/entry/entry_request.h"

#include <climits>
#include <variant>

#include "core/repr.h"
#include "ctp/constants.h"

namespace velmora::korvane::trader::entry {

namespace {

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

Verdict missing_read_key(std::string_view label, std::span<const ReadKey> keys,
                         const core::NamedValues& i) {
  for (const ReadKey& k : keys)
    if (k.required && !i.contains(k.name)) return missing_key(label, k.name);
  return std::nullopt;
}

OrderRequest read_order(const core::NamedValues& i, const core::UnfitValues& unfit) {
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
  const Memo memo = read_memo(i, unfit);
  r.t.words_are_text = std::holds_alternative<std::string>(at("HedgeFlag")) &&
                       !core::find_unfit(unfit, "HedgeFlag") && memo != Memo::Refused;
  r.t.memo_is_mark = memo == Memo::Mark;
  return r;
}

Memo read_memo(const core::NamedValues& i, const core::UnfitValues& unfit) {
  const core::Value* memo = i.find("OrderMemo");
  if (!memo) return Memo::Mark;
  // i holds such a value as its text form: what counts is the value's own truth.
  if (const core::UnfitValue* u = core::find_unfit(unfit, "OrderMemo"))
    return u->is_true ? Memo::Refused : Memo::Mark;
  if (!core::truthy(*memo)) return Memo::Mark;
  const std::string* text = std::get_if<std::string>(memo);
  // Refused rather than cut: a memo cut short would no longer find the order by its memo.
  return text && text->size() <= ctp::kOrderMemoWidth ? Memo::Own : Memo::Refused;
}

Verdict refuse_bad_text(std::string_view label, std::span<const ReadKey> keys,
                        const core::UnfitValues& unfit) {
  for (const ReadKey& k : keys)
    if (const core::UnfitValue* u = core::find_unfit(unfit, k.name); u && u->bad_text)
      return bad_parameter(label);
  return std::nullopt;
}

Refusal bad_parameter(std::string_view label) { return failure(label, "输入参数不合法", ""); }

Refusal missing_key(std::string_view label, std::string_view key) {
  return failure(label, "缺少参数:", key);
}

Refusal failed_with(std::string_view label, std::string_view what) {
  return failure(label, "错误信息:", what);
}

}  // namespace velmora::korvane::trader::entry
