// The first steps of the module load: where the package lives, the outside
// components it needs, the CTP provider and the disclaimer.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "bindings/korvane/foundation.h"
#include "core/console.h"
#include "korvane/foundation/logs_txt.h"

namespace nb = nanobind;

namespace velmora::bindings {

namespace {

// from <package> import <names...>: names that are sub-modules are imported.
nb::object import_from(const char* package, nb::tuple names) {
  PyObject* mod = PyImport_ImportModuleLevel(package, nullptr, nullptr, names.ptr(), 0);
  if (mod == nullptr) throw nb::python_error();
  return nb::steal(mod);
}

}  // namespace

void set_up_paths(nb::module_& m) {
  nb::module_ os_path = nb::module_::import_("os.path");
  nb::object current_path = os_path.attr("abspath")(m.attr("__file__"));
  nb::object libs_dir = os_path.attr("dirname")(current_path);
  nb::object velmora_dir = os_path.attr("dirname")(libs_dir);
  nb::object parent_dir = os_path.attr("dirname")(velmora_dir);
  m.attr("current_path") = current_path;
  m.attr("libs_dir") = libs_dir;
  m.attr("velmora_dir") = velmora_dir;
  m.attr("parent_dir") = parent_dir;
  // The package imports from the folder that holds it even where it is not
  // installed; a folder already on the path keeps its place.
  nb::list sys_path = nb::borrow<nb::list>(nb::module_::import_("sys").attr("path"));
  const int present = PySequence_Contains(sys_path.ptr(), parent_dir.ptr());
  if (present < 0) throw nb::python_error();
  if (!present) sys_path.insert(0, parent_dir);
  korvane::foundation::set_module_folder(nb::cast<std::string>(libs_dir));
}

void bind_components(nb::module_& m) {
  nb::module_::import_("polars");
  m.attr("linkwell") = nb::module_::import_("velmora.linkwell");
  nb::module_ formwell = nb::module_::import_("velmora.formwell");
  for (const char* name :
       {"Quote", "Account", "Position", "Order", "Trade", "InstrumentProperty"}) {
    m.attr(name) = formwell.attr(name);
  }
  m.attr("BackTest") = nb::module_::import_("velmora.backtest").attr("BackTest");
}

void bind_ctp_provider(nb::module_& m) {
  nb::object td, md;
  try {
    td = nb::module_::import_("velmora.libs.thosttraderapi");
    md = nb::module_::import_("velmora.libs.thostmduserapi");
  } catch (const nb::python_error&) {
    // Trader and market data always come from one provider: when ours is not
    // complete, both come from the public one.
    nb::object openctp = import_from("openctp_ctp", nb::make_tuple("tdapi", "mdapi"));
    td = openctp.attr("tdapi");
    md = openctp.attr("mdapi");
  }
  m.attr("tdapi") = td;
  m.attr("mdapi") = md;
}

void print_banner() {
  // Once per process, whatever re-imports the module.
  static bool printed = false;
  if (printed) return;
  printed = true;
  const std::string stars(50, '*');
  core::py_print(
      stars + "\n" +
      "免责声明：\n"
      "    本程序不构成投资咨询建议，所有示例仅供学习。\n"
      "    本程序不保证运行的稳定性和正确性，使用本程序则表示您同意对产生的一切结果自负，"
      "否则禁止使用本程序。\n"
      "    不得使用本程序从事违反法律法规的活动，由此产生的一切结果自负。\n" +
      stars + "\n");
}

}  // namespace velmora::bindings
