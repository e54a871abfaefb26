/*
 * Wraps quotes, ticks, positions and funds as native channel messages that build their Python form
 * only when a reader asks for it. The factory functions hand out shared const messages, each
 * owning or sharing its record, so the sender's later changes do not reach the reader. A C++
 * reader skips the dict and gets the record through quote_of.
 */
#include "korvane/kernel/quote_messages.h"

#include <utility>

#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

nb::object QuoteMessage::to_python() const {
  nb::dict d = kernel::to_python(*q_);
  if (!event_) return d;
  return event("quote", d);
}

namespace {

class PositionEvent final : public linkwell::NativeMessage {
 public:
  PositionEvent(std::string id, const ledger::PositionRecord& p) : id_(std::move(id)), p_(p) {}
  nb::object to_python() const override {
    nb::dict pos;
    // The length goes along with the pointer, so the key is the whole id even if it holds a null
    // character.
    pos[nb::str(id_.data(), id_.size())] = kernel::to_python(p_);
    return event("pos", pos);
  }

 private:
  std::string id_;
  ledger::PositionRecord p_;
};

class AccountEvent final : public linkwell::NativeMessage {
 public:
  explicit AccountEvent(const ledger::AccountRecord& a) : a_(a) {}
  nb::object to_python() const override { return event("account", kernel::to_python(a_)); }

 private:
  ledger::AccountRecord a_;
};

// The record is a quote record whose own extra keys stay unset until the
// quote thread completes it.
class TickMessage final : public linkwell::NativeMessage {
 public:
  explicit TickMessage(ctp::CThostFtdcDepthMarketDataField tick) {
    // Assigns only the base part of q_, so the ledger's own fields keep their initial values.
    static_cast<ctp::CThostFtdcDepthMarketDataField&>(q_) = std::move(tick);
  }
  const ledger::QuoteRecord& record() const { return q_; }
  nb::object to_python() const override {
    return core::to_python(static_cast<const ctp::CThostFtdcDepthMarketDataField&>(q_));
  }

 private:
  ledger::QuoteRecord q_;
};

}  // namespace

linkwell::NativePtr tick_message(ctp::CThostFtdcDepthMarketDataField tick) {
  return std::make_shared<const TickMessage>(std::move(tick));
}

linkwell::NativePtr position_event(const std::string& InstrumentID,
                                   const ledger::PositionRecord& p) {
  return std::make_shared<const PositionEvent>(InstrumentID, p);
}

linkwell::NativePtr account_event(const ledger::AccountRecord& a) {
  return std::make_shared<const AccountEvent>(a);
}

linkwell::NativePtr quote_message(ledger::QuoteRecord q) {
  // The false makes Python read the bare dict, not the "quote" event.
  return std::make_shared<const QuoteMessage>(
      std::make_shared<const ledger::QuoteRecord>(std::move(q)), false);
}

// Tries each message type that carries a quote record; position and account events match none and
// give null. The pointer is borrowed from m, so m must outlive its use.
const ledger::QuoteRecord* quote_of(const linkwell::NativeMessage& m) {
  if (auto* q = dynamic_cast<const QuoteMessage*>(&m)) return &q->record();
  if (auto* t = dynamic_cast<const TickMessage*>(&m)) return &t->record();
  // The snapshots the query-answer consumer puts on the quote channel.
  if (auto* r = dynamic_cast<const RecordMessage<ledger::QuoteRecord>*>(&m)) return &r->record();
  return nullptr;
}

}  // namespace velmora::korvane::kernel
