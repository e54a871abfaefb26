// TraderBackTestApi as Python reaches it: the constructor, which reads what it needs of the
// engine, the worker bodies of its own, and the session's state as attributes.
#include <nanobind/nanobind.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bindings/korvane/attribute_slots.h"
#include "bindings/korvane/backtest_requests.h"
#include "bindings/korvane/ledger_attributes.h"
#include "bindings/korvane/session_args.h"
#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
namespace ledger = velmora::korvane::trader::ledger;
using bt::TraderBackTestApi;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// Places of the constructor's positional arguments, counted from 0: kBrokerID is 0, kbacktest 3
// and kProductionMode 20, which makes kParamCount 21. The order is the calling convention itself,
// so a name inserted or moved here shifts what each later place reads; kParamCount has to stay
// last.
enum Param {
  kBrokerID,
  kUserID,
  kPassword,
  kbacktest,
  kAppID,
  kAuthCode,
  kTradeFrontAddr,
  kPrivateTopic,
  kPublicTopic,
  kFTDmaxsize,
  kReqqueue,
  kNotify,
  kOnRspqueue,
  kMarketDataqueue,
  kMsgqueue,
  kSubscribequeue,
  kquote_queue,
  kVMexception_queue,
  ks,
  kflowfile,
  kProductionMode,
  kParamCount
};

// The places handed to check_call and read_place. The engine, the two topics and the queues
// missing from this list are read one by one in construct, so a new parameter needs an entry
// either here or there.
constexpr ArgPlaces kPlaces{"TraderBackTestApi", kParamCount, kBrokerID, kUserID,
                            kPassword,           kAppID,      kAuthCode, kTradeFrontAddr,
                            FrontKind::Trade,    kFTDmaxsize, kNotify,   kSubscribequeue,
                            kquote_queue,        ks,          kflowfile, kProductionMode};

// One instrument of the engine's information. A price tick given as numeric text reads as its
// number, its decimals counted from the text; a whole number has none. Every instrument must
// carry a positive contract size, and any but an option its margin ratio and its fee per
// contract, or a backtest would trade it with no margin, fee or profit: KeyError for the first
// figure it lacks, ValueError for a contract size of 0 or less, each naming the instrument.
ledger::InstrumentRecord instrument_of(nb::handle key, nb::handle info) {
  // dict(info) makes a new dict, so replacing PriceTick below leaves the engine's own information
  // as it was.
  nb::dict fields = nb::borrow<nb::dict>(nb::module_::import_("builtins").attr("dict")(info));
  // Stays empty when PriceTick is missing or is a float, since a float does not tell how many
  // decimals it was written with.
  std::optional<int> tick_decimals;
  if (fields.contains("PriceTick")) {
    nb::object tick = fields["PriceTick"];
    if (nb::isinstance<nb::str>(tick)) {
      const std::string text = nb::cast<std::string>(tick);
      const std::size_t point = text.find('.');
      // Characters after the point are counted: "0.05" has size 4 and its point at 1, giving 4 - 1
      // - 1 = 2. Trailing zeros count too, so "0.20" also gives 2, and "5" without a point gives
      // 0.
      tick_decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
      // The number takes the text's place before from_dict reads the fields. Text that Python's
      // float() cannot read raises here.
      fields["PriceTick"] = nb::float_(tick);
    } else if (nb::isinstance<nb::int_>(tick) && !nb::isinstance<nb::bool_>(tick)) {
      // In Python bool is a subclass of int, which is why the condition above excludes it; a tick
      // of True leaves the decimals empty.
      tick_decimals = 0;
    }
  }
  ledger::InstrumentRecord r = core::from_dict<ledger::InstrumentRecord>(fields);
  // Set after from_dict, which yields the whole record, so the engine's key wins over an
  // InstrumentID among the fields. It also has to precede the checks below, whose messages name
  // the instrument by it.
  r.InstrumentID = nb::cast<std::string>(nb::str(key));
  r.tick_decimals = tick_decimals;
  // Builds the error and leaves the throw to the caller. The exception keeps its own copy of the
  // message, so the temporary string may end with the statement.
  auto lacks = [&](const char* figure) {
    return nb::key_error(("instrument " + r.InstrumentID + " has no " + figure).c_str());
  };
  // Presence is tested on the dict, because a figure that was never given cannot be told from a
  // default once it is in the record. Testing it before the value makes a missing size a KeyError
  // and not a complaint about its value.
  if (!fields.contains("VolumeMultiple")) throw lacks("VolumeMultiple");
  if (r.VolumeMultiple <= 0)
    throw nb::value_error(("instrument " + r.InstrumentID + " has VolumeMultiple " +
                           std::to_string(r.VolumeMultiple) + ", a contract size must be above 0")
                              .c_str());
  // Only presence is asked of the two rates, so an explicit 0 passes. The money ratio is tested
  // first and is the one named when both are missing.
  if (!r.is_option())
    for (const char* rate : {"OpenRatioByMoney", "OpenRatioByVolume"})
      if (!fields.contains(rate)) throw lacks(rate);
  return r;
}

