// PositionTest.json: the last positions and funds of a session that shut down.
// The file is kept across sessions: other members stay as they were. It is
// replaced whole (core/replace_file.h), so a failure leaves the previous
// document as it was.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/replace_file.h"
#include "korvane/trader/session/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;
namespace fs = std::filesystem;

namespace {

// The text of the current Python error, as "Type: message".
std::string python_error_text(const nb::python_error& e) {
  nb::handle v = e.value();
  return nb::cast<std::string>(nb::str(nb::handle(Py_TYPE(v.ptr())).attr("__name__"))) + ": " +
         nb::cast<std::string>(nb::str(v));
}

}  // namespace

void TraderApi::log_json() {
  const std::string path = logfile_ + "/PositionTest.json";
  ledger::PositionBook position;
  ledger::AccountRecord account;
  ledger::OrderedMap<double> mid;
  {
    std::lock_guard lk(ledger.data_lock);
    position = ledger.Position;
    account = ledger.AccountDict;
    mid = ledger.MiDdict;
  }
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (exists && !fs::is_regular_file(path, ec))
    throw std::runtime_error(path + " is not a regular file");
  std::string old_text = "{}";
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    old_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string text;
  {
    nb::gil_scoped_acquire gil;
    try {
      nb::module_ json = nb::module_::import_("json");
      nb::object doc = json.attr("loads")(nb::str(old_text.data(), old_text.size()));
      if (!nb::isinstance<nb::dict>(doc))
        throw std::runtime_error(path + " does not hold a JSON object");
      doc["Position"] = trader::to_python(position);
      doc["MiDdict"] = trader::to_python(mid);
      doc["Account"] = trader::to_python(account);
      text = nb::cast<std::string>(json.attr("dumps")(doc, nb::arg("indent") = 4));
    } catch (const nb::python_error& e) {
      throw std::runtime_error(python_error_text(e));
    }
  }

  core::replace_file(path, text);
}

}  // namespace velmora::korvane::trader
