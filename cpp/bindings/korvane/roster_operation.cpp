// Making a session operation from its signature line: see roster.h.
#include <nanobind/stl/string.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/korvane/roster.h"
#include "bindings/korvane/trading_operations.h"
#include "bindings/korvane/unmade_session.h"

namespace velmora::bindings {

namespace {

// Declared types stay texts: nothing evaluates or checks them.
constexpr const char* kTextAnnotations = "from __future__ import annotations\n";

// Code-object flags of a function with *args / **kwargs.
constexpr int kVarArgs = 0x04;
constexpr int kVarKeywords = 0x08;

// Runs source in ns; tracebacks name `where`.
void run_source(const std::string& src, const std::string& where, nb::dict ns) {
  nb::module_ builtins = nb::module_::import_("builtins");
  nb::object code = builtins.attr("compile")(src, "<korvane " + where + ">", "exec");
  builtins.attr("exec")(code, ns);
}

struct Parameters {
  std::vector<std::string> positional;  // self first
  std::string var_args;                 // empty: none
  std::string var_keywords;             // empty: none
};

// Reads the parameter names of a signature by letting Python compile it.
Parameters read_parameters(const std::string& params, nb::dict context) {
  nb::dict scratch = nb::cast<nb::dict>(context.attr("copy")());
  run_source(std::string(kTextAnnotations) + "def _probe" + params + ": pass\n", "signature",
             scratch);
  nb::object code = scratch["_probe"].attr("__code__");
  const int argcount = nb::cast<int>(code.attr("co_argcount"));
  const int flags = nb::cast<int>(code.attr("co_flags"));
  if (nb::cast<int>(code.attr("co_kwonlyargcount")) != 0) {
    throw std::invalid_argument("session operations take no keyword-only parameters: " + params);
  }
  nb::tuple names = code.attr("co_varnames");
  Parameters p;
  int i = 0;
  for (; i < argcount; ++i) p.positional.push_back(nb::cast<std::string>(names[i]));
  if (flags & kVarArgs) p.var_args = nb::cast<std::string>(names[i++]);
  if (flags & kVarKeywords) p.var_keywords = nb::cast<std::string>(names[i++]);
  return p;
}

// An operation of the object's session: all but the constructor, which makes it.
bool refuses_unmade(const char* name, const Parameters& p) {
  return std::string_view(name) != "__init__" && !p.positional.empty() &&
         p.positional.front() == "self";
}

std::string load_default_name(const std::string& param) { return "_load_default_" + param; }

// The function's source: the signature, the copies of the own-copy maps, and
// the call of the implementation with every parameter in order.
std::string function_source(const char* name, const std::string& params, const Parameters& p,
                            std::initializer_list<const char*> own_copy) {
  std::string src = std::string(kTextAnnotations) + "def " + name + params + ":\n";
  for (const char* param : own_copy) {
    src += std::string("    if ") + param + " is " + load_default_name(param) + ":\n";
    src += std::string("        ") + param + " = dict(" + param + ")\n";
  }
  std::string args;
  auto add = [&](const std::string& a) { args += (args.empty() ? "" : ", ") + a; };
  for (const auto& a : p.positional) add(a);
  if (!p.var_args.empty()) add("*" + p.var_args);
  if (!p.var_keywords.empty()) add("**" + p.var_keywords);
  // An object whose session is not made is refused before the implementation is reached, which
  // would take it for an object of another type.
  if (refuses_unmade(name, p)) src += "    _refuse_unmade(self)\n";
  src += "    return _impl(" + args + ")\n";
  return src;
}

// Raises the RuntimeError of an operation qualname called on an object of class cls whose session
// is not made (a subclass's __init__ did not call the class's own); nothing for any other object.
nb::object unmade_refusal(nb::handle cls, const std::string& qualname) {
  return nb::cpp_function([cls, qualname](nb::handle self) {
    if (!session_unmade(self.ptr(), cls.ptr())) return;
    const std::string words = qualname + "(): " + unmade_words(self.ptr(), cls.ptr());
    PyErr_SetString(PyExc_RuntimeError, words.c_str());
    throw nb::python_error();
  });
}

}  // namespace

SessionClass::SessionClass(nb::handle cls, std::string name, nb::dict context)
    : cls_(cls), name_(std::move(name)), context_(std::move(context)) {}

void SessionClass::def_function(const char* name, const char* params, const char* help,
                                nb::handle impl,
                                std::initializer_list<const char*> own_copy) const {
  // One signature line for what both trading classes serve alike: a second, typed here, could
  // drift from it.
  if (serves_trading_operations(name_) && trading_operation(name))
    throw std::logic_error(name_ + "." + name + " is bound from the trading operations' table");
  add(name, params, help, impl, own_copy);
}

bool SessionClass::bounds_lock_waits() const {
  return name_ == "TraderApi" || name_ == "TraderBackTestApi";
}

void SessionClass::def_trading_function(const char* name, nb::handle impl) const {
  const TradingOperation* op = trading_operation(name);
  if (!op || !serves_trading_operations(name_))
    throw std::logic_error(name_ + " has no trading operation named " + name);
  add(op->name, op->params, op->help, impl, {});
}

void SessionClass::add(const char* name, const char* params, const char* help, nb::handle impl,
                       std::initializer_list<const char*> own_copy) const {
  // The operations of each class are fixed; a name off its list is a typing
  // mistake that must not become a new public operation.
  bool known = serves_trading_operations(name_) && trading_operation(name);
  for (const char* op : operation_names(name_)) known = known || std::string_view(op) == name;
  if (!known) throw std::invalid_argument(name_ + " has no operation named " + name);

  const std::string sig(params);
  const Parameters p = read_parameters(sig, context_);

  nb::dict ns = nb::cast<nb::dict>(context_.attr("copy")());
  ns["_impl"] = impl;
  if (refuses_unmade(name, p)) ns["_refuse_unmade"] = unmade_refusal(cls_, name_ + "." + name);
  run_source(function_source(name, sig, p, own_copy), name_ + "." + name, ns);
  nb::object fn = ns[name];

  // The load-time map of an own-copy parameter, for the identity test in the
  // function's body.
  for (const char* param : own_copy) {
    nb::object defaults = fn.attr("__defaults__");
    const size_t n_defaults = defaults.is_none() ? 0 : nb::len(defaults);
    const size_t first_default = p.positional.size() - n_defaults;
    size_t i = 0;
    while (i < p.positional.size() && p.positional[i] != param) ++i;
    if (i >= p.positional.size() || i < first_default) {
      throw std::invalid_argument(name_ + "." + name + " has no parameter with a default named " +
                                  param);
    }
    ns[load_default_name(param).c_str()] = defaults[i - first_default];
  }

  std::string doc = name_ + "." + name + sig;
  if (help != nullptr && *help != '\0') doc += std::string("\n\n") + help;
  fn.attr("__qualname__") = nb::str((name_ + "." + name).c_str());
  fn.attr("__module__") = "korvane";
  fn.attr("__doc__") = nb::str(doc.c_str());
  nb::setattr(cls_, name, fn);
}

}  // namespace velmora::bindings
