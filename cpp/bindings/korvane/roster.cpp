// The four session classes: bases, documentation texts, constructors and the
// order of their operations.
#include "bindings/korvane/roster.h"

#include <Python.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trading_operations.h"
#include "ctp/md_spi.h"
#include "ctp/trader_spi.h"
#include "korvane/kernel/live_sessions.h"
#include "korvane/sessions/backtest/md_backtest_api.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::bindings {

namespace {

constexpr const char* kOwnTraderBinding = "velmora.libs.thosttraderapi";
constexpr const char* kOwnMdBinding = "velmora.libs.thostmduserapi";

// Class documentation of the two trading classes.
const char* const kTraderDoc =
    "\n"
    "    客户端与服务端连接断开后,交易接口会自动尝试重新连接。\n"
    "    如果重载的某个回调函数阻塞,则等于阻塞了API工作线程,API与交易系统的通讯会停止。\n"
    "    因此,在 CThostFtdcTraderSpi "
    "派生类的回调函数中,通常应迅速返回,可以利用将数据放入缓冲区或通过Windows的消息机制来实现\n"
    "    业务数据在程序退出包括异常退出时保存JSON便于查看计算结果\n"
    "    ";

// Class documentation of the two market-data classes.
const char* const kMdDoc =
    "CThostFtdcMdSpi提供了行情相关的回调接口,用户需要继承该类并重载这些接口,以获取响应数据";

// What the trading constructors tell about their parameters.
const char* const kTraderInitHelp =
    "交易前置地址的格式为:\"tcp://host:port\",如:\"tcp://127.0.0.1:17001\"\n"
    "\"tcp\"代表传输协议,host为服务器地址(IPv4地址或主机名),port为服务器交易端口号(1-65535)\n"
    "TraderApi只接受此格式:无\"tcp://\"、含空格或为其他协议(ssl://、tcp6://)的地址在构造时以"
    "ValueError拒绝\n"
    "公有流、私有流采用THOST_TERT_QUICK快速模式,断线重连后重新认证、登录,重新查询持仓等业务数据";

const char* const kTraderInit =
    "(self, BrokerID, UserID, Password, AppID='', AuthCode='', TradeFrontAddr='', backtest=None, "
    "PrivateTopic=tdapi.THOST_TERT_QUICK, PublicTopic=tdapi.THOST_TERT_QUICK, "
    "_FTDmaxsize={'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6, 'order_exe': 10, "
    "'ex_order_exe': 10}, Reqqueue: linkwell.ThreadChan = None, "
    "Orderqueue: linkwell.ThreadChan = None, Notify={}, OnRspqueue: linkwell.ProcessChan = None, "
    "MarketDataqueue: List[linkwell.ThreadChan] = [], Msgqueue: linkwell.ProcessChan = None, "
    "Subscribequeue: linkwell.ThreadChan = None, quote_queue: linkwell.ThreadChan = None, "
    "VMexception_queue: linkwell.ProcessChan = None, s='', flowfile='', ProductionMode=True, "
    "**kwargs)";

const char* const kMdInit =
    "(self, BrokerID, UserID, Password, AppID='', AuthCode='', MdFrontAddr='', backtest=None, "
    "Subscribequeue: linkwell.ThreadChan = None, quote_queue: linkwell.ProcessChan = None, "
    "Notify={}, bIsUsingUdp=False, bIsMulticast=False, "
    "_FTDmaxsize={'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6}, s='', "
    "flowfile='', ProductionMode=True, **kwargs)";

const char* const kTraderBackTestInit =
    "(self, BrokerID, UserID, Password, backtest: BackTest, AppID='', AuthCode='', "
    "TradeFrontAddr='', PrivateTopic=tdapi.THOST_TERT_QUICK, PublicTopic=tdapi.THOST_TERT_QUICK, "
    "_FTDmaxsize={'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6, 'order_exe': 10, "
    "'ex_order_exe': 10}, Reqqueue: linkwell.ProcessChan = None, Notify={}, "
    "OnRspqueue: linkwell.ProcessChan = None, MarketDataqueue: List[linkwell.ThreadChan] = [], "
    "Msgqueue: linkwell.ProcessChan = None, Subscribequeue: linkwell.ThreadChan = None, "
    "quote_queue: linkwell.ThreadChan = None, VMexception_queue: linkwell.ProcessChan = None, "
    "s='', flowfile='', ProductionMode=True, **kwargs)";

// The backtest market-data object takes no further keywords.
const char* const kMdBackTestInit =
    "(self, backtest: BackTest, Subscribequeue: linkwell.ThreadChan = None, "
    "quote_queue: linkwell.ProcessChan = None, Notify={}, bIsUsingUdp=False, bIsMulticast=False, "
    "_FTDmaxsize={'Session': 6, 'ReqQry': 1, 'OrderInsert': 6, 'OrderAction': 6}, s='', "
    "flowfile='', ProductionMode=True)";

// An implementation that raises `type` with `text`, whatever it is given.
nb::object refusal(PyObject* type, std::string text) {
  return nb::cpp_function([type, text](nb::args, nb::kwargs) {
    PyErr_SetString(type, text.c_str());
    throw nb::python_error();
  });
}

// The CTP binding the load bound under `name` (tdapi, mdapi); the package's
// own binding when the load has bound none.
nb::object ctp_binding(nb::module_& m, const char* name, const char* own) {
  if (nb::hasattr(m, name)) return m.attr(name);
  return nb::module_::import_(own);
}

// A session drives the CTP API through our own binding's C++ classes; a
// foreign binding's classes are out of its reach.
bool drives_own_ctp_binding(nb::handle tdapi, nb::handle mdapi) {
  return nb::cast<std::string>(tdapi.attr("__name__")) == kOwnTraderBinding &&
         nb::cast<std::string>(mdapi.attr("__name__")) == kOwnMdBinding;
}

// Puts the operations of a finished class in its definition order and names it
// after the module.
// A trading operation off the class's list comes after the listed ones, in the table's order.
void finish_class(nb::handle cls, const std::string& name) {
  nb::object dict = cls.attr("__dict__");
  auto to_end = [&](const char* op) {
    if (!nb::cast<bool>(dict.attr("__contains__")(op))) return;
    nb::object fn = dict[op];
    nb::delattr(cls, op);
    nb::setattr(cls, op, fn);
  };
  const std::span<const char* const> listed = operation_names(name);
  for (const char* op : listed) to_end(op);
  if (serves_trading_operations(name))
    for (const TradingOperation& op : trading_operations())
      if (std::find_if(listed.begin(), listed.end(), [&](const char* l) {
            return std::string_view(l) == op.name;
          }) == listed.end())
        to_end(op.name);
  nb::setattr(cls, "__module__", nb::str("korvane"));
}

// Every operation both trading classes serve alike is on each of them.
void check_trading_operations(nb::handle cls, const std::string& name) {
  nb::object dict = cls.attr("__dict__");
  for (const TradingOperation& op : trading_operations())
    if (!nb::cast<bool>(dict.attr("__contains__")(op.name)))
      throw std::logic_error(name + " does not bind the trading operation " + op.name);
}

struct ClassPlan {
  const char* name;
  const char* doc;
  const char* init;
  const char* init_help;
};

constexpr ClassPlan kTrader{"TraderApi", kTraderDoc, kTraderInit, kTraderInitHelp};
constexpr ClassPlan kMd{"MdApi", kMdDoc, kMdInit, nullptr};
constexpr ClassPlan kTraderBackTest{"TraderBackTestApi", kTraderDoc, kTraderBackTestInit,
                                    kTraderInitHelp};
constexpr ClassPlan kMdBackTest{"MdBackTestApi", kMdDoc, kMdBackTestInit, nullptr};

void def_constructor(const SessionClass& c, const ClassPlan& plan, nb::handle impl) {
  // The market-data client never changes its limits: every one built without them shares the
  // one default table.
  if (&plan == &kMd)
    c.def_function("__init__", plan.init, plan.init_help, impl);
  else
    c.def_function("__init__", plan.init, plan.init_help, impl, {"_FTDmaxsize"});
}

void bind_own_classes(nb::module_& m, nb::dict context) {
  // Registers the CTP callback classes the session classes derive from.
  nb::module_::import_(kOwnTraderBinding);
  nb::module_::import_(kOwnMdBinding);

  nb::class_<korvane::trader::TraderApi, ctp::CThostFtdcTraderSpi> trader(
      m, kTrader.name, kTrader.doc, nb::dynamic_attr(), nb::type_slots(trader_attribute_slots()));
  nb::class_<korvane::marketdata::MdApi, ctp::CThostFtdcMdSpi> md(
      m, kMd.name, kMd.doc, nb::dynamic_attr(), nb::type_slots(md_attribute_slots()));
  nb::class_<korvane::backtest::TraderBackTestApi, ctp::CThostFtdcTraderSpi> trader_backtest(
      m, kTraderBackTest.name, kTraderBackTest.doc, nb::dynamic_attr(),
      nb::type_slots(trader_backtest_attribute_slots()));
  nb::class_<korvane::backtest::MdBackTestApi, ctp::CThostFtdcMdSpi> md_backtest(
      m, kMdBackTest.name, kMdBackTest.doc, nb::dynamic_attr());

  const std::pair<nb::handle, const ClassPlan*> classes[] = {{trader, &kTrader},
                                                             {md, &kMd},
                                                             {trader_backtest, &kTraderBackTest},
                                                             {md_backtest, &kMdBackTest}};
  for (const auto& [cls, plan] : classes) {
    SessionClass c(cls, plan->name, context);
    if (plan == &kTrader) {
      // The live trading session.
      def_constructor(c, *plan, trader_init_impl(m));
      bind_trading_alike<korvane::trader::TraderApi>(c);
      bind_trader_session(c);
      bind_trader_callbacks(c);
      bind_trader_requests(c);
      bind_trader_money(c);
      bind_trader_lookups(c);
      bind_trader_quotes(c);
      bind_trader_instruments(c);
      bind_trader_positions(c);
      bind_trader_prices(c);
      bind_trader_orders(c);
      bind_trader_combinations(c);
      bind_trader_tables(c);
      bind_trader_money_tables(c);
      bind_trader_attributes(m);
    } else if (plan == &kMd) {
      // The live market-data session.
      def_constructor(c, *plan, md_init_impl(m));
      bind_md_session(c);
    } else if (plan == &kTraderBackTest) {
      // The backtest's trading session: its defaults are shared by every object built without
      // them.
      c.def_function("__init__", plan->init, plan->init_help, trader_backtest_init_impl());
      bind_trading_alike<korvane::backtest::TraderBackTestApi>(c);
      bind_trader_backtest(c);
    } else {
      c.def_function("__init__", plan->init, plan->init_help, md_backtest_init_impl());
      bind_md_backtest(c);
    }
    if (serves_trading_operations(plan->name)) check_trading_operations(cls, plan->name);
    finish_class(cls, plan->name);
    // nanobind calls a class's C++ constructor directly when the class is
    // called; here the constructor is the Python function made from its
    // signature, which the ordinary type call reaches.
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_vectorcall = nullptr;
  }
  // Live sessions, of every class, are ended before the interpreter goes: their threads would
  // otherwise outlive it.
  nb::module_::import_("atexit").attr("register")(
      nb::cpp_function([] { korvane::kernel::close_all(); }));
}

// With a foreign CTP binding the classes keep their place and bases, but a
// session cannot be created.
void bind_refusing_classes(nb::module_& m, nb::dict context, nb::handle tdapi, nb::handle mdapi) {
  const std::pair<const ClassPlan*, nb::object> classes[] = {
      {&kTrader, tdapi.attr("CThostFtdcTraderSpi")},
      {&kMd, mdapi.attr("CThostFtdcMdSpi")},
      {&kTraderBackTest, tdapi.attr("CThostFtdcTraderSpi")},
      {&kMdBackTest, mdapi.attr("CThostFtdcMdSpi")}};
  nb::handle type_of_classes(reinterpret_cast<PyObject*>(&PyType_Type));
  for (const auto& [plan, base] : classes) {
    nb::dict body;
    body["__doc__"] = plan->doc;
    body["__module__"] = "korvane";
    nb::object cls = type_of_classes(plan->name, nb::make_tuple(base), body);
    nb::setattr(m, plan->name, cls);
    SessionClass c(cls, plan->name, context);
    const std::string binding = nb::cast<std::string>(tdapi.attr("__name__"));
    def_constructor(
        c, *plan,
        refusal(PyExc_RuntimeError, std::string(plan->name) + " needs velmora's own CTP binding (" +
                                        kOwnTraderBinding + "); it cannot drive the CTP binding " +
                                        binding + " that this process loaded"));
    finish_class(cls, plan->name);
  }
}

}  // namespace

void bind_session_classes(nb::module_& m) {
  nb::object tdapi = ctp_binding(m, "tdapi", kOwnTraderBinding);
  nb::object mdapi = ctp_binding(m, "mdapi", kOwnMdBinding);
  nb::dict context;
  context["tdapi"] = tdapi;
  context["mdapi"] = mdapi;
  if (drives_own_ctp_binding(tdapi, mdapi)) {
    bind_own_classes(m, context);
  } else {
    bind_refusing_classes(m, context, tdapi, mdapi);
  }
}

}  // namespace velmora::bindings
