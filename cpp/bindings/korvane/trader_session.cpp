// TraderApi: construction, the CTP API wrappers, supervision and the snapshot.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bindings/korvane/session_args.h"
#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
using velmora::korvane::trader::TraderApi;
using velmora::korvane::trader::TraderApiArgs;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// The parameters in the constructor's order, after self.
enum Param {
  // Each enumerator is the index handed to at(), counted from 0 without self: kBrokerID is 0,
  // kPrivateTopic 7, kMarketDataqueue 14. One put in out of order would shift the reading of all
  // that follow it.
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
  // Not a parameter: it stands one past kProductionMode, which is 21, and so gives their count,
  // 22. It must stay last.
  kParamCount
};

// The initialisers go by position and the places are enumerators of one type, so two of them
// swapped would still compile and one argument would be read as another.
constexpr ArgPlaces kPlaces{"TraderApi",      kParamCount, kBrokerID, kUserID,
                            kPassword,        kAppID,      kAuthCode, kTradeFrontAddr,
                            FrontKind::Trade, kFTDmaxsize, kNotify,   kSubscribequeue,
                            kquote_queue,     ks,          kflowfile, kProductionMode};

// The quote thread puts every quote on each channel of MarketDataqueue: anything else is refused
// here rather than at the first tick.
void check_market_data_channels(nb::handle md) {
  // Subclasses of list and tuple pass too; a lone queue does not, even one with a put of its own.
  // An empty list passes, as the loop finds nothing to refuse.
  bool fits = nb::isinstance<nb::list>(md) || nb::isinstance<nb::tuple>(md);
  if (fits) {
    for (nb::handle c : md)
      if (!nb::hasattr(c, "put")) fits = false;
  }
  if (!fits)
    throw nb::type_error(("MarketDataqueue must be a list of channels, got " +
                          std::string(Py_TYPE(md.ptr())->tp_name))
                             .c_str());
}

// Builds the session inside the Python object already allocated for self. The arguments are
// checked and converted first, so a bad one throws while the object still holds no TraderApi.
void construct(nb::handle module, nb::handle self, nb::args a, nb::kwargs) {
  check_call(self, a, kPlaces);
  TraderApiArgs args;
  read_identity(module, a, kPlaces, args);
  args.PrivateTopic = nb::cast<int>(at(a, kPrivateTopic));
  args.PublicTopic = nb::cast<int>(at(a, kPublicTopic));
  read_place(a, kPlaces, args);
  args.Reqqueue = ref(at(a, kReqqueue));
  args.Orderqueue = ref(at(a, kOrderqueue));
  check_market_data_channels(at(a, kMarketDataqueue));
  args.MarketDataqueue = ref(at(a, kMarketDataqueue));
  args.VMexception_queue = ref(at(a, kVMexception_queue));
  nb::handle mode = at(a, kProductionMode);

  TraderApi* api = nb::inst_ptr<TraderApi>(self);
  // Runs the constructor in the storage nanobind allocated. args is moved from here, so the
  // attributes below read the tuple a instead. If the constructor throws, inst_mark_ready is not
  // reached and nanobind does not run the destructor on storage that holds no object.
  new (api) TraderApi(std::move(args));
  nb::inst_mark_ready(self);
  // Its threads and the API's callback thread work on the session until
  // Release ends them; until then it outlives every reference the user drops.
  api->keep_alive = ref(self);
  // ptr() takes no reference; keep_alive, set just before, is what keeps this pointer valid.
  api->python_object = self.ptr();

  // Plain attributes kept for the caller; nothing of the module reads them.
  nb::setattr(self, "tradeFrontAddr", at(a, kTradeFrontAddr));
  nb::setattr(self, "brokerID", at(a, kBrokerID));
  nb::setattr(self, "blsProductionMode", mode);
  // The caller's own object is kept, not the int cast from it above.
  nb::setattr(self, "_PrivateTopic", at(a, kPrivateTopic));
  nb::setattr(self, "_PublicTopic", at(a, kPublicTopic));
  nb::setattr(self, "_nRequestID_order", nb::list());
  nb::setattr(self, "Disconnected_time", nb::int_(0));
  nb::setattr(self, "progresss", nb::bool_(false));
  // Built anew for each session, so a caller changing an entry changes it for that session alone.
  // The values are strings, the numeric ones too.
  nb::dict params;
  params["Algorithm"] = "2";
  params["AvailIncludeCloseProfit"] = "0";
  params["CurrencyID"] = "CNY";
  params["MarginPriceType"] = "4";
  params["OptionRoyaltyPriceType"] = "5";
  nb::setattr(self, "TradingParams", params);
}

}  // namespace

// Ties construct to the module it needs. The returned function takes self apart from the other
// arguments, so the tuple starts at the first parameter after self, as Param counts.
nb::object trader_init_impl(nb::handle m) {
  // A weak reference: the module holds the class that holds this function.
  return nb::cpp_function([module = nb::weakref(m)](nb::handle self, nb::args a, nb::kwargs k) {
    // Calling the weak reference gives the module or None. The local m, which hides the outer one,
    // holds a strong reference, so the module stays alive until construct returns.
    nb::object m = module();
    if (m.is_none()) throw std::runtime_error("the korvane module has been unloaded");
    construct(m, self, std::move(a), std::move(k));
  });
}

// Methods bound with release_gil run without the GIL, so other Python threads go on while one of
// them waits; such a method must take the GIL again before it touches a Python object.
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
  // Bound without the guard: the GIL is released for the inner call alone, because raising the
  // exception afterwards needs it held. An empty left returns None to the caller; a string becomes
  // the text of the TimeoutError.
  c.def_function("Release", "(self)", nullptr, nb::cpp_function([](TraderApi& self) {
                   std::optional<std::string> left;
                   {
                     nb::gil_scoped_release unlocked;
                     left = self.Release();
                   }
                   // Given up waiting for another thread's hold of data_lock, as a read is.
                   if (left) {
                     PyErr_SetString(PyExc_TimeoutError, left->c_str());
                     throw nb::python_error();
                   }
                 }));
  c.def_function("init_notify", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::init_notify, release_gil()));
  c.def_function("exception_thread_td", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::exception_thread_td, release_gil()));
  c.def_function("log_json", "(self)", nullptr,
                 nb::cpp_function(&TraderApi::log_json, release_gil()));
}

}  // namespace velmora::bindings
