// The order in which closes and combinations take lots: oldest first, by open date, then by
// trade id read as a whole number once its blanks are removed, as a client books them. Ids of
// different widths ("9", "10", "100") thus come in number order, not text order.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>

namespace velmora::ctp::paper {

// An id as a number: its digits without blanks and leading zeros, ranked by their count, then
// by the digits. An id that is no whole number ranks after every number, by its text.
struct IdRank {
  bool text = false;
  std::size_t width = 0;
  std::string digits;
  auto operator<=>(const IdRank&) const = default;
};

inline IdRank id_rank(const std::string& id) {
  std::string digits;
  for (char c : id) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return {true, 0, id};
    if (c != '0' || !digits.empty()) digits.push_back(c);
  }
  if (digits.empty() && id.find('0') == std::string::npos) return {true, 0, id};
  return {false, digits.size(), digits};
}

// Whether record a (a position detail or a combination detail) was opened before b.
template <class Record>
bool opened_before(const Record* a, const Record* b) {
  return std::make_tuple(id_rank(a->OpenDate), id_rank(a->TradeID)) <
         std::make_tuple(id_rank(b->OpenDate), id_rank(b->TradeID));
}

}  // namespace velmora::ctp::paper
