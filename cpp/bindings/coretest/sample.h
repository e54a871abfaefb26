// A record with every scalar field type and two optional groups, standing in
// for the real records in tests of the generic conversions.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"

namespace velmora::coretest {

// Each entry of fields pairs a name with a pointer to its member, so a member added here also
// needs an entry to be listed.
struct SampleRates {
  double OpenRatioByMoney = 0.0;
  double OpenRatioByVolume = 0.0;
  static constexpr auto fields =
      std::make_tuple(core::field("OpenRatioByMoney", &SampleRates::OpenRatioByMoney),
                      core::field("OpenRatioByVolume", &SampleRates::OpenRatioByVolume));
};

struct SampleRatios {
  double strike_ratio = 0.0;
  // Starts as the NUL character, code 0, unlike Direction in Sample, which starts as the digit
  // '0', code 48.
  char OptionsType = '\0';
  static constexpr auto fields =
      std::make_tuple(core::field("strike_ratio", &SampleRatios::strike_ratio),
                      core::field("OptionsType", &SampleRatios::OptionsType));
};

struct Sample {
  std::string InstrumentID;
  char Direction = '0';
  int Volume = 0;
  long long OrderRef = 0;
  double LimitPrice = 0.0;
  bool is_local = false;
  // Both groups start empty, which differs from a group that is present with its members at zero.
  // In fields they go in through optional_group with no name of their own, where the scalars have
  // one.
  std::optional<SampleRates> rates;
  std::optional<SampleRatios> ratios;
  static constexpr auto fields = std::make_tuple(
      core::field("InstrumentID", &Sample::InstrumentID),
      core::field("Direction", &Sample::Direction), core::field("Volume", &Sample::Volume),
      core::field("OrderRef", &Sample::OrderRef), core::field("LimitPrice", &Sample::LimitPrice),
      core::field("is_local", &Sample::is_local), core::optional_group(&Sample::rates),
      core::optional_group(&Sample::ratios));
};

}  // namespace velmora::coretest
