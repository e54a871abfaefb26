// Fronts, connections, request plumbing and the control calls.
#include "ctp/paper/exchange.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ctp/constants.h"
#include "ctp/paper/comb_lots.h"
#include "ctp/paper/errors.h"
#include "ctp/paper/replies.h"

namespace velmora::ctp::paper {

// Keeps the fronts and the sessions connected to them, loads the books that tests prepare, and
// carries answers and returns to the clients. An API object attaches to a front and gets a
// connection number, under which its answers leave through send, where queued cuts and delays are
// applied. Order, trade and combination returns are first appended to the account's flow, then
// sent to its logged-in sessions; replay_flow reads the same flow after a login. Public calls that
// touch shared state take mu_, while the private helpers expect it to be held already, because the
// mutex is not recursive.
Exchange::Exchange(std::string trading_day, FrontSettings settings)
    : trading_day_(std::move(trading_day)), settings_(settings) {}

Exchange::~Exchange() { close(); }

// The front gets only a weak pointer back to the exchange, so the two do not keep each other
// alive. weak_from_this needs the exchange to be owned by a shared_ptr; without one the pointer
// would be empty.
std::shared_ptr<Front> Exchange::open_front(FrontKind kind, int port) {
  auto front = std::make_shared<Front>(kind, port, weak_from_this());
  register_front(front);
  std::lock_guard lock(mu_);
  fronts_.push_back(front);
  return front;
}

// Runs once: closed_ turns later calls, including the destructor's after an explicit close, into
// no-ops. The fronts are copied so that they can be closed with mu_ released, and drop_connections
// must also be called without it since it locks mu_ itself.
void Exchange::close() {
  std::vector<std::shared_ptr<Front>> fronts;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    fronts = fronts_;
  }
  for (auto& f : fronts) f->close();
  drop_connections(nullptr, kReasonNetworkReadFailed, true);
}

// Returns the new connection number, or 0 when the exchange is closed, the front is down or it is
// of the wrong kind. Numbers start at 1, so 0 is never a connection.
int Exchange::attach(const std::shared_ptr<Front>& front,
                     const std::shared_ptr<TraderClient>& client) {
  std::lock_guard lock(mu_);
  if (closed_ || !front->up() || front->kind() != FrontKind::trader) return 0;
  int conn = ++next_conn_;
  TraderSession& s = trader_sessions_[conn];
  s.front = front;
  s.client = client;
  return conn;
}

int Exchange::attach(const std::shared_ptr<Front>& front, const std::shared_ptr<MdClient>& client) {
  std::lock_guard lock(mu_);
  if (closed_ || !front->up() || front->kind() != FrontKind::md) return 0;
  // Both kinds of session draw on one counter, so a number is found in at most one of the two maps
  // and detach can erase it from both without looking up its kind.
  int conn = ++next_conn_;
  MdSession& s = md_sessions_[conn];
  s.front = front;
  s.client = client;
  return conn;
}

void Exchange::detach(int conn) {
  std::lock_guard lock(mu_);
  trader_sessions_.erase(conn);
  md_sessions_.erase(conn);
}

// Knows trader connections only; for any other number it returns false and leaves out untouched.
bool Exchange::front_info(int conn, CThostFtdcFrontInfoField& out) {
  std::lock_guard lock(mu_);
  auto* s = trader_session(conn);
  if (!s) return false;
  out.FrontAddr = s->front->address();
  out.FTDPkgFreq = settings_.FTDPkgFreq;
  out.QryFreq = settings_.QryFreq;
  return true;
}

// The pointer leads into the map, so it holds only while mu_ is held and the session is not
// erased.
Exchange::TraderSession* Exchange::trader_session(int conn) {
  auto it = trader_sessions_.find(conn);
  return it == trader_sessions_.end() ? nullptr : &it->second;
}

// Uses up one queued code per call, oldest first; nullopt means that none is queued for this
// request.
std::optional<int> Exchange::forced_return_code(const std::string& request) {
  auto it = return_codes_.find(request);
  if (it == return_codes_.end() || it->second.empty()) return std::nullopt;
  int code = it->second.front();
  it->second.pop_front();
  return code;
}

