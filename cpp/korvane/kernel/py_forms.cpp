/*
 * Builds Python dicts, tables and events from C++ book records. Orders get their own overloads
 * because each may carry a nested list of trades, which the generic record layer leaves to this
 * code. A typed event is matched to its payload, converted by the overload for that payload and
 * wrapped by one shared helper.
 */
#include "korvane/kernel/py_forms.h"

#include <type_traits>
#include <variant>

namespace velmora::korvane::kernel {

nb::dict to_python(const OrderRecord& r) {
  nb::dict d;
  core::for_each_field(r, [&](const char* name, const auto& v) {
    d[name] = core::to_python(v);
    // A dict keeps insertion order, so adding the list while visiting order_id puts it directly
    // behind that key.
    if (r.trades_list && std::string_view(name) == "order_id") {
      nb::list trades;
      for (const ledger::TradeRecord& t : *r.trades_list) trades.append(to_python(t));
      d["trades_list"] = trades;
    }
  });
  return d;
}

nb::object to_table(const std::vector<OrderRecord>& rows) {
  // The trades of an order are nested records: the mirror carries them as a
  // list column beside the order's own columns.
  nb::object frame = core::to_frame(rows);
  bool any = false;
  for (const OrderRecord& r : rows) any = any || r.trades_list.has_value();
  // With no trades on any row, or no rows at all, the table has no trades_list column.
  if (!any) return frame;
  nb::list col;
  for (const OrderRecord& r : rows) {
    if (!r.trades_list) {
      // A null keeps the column as long as the frame and keeps an order without a list distinct
      // from one whose list is empty.
      col.append(nb::none());
      continue;
    }
    nb::list trades;
    for (const ledger::TradeRecord& t : *r.trades_list) trades.append(to_python(t));
    col.append(trades);
  }
  nb::module_ pl = nb::module_::import_("polars");
  nb::object series = pl.attr("Series")("trades_list", col, nb::arg("strict") = false);
  // Placed right after order_id, as in the order's dict form.
  nb::list names = nb::list(frame.attr("columns"));
  // With order_id at index 2, the trades go in at 3 and later columns move right.
  nb::int_ at = nb::int_(nb::cast<long>(names.attr("index")("order_id")) + 1);
  return frame.attr("insert_column")(at, series);
}

nb::dict event(const char* kind, nb::handle value) {
  nb::dict d;
  d[kind] = value;
  d["return"] = true;
  return d;
}

nb::object event_form(const trader::answers::Event& e) {
  return std::visit(
      [](const auto& v) -> nb::object {
        using E = std::decay_t<decltype(v)>;
        namespace answers = trader::answers;
        if constexpr (std::is_same_v<E, answers::PositionsEvent>) {
          return event("pos", to_python(v.pos));
        } else if constexpr (std::is_same_v<E, answers::AccountEvent>) {
          return event("account", to_python(v.account));
        } else if constexpr (std::is_same_v<E, answers::OrdersEvent>) {
          // A non-empty shared book takes precedence over the copied one; if both are empty, the
          // event carries an empty dict.
          return event("order", v.shared.empty() ? to_python(v.order) : to_python(v.shared));
        } else if constexpr (std::is_same_v<E, answers::TradesEvent>) {
          return event("trade", v.shared.empty() ? to_python(v.trade) : to_python(v.shared));
        } else if constexpr (std::is_same_v<E, answers::InstrumentsEvent>) {
          nb::set ids;
          for (const std::string& id : v.instruments) ids.add(nb::str(id.data(), id.size()));
          return event("instruments", ids);
        } else {
          // An event type added to the variant without a branch here fails to compile.
          static_assert(std::is_same_v<E, answers::InitErrorEvent>);
          return event("init_error", nb::str(v.init_error.data(), v.init_error.size()));
        }
      },
      e);
}

}  // namespace velmora::korvane::kernel
