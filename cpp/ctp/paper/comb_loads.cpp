// Loaded combination details are taken only as the exchange would have formed them: every leg
// row holds its lots in the trade-type "4" detail of the trade it names, the legs run as the
// strategy says and hold as many lots each. Splits, new combinations and closes then treat a
// loaded combination as one formed here. A call is checked whole before any of it is kept.
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/strategies.h"

namespace velmora::ctp::paper {

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }
std::string quoted(char c) { return quoted(std::string(1, c)); }

[[noreturn]] void refuse(std::size_t index, const Combined& c, const std::string& why) {
  throw std::invalid_argument(
      "combine detail " + std::to_string(index) + " (ComTradeID " + quoted(trimmed(c.ComTradeID)) +
      ", LegID " + std::to_string(c.LegID) + ", " + c.InstrumentID + " trade " +
      quoted(trimmed(c.TradeID)) + "): " + why + "; nothing of this call is loaded");
}

using TradeKey = std::tuple<std::string, std::string, char, std::string>;

TradeKey trade_key(const Combined& c) {
  return {c.InstrumentID, c.OpenDate, c.Direction, c.TradeID};
}

// Lots of the trade held outside combinations.
int plain_lots(const std::vector<Detail>& details, const Combined& c) {
  int lots = 0;
  for (const Detail& d : details)
    if (d.InstrumentID == c.InstrumentID && d.OpenDate == c.OpenDate &&
        d.Direction == c.Direction && d.TradeID == c.TradeID &&
        d.TradeType != THOST_FTDC_TRDT_CombinationDerived)
      lots += d.Volume;
  return lots;
}

}  // namespace

void Exchange::check_loaded_combinations(const Account& a,
                                         const std::vector<Combined>& rows) const {
  // Each row: a leg of a strategy its exchange uses, under a ComTradeID not held yet.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Combined& c = rows[i];
    const std::optional<SpreadId> id = spread_id(c.CombInstrumentID);
    if (!id) refuse(i, c, "CombInstrumentID " + quoted(c.CombInstrumentID) + " names no two legs");
    if (c.LegID != 0 && c.LegID != 1) refuse(i, c, "LegID is 0 or 1");
    const std::string& leg = c.LegID == 0 ? id->leg_one : id->leg_two;
    if (c.InstrumentID != leg)
      refuse(i, c, "leg " + std::to_string(c.LegID) + " of " + c.CombInstrumentID + " is " + leg);
    if (c.Direction != THOST_FTDC_D_Buy && c.Direction != THOST_FTDC_D_Sell)
      refuse(i, c, "Direction is \"0\" or \"1\"");
    if (!leg_two_direction(c.ExchangeID, *id, c.Direction, instrument(id->leg_one)))
      refuse(i, c,
             "ExchangeID " + quoted(c.ExchangeID) + " combines nothing under " + quoted(id->word));
    if (c.TotalAmt < 0) refuse(i, c, "TotalAmt is negative");
    for (const Combined& held : a.combine_details)
      if (held.ComTradeID == c.ComTradeID) refuse(i, c, "the account holds that ComTradeID");
  }

  // Each combination whole: its rows of one strategy, its legs running as the strategy says and
  // holding as many lots each.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> combinations;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto it = std::find_if(combinations.begin(), combinations.end(),
                           [&](const auto& g) { return g.first == rows[i].ComTradeID; });
    if (it == combinations.end())
      combinations.push_back({rows[i].ComTradeID, {i}});
    else
      it->second.push_back(i);
  }
  for (const auto& [ComTradeID, indexes] : combinations) {
    const Combined& first = rows[indexes.front()];
    std::optional<char> leg_one;
    for (std::size_t i : indexes)
      if (rows[i].LegID == 0 && !leg_one) leg_one = rows[i].Direction;
    if (!leg_one) refuse(indexes.front(), first, "its combination has no row of leg 0");
    const SpreadId id = *spread_id(first.CombInstrumentID);
    const char leg_two =
        *leg_two_direction(first.ExchangeID, id, *leg_one, instrument(id.leg_one));
    int lots[2] = {0, 0};
    for (std::size_t i : indexes) {
      const Combined& c = rows[i];
      if (c.CombInstrumentID != first.CombInstrumentID || c.ExchangeID != first.ExchangeID)
        refuse(i, c, "its combination's first row is of " + first.CombInstrumentID + " on " +
                         quoted(first.ExchangeID));
      const char runs = c.LegID == 0 ? *leg_one : leg_two;
      if (c.Direction != runs)
        refuse(i, c, "Direction " + quoted(c.Direction) + ": with leg 0 " + quoted(*leg_one) +
                         " leg " + std::to_string(c.LegID) + " of " + quoted(id.word) +
                         " runs " + quoted(runs));
      lots[c.LegID] += c.TotalAmt;
    }
    if (lots[0] != lots[1])
      refuse(indexes.front(), first,
             "its legs hold " + std::to_string(lots[0]) + " and " + std::to_string(lots[1]) +
                 " lots; a combination holds as many of each");
  }

  // The lots: the combinations on a trade hold no more than its detail of trade type "4".
  std::map<TradeKey, int> combined;
  for (const Combined& held : a.combine_details)
    if (held.TotalAmt > 0) combined[trade_key(held)] += held.TotalAmt;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Combined& c = rows[i];
    if (c.TotalAmt == 0) continue;  // a combination split up: it holds no lot
    const int held = combined[trade_key(c)] += c.TotalAmt;
    const Detail* d = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    const int lots = d ? d->Volume : 0;
    if (held <= lots) continue;
    const int plain = plain_lots(a.details, c);
    std::string why = "its trade holds " + std::to_string(lots) +
                      " lots of trade type \"4\" for " + std::to_string(held) + " combined";
    if (plain > 0)
      why += " (and " + std::to_string(plain) +
             " plain: load the combined lots as a detail of trade type \"4\")";
    else if (!d)
      why += " (the account holds no lot of that instrument, direction, open date and trade id)";
    refuse(i, c, why);
  }
}

}  // namespace velmora::ctp::paper
