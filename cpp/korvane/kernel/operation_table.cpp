#include "korvane/kernel/operation_table.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/gil.h"
#include "core/py_text.h"
#include "core/repr.h"
#include "korvane/kernel/instrument_forms.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// The funds the books hold.
OpResult account_reply(trader::ledger::Ledger& books, OpCall&) {
  std::lock_guard lk(books.data_lock);
  return reply(books.AccountDict);
}

// The chain is a table the caller took from get_symbol_option: read where it lives, with the GIL.
OpResult option_reply(trader::ledger::Ledger&, OpCall& c) {
  double price = 0.0;
  long long level = 0;
  core::read_value(c.args.at(0), price, "underlying_price");
  core::read_value(c.args.at(1), level, "price_level");
  nb::gil_scoped_acquire gil;
  return reply_python(option_pick(c.objects.at(2).get(), price, level));
}

}  // namespace

std::vector<OperationRow> trading_rows() {
  using enum Channel;
  const std::vector<const char*> id{"InstrumentID"};
  const std::vector<const char*> option{"InstrumentID", "InputPrice", "UnderlyingPrice",
                                        "HedgeFlag"};
  constexpr bool kBlock = true;
  return {
      // _ctp none: the position as the books hold it; any other value: the recomputed one.
      {Requests, "get_position", {"InstrumentID", "_ctp"}},
      {Requests, "get_account", {}, false, false, &account_reply},
      {Requests, "get_symbol_trade", id},
      {Requests, "get_id_order", {"InstrumentID", "order_id", "OrderMemo"}},
      {Requests, "get_trade_of_order", {"order_id"}},
      {Requests, "get_order_risk", id},
      {Requests, "get_frozen_pos", id},
      {Requests, "get_frozen_margin", id, kBlock},
      {Requests, "get_symbol_option", {"UnderlyingInstrID", "OptionsType"}},
      {Requests,
       "get_option",
       {"underlying_price", "price_level", "group_option"},
       false,
       false,
       &option_reply},
      {Requests, "get_symbol_marginrate", id, kBlock},
      {Requests, "get_symbol_commission", id, kBlock},
      {Requests, "get_trade_commission", {"InstrumentID", "TradeID"}, kBlock},
      {Requests, "get_option_marginrate", option, kBlock},
      {Requests, "get_option_magin", option, kBlock},
      {Requests, "get_option_commission", id, kBlock},
      {Requests, "get_comb_position", {"CombInstrumentID", "best_price"}, kBlock},
      // The quotes the books hold for the two leg ids.
      {Requests, "spread_price", {"leg1", "leg2"}},
  };
}

std::vector<OperationRow> with_trading_rows(std::vector<OperationRow> own) {
  for (OperationRow& r : trading_rows()) own.push_back(std::move(r));
  return own;
}

void required_keys(const OperationRow& row, const RequestItem& item, OpCall& call) {
  for (const char* key : row.keys) {
    const core::Value* v = item.values.find(key);
    if (!v) throw nb::key_error(key);
    call.args.push_back(*v);
    for (const auto& [k, obj] : item.objects)
      if (k == key) call.objects.emplace_back(nb::borrow(obj.ptr()));
  }
}

OperationRows::OperationRows(std::vector<OperationRow> rows, UnknownName unknown,
                             ArgumentReader read)
    : unknown_(unknown), read_(read) {
  for (OperationRow& r : rows) {
    for (const Entry& e : entries_)
      if (e.row.channel == r.channel && e.row.name == r.name)
        throw std::logic_error("two served operations are named " + std::string(r.name));
    entries_.push_back(Entry{std::move(r), nullptr});
  }
}

OperationRows::Entry& OperationRows::entry(Channel channel, std::string_view name) {
  for (Entry& e : entries_)
    if (e.row.channel == channel && e.row.name == name) return e;
  throw std::logic_error("no served operation is named " + std::string(name));
}

std::optional<OperationRows::Entry> OperationRows::find(Channel channel,
                                                        std::string_view name) const {
  std::lock_guard lk(m_);
  for (const Entry& e : entries_)
    if (e.row.channel == channel && e.row.name == name) return e;
  return std::nullopt;
}

bool OperationRows::add(Channel channel, std::string_view name, AnyFunction run) {
  std::lock_guard lk(m_);
  Entry& e = entry(channel, name);
  if (e.run || e.row.alike)
    throw std::logic_error("operation registered twice: " + std::string(name));
  e.run = run;
  return true;
}

OperationRows::AnyFunction OperationRows::replace(Channel channel, std::string_view name,
                                                  AnyFunction run) {
  std::lock_guard lk(m_);
  return std::exchange(entry(channel, name).run, run);
}

std::optional<OpResult> OperationRows::serve(Channel channel, RequestItem& item, nb::handle dict,
                                             Invoke invoke, BooksOf books, void* s) const {
  const core::Value* name = item.values.find("reqfuncname");
  if (!name) throw Refusal{"请求缺少reqfuncname"};
  const std::string* text = std::get_if<std::string>(name);
  std::optional<Entry> op;
  if (text) op = find(channel, *text);
  if (!op) {
    if (unknown_ == UnknownName::Drop) return std::nullopt;
    throw Refusal{"未知的请求名称" + core::repr_value(*name)};
  }
  if (!op->run && !op->row.alike) throw Refusal{"此版本尚未提供该功能:" + *text};
  // The answer goes under the request's ReqID: a request without one is refused before it runs,
  // so that no order goes out under an answer saying it did not.
  if (!item.ReqID) throw Refusal{"请求缺少ReqID"};
  // Nor does a request whose answer could not be told apart by its ReqID.
  if (!usable_answer_key(item.ReqID.get())) throw Refusal{"ReqID不能作为应答的键"};
  // Rather than sent as its text form, another value than the caller's. The ReqID is the
  // answer's key, handed back as it is.
  if (op->row.to_front)
    for (const auto& [key, value] : item.objects)
      if (key != "ReqID") core::refuse_unsendable_value(value.get(), key.c_str());
  OpCall call{item.values, {}, {}, op->row.block, item.unfit};
  read_(op->row, item, call);
  core::NamedValues before;
  if (op->row.in_place) before = item.values;
  OpResult result;
  {
    core::GilUnlocked unlocked;
    result = op->run ? invoke(op->run, s, call) : op->row.alike(books(s), call);
  }
  if (op->row.in_place) write_back(dict, before, item.values);
  return result;
}

}  // namespace velmora::korvane::kernel
