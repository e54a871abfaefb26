// How the table forms of the fee, frozen, risk and lookup operations read a session's books:
// everything one call needs is copied in one holding of data_lock, taken with the GIL let go
// (lock order: data_lock, then the GIL), so that a call sees one state of the tables and the
// books; the polars frames are made from the copies after the lock is let go, and no rate is
// ever asked while it is held.
#pragma once

#include <nanobind/nanobind.h>

#include <mutex>
#include <vector>

#include "core/gil.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/sessions/tables/polars_calls.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// What copy() returns, run under data_lock without the GIL. copy() must not touch Python.
template <class F>
auto copied(const ledger::Ledger& books, F&& copy) {
  core::GilUnlocked unlocked;
  std::lock_guard lk(books.data_lock);
  return copy();
}

// What f returns, run without the GIL: a rate lookup that may wait for the front, or a read of
// the instrument book, which takes data_lock.
template <class F>
auto without_gil(F&& f) {
  core::GilUnlocked unlocked;
  return f();
}

// The frame of a copy of a table mirror: before the mirror's first rebuild a table without rows
// or columns, as the session's attribute shows it. GIL held.
template <class R>
nb::object frame_of(const ledger::TableMirror<R>& rows) {
  if (!rows.built()) return pl::module().attr("DataFrame")();
  return kernel::to_table(rows.rows());
}

}  // namespace velmora::korvane::trader::tables