// Posts the answers of one request, cut short, delayed or withheld when a test asked so.
void Exchange::send(int conn, const std::string& request, Replies& replies) {
  // With the session gone, nothing is taken from the queues, so a cut or delay waits for the next
  // answer that has a connection.
  auto* s = trader_session(conn);
  if (!s) return;
  if (auto cut = answer_cuts_.find(request); cut != answer_cuts_.end() && !cut->second.empty()) {
    // Whatever the count, the last record never comes.
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(cut->second.front()),
                                                   replies.empty() ? 0 : replies.size() - 1);
    // One cut serves one whole answer. Of 5 replies, a cut of 2 keeps 2 and a cut of 9 keeps 4; an
    // empty answer stays empty. Cutting comes before the delay, so a withheld answer is stored
    // already shortened.
    cut->second.pop_front();
    replies.resize(kept);
  }
  double delay = 0.0;
  auto it = answer_delays_.find(request);
  if (it != answer_delays_.end() && !it->second.empty()) {
    delay = it->second.front();
    it->second.pop_front();
    if (delay < 0) {
      // Stored with the connection number rather than the client, so that release_answers can skip
      // connections that have ended since.
      for (auto& r : replies) withheld_[request].emplace_back(conn, std::move(r));
      replies.clear();
      return;
    }
  }
  for (auto& r : replies) s->client->deliver(conn, std::move(r), delay);
  replies.clear();
}

// A null front means all fronts. With reconnect true the fronts keep their up state, so clients
// may attach again at once.
void Exchange::drop_connections(const std::shared_ptr<Front>& front, int reason, bool reconnect) {
  std::lock_guard lock(mu_);
  // Taken down under the same lock that attach checks up() with, so no client can slip in between
  // this and the end of the sessions below.
  if (front && !reconnect) front->set_up(false);
  if (!front && !reconnect)
    for (auto& f : fronts_) f->set_up(false);
  for (auto it = trader_sessions_.begin(); it != trader_sessions_.end();) {
    if (front && it->second.front != front) {
      ++it;
      continue;
    }
    it->second.client->dropped(it->first, reason);
    it = trader_sessions_.erase(it);
  }
  for (auto it = md_sessions_.begin(); it != md_sessions_.end();) {
    if (front && it->second.front != front) {
      ++it;
      continue;
    }
    it->second.client->dropped(it->first, reason);
    it = md_sessions_.erase(it);
  }
}

// Only lets clients attach again; sessions ended by drop_connections are not brought back. After
// close it does nothing.
void Exchange::restore(const std::shared_ptr<Front>& front) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (front) {
    front->set_up(true);
  } else {
    for (auto& f : fronts_) f->set_up(true);
  }
}

// Uses find rather than operator[], which would quietly create an empty account for a mistyped
// user.
Account& Exchange::account_named(const std::string& user) {
  auto it = accounts_.find(user);
  if (it == accounts_.end()) throw std::invalid_argument("no account " + user);
  return it->second;
}

// Right-aligns the number with spaces to 12 characters: 42 becomes ten spaces and "42". Positive
// ids of up to 12 digits therefore sort as text in numeric order.
std::string Exchange::padded(long long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12lld", n);
  return buf;
}

// ---- control ------------------------------------------------------------

void Exchange::add_account(const Account& account) {
  std::lock_guard lock(mu_);
  Account& a = accounts_[account.UserID];
  a = account;
  a.funds.BrokerID = a.BrokerID;
  a.funds.AccountID = a.UserID;
  a.funds.TradingDay = trading_day_;
  if (a.funds.CurrencyID.empty()) a.funds.CurrencyID = "CNY";
  a.funds.SettlementID = 1;
}

// Replaces the funds record as a whole rather than adding to it; the broker and account ids come
// from the account, whatever the caller put there.
void Exchange::load_funds(const std::string& user, const CThostFtdcTradingAccountField& funds) {
  std::lock_guard lock(mu_);
  Account& a = account_named(user);
  CThostFtdcTradingAccountField f = funds;
  f.BrokerID = a.BrokerID;
  f.AccountID = a.UserID;
  if (f.CurrencyID.empty()) f.CurrencyID = "CNY";
  f.SettlementID = 1;
  a.funds = f;
}