// The engine's instrument information, each record under its key, in the engine's order.
std::vector<ledger::InstrumentRecord> instruments_of(nb::handle engine) {
  std::vector<ledger::InstrumentRecord> out;
  // An error from instrument_of leaves the loop and the constructor with it, so one unfit
  // instrument refuses the whole session.
  for (nb::handle pair : engine.attr("symbol_infos").attr("items")())
    out.push_back(instrument_of(pair[0], pair[1]));
  return out;
}

nb::dict answer_labels() {
  static constexpr std::pair<const char*, const char*> kLabels[] = {
      {"OnRspAuthenticate", "请求身份认证"},
      {"OnRspUserLogin", "请求账户登录"},
      {"OnRspQrySettlementInfo", "请求查询结算单"},
      {"OnRspSettlementInfoConfirm", "请求确认结算单"},
      {"OnRspQryInvestorPosition", "查询持仓"},
      {"OnRspQryInvestorPositionDetail", "查询持仓明细"},
      {"OnRspQryInstrument", "查询合约属性"},
      {"OnRspQryTradingAccount", "请求查询账户资金"},
      {"OnRspQryOrder", "请求查询委托单"},
      {"OnRspQryTrade", "请求查询成交单"},
      {"OnRspQryDepthMarketData", "查询行情快照"},
      {"OnRspOrderInsert", "下单"},
      {"OnRspOrderAction", "撤单"},
      {"OnRspQryInstrumentMarginRate", "查询保证金率"},
      {"OnRspQryInstrumentCommissionRate", "查询手续费率"},
      {"OnRspQryClassifiedInstrument", "查询分类合约属性"},
      {"OnRspQryBrokerTradingParams", "查询经纪公司交易参数"},
  };
  // The labels are static, but the dict is made anew on each call, so a change a user makes to one
  // session's _reqoperfunc does not reach another's.
  nb::dict d;
  for (const auto& [k, v] : kLabels) d[k] = v;
  return d;
}

// The live trader's attributes that nothing of a backtest reads, kept for code written for it.
void set_plain_attributes(nb::handle self, nb::handle mode) {
  // The dicts set here are made on each call, so sessions share none of them.
  set_plain_attribute(self, "_OrderActionRef", nb::int_(0));
  set_plain_attribute(self, "_is_bIsLast", nb::bool_(true));
  set_plain_attribute(self, "_OrderTrade", nb::dict());
  set_plain_attribute(self, "_reqoperfunc", answer_labels());
  nb::dict params;
  // The parameters are kept as text, digits included; code that compares them must compare with
  // "2" and not with 2.
  params["Algorithm"] = "2";
  params["AvailIncludeCloseProfit"] = "0";
  params["CurrencyID"] = "CNY";
  params["MarginPriceType"] = "4";
  params["OptionRoyaltyPriceType"] = "5";
  set_plain_attribute(self, "TradingParams", params);
  set_plain_attribute(self, "_RspnRequestID", nb::dict());
  set_plain_attribute(self, "_check_road", nb::bool_(false));
  set_plain_attribute(self, "_ClassifiedProductPropertyDict", nb::dict());
  set_plain_attribute(self, "_ClassifiedProductPropertyData",
              nb::module_::import_("polars").attr("DataFrame")());
  set_plain_attribute(self, "_MiDdict", nb::dict());
  set_plain_attribute(self, "_comb_close_order", nb::dict());
  // Made and never taken, as the live trader's.
  nb::object lock = nb::module_::import_("threading").attr("Lock");
  // lock is the threading.Lock factory, and the loop calls it once for each name, so the seven
  // attributes are seven separate locks.
  for (const char* name : {"txt_lock", "account_lock", "position_lock", "order_lock", "trade_lock",
                           "property_lock", "quote_lock"})
    set_plain_attribute(self, name, lock());
  set_plain_attribute(self, "_quote_task", nb::dict());
  set_plain_attribute(self, "Disconnected", nb::bool_(false));
  set_plain_attribute(self, "blsProductionMode", mode);
}

