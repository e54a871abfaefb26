#include "korvane/sessions/tables/auto_cast_filter.h"

#include <nanobind/stl/string.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/console.h"
#include "core/py_text.h"
#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace {

// A failed conversion, as polars reports it: ComputeError in its older releases,
// InvalidOperationError in the newer ones.
bool failed_conversion(const nb::python_error& e) {
  nb::object errors = pl::module().attr("exceptions");
  return e.matches(errors.attr("ComputeError")) || e.matches(errors.attr("InvalidOperationError"));
}

// The method of a polars expression that compares as op does; null for an unknown op.
const char* comparison(nb::handle op) {
  if (!nb::isinstance<nb::str>(op)) return nullptr;
  const std::optional<std::string> text = core::utf8_of(op);
  if (!text) return nullptr;
  constexpr std::pair<std::string_view, const char*> kOps[] = {
      {"==", "eq"}, {"!=", "ne"}, {">", "gt"}, {"<", "lt"}, {">=", "ge"}, {"<=", "le"}};
  for (const auto& [name, method] : kOps)
    if (*text == name) return method;
  return nullptr;
}

}  // namespace

nb::object filter_with_auto_cast(nb::handle df, nb::handle col_name, nb::handle value,
                                 nb::handle op) {
  nb::object none_kept = pl::lit(nb::bool_(false));
  if (nb::cast<long long>(df.attr("height")) == 0) return none_kept;
  nb::object col_type = df.attr("schema")[col_name];
  nb::object casted;
  try {
    casted = pl::lit(value).attr("cast")(col_type);
    // Converted now, on the one value: a value the column cannot hold is known while the
    // condition is built, not when a table is filtered with it.
    pl::module().attr("select")(casted);
  } catch (nb::python_error& e) {
    if (failed_conversion(e)) {
      core::py_print("警告：值 " + std::string(nb::str(value).c_str()) + " 无法转换为 " +
                     nb::str(col_type).c_str() + " 类型，返回空结果");
    }
    return none_kept;
  }
  const char* method = comparison(op);
  if (!method)
    throw nb::value_error(("不支持的运算符：" + std::string(nb::str(op).c_str())).c_str());
  return pl::col(col_name).attr(method)(casted);
}

}  // namespace velmora::korvane::trader::tables