void Exchange::load_instruments(const std::vector<CThostFtdcInstrumentField>& v) {
  std::lock_guard lock(mu_);
  for (const auto& i : v) {
    // An instrument keeps the place of its first load; loading it again replaces the record
    // without listing it twice.
    if (!instruments_.count(i.InstrumentID)) instrument_order_.push_back(i.InstrumentID);
    instruments_[i.InstrumentID] = i;
  }
}

void Exchange::load_margin_rates(const std::vector<CThostFtdcInstrumentMarginRateField>& v) {
  std::lock_guard lock(mu_);
  // Keyed by InstrumentID, so a later record for the same id replaces the earlier one.
  for (const auto& r : v) margin_rates_[r.InstrumentID] = r;
}

void Exchange::load_commission_rates(
    const std::vector<CThostFtdcInstrumentCommissionRateField>& v) {
  std::lock_guard lock(mu_);
  for (const auto& r : v) commission_rates_[r.InstrumentID] = r;
}

void Exchange::load_option_trade_costs(const std::vector<CThostFtdcOptionInstrTradeCostField>& v) {
  std::lock_guard lock(mu_);
  for (const auto& r : v) option_trade_costs_[r.InstrumentID] = r;
}

void Exchange::load_option_commission_rates(
    const std::vector<CThostFtdcOptionInstrCommRateField>& v) {
  std::lock_guard lock(mu_);
  for (const auto& r : v) option_commission_rates_[r.InstrumentID] = r;
}

void Exchange::load_comb_legs(const std::vector<CThostFtdcCombLegField>& v) {
  std::lock_guard lock(mu_);
  // Legs are appended, unlike the rates, so a second load adds to the first.
  comb_legs_.insert(comb_legs_.end(), v.begin(), v.end());
}

void Exchange::load_position_details(const std::string& user,
                                     const std::vector<CThostFtdcInvestorPositionDetailField>& v) {
  std::lock_guard lock(mu_);
  Account& a = account_named(user);
  for (auto d : v) {
    if (d.BrokerID.empty()) d.BrokerID = a.BrokerID;
    if (d.InvestorID.empty()) d.InvestorID = a.UserID;
    if (d.TradingDay.empty()) d.TradingDay = trading_day_;
    if (d.HedgeFlag == '\0') d.HedgeFlag = THOST_FTDC_HF_Speculation;
    if (d.TradeType == '\0') d.TradeType = THOST_FTDC_TRDT_Common;
    // Zero counts as left out here. Lots opened today are margined at their open price, older ones
    // at the last settlement price. This has to precede the ExchMargin default, which copies the
    // result.
    if (d.Margin == 0.0)
      d.Margin = margin_of(d.InstrumentID, d.Direction,
                           is_today(d) ? d.OpenPrice : d.LastSettlementPrice, d.Volume);
    if (d.ExchMargin == 0.0) d.ExchMargin = d.Margin;
    // A loaded lot reports its open volume there unless the loader says otherwise.
    if (d.TimeFirstVolume == 0 && counts_time_first(d.ExchangeID)) d.TimeFirstVolume = d.Volume;
    a.details.push_back(d);
  }
}

void Exchange::load_combine_details(
    const std::string& user, const std::vector<CThostFtdcInvestorPositionCombineDetailField>& v) {
  std::lock_guard lock(mu_);
  Account& a = account_named(user);
  // Checks the whole batch before the first row is added, so a refused load leaves the account as
  // it was. The position details must be loaded beforehand, since the rows are checked against the
  // account's lots.
  check_loaded_combinations(a, v);
  for (auto c : v) {
    // What the loader leaves out, as a combination formed here reports it: the leg's margin
    // rates, and its lots' share of the margin of the detail that holds them.
    if (c.MarginRateByMoney == 0.0 && c.MarginRateByVolume == 0.0) {
      // Margin rates have to be loaded by now: without them held_margin_rates gives 0 and 0.
      const HeldMarginRates rates = held_margin_rates(c.InstrumentID, c.Direction);
      c.MarginRateByMoney = rates.MarginRateByMoney;
      c.MarginRateByVolume = rates.MarginRateByVolume;
    }
    const Detail* d = find_detail(a.details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived);
    // Guards the division below. A detail of 10 lots with margin 5000 gives a row with TotalAmt 4
    // a margin of 5000 * 4 / 10 = 2000.
    if (d && d->Volume > 0) {
      if (c.Margin == 0.0) c.Margin = d->Margin * c.TotalAmt / d->Volume;
      if (c.ExchMargin == 0.0) c.ExchMargin = d->ExchMargin * c.TotalAmt / d->Volume;
    }
    a.combine_details.push_back(c);
  }
}

