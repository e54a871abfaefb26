// The session classes of the module: TraderApi, MdApi, TraderBackTestApi and
// MdBackTestApi, with their operations, signatures and load-time defaults.
//
// Every operation a user reaches is a plain Python function made at load from
// its signature line, so that it behaves exactly like the signature reads:
// parameter names, defaults evaluated once at load (a map or list default is
// one object shared by every call that omits it), declared types kept as texts,
// the host's own argument errors, and a documentation text whose first line is
// the signature. The function's body hands every parameter, in order, to the
// C++ implementation bound for it.
//
// A subsystem adds its operations to a class with SessionClass::def, giving the
// text that follows the qualified name in the signature line, the help text and
// the C++ implementation, which takes the object and then one nb::handle (or
// nb::object) per parameter, in signature order; any of them may be None:
//
//   trader.def("get_quote", "(self, i)", nullptr,
//              [](TraderApi& self, nb::handle i) { ... });
//
// A constructor builds the C++ object in place; def_init makes it the class's
// __init__ implementation:
//
//   trader.def_init<TraderApi>(params, help,
//       [](TraderApi* self, nb::handle BrokerID, ..., nb::kwargs) { new (self) TraderApi(...); });
//
// An operation both trading classes serve alike has its signature line and help
// text once, in the trading operations' table; each class binds it with
// def_trading, giving only its implementation:
//
//   trader.def_trading("get_account", [](TraderApi& self) { ... });
//
// Operations are put in the class's definition order at the end of the load,
// whatever order the subsystems add them in.
//
// An operation of a trading class added with def or def_trading waits for another thread's hold
// of data_lock no longer than a query waits for its answer, each time it waits
// (kernel::with_lock_wait_bound); one that gives up raises TimeoutError with words that say so.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/reentrant_mutex.h"
#include "korvane/kernel/lock_wait.h"

namespace velmora::bindings {

namespace nb = nanobind;

namespace detail {

// The number of parameters of a callable.
template <class F>
struct arity : arity<decltype(&std::remove_reference_t<F>::operator())> {};
template <class C, class R, class... A>
struct arity<R (C::*)(A...) const> : std::integral_constant<size_t, sizeof...(A)> {};
template <class C, class R, class... A>
struct arity<R (C::*)(A...)> : std::integral_constant<size_t, sizeof...(A)> {};
template <class R, class... A>
struct arity<R (*)(A...)> : std::integral_constant<size_t, sizeof...(A)> {};

// The signature of a callable, R(A...).
template <class F>
struct signature_of : signature_of<decltype(&std::remove_reference_t<F>::operator())> {};
template <class C, class R, class... A>
struct signature_of<R (C::*)(A...) const> {
  using type = R(A...);
};
template <class C, class R, class... A>
struct signature_of<R (C::*)(A...)> {
  using type = R(A...);
};
template <class R, class... A>
struct signature_of<R (*)(A...)> {
  using type = R(A...);
};

// Raises the TimeoutError of an operation given up waiting for data_lock. GIL held.
[[noreturn]] inline void raise_lock_wait(const core::LockWaitExpired& e) {
  PyErr_SetString(PyExc_TimeoutError, korvane::kernel::lock_wait_words(e).c_str());
  throw nb::python_error();
}

// f, with each of its waits for data_lock bounded; the same parameters, so that nanobind reads
// the same signature.
template <class F, class Sig = typename signature_of<F>::type>
class LockWaitBounded;
template <class F, class R, class... A>
class LockWaitBounded<F, R(A...)> {
 public:
  LockWaitBounded(F f, const char* what) : f_(std::move(f)), what_(what) {}
  R operator()(A... a) const {
    try {
      return korvane::kernel::with_lock_wait_bound(
          what_.c_str(), [&]() -> R { return f_(std::forward<A>(a)...); });
    } catch (const core::LockWaitExpired& e) {
      raise_lock_wait(e);
    }
  }

 private:
  mutable F f_;
  std::string what_;
};

// The session's operations take None for absent values (a missing record, an
// absent channel), so every parameter of an implementation accepts None.
template <class F, class... Extra, size_t... I>
nb::object accepting_none(F&& f, std::index_sequence<I...>, const Extra&... extra) {
  return nb::cpp_function(std::forward<F>(f), extra..., (void(I), nb::arg().none())...);
}

}  // namespace detail

// One session class while the load builds it.
class SessionClass {
 public:
  SessionClass(nb::handle cls, std::string name, nb::dict context);

  // Adds operation `name`. `params` is the signature after the qualified name,
  // such as "(self, InstrumentID: str = '', block=True) -> dict"; `help` is the
  // help text (its lines joined by "\n"), nullptr or "" for none. Every call
  // passes the parameters to `impl` positionally, self first, then any *args
  // and **kwargs. A parameter named in `own_copy` receives a fresh copy of its
  // load-time map whenever a call omits it, instead of the one shared object.
  template <class F>
  void def(const char* name, const char* params, const char* help, F&& impl,
           std::initializer_list<const char*> own_copy = {}) const {
    constexpr size_t n = detail::arity<F>::value;
    def_function(name, params, help,
                 bounded(name, std::forward<F>(impl), std::make_index_sequence<n>{}), own_copy);
  }

  // Adds the constructor; `impl` takes T* and builds the object in place.
  template <class T, class F>
  void def_init(const char* params, const char* help, F&& impl,
                std::initializer_list<const char*> own_copy = {}) const {
    constexpr size_t n = detail::arity<F>::value - 1;  // self is no annotated parameter
    def_function("__init__", params, help,
                 detail::accepting_none(std::forward<F>(impl), std::make_index_sequence<n>{},
                                        nb::is_method(), nb::name("__init__"), nb::scope(cls_)),
                 own_copy);
  }

  // The same with an implementation that is already a Python callable.
  void def_function(const char* name, const char* params, const char* help, nb::handle impl,
                    std::initializer_list<const char*> own_copy = {}) const;

  // Adds an operation both trading classes serve alike: its signature line and help text are its
  // row of the trading operations' table (trading_operations.h), `impl` this class's own. A name
  // of that table is bound on a trading class only this way.
  template <class F>
  void def_trading(const char* name, F&& impl) const {
    constexpr size_t n = detail::arity<F>::value;
    def_trading_function(name,
                         bounded(name, std::forward<F>(impl), std::make_index_sequence<n>{}));
  }
  void def_trading_function(const char* name, nb::handle impl) const;

  nb::handle cls() const { return cls_; }
  const std::string& name() const { return name_; }

 private:
  void add(const char* name, const char* params, const char* help, nb::handle impl,
           std::initializer_list<const char*> own_copy) const;

  // Whether this class's operations bound their waits for data_lock: the trading classes'.
  bool bounds_lock_waits() const;

  // The Python callable of an implementation taking None for every parameter, its waits for
  // data_lock bounded on a trading class.
  template <class F, size_t... I>
  nb::object bounded(const char* name, F&& impl, std::index_sequence<I...> seq) const {
    if (!bounds_lock_waits()) return detail::accepting_none(std::forward<F>(impl), seq);
    using Bounded = detail::LockWaitBounded<std::decay_t<F>>;
    return detail::accepting_none(Bounded(std::forward<F>(impl), name), seq);
  }

  nb::handle cls_;
  std::string name_;
  nb::dict context_;  // names the default expressions read, such as tdapi
};

// The operations of a session class in definition order; empty for another name.
std::span<const char* const> operation_names(std::string_view cls);

// Creates the four classes in the module, in order; the last step of the load.
void bind_session_classes(nb::module_& m);

}  // namespace velmora::bindings
