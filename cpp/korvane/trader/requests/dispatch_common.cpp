#include "korvane/trader/requests/dispatch_common.h"

#include <nanobind/stl/string.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "core/record_py.h"
#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/desk/channels.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

linkwell::PyRef take_item(const linkwell::PyRef& chan) {
  nb::gil_scoped_acquire gil;
  try {
    return linkwell::PyRef(chan.get().attr("get")());
  } catch (nb::python_error& e) {
    // The error leaves this thread without the GIL: only its text goes on.
    throw std::runtime_error(e.what());
  }
}

bool is_stop(nb::handle item) { return is_py_text(item, "exception"); }

bool wait_login(TraderApi& s) {
  while (!s.is_login) {
    if (s.released()) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().login_poll));
  }
  return true;
}

void read_request(nb::handle dict, RequestItem& item) {
  nb::list entries = core::detail::dict_items(dict);
  // First the values handed on as they are: nothing here runs code of the request.
  for (nb::handle kv : entries) {
    nb::handle k = PyTuple_GET_ITEM(kv.ptr(), 0), v = PyTuple_GET_ITEM(kv.ptr(), 1);
    if (is_py_text(k, "ReqID")) item.ReqID = linkwell::PyRef(nb::borrow(v));
    if (is_py_text(k, "Subscribe")) item.Subscribe = linkwell::PyRef(nb::borrow(v));
    if (is_py_text(k, "UnSubscribe")) item.UnSubscribe = linkwell::PyRef(nb::borrow(v));
  }
  for (nb::handle kv : entries) {
    nb::handle k = PyTuple_GET_ITEM(kv.ptr(), 0), v = PyTuple_GET_ITEM(kv.ptr(), 1);
    if (!PyUnicode_Check(k.ptr())) continue;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(k.ptr(), &size);
    if (!text) throw nb::python_error();
    std::string key(text, static_cast<std::size_t>(size));
    item.objects.emplace_back(key, linkwell::PyRef(nb::borrow(v)));
    item.values.set(key, core::value_from_python(v, key.c_str(), core::Unfit::AsText));
  }
}

void write_back(nb::handle dict, const core::NamedValues& before, const core::NamedValues& after) {
  for (const auto& [k, v] : after) {
    const core::Value* old = before.find(k);
    if (!old || *old != v) {
      if (PyDict_SetItem(dict.ptr(), core::to_python(k).ptr(), core::to_python(v).ptr()) != 0)
        throw nb::python_error();
    }
  }
  for (const auto& [k, v] : before) {
    if (after.contains(k)) continue;
    if (PyDict_DelItem(dict.ptr(), core::to_python(k).ptr()) != 0) throw nb::python_error();
  }
}

