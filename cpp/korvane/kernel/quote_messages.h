// Quotes on channels. A quote travels as one shared C++ record: a C++ reader
// uses the record, a Python reader gets a fresh dict of it, and a quote event
// for the user's "quote_queue" ({"quote": dict, "return": True}) shares the
// record with the quote put on the market-data channels.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>
#include <string>

#include "core/export.h"
#include "korvane/rules/ledger/position_record.h"
#include "korvane/rules/ledger/records.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::kernel {

namespace ledger = trader::ledger;

class VELMORA_API QuoteMessage final : public linkwell::NativeMessage {
 public:
  // event: read by Python as {"quote": dict, "return": True}; else as the dict.
  QuoteMessage(std::shared_ptr<const ledger::QuoteRecord> q, bool event)
      : q_(std::move(q)), event_(event) {}
  const ledger::QuoteRecord& record() const { return *q_; }
  nanobind::object to_python() const override;

 private:
  std::shared_ptr<const ledger::QuoteRecord> q_;
  bool event_;
};

// The events of a marked position and of the funds, as the quote thread
// pushes them: {"pos": {id: position}, "return": True} and
// {"account": funds, "return": True}, each one record copied once.
linkwell::NativePtr position_event(const std::string& InstrumentID,
                                   const ledger::PositionRecord& p);
linkwell::NativePtr account_event(const ledger::AccountRecord& a);

// A tick for a quote channel, as a market-data producer puts it.
VELMORA_API linkwell::NativePtr quote_message(ledger::QuoteRecord q);

// A tick as the market-data side delivers it: the quote thread takes its
// record, a Python reader gets the dict of the depth-market-data fields only.
VELMORA_API linkwell::NativePtr tick_message(ctp::CThostFtdcDepthMarketDataField tick);

// The quote record a native item carries, or null when it carries none.
VELMORA_API const ledger::QuoteRecord* quote_of(const linkwell::NativeMessage& m);

}  // namespace velmora::korvane::kernel
