// The record types of the record module: Order, Trade, Position,
// InstrumentProperty, Quote and Account.
//
// One body serves all six: text keys to values, kept in the order a key was
// first set, read and written by key, merged with update and handed out as a
// plain dict. A new record holds its type's starting fields. Every call expects
// the GIL to be held.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"

namespace velmora::formwell {

namespace nb = nanobind;

class VELMORA_API Record {
 public:
  // The value under key; raises KeyError when the record has no such key.
  nb::object get(nb::handle key) const;
  void set(nb::handle key, nb::handle value);
  bool contains(nb::handle key) const;
  size_t size() const;

  // Copies every key and value of another record, new keys included.
  void update(const Record& other);
  // The same for a mapping: a dict, or anything with items().
  void update(nb::handle mapping);

  // A new plain dict of all fields, in key order.
  nb::dict to_dict() const;
  // The fields as a deep copy; memo as for copy.deepcopy.
  nb::dict deep_fields(nb::handle memo) const;

  // The field dict itself, for garbage collection and copies.
  nb::dict& fields() { return fields_; }
  const nb::dict& fields() const { return fields_; }

 protected:
  Record() = default;

 private:
  nb::dict fields_;
};

// An order starts with the front and session ids that make up its order key.
struct VELMORA_API Order : Record {
  Order();
};
struct VELMORA_API Trade : Record {};
struct VELMORA_API Position : Record {};
struct VELMORA_API InstrumentProperty : Record {};
struct VELMORA_API Quote : Record {};
// Funds start with the amounts the funds formula adds up, all zero.
struct VELMORA_API Account : Record {
  Account();
};

}  // namespace velmora::formwell
