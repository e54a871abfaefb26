// Test-only module, built when VELMORA_TEST_MODULES is on and never shipped: the core value
// layer (sample records through every conversion, the text forms, Python-exact arithmetic),
// the settings object, and hooks into the request engine, the books and the channels.
#include <nanobind/nanobind.h>
#include <nanobind/stl/map.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/set.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "bindings/coretest/sample.h"
#include "core/json_doc.h"
#include "core/pymath.h"
#include "core/python_attach.h"
#include "core/record_py.h"
#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"

namespace nb = nanobind;
using namespace velmora;

// Each of these is defined in a source file of its own and declared only here, so the signatures
// must agree exactly. A changed parameter type still compiles on both sides and fails only when
// the module is linked or loaded.
void bind_trader_requests_test(nb::module_& m);
void bind_nested(nb::module_& m);
void bind_csv_test(nb::module_& m);
void bind_ledger_test(nb::module_& m);
void bind_accounting_test(nb::module_& m);
void bind_lookups_test(nb::module_& m);
void bind_positions_test(nb::module_& m);
void bind_tables_test(nb::module_& m);
void bind_money_tables_test(nb::module_& m);
void bind_order_checks_test(nb::module_& m);
void bind_trade_booking_test(nb::module_& m);
void bind_trade_returns_test(nb::module_& m);
void bind_logs_test(nb::module_& m);
void bind_date_time_test(nb::module_& m);
void bind_backtest_report_test(nb::module_& m);
void bind_backtest_fills_test(nb::module_& m);
void bind_backtest_quotes_test(nb::module_& m);
namespace velmora::coretest {
// These take the module by value because they are handed the temporary that def_submodule returns,
// which cannot bind to a non-const reference. The copy is a counted handle to the same module, so
// what they define lands in it.
void bind_books_hooks(nb::module_ m);
void bind_linkwell_hooks(nb::module_ m);
void bind_quotes_hooks(nb::module_ m);
void bind_return_loop_hooks(nb::module_ m);
}  // namespace velmora::coretest
using coretest::Sample;

