#include "korvane/desk/py_forms.h"

namespace velmora::korvane::desk {

nb::dict to_python(const OrderRecord& r) {
  nb::dict d;
  core::for_each_field(r, [&](const char* name, const auto& v) {
    d[name] = core::to_python(v);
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
  if (!any) return frame;
  nb::list col;
  for (const OrderRecord& r : rows) {
    if (!r.trades_list) {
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
  nb::int_ at = nb::int_(nb::cast<long>(names.attr("index")("order_id")) + 1);
  return frame.attr("insert_column")(at, series);
}

nb::dict event(const char* kind, nb::handle value) {
  nb::dict d;
  d[kind] = value;
  d["return"] = true;
  return d;
}

}  // namespace velmora::korvane::desk