// Runs in three stages: check and read the arguments, build the C++ object in the instance's
// storage, then set the Python attributes. Whatever can be refused in the arguments or the engine
// is read before the object exists, so an error there leaves no half-built session to destroy.
void construct(nb::handle self, nb::args a) {
  check_call(self, a, kPlaces);
  bt::TraderBackTestArgs args;
  read_place(a, kPlaces, args);
  // The engine is read while the GIL is held: its symbol_infos, balance and quote_dfs are Python
  // attributes, and a missing one raises before the session is built.
  nb::handle engine = at(a, kbacktest);
  args.backtest = ref(engine);
  args.instruments = instruments_of(engine);
  core::from_python(engine.attr("balance"), args.balance, "balance");
  args.quote_dfs = ref(engine.attr("quote_dfs"));
  args.Reqqueue = ref(at(a, kReqqueue));
  args.OnRspqueue = ref(at(a, kOnRspqueue));
  args.MarketDataqueue = ref(at(a, kMarketDataqueue));
  args.Msgqueue = ref(at(a, kMsgqueue));
  args.VMexception_queue = ref(at(a, kVMexception_queue));
  args.PrivateTopic = ref(at(a, kPrivateTopic));
  args.PublicTopic = ref(at(a, kPublicTopic));

  // inst_ptr gives the address of the storage Python has already allocated for the instance; no
  // object lives there until the placement new below.
  TraderBackTestApi* api = nb::inst_ptr<TraderBackTestApi>(self);
  new (api) TraderBackTestApi(std::move(args));
  // Until this call nanobind holds the instance to be uninitialised and will not run its
  // destructor. It therefore follows the constructor directly, and a constructor that throws never
  // reaches it.
  nb::inst_mark_ready(self);
  // The workers use it until the exit ends them.
  api->keep_alive = ref(self);
  // A bare pointer, which takes no reference of its own; keep_alive above is what holds the
  // object.
  api->python_object = self.ptr();
  set_plain_attributes(self, at(a, kProductionMode));
}

using Getter = AttrGetter<TraderBackTestApi>;
using Setter = AttrSetter<TraderBackTestApi>;

// The table is built on the first call and is const from then on, so later lookups share it
// without a lock. Each entry maps a Python attribute name to the function that produces its value.
const std::map<std::string, Getter>& getters() {
  static const std::map<std::string, Getter> table = [] {
    std::map<std::string, Getter> t;
    using A = TraderBackTestApi;
    add_members<A>(t, {{"_BrokerID", &A::BrokerID},
                       {"_UserID", &A::UserID},
                       {"_Password", &A::Password},
                       {"_AppID", &A::AppID},
                       {"_AuthCode", &A::AuthCode},
                       {"_TradeFrontAddr", &A::TradeFrontAddr},
                       {"_s", &A::s_},
                       {"_flowfile", &A::flowfile},
                       {"_logfile", &A::logfile},
                       {"flowTrader", &A::flowTrader}});
    // The flag is read with load() and needs no session lock, unlike the counters below.
    t["_is_login"] = [](TraderBackTestApi& a, nb::handle) { return nb::cast(a.is_login.load()); };
    t["data_lock"] = [](TraderBackTestApi& a, nb::handle self) {
      return data_lock(a.user_data_lock, self);
    };
    // The number is copied under the session's lock and cast to Python after the lock is released.
    // The same pattern serves _OrderRef and _result_data.
    t["_nRequestID"] = [](TraderBackTestApi& a, nb::handle) {
      return nb::cast(locked(a, [&] { return a.counters.nRequestID; }));
    };
    t["_OrderRef"] = [](TraderBackTestApi& a, nb::handle) {
      return nb::cast(locked(a, [&] { return a.counters.OrderRef; }));
    };
    // The lambda returns by value, so the conversion works on a copy. Handing out a reference
    // would let to_python read result_data after the lock is gone.
    t["_result_data"] = [](TraderBackTestApi& a, nb::handle) {
      return core::to_python(locked(a, [&] { return a.result_data; }));
    };
    // The attribute name and the member differ for the first entry: Python's backtest is the
    // member engine.
    add_members<A>(t, {{"backtest", &A::engine},
                       {"quote_dfs", &A::quote_dfs},
                       {"_FTDmaxsize", &A::FTDmaxsize},
                       {"_Reqqueue", &A::Reqqueue},
                       {"_Notify", &A::Notify},
                       {"_OnRspqueue", &A::OnRspqueue},
                       {"_MarketDataqueue", &A::MarketDataqueue},
                       {"_Msgqueue", &A::Msgqueue},
                       {"_Subscribequeue", &A::Subscribequeue},
                       {"_quote_queue", &A::quote_queue},
                       {"_VMexception_queue", &A::VMexception_queue},
                       {"_PrivateTopic", &A::PrivateTopic},
                       {"_PublicTopic", &A::PublicTopic}});
    add_members<A, linkwell::ThreadChan>(t, {{"_RoadOne", &A::RoadOne},
                                             {"_sendReqQryqueue", &A::sendReqQryqueue},
                                             {"_sendOnRspqueue", &A::sendOnRspqueue},
                                             {"_OnRtnOrderqueue", &A::OnRtnOrderqueue},
                                             {"_OnRtnTradequeue", &A::OnRtnTradequeue},
                                             {"_BackSuccFail", &A::BackSuccFail},
                                             {"_ReturnData", &A::ReturnData},
                                             {"_save_data_queue", &A::save_data_queue},
                                             {"_exception_queue", &A::exception_queue}});
    add_members<A, linkwell::WorkThread>(t, {{"sendreqqry", &A::sendreqqry},
                                             {"sendrsp", &A::sendrsp},
                                             {"newquote", &A::newquote},
                                             {"testquote", &A::testquote},
                                             {"reqoperation", &A::reqoperation},
                                             {"savedata", &A::savedata}});
    // Each read builds a new list, so changing it does not change the session's set of workers.
    t["threads"] = [](TraderBackTestApi& a, nb::handle) {
      nb::list l;
      for (const auto& w : a.workers.listed()) l.append(nb::cast(w));
      return nb::object(l);
    };
    add_ledger_getters<TraderBackTestApi>(t, "TraderBackTestApi");
    // Assigns its five names by key, so an entry of the same name added earlier would be replaced.
    // The order of these calls matters once two groups share a name.
    add_backtest_request_getters(t);
    return t;
  }();
  return table;
}

