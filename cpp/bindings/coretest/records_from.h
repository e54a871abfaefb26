// Records read from a sequence of dicts: the rows the test hooks take from Python.
#pragma once

#include <nanobind/nanobind.h>

#include <vector>

#include "core/record_py.h"

namespace velmora::coretest {

template <class R>
std::vector<R> records_from(nanobind::handle dicts) {
  std::vector<R> out;
  for (nanobind::handle d : dicts) out.push_back(core::from_dict<R>(d));
  return out;
}

}  // namespace velmora::coretest
