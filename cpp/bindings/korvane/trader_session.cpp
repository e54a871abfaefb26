// TraderApi: construction, the CTP API wrappers, supervision and the snapshot.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bindings/korvane/trader_bind.h"
#include "korvane/trader/session/trader_api.h"

namespace nb = nanobind;
using velmora::korvane::trader::TraderApi;
using velmora::korvane::trader::TraderApiArgs;

namespace velmora::bindings {

// Empty as the session counts it: none, empty text, empty list.
bool is_empty(nb::handle h) {
  if (h.is_none()) return true;
  if (nb::isinstance<nb::str>(h) || nb::isinstance<nb::list>(h) || nb::isinstance<nb::tuple>(h))
    return nb::len(h) == 0;
  return false;
}

// The text form of a value in a folder name or a request: a number in decimal.
std::string text(nb::handle h) { return is_empty(h) ? "" : nb::cast<std::string>(nb::str(h)); }

std::optional<bool> production_mode(nb::handle h) {
  if (h.is(Py_True)) return true;
  if (h.is(Py_False)) return false;
  return std::nullopt;
}

std::vector<std::string> front_list(nb::handle h) {
  std::vector<std::string> out;
  if (is_empty(h)) return out;
  if (nb::isinstance<nb::str>(h)) {
    out.push_back(nb::cast<std::string>(h));
  } else {
    for (nb::handle a : h) out.push_back(nb::cast<std::string>(nb::str(a)));
  }
  return out;
}

// The preset under BrokerID in the module's table `BrokerID_Account` as it
// stands at the call: the user may have added a broker or edited a shipped
// preset since the load. Of AuthCode and the fronts only what the session
// will take from the preset is read.
std::optional<velmora::korvane::desk::BrokerPreset> preset_of(nb::handle module,
                                                              nb::handle BrokerID, bool auth,
                                                              bool fronts, bool md_fronts) {
  nb::object table = module.attr("BrokerID_Account");
  const int found = PySequence_Contains(table.ptr(), BrokerID.ptr());
  if (found < 0) throw nb::python_error();
  if (!found) return std::nullopt;
  nb::object preset = table[BrokerID];
  velmora::korvane::desk::BrokerPreset p;
  p.BrokerID = text(preset["BrokerID"]);
  if (auth) p.AuthCode = text(preset["AuthCode"]);
  if (fronts) p.TradeFrontAddr = front_list(preset["TradeFrontAddr"]);
  if (md_fronts) p.MdFrontAddr = front_list(preset["MdFrontAddr"]);
  return p;
}

namespace {

using release_gil = nb::call_guard<nb::gil_scoped_release>;

// The parameters in the constructor's order, after self.
enum Param {
  kBrokerID,
  kUserID,
  kPassword,
  kAppID,
  kAuthCode,
  kTradeFrontAddr,
  kbacktest,
  kPrivateTopic,
  kPublicTopic,
  kFTDmaxsize,
  kReqqueue,
  kOrderqueue,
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

nb::handle at(const nb::args& a, Param p) { return a[static_cast<size_t>(p)]; }

velmora::linkwell::PyRef ref(nb::handle h) { return velmora::linkwell::PyRef(nb::borrow(h)); }

void construct(nb::handle module, nb::handle self, nb::args a, nb::kwargs) {
  if (nb::len(a) != kParamCount) throw nb::type_error("TraderApi takes 22 parameters");
  if (nb::inst_ready(self)) throw nb::type_error("TraderApi is already initialised");
  TraderApiArgs args;
  args.BrokerID = text(at(a, kBrokerID));
  args.UserID = text(at(a, kUserID));
  args.Password = text(at(a, kPassword));
  args.AppID = text(at(a, kAppID));
  args.AuthCode = text(at(a, kAuthCode));
  args.TradeFrontAddr = front_list(at(a, kTradeFrontAddr));
  args.preset = preset_of(module, at(a, kBrokerID), args.AuthCode.empty(),
                          args.TradeFrontAddr.empty(), false);
  args.PrivateTopic = nb::cast<int>(at(a, kPrivateTopic));
  args.PublicTopic = nb::cast<int>(at(a, kPublicTopic));
  nb::handle mode = at(a, kProductionMode);
  args.ProductionMode = production_mode(mode);
  args.s = text(at(a, ks));
  args.flowfile = text(at(a, kflowfile));
  args.FTDmaxsize = ref(at(a, kFTDmaxsize));
  args.Reqqueue = ref(at(a, kReqqueue));
  args.Orderqueue = ref(at(a, kOrderqueue));
  args.Notify = ref(at(a, kNotify));
  args.MarketDataqueue = ref(at(a, kMarketDataqueue));
  args.Subscribequeue = ref(at(a, kSubscribequeue));
  args.quote_queue = ref(at(a, kquote_queue));
  args.VMexception_queue = ref(at(a, kVMexception_queue));

  TraderApi* api = nb::inst_ptr<TraderApi>(self);
  new (api) TraderApi(std::move(args));
  nb::inst_mark_ready(self);
  // Its threads and the API's callback thread work on the session until
  // Release ends them; until then it outlives every reference the user drops.
  api->keep_alive = ref(self);

  // Plain attributes kept for the caller; nothing of the module reads them.
  nb::setattr(self, "tradeFrontAddr", at(a, kTradeFrontAddr));
  nb::setattr(self, "brokerID", at(a, kBrokerID));
  nb::setattr(self, "blsProductionMode", mode);
  nb::setattr(self, "_PrivateTopic", at(a, kPrivateTopic));
  nb::setattr(self, "_PublicTopic", at(a, kPublicTopic));
  nb::setattr(self, "_nRequestID_order", nb::list());
  nb::setattr(self, "Disconnected_time", nb::int_(0));
  nb::setattr(self, "progresss", nb::bool_(false));
  nb::dict params;
  params["Algorithm"] = "2";
  params["AvailIncludeCloseProfit"] = "0";
  params["CurrencyID"] = "CNY";
  params["MarginPriceType"] = "4";
  params["OptionRoyaltyPriceType"] = "5";
  nb::setattr(self, "TradingParams", params);
}

}  // namespace

nb::object trader_init_impl(nb::handle m) {
  // A weak reference: the module holds the class that holds this function.
  return nb::cpp_function([module = nb::weakref(m)](nb::handle self, nb::args a, nb::kwargs k) {
    nb::object m = module();
    if (m.is_none()) throw std::runtime_error("the korvane module has been unloaded");
    construct(m, self, std::move(a), std::move(k));
  });
}

void bind_trader_session(const SessionClass& c) {
  c.def_function(
      "_RegisterFront", "(self)",
      "设置交易托管系统的网络通讯地址,也可以通过多次调用的方式注册不同的前置地址实现冗余。\n"
      "当交易系统断开连接时会自动从注册的地址池中择优选择一个建立连接。择优方式为以最先建立TCP连接"
      "的"
      "地址为连接地址。",
      nb::cpp_function(&TraderApi::RegisterFront, release_gil()));
  c.def_function("_RegisterSpi", "(self)", "向 API 实例注册 SPI 实例",
                 nb::cpp_function(&TraderApi::RegisterSpi, release_gil()));
  c.def_function(
      "_SubscribePrivateTopic", "(self)",
      "订阅私有流,用于接收私有数据,如报单回报。默认模式是从上次断开连接处继续收取交易所发布数据("
      "Resume 模式)\n"
      "开发者还可以指定全部重新获取(Restart),或从登陆后获取(Quick)\n"
      "tdapi.THOST_TERT_QUICK",
      nb::cpp_function(&TraderApi::SubscribePrivateTopic, release_gil()));
  c.def_function(
      "_SubscribePublicTopic", "(self)",
      "订阅公有流,用于接收公有数据,如合约在场上的交易状态。默认模式是从上次断开连接处继续收取交易"
      "所发布数据(Resume 模式)\n"
      "开发者还可以指定全部重新获取(Restart),或从登陆后获取(Quick)。\n"
      "tdapi.THOST_TERT_QUICK",
      nb::cpp_function(&TraderApi::SubscribePublicTopic, release_gil()));
  c.def_function("_Init", "(self)",
                 "使客户端开始与交易托管系统建立连接,连接成功后可以进行登陆.非线程安全,"
                 "多线程使用请加锁,确保连接成功再登录",
                 nb::cpp_function(&TraderApi::Init, release_gil()));
  c.def_function("_Join", "(self)", "客户端等待一个Api接口实例线程的结束",
                 nb::cpp_function(&TraderApi::Join, release_gil()));
  c.def_function("_GetTradingDay", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::GetTradingDay, release_gil()));
  c.def_function("_GetFrontInfo", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::GetFrontInfo, release_gil()));
  c.def_function("Release", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::Release, release_gil()));
  c.def_function("init_notify", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::init_notify, release_gil()));
  c.def_function("exception_thread_td", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::exception_thread_td, release_gil()));
  c.def_function("log_json", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::log_json, release_gil()));
}

}  // namespace velmora::bindings