namespace {

// ---- texts of what went wrong; GIL held, and none of them raises.

std::string shown(nb::handle item) {
  try {
    return nb::cast<std::string>(nb::repr(item));
  } catch (...) {
    return "<无法显示>";
  }
}

// "Type: message" of a Python error, as the interpreter prints its last line.
std::string error_text(nb::python_error& e) {
  std::string name = Py_TYPE(e.value().ptr())->tp_name;
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  try {
    return name + ": " + nb::cast<std::string>(nb::str(e.value()));
  } catch (...) {
    return name + ": <无法显示>";
  }
}

// The Python form of an error raised in C++: "KeyError: 'x'" and the like.
std::string builtin_text(const nb::builtin_exception& e) {
  switch (e.type()) {
    case nb::exception_type::key_error:
      return "KeyError: " + core::repr_str(e.what());
    case nb::exception_type::value_error:
      return std::string("ValueError: ") + e.what();
    case nb::exception_type::type_error:
      return std::string("TypeError: ") + e.what();
    case nb::exception_type::attribute_error:
      return std::string("AttributeError: ") + e.what();
    default:
      return e.what();
  }
}

// The text of the exception being handled.
std::string current_error_text() {
  try {
    throw;
  } catch (nb::python_error& e) {
    return error_text(e);
  } catch (const nb::builtin_exception& e) {
    return builtin_text(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "未知错误";
  }
}

// Writes a line to the log, letting go of the GIL meanwhile (data_lock comes first). A log that
// cannot be written leaves the dispatcher serving.
void log_line(TraderApi& s, const std::string& line) {
  nb::gil_scoped_release unlocked;
  try {
    s.log(line);
  } catch (...) {
  }
}

// The answer {ReqID: result, "return": True}, made when the user takes it.
class AnswerMessage final : public linkwell::NativeMessage {
 public:
  AnswerMessage(nb::handle ReqID, OpResult result)
      : ReqID_(nb::borrow(ReqID)), result_(std::move(result)) {}
  nb::object to_python() const override {
    nb::dict d;
    d[ReqID_.get()] = result_ ? result_->to_python() : nb::none();
    d["return"] = true;
    return d;
  }

 private:
  linkwell::PyRef ReqID_;
  OpResult result_;
};

// The ReqID the answer goes under: the request's own when it can be a key of the answer beside
// "return", else None.
nb::object answer_key(const linkwell::PyRef& ReqID) {
  if (!ReqID) return nb::none();
  nb::dict probe;
  if (PyDict_SetItem(probe.ptr(), ReqID.ptr(), Py_None) != 0 ||
      PyDict_SetItem(probe.ptr(), nb::str("return").ptr(), Py_True) != 0) {
    PyErr_Clear();
    return nb::none();
  }
  return ReqID.get();
}

void answer(TraderApi& s, desk::Payload route, const linkwell::PyRef& ReqID, OpResult result,
            nb::handle item) {
  try {
    s.delivery.ReqBack(std::make_shared<const AnswerMessage>(answer_key(ReqID), std::move(result)),
                       route);
  } catch (...) {
    // The user's channel refused the answer; the dispatcher serves on.
    log_line(s, core::now_str() + " -请求未执行:结果未送达:" + current_error_text() +
                    ",参数:" + shown(item) + "\n");
  }
}

void refuse(TraderApi& s, desk::Payload route, const linkwell::PyRef& ReqID, const std::string& why,
            nb::handle item) {
  std::string line = core::now_str() + " -请求未执行:" + why + ",参数:" + shown(item) + "\n";
  log_line(s, line);
  answer(s, route, ReqID, reply(std::move(line)), item);
}

// Runs the operation the request names; a Refusal or any error says why it did not run.
OpResult run(TraderApi& s, const Dispatcher& d, RequestItem& item, nb::handle dict) {
  const core::Value* name = item.values.find("reqfuncname");
  if (!name) throw Refusal{"请求缺少reqfuncname"};
  const std::string* text = std::get_if<std::string>(name);
  std::optional<Operation> op;
  if (text) op = find_operation(d.channel, *text);
  if (!op) throw Refusal{"未知的请求名称" + core::repr_value(*name)};
  if (!op->run) throw Refusal{"此版本尚未提供该功能:" + *text};
  OpCall call{item.values, {}, {}, op->block};
  for (const char* key : op->keys) {
    const core::Value* v = item.values.find(key);
    if (!v) throw nb::key_error(key);
    call.args.push_back(*v);
    for (const auto& [k, obj] : item.objects)
      if (k == key) call.objects.emplace_back(nb::borrow(obj.ptr()));
  }
  core::NamedValues before;
  if (op->in_place) before = item.values;
  OpResult result;
  {
    nb::gil_scoped_release unlocked;
    result = op->run(s, call);
  }
  if (op->in_place) write_back(dict, before, item.values);
  return result;
}

// Serves one item; never throws. GIL held.
void serve_item(TraderApi& s, const Dispatcher& d, nb::handle obj, bool logged_in) {
  RequestItem item;
  try {
    const bool is_dict = PyDict_Check(obj.ptr());
    if (is_dict) read_request(obj, item);
    if (!logged_in) {
      // The API was released: no login follows, and nothing is sent any more.
      std::string line = core::now_str() + " -交易接口已释放,请求未发送:" + shown(obj) + "\n";
      log_line(s, line);
      return answer(s, d.route, item.ReqID, reply(std::move(line)), obj);
    }
    if (!is_dict) throw Refusal{"请求不是字典"};
    if (d.before && d.before(s, item, obj)) return;
    OpResult result = run(s, d, item, obj);
    // ReqID is read only after the operation has run, as the request may be an order.
    if (!item.ReqID) throw Refusal{"请求缺少ReqID"};
    answer(s, d.route, item.ReqID, std::move(result), obj);
  } catch (const Refusal& r) {
    refuse(s, d.route, item.ReqID, r.why, obj);
  } catch (...) {
    refuse(s, d.route, item.ReqID, current_error_text(), obj);
  }
}

}  // namespace

void serve_channel(TraderApi& s, const Dispatcher& d) {
  for (;;) {
    linkwell::PyRef item = take_item(d.chan);
    bool stop;
    {
      nb::gil_scoped_acquire gil;
      stop = is_stop(item.get());
    }
    if (stop) return;
    bool logged_in = wait_login(s);
    nb::gil_scoped_acquire gil;
    nb::object obj = item.take();
    try {
      serve_item(s, d, obj, logged_in);
    } catch (...) {
      // serve_item answers or logs whatever it meets; should even that fail, the dispatcher
      // still serves the next item.
      log_line(s, core::now_str() + " -请求未执行:" + current_error_text() + "\n");
    }
  }
}

}  // namespace velmora::korvane::trader::requests
