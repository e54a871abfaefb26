// CSV text of records, byte for byte as polars' write_csv writes the frame of
// the same records (to_frame, null_value ""), without Python: the book files
// are written on the session's threads under data_lock, where taking the GIL
// would stall them behind the user's Python code.
//
//   header line of the shown columns (record_table.h), one line per row,
//   "\n" line ends, fields joined by ",";
//   text quoted only when it is empty or holds a comma, a quote or a line
//     break, a quote doubled inside; text that is not UTF-8 is written as
//     Python reads it (each bad sequence one U+FFFD);
//   char as its one-character text ("" for an unset code);
//   int as decimal, bool as true/false, double as polars_float (core/text.h);
//   DateTime as polars_datetime (core/date_time.h), "2026-01-05T09:00:00.000000";
//   a missing value (a missing number too, core/record.h) as an empty field.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/record.h"
#include "core/record_table.h"

namespace velmora::core {

namespace csv {
void append_field(std::string& out, std::string_view text);
void append_field(std::string& out, char v);
void append_field(std::string& out, int v);
void append_field(std::string& out, long long v);
void append_field(std::string& out, double v);
void append_field(std::string& out, bool v);
void append_field(std::string& out, const DateTime& v);
inline void append_field(std::string& out, const std::string& v) {
  append_field(out, std::string_view(v));
}
// A nullable column: its value, or an empty field.
template <class T>
void append_field(std::string& out, const std::optional<T>& v) {
  if (v) append_field(out, *v);
}
}  // namespace csv

// What a table's rows hold, told rather than found by a walk over them: a record holding exactly
// the optional groups some row holds (a book's tally knows them, ledger/group_tally.h).
template <class R>
struct RowShape {
  const R& record;
};

// The CSV form of a table of records: the columns its rows show, the header line and each row's
// line. Lines of the same layout may be made at different times and joined. Hidden, as its
// layout is.
template <class R>
class __attribute__((visibility("hidden"))) CsvTable {
 public:
  // rows: any range of records of R (a vector, a table mirror).
  template <class Rows>
  explicit CsvTable(const Rows& rows) : layout_(rows), cells_(layout_.size()) {}
  // The columns of rows of that shape, no row walked.
  explicit CsvTable(RowShape<R> shape)
      : layout_(std::vector<R>(), [](const char*, auto) {}, &shape.record),
        cells_(layout_.size()) {}

  // Which columns show: two tables of the same columns make the same line of a row.
  std::vector<bool> columns() const {
    std::vector<bool> shown(layout_.size());
    for (std::size_t i = 0; i < layout_.size(); ++i) shown[i] = layout_.shown(i);
    return shown;
  }

  void header(std::string& out) const {
    const char* sep = "";
    for (std::size_t i = 0; i < layout_.size(); ++i) {
      if (!layout_.shown(i)) continue;
      out += sep;
      csv::append_field(out, std::string_view(layout_.name(i)));
      sep = ",";
    }
    out += '\n';
  }

  // A row's values come in field order, which an optional group can make differ from column
  // order: each goes to its cell first.
  void row(std::string& out, const R& r) {
    layout_.cells(r, filled_, [&](std::size_t i, const auto& v) {
      cells_[i].clear();
      csv::append_field(cells_[i], v);
    });
    const char* sep = "";
    for (std::size_t i = 0; i < layout_.size(); ++i) {
      if (!layout_.shown(i)) continue;
      out += sep;
      if (filled_[i]) out += cells_[i];
      sep = ",";
    }
    out += '\n';
  }

 private:
  TableLayout<R> layout_;
  std::vector<std::string> cells_;
  std::vector<bool> filled_;
};

// rows: any range of records (a vector, a table mirror).
template <class Rows>
std::string to_csv(const Rows& rows) {
  using R = std::decay_t<decltype(*std::begin(rows))>;
  CsvTable<R> table(rows);
  std::string out;
  table.header(out);
  for (const R& r : rows) table.row(out, r);
  return out;
}

}  // namespace velmora::core
