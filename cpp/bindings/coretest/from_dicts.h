// Records and books of the test hooks, read from Python dicts.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <map>
#include <string>
#include <vector>

#include "core/record_py.h"
#include "korvane/rules/ledger/ordered_map.h"

namespace velmora::coretest {

namespace nb = nanobind;

// A list of dicts as records, in order.
template <class R>
std::vector<R> records(nb::handle dicts) {
  std::vector<R> out;
  for (nb::handle d : dicts) out.push_back(core::from_dict<R>(d));
  return out;
}

// A dict of dicts as records by their key; none given (None) is empty.
template <class R>
std::map<std::string, R> by_id(nb::handle mapping) {
  std::map<std::string, R> out;
  if (!mapping.is_valid() || mapping.is_none()) return out;
  for (auto [k, v] : nb::borrow<nb::dict>(mapping))
    out[nb::cast<std::string>(k)] = core::from_dict<R>(v);
  return out;
}

// A dict of dicts as a book, in the dict's order.
template <class R>
korvane::trader::ledger::OrderedMap<R> book_from(nb::handle d) {
  korvane::trader::ledger::OrderedMap<R> book;
  if (!d.is_valid() || d.is_none()) return book;
  for (auto [k, v] : nb::cast<nb::dict>(d))
    book.set(nb::cast<std::string>(nb::str(k)), core::from_dict<R>(v));
  return book;
}

}  // namespace velmora::coretest
