#include "korvane/kernel/operation_table.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/gil.h"
#include "core/repr.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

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
  for (OperationRow& r : rows) entries_.push_back(Entry{std::move(r), nullptr});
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
  if (e.run) throw std::logic_error("operation registered twice: " + std::string(name));
  e.run = run;
  return true;
}

OperationRows::AnyFunction OperationRows::replace(Channel channel, std::string_view name,
                                                  AnyFunction run) {
  std::lock_guard lk(m_);
  return std::exchange(entry(channel, name).run, run);
}

std::optional<OpResult> OperationRows::serve(Channel channel, RequestItem& item, nb::handle dict,
                                             Invoke invoke, void* s) const {
  const core::Value* name = item.values.find("reqfuncname");
  if (!name) throw Refusal{"请求缺少reqfuncname"};
  const std::string* text = std::get_if<std::string>(name);
  std::optional<Entry> op;
  if (text) op = find(channel, *text);
  if (!op) {
    if (unknown_ == UnknownName::Drop) return std::nullopt;
    throw Refusal{"未知的请求名称" + core::repr_value(*name)};
  }
  if (!op->run) throw Refusal{"此版本尚未提供该功能:" + *text};
  // The answer goes under the request's ReqID: a request without one is refused before it runs,
  // so that no order goes out under an answer saying it did not.
  if (!item.ReqID) throw Refusal{"请求缺少ReqID"};
  // Nor does a request whose answer could not be told apart by its ReqID.
  if (!usable_answer_key(item.ReqID.get())) throw Refusal{"ReqID不能作为应答的键"};
  OpCall call{item.values, {}, {}, op->row.block, item.unfit};
  read_(op->row, item, call);
  core::NamedValues before;
  if (op->row.in_place) before = item.values;
  OpResult result;
  {
    core::GilUnlocked unlocked;
    result = invoke(op->run, s, call);
  }
  if (op->row.in_place) write_back(dict, before, item.values);
  return result;
}

}  // namespace velmora::korvane::kernel
