// The CSV text of a book file, made again only for the rows that changed since the file was last
// made: a row that shares its record with a row of the last text is that record unchanged (a
// book copies a record someone holds before changing it), and keeps its line. The save thread
// keeps one per file it rewrites, so that a file of a long day is not formatted whole on every
// save.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record_csv.h"
#include "core/replace_file.h"
#include "korvane/rules/ledger/table_mirror.h"

namespace velmora::korvane::trader::ledger {

template <class R>
class BookText {
 public:
  // Replaces the file at path with the text of rows, as core::to_csv makes it, written line by
  // line. shape: the optional groups the rows hold, when the book tells them (group_tally.h);
  // else the rows are walked for them. Throws as core::replace_file does.
  void write(const std::string& path, const TableMirror<R>& rows, const R* shape = nullptr) {
    core::CsvTable<R> table =
        shape ? core::CsvTable<R>(core::RowShape<R>{*shape}) : core::CsvTable<R>(rows);
    std::vector<bool> columns = table.columns();
    const bool same_columns = columns == columns_;
    const SharedRows<R>& now = rows.shared();
    const SharedRows<R>& before = last_.shared();
    std::vector<std::string> lines;
    lines.reserve(now.size());
    std::size_t j = 0;  // the next of the last rows to meet
    for (std::size_t i = 0; i < now.size(); ++i) {
      const std::size_t at = same_columns ? last_place(before, now, i, j) : kNone;
      if (at != kNone) {
        lines.push_back(std::move(lines_[at]));
        j = at + 1;
      } else {
        lines.emplace_back();
        table.row(lines.back(), *now[i]);
        // A row in place of a last one passes it; a row put in before it does not.
        if (j < before.size() && (i + 1 >= now.size() || before[j] != now[i + 1])) ++j;
      }
    }
    std::string header;
    table.header(header);
    lines_ = std::move(lines);
    last_ = rows;
    columns_ = std::move(columns);
    std::vector<std::string_view> pieces;
    pieces.reserve(lines_.size() + 1);
    pieces.emplace_back(header);
    for (const std::string& line : lines_) pieces.emplace_back(line);
    core::replace_file(path, pieces);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The place among the last rows of row i, looked for where the walk has come to (j): rows
  // keep their order, and a row gone or changed is passed over. kNone when it is not there (a
  // line taken already is not there either).
  std::size_t last_place(const SharedRows<R>& before, const SharedRows<R>& now, std::size_t i,
                         std::size_t j) const {
    std::size_t at = kNone;
    if (i == j && now.same_block(before, i))
      at = i;
    else if (j < before.size() && before[j] == now[i])
      at = j;
    else if (j + 1 < before.size() && before[j + 1] == now[i])
      at = j + 1;
    return at != kNone && !lines_[at].empty() ? at : kNone;
  }

  TableMirror<R> last_;             // the rows of the last text, kept so their records stay
  std::vector<std::string> lines_;  // the line of each of them; taken ones are left empty
  std::vector<bool> columns_;
};

}  // namespace velmora::korvane::trader::ledger