const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = [] {
    std::map<std::string, Setter> t;
    // Goes first, so that the _PositionDetailData setter assigned below stands even if the
    // ledger's setters bring one of that name.
    add_ledger_setters<TraderBackTestApi>(t);
    // Nothing of a backtest fills the detail book, so a detail table the user hands in is the
    // only one _calculate_positiondetail can revalue: it becomes the session's table.
    t["_PositionDetailData"] = [](TraderBackTestApi& a, nb::handle v) {
      // The type is checked before anything is converted; the TypeError names the type that was
      // given.
      if (!nb::isinstance(v, nb::module_::import_("polars").attr("DataFrame")))
        throw nb::type_error(("_PositionDetailData takes a polars DataFrame, not " +
                              std::string(nb::type_name(v.type()).c_str()))
                                 .c_str());
      // The rows are converted before the lock is taken. A frame that does not convert raises here
      // and the former table stays in place, and the lock is held only for the move.
      std::vector<ledger::PositionDetailRecord> rows =
          core::from_frame<ledger::PositionDetailRecord>(v);
      // The 0 is just something for the lambda to return; the result of locked is dropped.
      locked(a, [&] {
        a.ledger.PositionDetailData = std::move(rows);
        return 0;
      });
    };
    return t;
  }();
  return table;
}

}  // namespace

nb::object trader_backtest_init_impl() {
  // self is taken as a plain handle and not as a TraderBackTestApi&, because no C++ object exists
  // in the instance until construct has made it.
  return nb::cpp_function(
      [](nb::handle self, nb::args a, nb::kwargs) { construct(self, std::move(a)); });
}

void bind_trader_backtest(const SessionClass& c) {
  // Does nothing and returns None, so code that calls _Join on a session goes straight on.
  c.def("_Join", "(self)", nullptr, [](TraderBackTestApi&) {});
  // The call guard releases the GIL for the whole of save_data, and backtest_quote below is bound
  // the same way. Either body must take the GIL itself around anything it does with Python
  // objects.
  c.def_function("_save_data", "(self)", nullptr,
                 nb::cpp_function(&TraderBackTestApi::save_data, release_gil()));
  c.def_function("backtest_quote", "(self)", nullptr,
                 nb::cpp_function(&TraderBackTestApi::backtest_quote, release_gil()));
  bind_backtest_positions(c);
  bind_backtest_lookups(c);
  bind_backtest_information(c);
  bind_backtest_trades(c);
  bind_backtest_requests(c);
}

// The two functions go in as template arguments, not the maps they return. A type slot is a bare C
// function pointer with no room for state, so the slot functions have to reach their tables
// through names fixed at compile time.
const PyType_Slot* trader_backtest_attribute_slots() {
  return attribute_slots<TraderBackTestApi, getters, setters>();
}

}  // namespace velmora::bindings
