// TraderApi: trade commission, frozen margin and margin in use, frozen commission, frozen close
// volumes and the order-risk counters as Python reaches them. Each converts its arguments, runs
// the session's operation without the GIL (it may wait for rate answers) and answers a fresh
// number or dict.
#include "bindings/korvane/trader_money.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "bindings/korvane/trader_bind.h"
#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/rules/accounting/close_today_split.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace accounting = velmora::korvane::trader::accounting;
namespace ledger = velmora::korvane::trader::ledger;
namespace trader = velmora::korvane::trader;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

std::string text_of(nb::handle v, const char* name) { return core::py_text(v, name); }

// A one-character CTP code; the empty text is the unset code.
char code_of(nb::handle v, const char* name) {
  std::string t = text_of(v, name);
  return t.empty() ? '\0' : t[0];
}

nb::object get_trade_commission(TraderApi& self, nb::handle InstrumentID, nb::handle TradeID,
                                nb::handle block) {
  accounting::TradeSelection sel{
      instrument_text(InstrumentID), instrument_text(TradeID, "TradeID"), {}};
  bool b = truthy(block);
  return nb::float_(without_gil([&] { return trader::get_trade_commission(self, sel, b); }));
}

// The trades of one instrument as a dict of trade records (or any iterable of them), in order.
std::vector<ledger::TradeRecord> trade_records(nb::handle trade_s_e) {
  nb::object records = nb::isinstance<nb::dict>(trade_s_e)
                           ? nb::borrow<nb::dict>(trade_s_e).values()
                           : nb::borrow(trade_s_e);
  std::vector<ledger::TradeRecord> out;
  for (nb::handle r : records) out.push_back(core::from_dict<ledger::TradeRecord>(r));
  return out;
}

// The first of keys that the rate record m lacks, or none.
const char* first_missing(nb::handle m, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (!nb::cast<bool>(m.attr("__contains__")(key))) return key;
  return nullptr;
}

// KeyError for the first key the rate record m lacks that a close the call charges needs, as
// reading it would fail: a close is charged at the close-today rates for the lots the side
// opened and no earlier close took, and at the close rates for the rest (the whole close once
// earlier closes took all the opens). The closes are charged in the order they happened, up to
// the one that carries TradeID; a TradeID that no trade of the side carries charges none. Which
// rates each close takes is found by charging the side at one per lot of each kind.
void check_close_keys(nb::handle m, std::span<const ledger::TradeRecord* const> trades,
                      char Direction, char OffsetFlag, const std::string& TradeID,
                      double VolumeMultiple) {
  const char* no_today = first_missing(m, {"CloseTodayRatioByMoney", "CloseTodayRatioByVolume"});
  const char* no_close = first_missing(m, {"CloseRatioByMoney", "CloseRatioByVolume"});
  if (!no_today && !no_close) return;
  if (!TradeID.empty()) {
    bool carried = false;
    for (const ledger::TradeRecord* t : trades) {
      const bool of_side = (t->Direction == Direction) == (t->OffsetFlag == OffsetFlag);
      carried = carried || (of_side && t->TradeID == TradeID);
    }
    if (!carried) return;
  }
  ledger::CommissionRates per_today_lot, per_earlier_lot;
  per_today_lot.CloseTodayRatioByVolume = 1.0;
  per_earlier_lot.CloseRatioByVolume = 1.0;
  const std::vector<accounting::CloseCharge> today =
      accounting::close_charges(trades, Direction, OffsetFlag, VolumeMultiple, per_today_lot);
  const std::vector<accounting::CloseCharge> earlier =
      accounting::close_charges(trades, Direction, OffsetFlag, VolumeMultiple, per_earlier_lot);
  for (std::size_t i = 0; i < today.size(); ++i) {
    const bool takes_today = today[i].commission > 0.0;
    const bool takes_earlier = earlier[i].commission > 0.0 || !takes_today;
    if (takes_today && no_today) throw nb::key_error(no_today);
    if (takes_earlier && no_close) throw nb::key_error(no_close);
    if (!TradeID.empty() && today[i].trade->TradeID == TradeID) return;
  }
}

}  // namespace

nb::object calculate_trade_commission(nb::handle /*self*/, nb::handle trade_s_e,
                                      nb::handle Direction, nb::handle OffsetFlag,
                                      nb::handle TradeID, nb::handle VolumeMultiple, nb::handle m) {
  std::vector<ledger::TradeRecord> trades = trade_records(trade_s_e);
  std::vector<const ledger::TradeRecord*> side;
  for (const auto& t : trades) side.push_back(&t);
  const char direction = code_of(Direction, "Direction");
  const char offset = code_of(OffsetFlag, "OffsetFlag");
  const std::string trade_id = TradeID.is_none() ? std::string() : text_of(TradeID, "TradeID");
  const double size = nb::cast<double>(VolumeMultiple);
  check_close_keys(m, side, direction, offset, trade_id, size);
  double r = accounting::calculate_trade_commission(side, direction, offset, trade_id, size,
                                                    core::from_dict<ledger::CommissionRates>(m));
  return nb::float_(r);
}

namespace {

nb::object get_frozen_margin(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return nb::float_(without_gil([&] { return trader::get_frozen_margin(self, id, b); }));
}

nb::object get_frozen_commission(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return nb::float_(without_gil([&] { return trader::get_frozen_commission(self, id, b); }));
}

nb::object get_pos_margin(TraderApi& self) {
  return nb::float_(without_gil([&] { return trader::get_pos_margin(self); }));
}

nb::object get_frozen_pos(TraderApi& self, nb::handle InstrumentID) {
  std::string id = instrument_text(InstrumentID);
  return core::to_dict(without_gil([&] { return trader::get_frozen_pos(self, id); }));
}

nb::object get_order_risk(TraderApi& self, nb::handle InstrumentID) {
  std::string id = instrument_text(InstrumentID);
  return core::to_dict(without_gil([&] { return trader::get_order_risk(self, id); }));
}

}  // namespace

void bind_trader_money(const SessionClass& c) {
  bind_trader_rates(c);
  c.def("get_order_risk", "(self, InstrumentID: str = '') -> dict", nullptr, &get_order_risk);
  c.def_trading("get_frozen_pos", &get_frozen_pos);
  c.def_trading("get_frozen_margin", &get_frozen_margin);
  c.def_trading("get_frozen_commission", &get_frozen_commission);
  c.def_trading("get_pos_margin", &get_pos_margin);
  c.def_trading("get_trade_commission", &get_trade_commission);
}

}  // namespace velmora::bindings
