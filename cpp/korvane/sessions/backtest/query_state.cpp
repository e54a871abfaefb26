/*
 * Guards the numbered requests and the number on the road with one mutex, held only inside each
 * member call, so two calls in a row are not one atomic step. Readers get copies, which stay valid
 * while other threads add; the free functions at the end read such a copy without locking.
 */
#include "korvane/sessions/backtest/query_state.h"

#include <utility>

#include "core/value.h"

namespace velmora::korvane::backtest {

void QueryState::add(int n, core::NamedValues kw) {
  std::lock_guard lk(m_);
  // Adding the same n again replaces the earlier request.
  by_id_[n] = std::move(kw);
}

std::optional<core::NamedValues> QueryState::request(std::optional<int> n) const {
  if (!n) return std::nullopt;
  std::lock_guard lk(m_);
  auto it = by_id_.find(*n);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

std::map<int, core::NamedValues> QueryState::requests() const {
  std::lock_guard lk(m_);
  return by_id_;
}

void QueryState::set_on_road(std::optional<int> n) {
  std::lock_guard lk(m_);
  on_road_ = n;
}

std::optional<int> QueryState::on_road() const {
  std::lock_guard lk(m_);
  return on_road_;
}

std::optional<std::string> request_text(const std::optional<core::NamedValues>& kw,
                                        const char* key) {
  // A missing request and a missing key both end as none.
  const std::string* text = kw ? kw->text(key) : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

bool request_flag(const core::NamedValues& kw, const char* key) {
  const core::Value* v = kw.find(key);
  return v && core::truthy(*v);
}

bool request_flag(const std::optional<core::NamedValues>& kw, const char* key) {
  return kw && request_flag(*kw, key);
}

}  // namespace velmora::korvane::backtest
