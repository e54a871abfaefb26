#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "korvane/trader/requests/dispatch_common.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/trader/requests/engine.h"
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

bool is_stop(nb::handle item) {
  return nb::isinstance<nb::str>(item) && nb::cast<std::string_view>(item) == "exception";
}

bool wait_login(TraderApi& s) {
  while (!s.is_login_) {
    if (s.released()) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().login_poll));
  }
  return true;
}

nb::dict request_dict(nb::handle item, std::string& why) {
  if (!nb::isinstance<nb::dict>(item)) {
    why = "请求不是字典";
    throw nb::type_error("not a dict");
  }
  return nb::borrow<nb::dict>(item);
}

nb::object required_key(const nb::dict& d, const char* key, std::string& why) {
  if (!d.contains(key)) {
    why = std::string("请求缺少") + key;
    throw nb::key_error(key);
  }
  return d[key];
}

nb::object req_id(nb::handle item) {
  if (!nb::isinstance<nb::dict>(item)) return nb::none();
  nb::dict d = nb::borrow<nb::dict>(item);
  if (!d.contains("ReqID")) return nb::none();
  nb::object id = d["ReqID"];
  if (PyObject_Hash(id.ptr()) == -1) {
    PyErr_Clear();
    return nb::none();
  }
  return id;
}

std::string refusal(TraderApi& s, const std::string& why, nb::handle item) {
  std::string shown;
  try {
    shown = nb::cast<std::string>(nb::repr(item));
  } catch (const std::exception&) {
    shown = "<无法显示>";
  }
  std::string line = core::now_str() + " -请求未执行:" + why + ",参数:" + shown + "\n";
  nb::gil_scoped_release unlocked;
  s.log(line);
  return line;
}

// The line of an item taken after the API was released: it is not sent.
std::string released_line(TraderApi& s, nb::handle item) {
  std::string line = core::now_str() + " -交易接口已释放,请求未发送:" +
                     nb::cast<std::string>(nb::repr(item)) + "\n";
  nb::gil_scoped_release unlocked;
  s.log(line);
  return line;
}

nb::object session_object(TraderApi& s) { return s.keep_alive.get(); }

bool has_operation(nb::handle self, const char* name) {
  return nb::hasattr(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))), name);
}

void answer(TraderApi& s, nb::handle item, nb::handle result, nb::handle rtn) {
  nb::dict msg;
  msg[req_id(item)] = result;
  msg["return"] = true;
  try {
    ReqBack(s, msg, rtn);
  } catch (nb::python_error& e) {
    // The user's channel refused the answer; the dispatcher serves on.
    refusal(s, std::string("结果未送达:") + e.what(), item);
  }
}

namespace {

std::string error_text(nb::python_error& e) {
  nb::handle type = e.type();
  std::string name = nb::cast<std::string>(type.attr("__name__"));
  return name + ": " + nb::cast<std::string>(nb::str(e.value()));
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

}  // namespace

nb::object run_guarded(TraderApi& s, nb::handle item, std::string& why,
                       const std::function<std::optional<nb::object>()>& body) {
  std::string text;
  try {
    std::optional<nb::object> r = body();
    return r ? *r : nb::object();
  } catch (nb::python_error& e) {
    text = why.empty() ? error_text(e) : why;
  } catch (const nb::builtin_exception& e) {
    text = why.empty() ? builtin_text(e) : why;
  } catch (const std::exception& e) {
    text = why.empty() ? std::string(e.what()) : why;
  }
  return nb::str(refusal(s, text, item).c_str());
}

void serve_channel(TraderApi& s, const linkwell::PyRef& chan, bool order_answers,
                   void (*handle)(TraderApi&, nb::handle)) {
  for (;;) {
    linkwell::PyRef item = take_item(chan);
    bool stop;
    {
      nb::gil_scoped_acquire gil;
      stop = is_stop(item.get());
    }
    if (stop) return;
    bool logged_in = wait_login(s);
    nb::gil_scoped_acquire gil;
    try {
      nb::object obj = item.take();
      if (logged_in) {
        handle(s, obj);
      } else {
        std::string text = released_line(s, obj);
        nb::object rtn =
            order_answers ? nb::object(nb::str("order")) : nb::object(nb::bool_(false));
        answer(s, obj, nb::str(text.c_str()), rtn);
      }
    } catch (nb::python_error& e) {
      throw std::runtime_error(e.what());
    }
  }
}

}  // namespace velmora::korvane::trader::requests
