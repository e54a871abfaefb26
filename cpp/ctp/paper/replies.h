// Building the callbacks that carry an answer: each holds its own copies of
// the records and hands the Spi pointers to them.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ctp/records/session.h"

namespace velmora::ctp::paper {

template <class Spi, class Rec>
using RspMethod = void (Spi::*)(Rec*, CThostFtdcRspInfoField*, int, bool);

template <class Spi, class Rec>
std::function<void(Spi&)> rsp(RspMethod<Spi, Rec> method, std::optional<Rec> rec,
                              std::optional<CThostFtdcRspInfoField> info, int nRequestID,
                              bool bIsLast) {
  return [method, rec = std::move(rec), info = std::move(info), nRequestID,
          bIsLast](Spi& spi) mutable {
    (spi.*method)(rec ? &*rec : nullptr, info ? &*info : nullptr, nRequestID, bIsLast);
  };
}

template <class Spi, class Rec>
std::function<void(Spi&)> rtn(void (Spi::*method)(Rec*), Rec rec) {
  return [method, rec = std::move(rec)](Spi& spi) mutable { (spi.*method)(&rec); };
}

template <class Spi, class Rec>
std::function<void(Spi&)> err_rtn(void (Spi::*method)(Rec*, CThostFtdcRspInfoField*), Rec rec,
                                  CThostFtdcRspInfoField info) {
  return [method, rec = std::move(rec), info = std::move(info)](Spi& spi) mutable {
    (spi.*method)(&rec, &info);
  };
}

// A query answer: one callback per record, bIsLast on the last one; a single
// callback without record when there is nothing to answer.
template <class Spi, class Rec>
void answer_all(std::vector<std::function<void(Spi&)>>& out, RspMethod<Spi, Rec> method,
                const std::vector<Rec>& recs, int nRequestID) {
  if (recs.empty()) {
    out.push_back(rsp<Spi, Rec>(method, std::nullopt, std::nullopt, nRequestID, true));
    return;
  }
  for (std::size_t i = 0; i < recs.size(); ++i)
    out.push_back(rsp<Spi, Rec>(method, recs[i], std::nullopt, nRequestID, i + 1 == recs.size()));
}

}  // namespace velmora::ctp::paper
