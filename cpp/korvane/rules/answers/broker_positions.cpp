// The broker's position answers: the broker-position book, positions.csv,
// the broker's margins in the position records, and at start-up the
// subscription of the instruments held.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/repr.h"
#include "core/text.h"
#include "korvane/rules/accounting/broker_margins.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::answers {

using ledger::BrokerPositionRecord;

void on_investor_position(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<BrokerPositionRecord>();
  bool logged_in;
  std::vector<std::string> held;
  std::optional<ledger::PendingWrite> file;
  {
    std::unique_lock lk(books.data_lock);
    // What an earlier query of the start-up's step put in goes: this answer holds it all.
    if (out.replaces_partial_load(a.nRequestID)) books.PositionDict.clear();
    // A row older than a fill of its instrument since would set that instrument back: set aside.
    if (r && !out.row_older_than_fills(a.nRequestID, r->InstrumentID)) {
      books.PositionDict.set(ledger::position_key(*r), *r);  // a known record keeps its place
    }
    if (!a.bIsLast) return;
    logged_in = out.is_logged_in();
    if (logged_in && r) {
      if (ledger::PositionRecord* pos = books.Position.find(r->InstrumentID))
        accounting::copy_broker_margins(*pos, books.PositionDict, r->InstrumentID);
    }
    out.log(core::now_str() + " -查询账户持仓汇总成功,nRequestID:" +
                (a.nRequestID ? std::to_string(*a.nRequestID) : std::string("None")) +
                ",参数:" + core::repr_value(a.context) + "\n",
            false);
    books.PositionData = ledger::shares_of(books.PositionDict);
    std::set<std::string> seen;
    for (const auto& rec : books.PositionData) {
      const std::string& id = rec.InstrumentID;
      if (books.ProductPropertyDict.contains(id) && seen.insert(id).second) held.push_back(id);
    }
    // After the login every order that finishes asks for its instrument's positions again: the
    // save thread writes the answers of such a burst once.
    if (!logged_in || !out.save_positions_later())
      file = ledger::PendingWrite::of(books.files, a.files.positionsfile, books.PositionData);
  }
  if (file) file->run(books.files);
  if (logged_in) {
    // Without data_lock: the position of a spread looks its legs' rates up.
    if (r && r->InstrumentID.find('&') != std::string::npos &&
        out.terms().spread_position_refreshed)
      out.refresh_position(r->InstrumentID);
    if (std::optional<Event> pos = position_event(books)) out.push_event(std::move(*pos));
    return;
  }
  out.subscribe(std::move(held));
}

}  // namespace velmora::korvane::trader::answers