namespace {

// Sample rows come in from Python as a list of dicts and keep their order.
std::vector<Sample> samples_from(nb::handle dicts) { return coretest::records<Sample>(dicts); }

// The way back, in row order, so a test can compare the result with a plain list of dicts by ==.
nb::list dicts_of(const std::vector<Sample>& rows) {
  nb::list out;
  for (const Sample& r : rows) out.append(core::to_dict(r));
  return out;
}

// Most hooks build their record with from_dict and then run one conversion on it, so
// sample_to_dict, the round trip through a dict, is the one to look at first when several fail
// together. The from_frame and from_csv hooks go the other way and show their rows through
// dicts_of.
void bind_record(nb::module_& m) {
  m.def("sample_to_dict", [](nb::handle d) { return core::to_dict(core::from_dict<Sample>(d)); });
  m.def("sample_repr", [](nb::handle d) { return core::repr(core::from_dict<Sample>(d)); });
  // ensure_ascii is true by default, as in Python's json.dumps.
  m.def(
      "sample_to_json",
      [](nb::handle d, bool ensure_ascii) {
        return core::to_json(core::from_dict<Sample>(d), ensure_ascii);
      },
      nb::arg("d"), nb::arg("ensure_ascii") = true);
  m.def("sample_to_frame", [](nb::handle dicts) { return core::to_frame(samples_from(dicts)); });
  m.def("sample_to_csv_row",
        [](nb::handle d) { return core::to_csv_row(core::from_dict<Sample>(d)); });
  m.def("sample_from_frame",
        [](nb::handle frame) { return dicts_of(core::from_frame<Sample>(frame)); });
  m.def("sample_from_csv",
        [](const std::string& text) { return dicts_of(core::from_csv<Sample>(text)); });
  // Takes no record: the schema follows from the Sample type alone, so it is there even for a
  // frame without rows.
  m.def("sample_schema", [] { return core::frame_schema<Sample>(); });
  // A whole list goes through repr_value and json_value, the same entry points as the containers
  // in bind_text.
  m.def("sample_list_repr", [](nb::handle dicts) { return core::repr_value(samples_from(dicts)); });
  m.def("sample_list_json", [](nb::handle dicts) { return core::json_value(samples_from(dicts)); });
}

void bind_text(nb::module_& m) {
  m.def("now_str", &core::now_str);
  m.def("today_str", &core::today_str);
  // The time comes as a whole number, so no microsecond is lost to float rounding: 1500000 is one
  // and a half seconds after the epoch. The cast is explicit because a clock with ticks coarser
  // than a microsecond would not take the value implicitly.
  m.def("datetime_str", [](long long micros_since_epoch) {
    return core::datetime_str(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(micros_since_epoch))));
  });
  m.def("repr_str", [](const std::string& s) { return core::repr_str(s); });
  // The size is passed along with the pointer, so a zero byte does not end the text: b"a\x00b"
  // arrives as three bytes, not one. Bytes also let a test give text that is not valid UTF-8,
  // which a str argument could not carry.
  m.def("repr_bytes", [](nb::bytes b) { return core::repr_str({b.c_str(), b.size()}); });
  m.def("repr_float", &core::repr_float);
  m.def("repr_int", &core::repr_int);
  m.def("repr_bool", &core::repr_bool);
  m.def(
      "json_str",
      [](const std::string& s, bool ensure_ascii) { return core::json_str(s, ensure_ascii); },
      nb::arg("s"), nb::arg("ensure_ascii") = true);
  m.def("json_float", &core::json_float);
  // json.dumps(json.loads(text), indent=indent), natively; ValueError for refused text.
  m.def("json_reindent", [](nb::bytes text, int indent) {
    // Parsing and writing are both inside the try, so an invalid_argument from either comes out as
    // ValueError with the core's own message.
    try {
      return core::dump_json(core::parse_json({text.c_str(), text.size()}), indent);
    } catch (const std::invalid_argument& e) {
      throw nb::value_error(e.what());
    }
  });
  // Containers of scalars, as log lines write them.
  m.def("repr_str_list", [](const std::vector<std::string>& v) { return core::repr_value(v); });
  // None in the list arrives as an empty optional, so missing values can be tested beside numbers.
  m.def("repr_float_list",
        [](const std::vector<std::optional<double>>& v) { return core::repr_value(v); });
  // std::set is ordered, so the values arrive ascending whatever order Python walks its set in:
  // {10, 2} comes as 2, 10.
  m.def("repr_int_set", [](const std::set<long long>& v) { return core::repr_value(v); });
  // std::map sorts by key and forgets the dict's order: {"b": 1.0, "a": 2.0} arrives with "a"
  // first, so expected texts have to be written in key order.
  m.def("repr_str_float_map",
        [](const std::map<std::string, double>& v) { return core::repr_value(v); });
  m.def("repr_nested",
        [](const std::map<std::string, std::vector<int>>& v) { return core::repr_value(v); });
  m.def(
      "json_nested",
      [](const std::map<std::string, std::vector<std::optional<double>>>& v, bool ensure_ascii) {
        return core::json_value(v, ensure_ascii);
      },
      nb::arg("v"), nb::arg("ensure_ascii") = true);
  // JSON allows only string keys, so integer keys need a conversion of their own; json.dumps
  // writes {1: "a"} as {"1": "a"}. The map sorts them as numbers, 9 before 10.
  m.def("json_int_key_map",
        [](const std::map<int, std::string>& v) { return core::json_value(v); });
}

// The results to match are Python's own: round(2.5) is 2, since ties go to the even neighbour, and
// round(2.675, 2) is 2.67, since the stored double lies just below the tie.
void bind_math(nb::module_& m) {
  m.def("py_round", &core::py_round);
  m.def("py_round_int", &core::py_round_int);
  // The vector keeps the list's order, which matters because floating-point sums can change with
  // the order of adding.
  m.def("py_sum", [](const std::vector<double>& v) { return core::py_sum(v); });
}

