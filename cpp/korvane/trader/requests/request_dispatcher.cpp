// The request dispatcher: serves the user's Reqqueue one item at a time. Subscription requests
// pass on to the market-data side; an operation request runs the session's operation of that
// name with its parameters read from the request and is answered on "ans_queue". A request that
// cannot be served (not a dict, no or unknown reqfuncname, an operation not offered, a missing
// key, an error inside the operation) is answered with the text of the logged message; the
// dispatcher goes on with the next item.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <array>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/trader/requests/dispatch_common.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

namespace {

// How an operation receives its arguments.
enum class Pass {
  Keys,     // the listed keys of the request, positionally
  Request,  // the request dict itself
};

struct Served {
  std::string_view name;    // reqfuncname
  const char* op;           // the session's operation
  Pass pass;
  std::vector<const char*> keys;
  bool block = false;       // block=True added by name
};

const std::vector<Served>& served() {
  static const std::vector<Served> table = {
      {"get_quote", "get_quote", Pass::Request, {}},
      {"get_market_data", "get_market_data", Pass::Request, {}},
      {"get_account_ctp", "get_account_ctp", Pass::Request, {}},
      {"get_symbol_info", "get_symbol_info", Pass::Keys, {"InstrumentID", "to_dicts"}},
      {"get_position", "get_position", Pass::Keys, {"InstrumentID"}},  // see serve_position
      {"get_account", "get_account", Pass::Keys, {}},
      {"get_symbol_trade", "get_symbol_trade", Pass::Keys, {"InstrumentID"}},
      {"get_symbol_order",
       "get_symbol_order",
       Pass::Keys,
       {"InstrumentID", "OrderStatus", "CombOffsetFlag", "Direction", "OrderMemo"}},
      {"get_id_order", "get_id_order", Pass::Keys, {"InstrumentID", "order_id", "OrderMemo"}},
      {"get_trade_of_order", "get_trade_of_order", Pass::Keys, {"order_id"}},
      {"get_order_risk", "get_order_risk", Pass::Keys, {"InstrumentID"}},
      {"get_frozen_pos", "get_frozen_pos", Pass::Keys, {"InstrumentID"}},
      {"get_frozen_margin", "get_frozen_margin", Pass::Keys, {"InstrumentID"}, true},
      {"get_symbols_info",
       "get_symbols_info",
       Pass::Keys,
       {"ProductID", "ExchangeID", "ProductClass", "OptionsType", "min_expire_rest_days",
        "max_expire_rest_days"}},
      {"get_symbol_option", "get_symbol_option", Pass::Keys, {"UnderlyingInstrID", "OptionsType"}},
      {"get_option",
       "get_option",
       Pass::Keys,
       {"underlying_price", "price_level", "group_option"}},
      {"get_symbol_marginrate", "get_symbol_marginrate", Pass::Keys, {"InstrumentID"}, true},
      {"get_symbol_commission", "get_symbol_commission", Pass::Keys, {"InstrumentID"}, true},
      {"get_trade_commission",
       "get_trade_commission",
       Pass::Keys,
       {"InstrumentID", "TradeID"},
       true},
      {"get_option_marginrate",
       "get_option_marginrate",
       Pass::Keys,
       {"InstrumentID", "InputPrice", "UnderlyingPrice", "HedgeFlag"},
       true},
      {"get_option_magin",
       "get_option_magin",
       Pass::Keys,
       {"InstrumentID", "InputPrice", "UnderlyingPrice", "HedgeFlag"},
       true},
      {"get_option_commission", "get_option_commission", Pass::Keys, {"InstrumentID"}, true},
      {"get_comb_position",
       "get_comb_position",
       Pass::Keys,
       {"CombInstrumentID", "best_price"},
       true},
      {"spread_price", "spread_price", Pass::Keys, {}},  // see serve_spread
      {"_get_trading_day", "_GetTradingDay", Pass::Keys, {}},
      {"insert_comb_action", "insert_comb_action", Pass::Request, {}},
      {"qry_comb_leg", "qry_comb_leg", Pass::Request, {}},
      {"qry_symbol_comb_uncomb", "qry_symbol_comb_uncomb", Pass::Keys, {"ExchangeID"}},
      {"get_comb_action_pos", "get_comb_action_pos", Pass::Keys, {}},
  };
  return table;
}

const Served* find_served(std::string_view name) {
  for (const Served& s : served())
    if (s.name == name) return &s;
  return nullptr;
}

// The value under key; KeyError naming it when absent.
nb::object key_of(const nb::dict& d, const char* key) {
  if (!d.contains(key)) throw nb::key_error(key);
  return d[key];
}

// The quote records the session holds for the two legs; KeyError for a leg without a quote.
nb::tuple spread_args(nb::handle self, const nb::dict& d) {
  nb::object quotes = self.attr("_Quote");
  nb::object leg1 = key_of(d, "leg1"), leg2 = key_of(d, "leg2");
  return nb::make_tuple(quotes[leg1], quotes[leg2]);
}

// Runs the operation the request names and returns its result. Throws for anything that keeps
// it from running; the message of the throw explains why.
nb::object serve(TraderApi& s, const nb::dict& d, std::string& why) {
  nb::object name_obj = required_key(d, "reqfuncname", why);
  std::string name = nb::isinstance<nb::str>(name_obj) ? nb::cast<std::string>(name_obj)
                                                       : std::string();
  const Served* op = find_served(name);
  if (!op) {
    why = "未知的请求名称" + nb::cast<std::string>(nb::repr(name_obj));
    throw nb::key_error(name.c_str());
  }
  nb::object self = session_object(s);
  const char* op_name = op->op;
  auto offered = [&](const char* fn) {
    if (has_operation(self, fn)) return;
    why = std::string("此版本尚未提供该功能:") + name;
    throw nb::attribute_error(fn);
  };
  offered(op_name);
  nb::list args;
  if (op->name == "get_position") {
    // _ctp must be given: none asks for the position as the books hold it, any other value for
    // the recomputed one.
    nb::object ctp = key_of(d, "_ctp");
    if (!ctp.is_none()) op_name = "get_position_ctp";
    args.append(key_of(d, "InstrumentID"));
  } else if (op->name == "spread_price") {
    for (nb::handle a : spread_args(self, d)) args.append(a);
  } else if (op->pass == Pass::Request) {
    args.append(d);
  } else {
    for (const char* k : op->keys) args.append(key_of(d, k));
  }
  offered(op_name);
  nb::object fn = self.attr(op_name);
  nb::kwargs kwargs;
  if (op->block) kwargs["block"] = true;
  return fn(*nb::tuple(args), **kwargs);
}

// Ids of a Subscribe or UnSubscribe value: a list or tuple of texts, or one text.
std::vector<std::string> ids_of(nb::handle v) {
  std::vector<std::string> ids;
  if (nb::isinstance<nb::str>(v)) {
    ids.push_back(nb::cast<std::string>(v));
  } else if (nb::isinstance<nb::list>(v) || nb::isinstance<nb::tuple>(v)) {
    for (nb::handle i : v) {
      if (!nb::isinstance<nb::str>(i)) throw nb::type_error("instrument ids must be text");
      ids.push_back(nb::cast<std::string>(i));
    }
  } else {
    throw nb::type_error("instrument ids must be a list of texts");
  }
  return ids;
}

void subscribe(TraderApi& s, const nb::dict& d) {
  std::vector<std::string> ids = ids_of(d["Subscribe"]);
  nb::object chan = s.Subscribequeue_.get();
  if (chan.is_none()) return;
  chan.attr("put")(d);
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  for (const std::string& id : ids) std::erase(s.ledger.UnsubQuote, id);
}

void unsubscribe(TraderApi& s, const nb::dict& d) {
  std::vector<std::string> ids = ids_of(d["UnSubscribe"]);
  nb::object chan = s.Subscribequeue_.get();
  if (chan.is_none()) return;
  std::vector<std::string> chosen;
  {
    nb::gil_scoped_release unlocked;
    std::lock_guard lk(s.ledger.data_lock);
    // A held instrument keeps its quotes: its position is marked to them.
    for (const std::string& id : ids)
      if (s.ledger.Quote.contains(id) && !s.ledger.Position.contains(id)) chosen.push_back(id);
  }
  if (chosen.empty()) return;
  nb::list sel;
  for (const std::string& id : chosen) sel.append(nb::str(id.data(), id.size()));
  nb::dict msg;
  msg["UnSubscribe"] = sel;
  chan.attr("put")(msg);
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  for (const std::string& id : chosen) {
    s.ledger.Quote.erase(id);
    s.ledger.DepthMarketData.erase(id);
    std::vector<std::string>& unsub = s.ledger.UnsubQuote;
    if (std::find(unsub.begin(), unsub.end(), id) == unsub.end()) unsub.push_back(id);
  }
}

// One item, GIL held.
void handle(TraderApi& s, nb::handle item) {
  std::string why;
  nb::object result = run_guarded(s, item, why, [&]() -> std::optional<nb::object> {
    nb::dict d = request_dict(item, why);
    if (d.contains("Subscribe")) {
      subscribe(s, d);
      return std::nullopt;
    }
    if (d.contains("UnSubscribe")) {
      unsubscribe(s, d);
      return std::nullopt;
    }
    nb::object r = serve(s, d, why);
    required_key(d, "ReqID", why);
    return r;
  });
  if (result.is_valid()) answer(s, item, result, nb::bool_(false));
}

}  // namespace

void ReqOperation(TraderApi& s) {
  serve_channel(s, s.Reqqueue_, false, handle);
}

}  // namespace velmora::korvane::trader::requests
