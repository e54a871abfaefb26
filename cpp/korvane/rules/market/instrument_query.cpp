/*
 * Filters the instrument table and puts rows in expiry order. select_instruments builds small
 * predicates from the filter and applies them in one pass, after an extra pass that collects
 * underlyings when options are asked for by product. The pointers it returns lead into the
 * caller's table and hold only while that table is neither changed nor destroyed. order_by_expiry
 * works on rows of its own and lets expiry_dated vouch for the dates before comparing them as
 * text.
 */
#include "korvane/rules/market/instrument_query.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "ctp/constants.h"

namespace velmora::korvane::trader::market {

namespace {

bool is_date(const std::string& s) {
  if (s.size() != 8 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // The digit check above keeps stoi from throwing. The calendar check then turns down impossible
  // days: 20230229 fails, 20240229 passes.
  const int y = std::stoi(s.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(s.substr(4, 2)));
  const unsigned d = static_cast<unsigned>(std::stoi(s.substr(6, 2)));
  return std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m),
                                     std::chrono::day(d))
      .ok();
}

}  // namespace

bool of_option_kind(const InstrumentRecord& r, const std::string& OptionsType) {
  if (OptionsType == "CALL") return r.OptionsType == ctp::THOST_FTDC_CP_CallOptions;
  if (OptionsType == "PUT") return r.OptionsType == ctp::THOST_FTDC_CP_PutOptions;
  return r.is_option();
}

std::optional<std::vector<const InstrumentRecord*>> select_instruments(
    const std::vector<InstrumentRecord>& table, const InstrumentFilter& f) {
  const std::set<std::string> products(f.ProductID.begin(), f.ProductID.end());
  const bool by_product = !products.empty();
  // A negative minimum counts as asking too, so it gives a filtered list instead of none.
  const bool days_asked = f.min_expire_rest_days != 0 || f.max_expire_rest_days > 0;
  // CALL or PUT opens the option branch even without a class, but chosen tests "Future" first, so
  // a query for futures ignores the option kind.
  const bool option_branch =
      f.ProductClass == "Option" || f.OptionsType == "CALL" || f.OptionsType == "PUT";
  if (f.ProductClass != "Future" && !option_branch && f.ProductClass != "Combination" &&
      f.ExchangeID.empty() && !by_product && !days_asked)
    return std::nullopt;

  auto exchange = [&](const InstrumentRecord& r) {
    return f.ExchangeID.empty() || r.ExchangeID == f.ExchangeID;
  };
  auto base = [&](const InstrumentRecord& r) {
    return r.InstLifePhase == ctp::THOST_FTDC_IP_Started && exchange(r);
  };
  // False for every record when no product is asked for. This keeps the life phase exception in
  // option from letting in unstarted options on a query without products.
  auto listed = [&](const InstrumentRecord& r) { return products.count(r.ProductID) != 0; };

  // Options are found by their underlying: the started futures of the listed
  // products, when there are any.
  std::set<std::string> underlyings;
  if (option_branch && by_product) {
    for (const InstrumentRecord& r : table)
      if (base(r) && listed(r) && r.ProductClass == ctp::THOST_FTDC_PC_Futures)
        underlyings.insert(r.InstrumentID);
  }
  auto option = [&](const InstrumentRecord& r) {
    bool x = base(r);
    // When no started future of the listed products was found, the option's own product decides
    // instead of its underlying.
    if (x && by_product)
      x = underlyings.empty() ? listed(r) : underlyings.count(r.UnderlyingInstrID) != 0;
    // An option of a listed product counts in any life phase, on the exchange asked for.
    return (x || (listed(r) && exchange(r))) && of_option_kind(r, f.OptionsType);
  };
  auto chosen = [&](const InstrumentRecord& r) {
    if (f.ProductClass == "Future")
      return base(r) && (!by_product || listed(r)) && r.ProductClass == ctp::THOST_FTDC_PC_Futures;
    if (option_branch) return option(r);
    if (f.ProductClass == "Combination")
      return base(r) && (!by_product || listed(r)) &&
             r.ProductClass == ctp::THOST_FTDC_PC_Combination;
    return base(r) && (!by_product || listed(r));
  };
  auto in_days = [&](const InstrumentRecord& r) {
    // A record without its days to expiry has none to compare.
    if (!r.expiry) return false;
    const int days = r.expiry->expire_rest_days;
    // The minimum applies even at its default: with both bounds 0, a record expiring today (0
    // days) stays and one at -1 drops out. Bounds of 5 and 30 keep 5 through 30.
    if (days < f.min_expire_rest_days) return false;
    return f.max_expire_rest_days <= 0 || days <= f.max_expire_rest_days;
  };

  std::vector<const InstrumentRecord*> out;
  for (const InstrumentRecord& r : table)
    if (chosen(r) && in_days(r)) out.push_back(&r);
  return out;
}

bool expiry_dated(const std::vector<InstrumentRecord>& rows) {
  if (rows.empty()) return false;
  // Missing dates are looked for in all rows first, so one empty date gives false even if another
  // row holds a malformed one.
  for (const InstrumentRecord& r : rows)
    if (r.ExpireDate.empty()) return false;
  for (const InstrumentRecord& r : rows)
    if (!is_date(r.ExpireDate))
      throw std::invalid_argument("ExpireDate is not a date (%Y%m%d): '" + r.ExpireDate + "'");
  return true;
}

bool order_by_expiry(std::vector<InstrumentRecord>& rows) {
  // The check comes before any row moves, so the rows keep their order both on false and on a
  // throw.
  if (!expiry_dated(rows)) return false;
  // Eight-digit dates sort as their text does.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const InstrumentRecord& a, const InstrumentRecord& b) {
                     return a.ExpireDate < b.ExpireDate;
                   });
  return true;
}

}  // namespace velmora::korvane::trader::market