void bind_settings(nb::module_& m) {
  using core::Settings;
  // No constructor is bound, so Python can only reach the object set as m.settings below. The
  // class has to be registered before that cast, or the import fails. As the object is shared by
  // the whole process, a value a test writes stays for later tests until it is put back. A new
  // field of Settings is visible here only once it has its own def_rw.
  nb::class_<Settings>(m, "Settings")
      .def_rw("front_probe_timeout", &Settings::front_probe_timeout)
      .def_rw("connect_watchdog", &Settings::connect_watchdog)
      .def_rw("query_answer_timeout", &Settings::query_answer_timeout)
      .def_rw("query_result_timeout", &Settings::query_result_timeout)
      .def_rw("snapshot_result_timeout", &Settings::snapshot_result_timeout)
      .def_rw("order_answer_timeout", &Settings::order_answer_timeout)
      .def_rw("disconnect_retake_wait", &Settings::disconnect_retake_wait)
      .def_rw("login_poll", &Settings::login_poll)
      .def_rw("order_of_trade_poll", &Settings::order_of_trade_poll)
      .def_rw("order_of_trade_wait", &Settings::order_of_trade_wait)
      .def_rw("parked_trade_retry", &Settings::parked_trade_retry)
      .def_rw("replay_poll", &Settings::replay_poll)
      .def_rw("replay_stall_log", &Settings::replay_stall_log)
      .def_rw("flow_control_poll", &Settings::flow_control_poll)
      .def_rw("flow_control_window", &Settings::flow_control_window)
      .def_rw("chan_signal_poll", &Settings::chan_signal_poll)
      .def_rw("ctp_reconnect_interval", &Settings::ctp_reconnect_interval)
      .def_rw("paper_accept_backoff", &Settings::paper_accept_backoff)
      .def_rw("close_join_timeout", &Settings::close_join_timeout)
      .def_rw("funds_query_interval", &Settings::funds_query_interval)
      .def_rw("book_save_interval", &Settings::book_save_interval)
      .def_rw("lost_front_hold", &Settings::lost_front_hold)
      .def_rw("user_get_retry", &Settings::user_get_retry)
      .def_rw("requests_after_end", &Settings::requests_after_end)
      .def_rw("requests_after_end_poll", &Settings::requests_after_end_poll)
      .def_rw("detail_settle_pace", &Settings::detail_settle_pace)
      .def_rw("detail_settle_hold", &Settings::detail_settle_hold)
      .def_rw("requests_kept", &Settings::requests_kept);
  // The process's one settings object, not a copy: writes reach the core.
  m.attr("settings") = nb::cast(&core::settings(), nb::rv_policy::reference);
  // What the core itself reads, to check that writes reach it.
  m.def("core_query_answer_timeout", [] { return core::settings().query_answer_timeout; });
}

}  // namespace

// The name here must equal the built module's file name, since Python looks for an init function
// made from it.
NB_MODULE(_coretest, m) {
  core::attach_python();
  bind_record(m);
  bind_nested(m);
  bind_text(m);
  bind_math(m);
  bind_settings(m);
  // These binders are handed the top module, so those that define straight into it share one set
  // of names. A second def under a taken name becomes an overload of the first rather than an
  // error, hence prefixes such as "ledger_" and "sample_".
  bind_trader_requests_test(m);
  bind_csv_test(m);
  bind_ledger_test(m);
  bind_accounting_test(m);
  // Makes its own submodule inside, so its class Books is found at _coretest.lookups.Books.
  bind_lookups_test(m);
  bind_positions_test(m);
  bind_tables_test(m);
  bind_money_tables_test(m);
  bind_order_checks_test(m);
  bind_trade_booking_test(m);
  bind_trade_returns_test(m);
  bind_logs_test(m);
  bind_date_time_test(m);
  bind_backtest_report_test(m);
  bind_backtest_fills_test(m);
  bind_backtest_quotes_test(m);
  // From here on the submodule is made by the caller, and its second argument becomes the
  // submodule's docstring.
  coretest::bind_books_hooks(
      m.def_submodule("books", "The calendar rules of the instrument book, and waiting callers."));
  coretest::bind_linkwell_hooks(
      m.def_submodule("linkwell", "C++ producers, readers and workers of the channels."));
  coretest::bind_quotes_hooks(
      m.def_submodule("quotes", "Native ticks for a quote channel, and the quote rules."));
  coretest::bind_return_loop_hooks(
      m.def_submodule("returns", "A return consumer's loop over a login the test drops."));
}
