/*
 * Carries quote records over channels as typed C++ messages; the Python dict is built only when
 * to_python is called, and quote_of gets the record back without it.
 */
#include "korvane/trader/session/quote_messages.h"

#include <utility>

#include "korvane/trader/session/py_forms.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

nb::object QuoteMessage::to_python() const {
  nb::dict d = trader::to_python(*q_);
  if (!event_) return d;
  return event("quote", d);
}

// The record is moved into shared const storage, so a caller that moves its argument in avoids a
// copy.
linkwell::NativePtr quote_message(ledger::QuoteRecord q) {
  return std::make_shared<const QuoteMessage>(
      std::make_shared<const ledger::QuoteRecord>(std::move(q)), false);
}

// The pointer is borrowed from m, so keep the message alive while using it; a message of any other
// type gives null.
const ledger::QuoteRecord* quote_of(const linkwell::NativeMessage& m) {
  if (auto* q = dynamic_cast<const QuoteMessage*>(&m)) return &q->record();
  // The snapshots the query-answer consumer puts on the quote channel.
  if (auto* r = dynamic_cast<const RecordMessage<ledger::QuoteRecord>*>(&m)) return &r->record();
  return nullptr;
}

}  // namespace velmora::korvane::trader
