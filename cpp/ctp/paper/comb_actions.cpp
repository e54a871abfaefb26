// Exchange combinations: combining two single-leg positions into combination contracts and
// splitting them again, on the exchanges whose strategies the paper exchange knows (DCE, GFEX,
// CZCE). A request that cannot be read is refused at once (OnRspCombActionInsert and
// OnErrRtnCombActionInsert); one that can is taken ("a") and then either takes effect ("b") or is
// refused for want of positions ("c"), each step an OnRtnCombAction to every logged-in session of
// the account. Margin stays with the position details; the combination details carry none.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/request_begin.h"

namespace velmora::ctp::paper {

namespace {

using Detail = CThostFtdcInvestorPositionDetailField;
using Combined = CThostFtdcInvestorPositionCombineDetailField;

struct Shape {
  std::string strategy, leg_one, leg_two;
  char leg_two_direction = '\0';
};

CThostFtdcRspInfoField err_comb_field() { return rsp_info(15, "CTP:组合字段有误"); }
CThostFtdcRspInfoField err_comb_exchange() {
  return rsp_info(15,
                  "paper exchange: exchange combinations are simulated on DCE, GFEX and CZCE only");
}

char opposite(char d) { return d == THOST_FTDC_D_Buy ? THOST_FTDC_D_Sell : THOST_FTDC_D_Buy; }

// "<strategy> <leg one>&<leg two>" and the direction leg two runs in.
std::optional<Shape> shape_of(const CThostFtdcInputCombActionField& req,
                              const CThostFtdcInstrumentField* leg_one_record) {
  const std::string& id = req.InstrumentID;
  const auto blank = id.find(' ');
  if (blank == std::string::npos || id.find(' ', blank + 1) != std::string::npos)
    return std::nullopt;
  const std::string legs = id.substr(blank + 1);
  const auto amp = legs.find('&');
  if (amp == std::string::npos || legs.find('&', amp + 1) != std::string::npos) return std::nullopt;
  Shape s{id.substr(0, blank), legs.substr(0, amp), legs.substr(amp + 1), '\0'};
  if (s.leg_one.empty() || s.leg_two.empty()) return std::nullopt;
  const char d = req.Direction;
  for (const char* code : {"SP", "SPC", "BLS", "BES", "OPL"})
    if (s.strategy == code) s.leg_two_direction = opposite(d);
  if (s.strategy == "STD" || s.strategy == "STG") s.leg_two_direction = d;
  if ((s.strategy == "BFO" || s.strategy == "PRT") && leg_one_record) {
    if (leg_one_record->OptionsType == THOST_FTDC_CP_CallOptions) s.leg_two_direction = opposite(d);
    if (leg_one_record->OptionsType == THOST_FTDC_CP_PutOptions) s.leg_two_direction = d;
  }
  if (!s.leg_two_direction) return std::nullopt;
  return s;
}

std::vector<Detail*> plain_details(std::vector<Detail>& details, const std::string& id, char dir) {
  std::vector<Detail*> out;
  for (auto& d : details)
    if (d.InstrumentID == id && d.Direction == dir && d.Volume > 0 &&
        d.TradeType != THOST_FTDC_TRDT_CombinationDerived)
      out.push_back(&d);
  std::stable_sort(out.begin(), out.end(), opened_before);
  return out;
}

int volume_of(const std::vector<Detail*>& ds) {
  int v = 0;
  for (const Detail* d : ds) v += d->Volume;
  return v;
}

Detail* find_detail(std::vector<Detail>& details, const Detail& d, char TradeType) {
  for (auto& x : details)
    if (x.InstrumentID == d.InstrumentID && x.OpenDate == d.OpenDate &&
        x.Direction == d.Direction && x.TradeID == d.TradeID && x.TradeType == TradeType)
      return &x;
  return nullptr;
}

// The details of d's open trade with trade types `from` and `to` (the latter made when missing,
// empty); null when there is nothing to move from.
std::pair<Detail*, Detail*> detail_pair(std::vector<Detail>& details, const Detail& d, char from,
                                        char to) {
  if (!find_detail(details, d, to)) {
    Detail fresh = d;
    fresh.TradeType = to;
    fresh.Volume = fresh.TimeFirstVolume = 0;
    fresh.Margin = fresh.ExchMargin = 0.0;
    fresh.CloseVolume = 0;
    fresh.CloseAmount = 0.0;
    fresh.CloseProfitByDate = fresh.CloseProfitByTrade = 0.0;
    fresh.PositionProfitByDate = fresh.PositionProfitByTrade = 0.0;
    details.push_back(fresh);  // may move the vector's storage: look both up afterwards
  }
  return {find_detail(details, d, from), find_detail(details, d, to)};
}

// Moves q lots (and their share of margin) from one detail to another of the same open trade.
void move_lots(Detail& from, Detail& to, int q) {
  const double margin = from.Margin * q / from.Volume;
  const double exch = from.ExchMargin * q / from.Volume;
  from.Margin -= margin;
  from.ExchMargin -= exch;
  from.Volume -= q;
  to.Margin += margin;
  to.ExchMargin += exch;
  to.Volume += q;
}

std::string next_com_trade_id(const std::vector<Combined>& combined) {
  long long top = 0;
  for (const auto& c : combined) {
    try {
      top = std::max(top, std::stoll(c.ComTradeID));
    } catch (...) {
    }
  }
  return std::to_string(top + 1);
}

// Combines `volume` lots of each leg, oldest first; false (nothing changed) when a leg lacks them.
// `details` is re-read after each move: a new leg detail may move the vector's storage.
bool combine(Account& a, const CThostFtdcCombActionField& act, const Shape& s,
             const std::string& trading_day) {
  const std::pair<std::string, char> legs[2] = {{s.leg_one, act.Direction},
                                                {s.leg_two, s.leg_two_direction}};
  for (const auto& [id, dir] : legs)
    if (volume_of(plain_details(a.details, id, dir)) < act.Volume) return false;
  for (int leg = 0; leg < 2; ++leg) {
    int left = act.Volume;
    while (left > 0) {
      const Detail d = *plain_details(a.details, legs[leg].first, legs[leg].second).front();
      const int q = std::min(left, d.Volume);
      auto [from, into] =
          detail_pair(a.details, d, d.TradeType, THOST_FTDC_TRDT_CombinationDerived);
      move_lots(*from, *into, q);
      Combined c;
      c.BrokerID = act.BrokerID;
      c.ComTradeID = act.ComTradeID;
      c.CombInstrumentID = act.InstrumentID;
      c.Direction = d.Direction;
      c.ExchangeID = act.ExchangeID;
      c.HedgeFlag = act.HedgeFlag;
      c.InstrumentID = d.InstrumentID;
      c.InvestorID = act.InvestorID;
      c.LegID = leg;
      c.LegMultiple = 1;
      c.OpenDate = d.OpenDate;
      c.SettlementID = act.SettlementID;
      c.TotalAmt = q;
      c.TradeID = d.TradeID;
      c.TradingDay = trading_day;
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
      c.TotalAmt -= q;
      Detail key;
      key.InstrumentID = c.InstrumentID;
      key.OpenDate = c.OpenDate;
      key.Direction = c.Direction;
      key.TradeID = c.TradeID;
      auto [from, into] =
          detail_pair(a.details, key, THOST_FTDC_TRDT_CombinationDerived, THOST_FTDC_TRDT_Common);
      if (from) move_lots(*from, *into, std::min(q, from->Volume));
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
  if (req.ExchangeID != "DCE" && req.ExchangeID != "GFEX" && req.ExchangeID != "CZCE") {
    refusal = err_comb_exchange();
  } else {
    const auto legs_known = [&](const Shape& s) {
      return instrument(s.leg_one) && instrument(s.leg_two);
    };
    const auto blank = req.InstrumentID.find(' ');
    const auto amp = req.InstrumentID.find('&');
    const CThostFtdcInstrumentField* one =
        blank != std::string::npos && amp != std::string::npos && amp > blank
            ? instrument(req.InstrumentID.substr(blank + 1, amp - blank - 1))
            : nullptr;
    shape = shape_of(req, one);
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
    done = combine(a, act, *shape, trading_day_);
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
