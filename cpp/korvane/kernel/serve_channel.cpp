#include "korvane/kernel/serve_channel.h"

#include <nanobind/stl/string.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/gil.h"
#include "core/repr.h"
#include "core/text.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/lock_wait.h"
#include "korvane/kernel/python_calls.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

bool is_stop(nb::handle item) { return is_py_text(item, "exception"); }

namespace {

// ---- texts of what went wrong; GIL held, and none of them raises.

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
    return python_error_text(e);
  } catch (const nb::builtin_exception& e) {
    return builtin_text(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "未知错误";
  }
}

// Writes a line to the log, letting go of the GIL meanwhile (data_lock comes first); `soon`: not
// waiting for data_lock. A log that cannot be written leaves the dispatcher serving.
void log_line(ChannelHost& host, const std::string& line, bool soon = false) {
  core::GilUnlocked unlocked;
  try {
    if (soon)
      host.log_soon(line);
    else
      host.log(line);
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
  if (!ReqID || !usable_answer_key(ReqID.get())) return nb::none();
  return ReqID.get();
}

void answer(ChannelHost& host, const linkwell::PyRef& ReqID, OpResult result, nb::handle item) {
  try {
    host.answer(std::make_shared<const AnswerMessage>(answer_key(ReqID), std::move(result)));
  } catch (...) {
    // The user's channel refused the answer; the dispatcher serves on.
    log_line(host, core::now_str() + " -请求未执行:结果未送达:" + current_error_text() +
                       ",参数:" + shown(item) + "\n");
  }
}

void refuse(ChannelHost& host, const linkwell::PyRef& ReqID, const std::string& why,
            nb::handle item, bool soon = false) {
  std::string line = core::now_str() + " -请求未执行:" + why + ",参数:" + shown(item) + "\n";
  log_line(host, line, soon);
  answer(host, ReqID, reply(std::move(line)), item);
}

// Serves one item; never throws. GIL held.
void serve_item(ChannelHost& host, nb::handle obj, bool logged_in) {
  RequestItem item;
  try {
    const bool is_dict = PyDict_Check(obj.ptr());
    if (is_dict) read_request(obj, item);
    if (!logged_in) {
      // The API was released: no login follows, and nothing is sent any more.
      std::string line = core::now_str() + " -交易接口已释放,请求未发送:" + shown(obj) + "\n";
      log_line(host, line);
      return answer(host, item.ReqID, reply(std::move(line)), obj);
    }
    if (!is_dict) throw Refusal{"请求不是字典"};
    std::optional<OpResult> result =
        with_lock_wait_bound(nullptr, [&] { return host.serve(item, obj); });
    if (!result) return;
    // The table refused a request without ReqID before running it: what ran is answered.
    answer(host, item.ReqID, std::move(*result), obj);
  } catch (const Refusal& r) {
    refuse(host, item.ReqID, r.why, obj);
  } catch (const core::LockWaitExpired& e) {
    // The lock is another thread's still: the line is written as that thread lets it go.
    refuse(host, item.ReqID, lock_wait_words(e), obj, true);
  } catch (...) {
    refuse(host, item.ReqID, current_error_text(), obj);
  }
}

}  // namespace

bool serve_taken(ChannelHost& host, linkwell::PyRef item) {
  bool stop;
  {
    nb::gil_scoped_acquire gil;
    stop = is_stop(item.get());
  }
  if (stop) return false;
  bool logged_in = host.wait_login();
  nb::gil_scoped_acquire gil;
  nb::object obj = item.take();
  try {
    serve_item(host, obj, logged_in);
  } catch (...) {
    // serve_item answers or logs whatever it meets; should even that fail, the dispatcher
    // still serves the next item.
    log_line(host, core::now_str() + " -请求未执行:" + current_error_text() + "\n");
  }
  return true;
}

void serve_channel(ChannelHost& host, const linkwell::PyRef& chan, const char* name) {
  UserGet reader(name, [&host](const std::string& line) { host.log(line); });
  for (;;) {
    std::optional<linkwell::PyRef> taken =
        reader.take(chan, [&host] { return host.after_failed_get(); });
    if (!taken || !serve_taken(host, std::move(*taken))) return;
  }
}

}  // namespace velmora::korvane::kernel
