// Loading the position books again once the session is logged in. A start-up that stopped asking
// them again (fills kept coming while they were loaded) leaves them unsure, a lot off perhaps,
// for the rest of the connection; so the session asks both again (the combination details, then
// the details), one load every settings().detail_settle_pace, until a load can tell of every fill
// counted while it was on its way whether it holds it, by the start-up's own rule
// (fills/detail_load.h). A load replaces both books only once it is in whole, so no reader sees
// them half loaded. The trade returns counted from its queueing wait for it (at most
// settings().detail_settle_hold) and are then judged against it as the start-up's are.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "korvane/rules/answers/answer.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/rules/ledger/records.h"
#include "linkwell/chan.h"

namespace velmora::korvane::trader {

class TraderApi;

// The load on its way, under its lock. That lock is taken after orders_booked_lock and never
// held while another lock is taken.
struct DetailReload {
  std::mutex lock;
  bool on_way = false;
  // Being put in the books: the trades wait for it, whatever the time.
  bool loading = false;
  // The router has dated its last answer (fills/detail_load.h): it is put in whatever the time.
  bool dated = false;
  // The connection the loads are asked on; every request of them is numbered above first_n, and
  // every request of the one on its way above after_n.
  int generation = 0;
  int first_n = 0;
  int after_n = 0;
  // The router's count when it was queued: a return counted after it may be in it or not.
  std::uint64_t queued_seq = 0;
  // Trade returns wait for it until then; past it the load is dropped unused.
  linkwell::TimePoint until{};
  bool combines_in = false;
  std::vector<ledger::CombineDetailRecord> combines;
  std::vector<ledger::PositionDetailRecord> details;
};

// The worker: waits to be asked, then loads the books again, paced, until a load is clean or the
// connection is gone.
void reload_details_until_clean(TraderApi& s);
// Asks the worker for loads (a trade return could not be judged against the latest one).
void ask_detail_reload(TraderApi& s);
// Until when a trade return counted at seq waits for the load on its way; none when it need not.
// A load whose time has run out is dropped here.
std::optional<linkwell::TimePoint> detail_reload_wait(TraderApi& s, std::uint64_t seq);
// The router, at the last detail answer (request n, of connection `connection`) of a start-up
// query: false when it is one of a load given up, which must not date what the books hold.
bool detail_reload_dates(TraderApi& s, int n, int connection);
// An answer of the load on its way, taken (false: not one). The last one of the details puts the
// load in the books and tells the worker whether it was clean.
bool take_detail_reload_answer(TraderApi& s, answers::Outbox& out, answers::Answer& a,
                               bool refused);

}  // namespace velmora::korvane::trader
