// The instrument book: filled from the instrument answers, or at start-up
// from the cache file ProductProperty.csv while that file is fresh.
#include <nanobind/nanobind.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/market/calendar.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::InstrumentRecord;
using ledger::ExpiryDays;
using ledger::InsClass;
using ledger::OrderedMap;

namespace nb = nanobind;
namespace fs = std::filesystem;

namespace {

// An option type of '1' or '2' decides first, so such a record is CALL or PUT whatever its
// ProductClass. A class outside the cases yields no value, and merge() then keeps the class
// already stored.
std::optional<std::string> ins_class_of(const ctp::CThostFtdcInstrumentField& r) {
  if (r.OptionsType == '1') return "CALL";
  if (r.OptionsType == '2') return "PUT";
  switch (r.ProductClass) {
    case '3': return "COMB";
    case '1': return "FUTURE";
    case '4': return "SPOT";
    case '5': return "EFP";
    case '7': return "TAS";
    case 'I': return "MI";
    default: return std::nullopt;
  }
}

// Stores an answered instrument: a known one takes the new CTP values and
// keeps what only the book has (its rates).
void merge(TraderApi& api, const InstrumentRecord& answered, bool with_computed) {
  InstrumentRecord* stored = api.ledger.ProductPropertyDict.find(answered.InstrumentID);
  if (!stored) {
    api.ledger.ProductPropertyDict.set(answered.InstrumentID, answered);
    return;
  }
  // Assigning through the base type replaces the CTP fields alone; members added by
  // InstrumentRecord, such as expiry and cls, are not touched.
  static_cast<ctp::CThostFtdcInstrumentField&>(*stored) = answered;
  // on_classified_instrument passes false because it computes neither value, and copying its unset
  // expiry would wipe the stored one.
  if (with_computed) {
    stored->expiry = answered.expiry;
    if (answered.cls) stored->cls = answered.cls;
  }
}

std::vector<InstrumentRecord> table_of(const OrderedMap<InstrumentRecord>& book) {
  std::vector<InstrumentRecord> rows;
  rows.reserve(book.size());
  for (const auto& [id, r] : book) rows.push_back(r);
  return rows;
}

void push_instruments(TraderApi& api) {
  std::vector<std::string> ids;
  {
    // Both callers already hold data_lock here, so the mutex must let the same thread lock it
    // again.
    std::lock_guard lk(api.ledger.data_lock);
    for (const auto& [id, r] : api.ledger.ProductPropertyDict) ids.push_back(id);
  }
  // The lambda owns its ids, so building the Python set needs neither the book nor data_lock.
  push_event(api, message([ids = std::move(ids)] {
               nb::set s;
               for (const std::string& id : ids) s.add(nb::str(id.data(), id.size()));
               return nb::object(event("instruments", s));
             }));
}

// The last answer of an instrument query: mirror, cache file, event.
void instruments_loaded(TraderApi& api, const Answer& a) {
  // Held to the end so that the mirror, the cache file and the event show the same state of the
  // book.
  std::lock_guard lk(api.ledger.data_lock);
  api.ledger.ProductPropertyData = table_of(api.ledger.ProductPropertyDict);
  write_csv(a.files.filename, api.ledger.ProductPropertyData);
  push_instruments(api);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the cache file into the book; false when the file holds no rows.
bool load_cache(TraderApi& api, const std::string& path) {
  std::string text = read_file(path);
  std::vector<InstrumentRecord> rows;
  {
    nb::gil_scoped_acquire gil;
    try {
      rows = core::from_csv<InstrumentRecord>(text);
    } catch (const nb::python_error& e) {
      // Rethrown as plain text while the GIL is still held, so no Python exception leaves this
      // scope and the caller handles one kind of failure.
      throw std::runtime_error(e.what());
    }
  }
  // The whole file is checked before the book changes, so one bad row leaves the book as it was
  // and the query goes out instead.
  for (const InstrumentRecord& r : rows)
    if (r.InstrumentID.empty()) throw std::runtime_error("a row without InstrumentID");
  std::lock_guard lk(api.ledger.data_lock);
  api.ledger.ProductPropertyData = rows;
  // A file without rows counts as no cache: the mirror is left empty and false makes
  // instrument_step queue the query.
  if (rows.empty()) return false;
  for (const InstrumentRecord& r : rows) api.ledger.ProductPropertyDict.set(r.InstrumentID, r);
  push_instruments(api);
  return true;
}

double modified_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True when the book was loaded from a usable cache file; otherwise the
// instrument query must go out.
bool instruments_from_cache(TraderApi& api, const std::string& path) {
  // With an error code exists() does not throw; a path that cannot be checked is treated as
  // missing.
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  try {
    // A failed stat, read or parse throws into the handler below, so a broken cache costs a log
    // line and a fresh query, not the start-up.
    if (market::cache_is_stale(modified_at(path), now_seconds())) return false;
    return load_cache(api, path);
  } catch (const std::exception& e) {
    api.log(core::now_str() + " -本地读取合约属性失败,重新请求,错误原因:\n" + e.what() + "\n");
    return false;
  }
}

// The front's own request limits, less one, at least 1.
void adopt_front_limits(TraderApi& api) {
  std::optional<ctp::CThostFtdcFrontInfoField> info = api.GetFrontInfo();
  if (!info) return;
  nb::gil_scoped_acquire gil;
  nb::object limits = api.FTDmaxsize_.get();
  // For example, a frequency of 6 gives 5, while 1 would give 0 and is raised to 1.
  limits["Session"] = std::max(info->FTDPkgFreq - 1, 1);
  limits["ReqQry"] = std::max(info->QryFreq - 1, 1);
}

}  // namespace

void instrument_step(TraderApi& api, const BookFiles& files) {
  bool empty;
  {
    std::lock_guard lk(api.ledger.data_lock);
    empty = api.ledger.ProductPropertyData.empty();
  }
  // A mirror filled by an earlier login skips both the cache and the query. The lock is already
  // released, so this function does not hold it while the file is read.
  if (empty && !instruments_from_cache(api, files.filename))
    queue_request(api, "ReqQryInstrument", new_request());
  adopt_front_limits(api);
  queue_request(api, "ReqQryBrokerTradingParams", new_request(true));
  {
    // on_position_detail only adds or replaces details by key, so details from before this login
    // would survive among the new answers if the books were not emptied before the queries are
    // queued.
    std::lock_guard lk(api.ledger.data_lock);
    api.ledger.PositionDetailDict.clear();
    api.ledger.PositionCombineDetailDict.clear();
  }
  // The detail query stays last: its final answer queues the rate, snapshot and funds queries, and
  // the funds answer completes the start-up.
  for (const char* name : {"ReqQryOrder", "ReqQryTrade", "ReqQryInvestorPosition",
                           "ReqQryInvestorPositionCombineDetail", "ReqQryInvestorPositionDetail"})
    queue_request(api, name, new_request(true));
}

void on_instrument(TraderApi& api, Answer& a) {
  if (const auto* r = a.rsp<ctp::CThostFtdcInstrumentField>()) {
    InstrumentRecord rec;
    static_cast<ctp::CThostFtdcInstrumentField&>(rec) = *r;
    market::Expiry e = market::expiry_of(r->ExpireDate, std::time(nullptr));
    rec.expiry = ExpiryDays{e.expire_rest_days, e.pre_expire_days, e.last_day_pre_expire_month};
    if (auto cls = ins_class_of(*r)) rec.cls = InsClass{*cls};
    std::lock_guard lk(api.ledger.data_lock);
    merge(api, rec, true);
  }
  // A last answer without a record still refreshes the mirror and the file from what the book
  // holds.
  if (a.bIsLast) instruments_loaded(api, a);
}

// Takes the CTP fields only. A known instrument keeps its expiry and class; a new one is stored
// without them.
void on_classified_instrument(TraderApi& api, Answer& a) {
  if (const auto* r = a.rsp<ctp::CThostFtdcInstrumentField>()) {
    InstrumentRecord rec;
    static_cast<ctp::CThostFtdcInstrumentField&>(rec) = *r;
    std::lock_guard lk(api.ledger.data_lock);
    merge(api, rec, false);
  }
  if (a.bIsLast) instruments_loaded(api, a);
}

}  // namespace velmora::korvane::trader::books
