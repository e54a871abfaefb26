// The loaded books as session attributes: each read is a fresh copy taken
// under data_lock, each write replaces a book whole.
#pragma once

#include <nanobind/nanobind.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::bindings {

// Runs f under the data_lock of the session's ledger and returns its copy, with the GIL let
// go while the lock is taken (lock order: data_lock, then the GIL).
template <class Session, class F>
auto locked(Session& api, F&& f) {
  nanobind::gil_scoped_release unlocked;
  std::lock_guard lk(api.ledger.data_lock);
  return f();
}

using BookGetter =
    std::function<nanobind::object(velmora::korvane::trader::TraderApi&, nanobind::handle self)>;
using BookSetter =
    std::function<void(velmora::korvane::trader::TraderApi&, nanobind::handle value)>;

void add_books_getters(std::map<std::string, BookGetter>& t);
void add_books_setters(std::map<std::string, BookSetter>& t);

}  // namespace velmora::bindings
