// What the backtest's query sender, query-answer consumer and order-return consumer keep between
// their items: the requests the sender numbered (`_ReqID`), the one it has on the road, the
// identity a login answer gives, the start-up spinner, and the refused cancels. A backtest sends
// nothing of its own: all of it stays empty unless something hands these workers requests and
// answers.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "core/named_values.h"
#include "core/record.h"
#include "ctp/records/orders.h"
#include "korvane/rules/ledger/ordered_map.h"

namespace velmora::korvane::backtest {

// A refused cancel as `_CancelOrderDict` keeps it: the exchange's action record with the key of
// the order it was meant for.
struct CancelRefusal : ctp::CThostFtdcOrderActionField {
  std::string order_id;
  static constexpr auto fields =
      core::table_cat(ctp::CThostFtdcOrderActionField::fields,
                      core::make_table(core::field("order_id", &CancelRefusal::order_id)));
};

class QueryState {
 public:
  // Registers request n; it stays for the life of the session.
  void add(int n, core::NamedValues kw);
  // A copy of the request registered under n; none when n is not.
  std::optional<core::NamedValues> request(std::optional<int> n) const;
  // Copies of every request, by number.
  std::map<int, core::NamedValues> requests() const;
  // The request the sender has on the road: none while it has none.
  void set_on_road(std::optional<int> n);
  std::optional<int> on_road() const;

  // The login's identity, read and written under data_lock; none before a login answer.
  std::optional<std::string> FrontID, SessionID;
  // The start-up spinner shows "|" from the login answer until the start-up ends.
  std::atomic<bool> progresss{false};
  // The refused cancels by order_id, under data_lock.
  trader::ledger::OrderedMap<CancelRefusal> CancelOrderDict;

 private:
  mutable std::mutex m_;
  std::map<int, core::NamedValues> by_id_;
  std::optional<int> on_road_;
};

// The value under key of a request, when it is text.
std::optional<std::string> request_text(const std::optional<core::NamedValues>& kw,
                                        const char* key);
// True when the request holds key with a true value.
bool request_flag(const core::NamedValues& kw, const char* key);
bool request_flag(const std::optional<core::NamedValues>& kw, const char* key);

}  // namespace velmora::korvane::backtest
