// Rates are kept for an instrument or for its whole product.
#pragma once

#include <string>

#include "ctp/records/instruments.h"

namespace velmora::ctp::paper {

template <class Map>
const typename Map::mapped_type* rate_for(const Map& rates, const std::string& instrument,
                                          const CThostFtdcInstrumentField* info) {
  auto it = rates.find(instrument);
  if (it != rates.end()) return &it->second;
  if (info) {
    it = rates.find(info->ProductID);
    if (it != rates.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace velmora::ctp::paper
