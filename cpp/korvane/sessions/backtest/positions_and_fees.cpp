/*
 * Puts the session in front of the accounting rules: the functions pass its ledger and rates to
 * the rule functions and turn missing results into exceptions, empty optionals or log lines.
 * Asking for a listed combination also sends a subscription to the market-data channel before the
 * position is worked out.
 */
#include "korvane/sessions/backtest/positions_and_fees.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <exception>
#include <mutex>
#include <utility>

#include "core/text.h"
#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/backtest/backtest_comb_position.h"
#include "korvane/rules/backtest/rate_records.h"
#include "korvane/rules/backtest/trade_commission.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/position_terms.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

// The returned copy is made before the guard is destroyed, so it is taken under the lock. The lock
// also covers the storing of a record asked for the first time.
PositionAnswer get_position(TraderBackTestApi& s, const std::string& InstrumentID) {
  std::lock_guard lk(s.ledger.data_lock);
  if (InstrumentID.empty()) return s.ledger.Position;
  return position_of(s.ledger, s.rates, InstrumentID);
}

std::optional<PositionAnswer> get_position_ctp(TraderBackTestApi& s,
                                               const std::string& InstrumentID) {
  // Any standard exception ends as the same log line and no answer, whatever its cause. The lock
  // taken in get_position is already released when the line is logged.
  try {
    return get_position(s, InstrumentID);
  } catch (const std::exception&) {
    s.log(core::now_str() + " -查询合约" + InstrumentID + "持仓超时,请检查网络\n");
    return std::nullopt;
  }
}

ledger::PositionRecord flat_position(TraderBackTestApi& s, const std::string& InstrumentID) {
  std::lock_guard lk(s.ledger.data_lock);
  // Three arguments starting with the ledger select the rule function of the same name, so this is
  // no recursion.
  return flat_position(s.ledger, s.rates, InstrumentID);
}

ledger::PositionRecord comb_position(TraderBackTestApi& s, const std::string& InstrumentID,
                                     bool best_price) {
  return comb_position(s.ledger, s.rates, InstrumentID, best_price);
}

std::optional<ledger::PositionRecord> get_comb_position(TraderBackTestApi& s,
                                                        const std::string& CombInstrumentID,
                                                        bool best_price) {
  if (CombInstrumentID.empty()) return std::nullopt;
  bool listed;
  {
    // The lock covers only the lookup. It must be gone before with_gil below, because waiting for
    // the GIL while holding it can deadlock with a thread that has the GIL and wants the lock.
    std::lock_guard lk(s.ledger.data_lock);
    listed = is_listed_combination(s.ledger, CombInstrumentID);
  }
  if (!listed) {
    s.log(core::now_str() + " -不支持的合约持仓" + CombInstrumentID + "\n");
    return std::nullopt;
  }
  // Split before the channel is touched, so if this throws, nothing has been subscribed.
  const auto legs = accounting::spread_leg_ids(CombInstrumentID);
  with_gil([&] {
    nb::object chan = s.Subscribequeue.get();
    // Leaves only the lambda: without a channel the position is still computed.
    if (chan.is_none()) return;
    nb::list ids;
    // One message carries three ids: the combination, then its first and second leg.
    for (const std::string& id : {CombInstrumentID, legs.first, legs.second})
      ids.append(nb::str(id.data(), id.size()));
    nb::dict message;
    message["Subscribe"] = ids;
    chan.attr("put")(message);
  });
  return comb_position(s, CombInstrumentID, best_price);
}

core::Value get_pos_margin(TraderBackTestApi& s) {
  std::lock_guard lk(s.ledger.data_lock);
  if (s.ledger.Position.empty()) return 0LL;
  return positions_margin(s.ledger.Position);
}

core::NamedValues rate_record(TraderBackTestApi& s, RateRecord record,
                              const std::string& InstrumentID) {
  // The guard lives inside the try block, so the lock is released before the handler runs. Other
  // exceptions, such as the one for an unknown instrument, pass through unchanged.
  try {
    std::lock_guard lk(s.ledger.data_lock);
    return record(s.ledger, InstrumentID);
  } catch (const MissingRateFigure& e) {
    // As a lookup of the record's missing key raises.
    throw nb::key_error(e.what());
  }
}

double get_option_royalty(TraderBackTestApi& s, const std::string& InstrumentID,
                          double InputPrice) {
  std::optional<double> r = accounting::get_option_royalty(s.ledger, InstrumentID, InputPrice);
  if (!r) throw accounting::UnknownInstrument(InstrumentID);
  return *r;
}

double get_option_magin(TraderBackTestApi& s, const std::string& InstrumentID, double InputPrice) {
  std::optional<double> r =
      accounting::get_option_magin(s.ledger, s.rates, InstrumentID, InputPrice);
  // As with the royalty above, only an empty optional throws; a result of 0.0 is a value and is
  // returned.
  if (!r) throw accounting::UnknownInstrument(InstrumentID);
  return *r;
}

double get_trade_commission(TraderBackTestApi& s, const std::string& InstrumentID,
                            const std::string& TradeID) {
  return trade_commission(s.ledger, s.rates, InstrumentID, TradeID);
}

}  // namespace velmora::korvane::backtest
