// Selections from the instrument table: instruments by product, exchange,
// class, option kind and days to expiry, and their order by expiry date.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::market {

using ledger::InstrumentRecord;

// What get_symbols_info asks for. Texts compare exactly; an empty text or
// product list asks for nothing.
struct InstrumentFilter {
  std::vector<std::string> ProductID;
  std::string ExchangeID;
  std::string ProductClass;      // "Future", "Option", "Combination"; anything else names no class
  std::string OptionsType;       // "CALL", "PUT"; anything else names no kind
  int min_expire_rest_days = 0;  // always applied
  int max_expire_rest_days = 0;  // applied when above 0
};

// Whether r is an option of the kind asked for: "CALL", "PUT", or either for any other text.
bool of_option_kind(const InstrumentRecord& r, const std::string& OptionsType);

// The rows of the instrument table the filter selects, in table order: the
// listed instruments (life phase "1") of the exchange, product and class
// asked for, with their days to expiry within the bounds. Options are
// selected by their underlying: options on the started futures of the listed
// products, and options whose own product is listed. None when nothing at
// all is asked for: the whole table is the answer, as it stands.
std::optional<std::vector<const InstrumentRecord*>> select_instruments(
    const std::vector<InstrumentRecord>& table, const InstrumentFilter& f);

// True when rows can be put in expiry order: there are some, and each has
// an expiry date. Throws std::invalid_argument naming an ExpireDate that is
// not a date of eight digits ("%Y%m%d").
bool expiry_dated(const std::vector<InstrumentRecord>& rows);

// Puts rows in ascending expiry order (equal dates keep their order) when
// expiry_dated holds, and tells whether it did.
bool order_by_expiry(std::vector<InstrumentRecord>& rows);

}  // namespace velmora::korvane::trader::market
