// A record with every nested field kind, standing in for the real records in
// tests of the generic conversions: a nested record, an optional record and an
// optional scalar, a list of records, named values and a record of any type.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/any_record.h"
#include "core/named_values.h"
#include "core/record.h"
#include "core/record_macro.h"

namespace velmora::coretest {

#define VELMORA_SAMPLE_LEG_FIELDS(X) \
  X(std::string, LegID)              \
  X(char, Direction)                 \
  X(int, Ratio)                      \
  X(double, Price)

struct SampleLeg {
  VELMORA_RECORD(SampleLeg, VELMORA_SAMPLE_LEG_FIELDS)
};

struct SampleNested {
  std::string InstrumentID;
  SampleLeg leg;
  std::optional<SampleLeg> other;
  std::optional<double> best_price;
  std::vector<SampleLeg> legs;
  core::NamedValues params;
  core::AnyRecord rsp;
  int Volume = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("InstrumentID", &SampleNested::InstrumentID),
      core::field("leg", &SampleNested::leg), core::field("other", &SampleNested::other),
      core::field("best_price", &SampleNested::best_price),
      core::field("legs", &SampleNested::legs), core::field("params", &SampleNested::params),
      core::field("rsp", &SampleNested::rsp), core::field("Volume", &SampleNested::Volume));
};

}  // namespace velmora::coretest
