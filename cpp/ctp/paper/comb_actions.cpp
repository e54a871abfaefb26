// Exchange combinations: combining two single-leg positions into combination contracts and
// splitting them again, on the exchanges whose strategies the paper exchange knows (DCE, GFEX,
// CZCE). A request that cannot be read is refused at once (OnRspCombActionInsert and
// OnErrRtnCombActionInsert); one that can is taken ("a") and then either takes effect ("b") or is
// refused for want of positions ("c"), each step an OnRtnCombAction to every logged-in session of
// the account. Margin stays with the position details; a combination detail reports its leg's
// margin rates and the margin of the lots it holds, as a front reports each combined leg.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_order.h"
#include "ctp/paper/request_begin.h"
#include "ctp/paper/strategies.h"

namespace velmora::ctp::paper {

namespace {

struct Shape {
  SpreadId id;
  char leg_two_direction = '\0';
};

CThostFtdcRspInfoField err_comb_field() { return rsp_info(15, "CTP:组合字段有误"); }
CThostFtdcRspInfoField err_comb_exchange() {
  return rsp_info(15,
                  "paper exchange: exchange combinations are simulated on DCE, GFEX and CZCE only");
}

// The request's combination id, when its strategy is one of the request's exchange, and the
// direction leg two runs in.
std::optional<Shape> shape_of(const CThostFtdcInputCombActionField& req,
                              const std::optional<SpreadId>& id,
                              const CThostFtdcInstrumentField* leg_one_record) {
  if (!id) return std::nullopt;
  std::optional<char> leg_two =
      leg_two_direction(req.ExchangeID, *id, req.Direction, leg_one_record);
  if (!leg_two) return std::nullopt;
  return Shape{*id, *leg_two};
}

std::vector<Detail*> plain_details(std::vector<Detail>& details, const std::string& id, char dir) {
  std::vector<Detail*> out;
  for (auto& d : details)
    if (d.InstrumentID == id && d.Direction == dir && d.Volume > 0 &&
        d.TradeType != THOST_FTDC_TRDT_CombinationDerived)
      out.push_back(&d);
  std::stable_sort(out.begin(), out.end(), opened_before<Detail>);
  return out;
}

int volume_of(const std::vector<Detail*>& ds) {
  int v = 0;
  for (const Detail* d : ds) v += d->Volume;
  return v;
}

// Combines `volume` lots of each leg, oldest first; false (nothing changed) when a leg lacks them.
// `details` is re-read after each move: a new leg detail may move the vector's storage.
// `rates_of(instrument, direction)` gives a leg's margin rates.
template <class RatesOf>
bool combine(Account& a, const CThostFtdcCombActionField& act, const Shape& s,
             const std::string& trading_day, const RatesOf& rates_of) {
  const std::pair<std::string, char> legs[2] = {{s.id.leg_one, act.Direction},
                                                {s.id.leg_two, s.leg_two_direction}};
  for (const auto& [id, dir] : legs)
    if (volume_of(plain_details(a.details, id, dir)) < act.Volume) return false;
  for (int leg = 0; leg < 2; ++leg) {
    int left = act.Volume;
    while (left > 0) {
      const Detail d = *plain_details(a.details, legs[leg].first, legs[leg].second).front();
      const int q = std::min(left, d.Volume);
      auto [from, into] =
          detail_pair(a.details, d, d.TradeType, THOST_FTDC_TRDT_CombinationDerived);
      const auto [margin, exch] = move_lots(*from, *into, q);
      const HeldMarginRates rates = rates_of(d.InstrumentID, d.Direction);
      Combined c = combination_row(d, act.ComTradeID, act.InstrumentID, leg, q, trading_day);
      c.BrokerID = act.BrokerID;
      c.ExchangeID = act.ExchangeID;
      c.HedgeFlag = act.HedgeFlag;
      c.InvestorID = act.InvestorID;
      c.SettlementID = act.SettlementID;
      c.ExchMargin = exch;
      c.Margin = margin;
      c.MarginRateByMoney = rates.MarginRateByMoney;
      c.MarginRateByVolume = rates.MarginRateByVolume;
      a.combine_details.push_back(c);
      left -= q;
    }
  }
  return true;
}

// Splits `volume` lots of the combinations of that instrument and direction, oldest first.
bool split(Account& a, const CThostFtdcCombActionField& act) {
  std::vector<std::string> ids;
  for (const auto& c : a.combine_details)
    if (c.LegID == 0 && c.TotalAmt > 0 && c.CombInstrumentID == act.InstrumentID &&
        c.Direction == act.Direction)
      ids.push_back(c.ComTradeID);
  for (int leg = 0; leg < 2; ++leg) {
    std::vector<Combined*> side;
    for (auto& c : a.combine_details)
      if (c.LegID == leg && c.TotalAmt > 0 &&
          std::find(ids.begin(), ids.end(), c.ComTradeID) != ids.end())
        side.push_back(&c);
    int held = 0;
    for (const Combined* c : side) held += c->TotalAmt;
    if (held < act.Volume) return false;
  }
  for (int leg = 0; leg < 2; ++leg) {
    int left = act.Volume;
    for (auto& c : a.combine_details) {
      if (left == 0) break;
      if (c.LegID != leg || c.TotalAmt <= 0 ||
          std::find(ids.begin(), ids.end(), c.ComTradeID) == ids.end())
        continue;
      const int q = std::min(left, c.TotalAmt);
      take_combined(c, q);
      release_lots(a.details, c, q);
      left -= q;
    }
  }
  return true;
}

}  // namespace

int Exchange::ReqCombActionInsert(int conn, const CThostFtdcInputCombActionField& req,
                                  int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqCombActionInsert");
  VELMORA_REQUIRE_LOGIN("ReqCombActionInsert", CThostFtdcInputCombActionField,
                        &Spi::OnRspCombActionInsert);
  std::optional<CThostFtdcRspInfoField> refusal;
  std::optional<Shape> shape;
  if (!combines(req.ExchangeID)) {
    refusal = err_comb_exchange();
  } else {
    const auto legs_known = [&](const Shape& s) {
      return instrument(s.id.leg_one) && instrument(s.id.leg_two);
    };
    const std::optional<SpreadId> id = spread_id(req.InstrumentID);
    const CThostFtdcInstrumentField* one = id ? instrument(id->leg_one) : nullptr;
    shape = shape_of(req, id, one);
    if (!shape || req.Volume <= 0 ||
        (req.CombDirection != THOST_FTDC_CMDR_Comb &&
         req.CombDirection != THOST_FTDC_CMDR_UnComb) ||
        (req.Direction != THOST_FTDC_D_Buy && req.Direction != THOST_FTDC_D_Sell))
      refusal = err_comb_field();
    else if (!legs_known(*shape))
      refusal = err_no_instrument();
  }
  if (refusal) {
    replies.push_back(
        rsp(&Spi::OnRspCombActionInsert, std::optional(req), refusal, nRequestID, true));
    replies.push_back(err_rtn(&Spi::OnErrRtnCombActionInsert, req, *refusal));
    send(conn, "ReqCombActionInsert", replies);
    return 0;
  }
  CThostFtdcCombActionField act;
  act.ActionLocalID = std::to_string(++sequence_no_);
  act.BrokerID = req.BrokerID;
  act.CombActionRef = req.CombActionRef;
  act.CombDirection = req.CombDirection;
  act.Direction = req.Direction;
  act.ExchangeID = req.ExchangeID;
  act.FrontID = settings_.FrontID;
  act.HedgeFlag = req.HedgeFlag;
  act.InstrumentID = req.InstrumentID;
  act.InvestUnitID = req.InvestUnitID;
  act.InvestorID = req.InvestorID;
  act.SequenceNo = static_cast<int>(sequence_no_);
  act.SessionID = s->SessionID;
  act.SettlementID = 1;
  act.TradingDay = trading_day_;
  act.UserID = req.UserID;
  act.Volume = req.Volume;
  act.ActionStatus = THOST_FTDC_OAS_Submitted;
  act.StatusMsg = "已提交";
  push_comb_action(a, act);
  bool done;
  if (act.CombDirection == THOST_FTDC_CMDR_Comb) {
    act.ComTradeID = next_com_trade_id(a.combine_details);
    done = combine(a, act, *shape, trading_day_, [this](const std::string& id, char direction) {
      return held_margin_rates(id, direction);
    });
  } else {
    done = split(a, act);
  }
  act.ActionStatus = done ? THOST_FTDC_OAS_Accepted : THOST_FTDC_OAS_Rejected;
  act.StatusMsg = done ? "已执行" : "持仓不足";
  push_comb_action(a, act);
  send(conn, "ReqCombActionInsert", replies);
  return 0;
}

}  // namespace velmora::ctp::paper
