/*
 * Reads instrument ids out of a user's Python value and passes an unsubscription on in three
 * steps: choose under data_lock, put the message with the GIL, then forget under data_lock again.
 * The lock is free during the put, so the books may change between the steps.
 */
#include "korvane/kernel/unsubscription.h"

#include <algorithm>
#include <mutex>

#include "core/gil.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

std::vector<std::string> subscription_ids(nb::handle v) {
  auto text = [](nb::handle h) {
    Py_ssize_t size = 0;
    const char* s = PyUnicode_AsUTF8AndSize(h.ptr(), &size);
    // A text with no UTF-8 form, such as a lone surrogate, gives null with a Python error set,
    // which this throw carries on.
    if (!s) throw nb::python_error();
    return std::string(s, static_cast<std::size_t>(size));
  };
  std::vector<std::string> ids;
  if (PyUnicode_Check(v.ptr())) {
    ids.push_back(text(v));
  } else if (PyList_CheckExact(v.ptr()) || PyTuple_CheckExact(v.ptr())) {
    for (nb::handle i : v) {
      if (!PyUnicode_Check(i.ptr())) throw nb::type_error("instrument ids must be text");
      ids.push_back(text(i));
    }
  } else {
    throw nb::type_error("instrument ids must be a list of texts");
  }
  return ids;
}

void pass_unsubscription(trader::ledger::Ledger& books, nb::handle chan,
                         const std::vector<std::string>& ids,
                         const std::function<void(const std::string&)>& forget) {
  if (chan.is_none()) return;
  std::vector<std::string> chosen;
  {
    // The GIL goes before the lock is awaited, since a holder of data_lock may itself need the
    // GIL. Being declared first, it also comes back only after the lock is let go.
    core::GilUnlocked unlocked;
    std::lock_guard lk(books.data_lock);
    for (const std::string& id : ids)
      if (books.Quote.contains(id) && !books.Position.contains(id)) chosen.push_back(id);
  }
  if (chosen.empty()) return;
  nb::list sel;
  for (const std::string& id : chosen) sel.append(nb::str(id.data(), id.size()));
  nb::dict msg;
  msg["UnSubscribe"] = sel;
  // If put raises, the exception leaves here and no quote is forgotten.
  chan.attr("put")(msg);
  core::GilUnlocked unlocked;
  std::lock_guard lk(books.data_lock);
  for (const std::string& id : chosen) {
    // Runs without the GIL, so forget must not touch Python objects. For ids a, a it is called
    // twice, while UnsubQuote gains a once.
    forget(id);
    std::vector<std::string>& unsub = books.UnsubQuote;
    if (std::find(unsub.begin(), unsub.end(), id) == unsub.end()) unsub.push_back(id);
  }
}

}  // namespace velmora::korvane::kernel
