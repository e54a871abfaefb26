/*
 * Refreshes the table mirrors a signal concerns and writes the matching files. It works in two
 * phases: rows are taken while data_lock is held, then the queued writes run after it is released,
 * so slow disk work does not hold up users of the books. Standard exceptions from either phase
 * become messages, logged at the end, and one book's failure does not stop the others.
 */
#include "korvane/rules/ledger/save_books.h"

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/text.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::ledger {

namespace {


// Copies the reason into the string, so the message outlives the exception it came from.
std::string failure(const std::string& path, const char* why) {
  return core::now_str() + " -保存文件失败:" + path + ",错误原因:" + why + "\n";
}

// Takes the book's rows and makes them its mirror, under data_lock; the file is written later
// from the same rows, shared with the mirror. shape: the optional groups the rows hold, as the
// book counts them (none: the rows are walked for them).
template <class MakeRows, class R>
void take_rows(FileTickets& files, const std::string& path, MakeRows make_rows,
               TableMirror<R>& mirror, BookText<R>& text, std::vector<PendingWrite>& writes,
               std::vector<std::string>& failures,
               std::optional<std::type_identity_t<R>> shape = std::nullopt) {
  try {
    // If building the rows throws, the mirror keeps its former rows, no ticket is taken and no
    // write is queued.
    mirror = make_rows();
    // The closure owns its rows and shape but only refers to text, which must therefore outlive
    // the queued write.
    writes.push_back({path, files.take(), [path, rows = mirror, &text, shape = std::move(shape)] {
                        text.write(path, rows, shape ? &*shape : nullptr);
                      }});
  } catch (const std::exception& e) {
    failures.push_back(failure(path, e.what()));
  }
}

}  // namespace

void save_books(ledger::Ledger& books, const BookFiles& files, std::string_view signal,
                const std::function<void(const std::string&)>& log) {
  BookTexts texts;
  // The writes finish before this call returns, so the local texts lives long enough for the
  // references they hold.
  save_books(books, files, signal, log, texts);
}

void save_books(ledger::Ledger& books, const BookFiles& files, std::string_view signal,
                const std::function<void(const std::string&)>& log, BookTexts& texts) {
  // Any other signal leaves before the lock is taken, with no mirror or file touched.
  if (signal != "trade" && signal != "order" && signal != "positions") return;
  std::vector<PendingWrite> writes;
  std::vector<std::string> failures;
  {
    std::unique_lock lk(books.data_lock);
    if (signal == "trade") {
      take_rows(
          books.files, files.tradefile,
          [&] { return ledger::trade_file_rows(books.TradeDict, texts.trade_rows); },
          books.TradeData, texts.trades, writes, failures);
      take_rows(
          books.files, files.positiondetailtrade,
          [&] { return ledger::sorted_details(books.PositionDetailDict); },
          books.PositionDetailData, texts.details, writes, failures);
      take_rows(
          books.files, files.positioncombinetrade,
          [&] { return ledger::sorted_combines(books.PositionCombineDetailDict); },
          books.PositionCombineDetailData, texts.combines, writes, failures);
    } else if (signal == "positions") {
      // PositionData is both source and mirror here: the lambda returns a copy of it, which is
      // assigned back and shared with the write.
      take_rows(
          books.files, files.positionsfile, [&] { return books.PositionData; },
          books.PositionData, texts.positions, writes, failures);
    } else {
      // The shape is read from the tally under the same lock as the rows, so the two describe the
      // same state of OrderDict.
      take_rows(
          books.files, files.orderfile,
          [&] { return ledger::order_table(books.OrderDict, texts.order_rows); }, books.OrderData,
          texts.orders, writes, failures, books.OrderDict.tally<GroupTally<OrderRecord>>().shape());
    }
  }
  for (PendingWrite& w : writes) {
    try {
      w.run(books.files);
    } catch (const std::exception& e) {
      failures.push_back(failure(w.path, e.what()));
    }
  }
  // Logged last, so the callback runs without data_lock held by this function.
  for (const std::string& text : failures) log(text);
}

}  // namespace velmora::korvane::trader::ledger
