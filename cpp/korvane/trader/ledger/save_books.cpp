#include "korvane/trader/ledger/save_books.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "core/text.h"
#include "korvane/trader/ledger/book_files.h"
#include "korvane/trader/ledger/mirrors.h"

namespace velmora::korvane::trader::ledger {

namespace {

struct Write {
  std::string path;
  std::function<void()> write;
};

std::string failure(const std::string& path, const char* why) {
  return core::now_str() + " -保存文件失败:" + path + ",错误原因:" + why + "\n";
}

// Takes the book's rows and makes them its mirror, under data_lock; the file is written later
// from the same rows, shared with the mirror.
template <class MakeRows, class R>
void take_rows(const std::string& path, MakeRows make_rows, TableMirror<R>& mirror,
               std::vector<Write>& writes, std::vector<std::string>& failures) {
  try {
    mirror = make_rows();
    writes.push_back({path, [path, rows = mirror] { write_csv(path, rows); }});
  } catch (const std::exception& e) {
    failures.push_back(failure(path, e.what()));
  }
}

}  // namespace

void save_books(ledger::Ledger& books, const BookFiles& files, std::string_view signal,
                const std::function<void(const std::string&)>& log) {
  if (signal != "trade" && signal != "order") return;
  std::vector<Write> writes;
  std::vector<std::string> failures;
  {
    std::unique_lock lk(books.data_lock);
    if (signal == "trade") {
      take_rows(
          files.tradefile,
          [&] { return ledger::trade_file_rows(books.TradeDict); },
          books.TradeData, writes, failures);
      take_rows(
          files.positiondetailtrade,
          [&] { return ledger::sorted_details(books.PositionDetailDict); },
          books.PositionDetailData, writes, failures);
      take_rows(
          files.positioncombinetrade,
          [&] { return ledger::sorted_combines(books.PositionCombineDetailDict); },
          books.PositionCombineDetailData, writes, failures);
    } else {
      take_rows(
          files.orderfile, [&] { return ledger::order_table(books.OrderDict); }, books.OrderData,
          writes, failures);
    }
    // The files lock is taken before data_lock is let go: another writer that copies its rows
    // later writes them later too.
    std::lock_guard files_lk(books.files_lock);
    lk.unlock();
    for (Write& w : writes) {
      try {
        w.write();
      } catch (const std::exception& e) {
        failures.push_back(failure(w.path, e.what()));
      }
    }
  }
  for (const std::string& text : failures) log(text);
}

}  // namespace velmora::korvane::trader::ledger
