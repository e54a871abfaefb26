// The instrument book: filled from the instrument answers, or at start-up
// from the cache file ProductProperty.csv while that file is fresh.
#include <sys/stat.h>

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
#include "ctp/constants.h"
#include "korvane/rules/answers/answer.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/market/calendar.h"

namespace velmora::korvane::trader::answers {

using ledger::InstrumentRecord;

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ins_class_of(const ctp::CThostFtdcInstrumentField& r) {
  if (r.OptionsType == ctp::THOST_FTDC_CP_CallOptions) return "CALL";
  if (r.OptionsType == ctp::THOST_FTDC_CP_PutOptions) return "PUT";
  switch (r.ProductClass) {
    case ctp::THOST_FTDC_PC_Combination:
      return "COMB";
    case ctp::THOST_FTDC_PC_Futures:
      return "FUTURE";
    case '4':
      return "SPOT";
    case '5':
      return "EFP";
    case '7':
      return "TAS";
    case 'I':
      return "MI";
    default:
      return std::nullopt;
  }
}

// Stores an answered instrument: a known one takes the new CTP values and
// keeps what only the book has (its rates).
void merge(ledger::Ledger& books, const InstrumentRecord& answered, bool with_computed) {
  InstrumentRecord* stored = books.ProductPropertyDict.find(answered.InstrumentID);
  if (!stored) {
    books.ProductPropertyDict.set(answered.InstrumentID, answered);
    return;
  }
  static_cast<ctp::CThostFtdcInstrumentField&>(*stored) = answered;
  if (with_computed) {
    stored->expiry = answered.expiry;
    if (answered.cls) stored->cls = answered.cls;
  }
}

std::vector<InstrumentRecord> table_of(const ledger::InstrumentBook& book) {
  std::vector<InstrumentRecord> rows;
  rows.reserve(book.size());
  for (const auto& [id, r] : book) rows.push_back(r);
  return rows;
}

void push_instruments(ledger::Ledger& books, Outbox& out) {
  InstrumentsEvent e;
  {
    std::lock_guard lk(books.data_lock);
    for (const auto& [id, r] : books.ProductPropertyDict) e.instruments.push_back(id);
  }
  out.push_event(std::move(e));
}

// The last answer of an instrument query: mirror, cache file, event.
void instruments_loaded(ledger::Ledger& books, Outbox& out, const Answer& a) {
  std::unique_lock lk(books.data_lock);
  books.ProductPropertyData = table_of(books.ProductPropertyDict);
  ledger::write_after(lk, a.files.filename, books.ProductPropertyData);
  push_instruments(books, out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the cache file into the book; false when the file holds no rows.
bool load_cache(ledger::Ledger& books, Outbox& out, const std::string& path) {
  std::vector<InstrumentRecord> rows = out.read_instrument_cache(read_file(path));
  for (const InstrumentRecord& r : rows)
    if (r.InstrumentID.empty()) throw std::runtime_error("a row without InstrumentID");
  std::lock_guard lk(books.data_lock);
  books.ProductPropertyData = rows;
  if (rows.empty()) return false;
  for (const InstrumentRecord& r : rows) books.ProductPropertyDict.set(r.InstrumentID, r);
  push_instruments(books, out);
  return true;
}

double modified_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// True when the book was loaded from a usable cache file; otherwise the
// instrument query must go out.
bool instruments_from_cache(ledger::Ledger& books, Outbox& out, const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  try {
    if (market::cache_is_stale(modified_at(path), now_seconds(), out.instrument_cache_hours()))
      return false;
    return load_cache(books, out, path);
  } catch (const std::exception& e) {
    out.log(core::now_str() + " -本地读取合约属性失败,重新请求,错误原因:\n" + e.what() + "\n");
    return false;
  }
}

}  // namespace

namespace {

// The loads of the start-up, once the instruments are in: the positions held subscribe, and the
// rates and quotes asked, only for the instruments the book knows.
void queue_loads(ledger::Ledger& books, Outbox& out) {
  out.queue_request(query("ReqQryBrokerTradingParams", true));
  if (out.sends_queries()) {
    // The queries below answer every detail afresh.
    std::lock_guard lk(books.data_lock);
    books.PositionDetailDict.clear();
    books.PositionCombineDetailDict.clear();
  }
  for (const char* name : {"ReqQryOrder", "ReqQryTrade", "ReqQryInvestorPosition",
                           "ReqQryInvestorPositionCombineDetail", "ReqQryInvestorPositionDetail"})
    out.queue_request(query(name, true));
}

}  // namespace

void instrument_step(ledger::Ledger& books, Outbox& out, const BookFiles& files) {
  bool empty;
  {
    std::lock_guard lk(books.data_lock);
    empty = books.ProductPropertyData.empty();
  }
  out.adopt_front_limits();
  if (empty && !instruments_from_cache(books, out, files.filename)) {
    // The loads follow its answer (on_instrument).
    out.queue_request(query("ReqQryInstrument"));
    return;
  }
  queue_loads(books, out);
}

void on_instrument(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (const auto* r = a.rsp<ctp::CThostFtdcInstrumentField>()) {
    InstrumentRecord rec;
    static_cast<ctp::CThostFtdcInstrumentField&>(rec) = *r;
    const AnswerTerms terms = out.terms();
    market::Expiry e =
        market::expiry_of(r->ExpireDate, std::time(nullptr), terms.expiry_from_moment);
    rec.expiry =
        ledger::ExpiryDays{e.expire_rest_days, e.pre_expire_days, e.last_day_pre_expire_month};
    if (terms.instrument_class)
      if (auto cls = ins_class_of(*r)) rec.cls = ledger::InsClass{*cls};
    std::lock_guard lk(books.data_lock);
    merge(books, rec, true);
  }
  if (!a.bIsLast) return;
  instruments_loaded(books, out, a);
  // The start-up's own query of the connection now up takes the start-up on to its loads.
  std::lock_guard lk(books.data_lock);
  if (out.sends_queries() && out.continues_startup()) queue_loads(books, out);
}

void on_classified_instrument(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (const auto* r = a.rsp<ctp::CThostFtdcInstrumentField>()) {
    InstrumentRecord rec;
    static_cast<ctp::CThostFtdcInstrumentField&>(rec) = *r;
    std::lock_guard lk(books.data_lock);
    merge(books, rec, false);
  }
  if (a.bIsLast) instruments_loaded(books, out, a);
}

}  // namespace velmora::korvane::trader::answers