void Exchange::load_orders(const std::string& user, const std::vector<CThostFtdcOrderField>& v) {
  std::lock_guard lock(mu_);
  Account& a = account_named(user);
  for (const auto& o : v) {
    add_order(a, o);
    // Recorded but not delivered: a loaded order reaches a client only when replay_flow runs after
    // a login.
    a.flow.push_back({o, std::nullopt, std::nullopt});
    try {
      // stoll skips leading spaces, so a padded "   7" counts as 7. It throws on text without a
      // leading number or out of range; such a reference is passed over and the maximum stays.
      a.max_order_ref = std::max(a.max_order_ref, std::stoll(o.OrderRef));
    } catch (...) {
    }
  }
}

// Adds to the trade list and the flow only. Positions and funds do not move, so their effect has
// to be loaded separately.
void Exchange::load_trades(const std::string& user, const std::vector<CThostFtdcTradeField>& v) {
  std::lock_guard lock(mu_);
  Account& a = account_named(user);
  for (const auto& t : v) {
    a.trades.push_back(t);
    a.flow.push_back({std::nullopt, t, std::nullopt});
  }
}

void Exchange::push_order_directive(const OrderDirective& d) {
  std::lock_guard lock(mu_);
  directives_.push_back(d);
}

void Exchange::refuse_authentication(int ErrorID, const std::string& ErrorMsg, int times) {
  std::lock_guard lock(mu_);
  refuse_auth_.info = rsp_info(ErrorID, ErrorMsg);
  refuse_auth_.times = times;
}

// Sets the count rather than adding to it: a new call replaces what was left of the earlier
// refusal for that kind of front.
void Exchange::refuse_login(FrontKind kind, int ErrorID, const std::string& ErrorMsg, int times) {
  std::lock_guard lock(mu_);
  Refusal& r = kind == FrontKind::trader ? refuse_trader_login_ : refuse_md_login_;
  r.info = rsp_info(ErrorID, ErrorMsg);
  r.times = times;
}

// Appends to the codes already queued for the request, so successive calls take effect in turn;
// times of 0 or less adds nothing.
void Exchange::set_return_code(const std::string& request, int code, int times) {
  std::lock_guard lock(mu_);
  for (int i = 0; i < times; ++i) return_codes_[request].push_back(code);
}

void Exchange::delay_answer(const std::string& request, double delay, int times) {
  std::lock_guard lock(mu_);
  for (int i = 0; i < times; ++i) answer_delays_[request].push_back(delay);
}

void Exchange::cut_answer(const std::string& request, int records, int times) {
  // A negative count would turn into a huge size_t in send and keep all but the last record.
  if (records < 0) throw std::invalid_argument("records must not be negative");
  std::lock_guard lock(mu_);
  for (int i = 0; i < times; ++i) answer_cuts_[request].push_back(records);
}

void Exchange::release_answers(const std::string& request) {
  std::lock_guard lock(mu_);
  // Drops the withholdings not yet used, even when no answer is being held; ordinary delays stay
  // queued.
  if (auto it = answer_delays_.find(request); it != answer_delays_.end())
    std::erase_if(it->second, [](double delay) { return delay < 0; });
  // extract moves the held answers out of the map, so they are sent once, in the order they were
  // stored.
  auto held = withheld_.extract(request);
  if (held.empty()) return;
  for (auto& [conn, r] : held.mapped())
    if (auto* s = trader_session(conn)) s->client->deliver(conn, std::move(r), 0.0);
}

CThostFtdcTradingAccountField Exchange::funds_of(const std::string& user) {
  std::lock_guard lock(mu_);
  return funds(account_named(user));
}

std::vector<CThostFtdcInvestorPositionField> Exchange::positions_of(const std::string& user) {
  std::lock_guard lock(mu_);
  return positions(account_named(user));
}

std::vector<CThostFtdcInvestorPositionDetailField> Exchange::details_of(const std::string& user) {
  std::lock_guard lock(mu_);
  return account_named(user).details;
}

std::vector<CThostFtdcOrderField> Exchange::orders_of(const std::string& user) {
  std::lock_guard lock(mu_);
  return account_named(user).orders;
}

std::vector<CThostFtdcTradeField> Exchange::trades_of(const std::string& user) {
  std::lock_guard lock(mu_);
  return account_named(user).trades;
}

// ---- private flow ---------------------------------------------------------

void Exchange::push_order(Account& a, const CThostFtdcOrderField& o) {
  a.flow.push_back({o, std::nullopt, std::nullopt});
  deliver_flow(a, a.flow.back(), a.flow.size() - 1);
}

void Exchange::push_trade(Account& a, const CThostFtdcTradeField& t) {
  a.flow.push_back({std::nullopt, t, std::nullopt});
  deliver_flow(a, a.flow.back(), a.flow.size() - 1);
}

void Exchange::push_comb_action(Account& a, const CThostFtdcCombActionField& c) {
  a.flow.push_back({std::nullopt, std::nullopt, c});
  deliver_flow(a, a.flow.back(), a.flow.size() - 1);
}

namespace {

// Relies on one of the three members being set: an item with neither order nor comb_action is
// taken to hold a trade.
TraderCallback flow_callback(const Account::FlowItem& item) {
  if (item.order) return rtn(&CThostFtdcTraderSpi::OnRtnOrder, *item.order);
  if (item.comb_action) return rtn(&CThostFtdcTraderSpi::OnRtnCombAction, *item.comb_action);
  return rtn(&CThostFtdcTraderSpi::OnRtnTrade, *item.trade);
}

// These names are the keys under which delay_answer and cut_answer must be called to affect
// returns, as in delay_answer("OnRtnOrder", ...).
const char* flow_name(const Account::FlowItem& item) {
  if (item.order) return "OnRtnOrder";
  if (item.comb_action) return "OnRtnCombAction";
  return "OnRtnTrade";
}

}  // namespace

// Every logged-in session of the account receives the account's returns, each kind delayed or
// withheld, as an answer is, when a test asked so.
void Exchange::deliver_flow(Account& a, const Account::FlowItem& item, std::size_t index) {
  for (auto& [conn, s] : trader_sessions_) {
    if (!s.logged_in || s.UserID != a.UserID) continue;
    Replies replies{flow_callback(item)};
    // Each session's send uses up its own queued entry, so with two sessions logged in, one queued
    // delay holds back only the first. A cut loses the return altogether, as it is a single
    // record.
    send(conn, flow_name(item), replies);
    // Kept on the client, not the session, so the count survives a dropped connection and a later
    // resume can start from it. It advances for withheld and cut returns too.
    s.client->private_seen = index + 1;
  }
}

// After a login: restart replays the day's returns, resume those this API
// object has not had yet, quick and none nothing.
void Exchange::replay_flow(int conn, TraderSession& s, Account& a) {
  std::size_t from;
  switch (s.private_mode) {
    case THOST_TERT_RESTART:
      from = 0;
      break;
    case THOST_TERT_RESUME:
      // private_seen is a count and so also the index of the first return not yet had: with 3 seen
      // of 5, items 3 and 4 are replayed.
      from = s.client->private_seen;
      break;
    default:
      // Marks the existing flow as seen, so a later resume does not bring back what this login
      // skipped.
      s.client->private_seen = a.flow.size();
      return;
  }
  for (std::size_t i = from; i < a.flow.size(); ++i)
    s.client->deliver(conn, flow_callback(a.flow[i]));
  s.client->private_seen = a.flow.size();
}

}  // namespace velmora::ctp::paper
