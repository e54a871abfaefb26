// The paper exchange: one simulated broker with its trading and market-data
// fronts. It keeps accounts, instruments, rates, quotes, orders, trades,
// position details and combination details, answers the requests of the
// API objects connected to its fronts and pushes their returns and ticks.
//
// One lock guards everything; callbacks are never run under it: they are
// posted to each API object's callback thread.
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "ctp/md_spi.h"
#include "ctp/paper/client.h"
#include "ctp/paper/front.h"
#include "ctp/trader_spi.h"

namespace velmora::ctp::paper {

using TraderClient = Client<CThostFtdcTraderSpi>;
using MdClient = Client<CThostFtdcMdSpi>;
using TraderCallback = TraderClient::Callback;
using MdCallback = MdClient::Callback;

// A user of the broker and everything the exchange keeps for it.
struct Account {
  std::string BrokerID, UserID, Password, AppID, AuthCode;
  CThostFtdcTradingAccountField funds;  // PreBalance, Deposit, Withdraw and the sums of the day
  long long max_order_ref = 0;  // order references are text; keep the largest numeric one
  std::vector<CThostFtdcInvestorPositionDetailField> details;
  std::vector<CThostFtdcInvestorPositionCombineDetailField> combine_details;
  std::vector<CThostFtdcOrderField> orders;
  std::vector<CThostFtdcTradeField> trades;
  // Every order's (FrontID, SessionID, OrderRef): a new order must not repeat one.
  std::set<std::tuple<int, int, std::string>> order_refs;
  // The places of the orders that may still be in the book, ascending. An order leaves the
  // book for good, so each walk over the live orders drops those that left (each_live).
  mutable std::vector<std::size_t> live;
  // The combination each opening spread order forms, by the order's place: all its fills join it.
  std::map<std::size_t, std::string> spread_combination;
  // Commission of the day by instrument and position direction.
  std::map<std::pair<std::string, char>, double> commission;
  // The private flow: order, trade and combination-action returns in the order they were sent.
  struct FlowItem {
    std::optional<CThostFtdcOrderField> order;
    std::optional<CThostFtdcTradeField> trade;
    std::optional<CThostFtdcCombActionField> comb_action;
  };
  std::vector<FlowItem> flow;
};

// Dalian and Guangzhou report on each position detail the lots still open
// counted in the time order of opening (TimeFirstVolume): an opening puts its
// volume there and a close, which takes the oldest lots first, takes from it.
// Details on the other exchanges carry 0.
inline bool counts_time_first(const std::string& exchange) {
  return exchange == "DCE" || exchange == "GFEX";
}

// The lots a detail counts as held in positions and position profit: on DCE and GFEX those of
// TimeFirstVolume, the same lots a close books its profit on, so that close profit and position
// profit add up to the whole result whichever lots the close took by Volume; elsewhere Volume.
inline int held_lots(const CThostFtdcInvestorPositionDetailField& d) {
  return counts_time_first(d.ExchangeID) ? d.TimeFirstVolume : d.Volume;
}

// Orders still in the exchange's book (or on their way there).
inline bool order_alive(const CThostFtdcOrderField& o) {
  return o.OrderStatus == THOST_FTDC_OST_Unknown ||
         o.OrderStatus == THOST_FTDC_OST_NoTradeQueueing ||
         o.OrderStatus == THOST_FTDC_OST_PartTradedQueueing;
}

// Calls f(index) for each live order of a, in book order, forgetting those that left the book.
template <class F>
void each_live(const Account& a, F&& f) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < a.live.size(); ++i) {
    const std::size_t index = a.live[i];
    if (!order_alive(a.orders[index])) continue;
    a.live[kept++] = index;
    f(index);
  }
  a.live.resize(kept);
}

// Enters an order into the account's book and its indexes.
inline std::size_t add_order(Account& a, const CThostFtdcOrderField& o) {
  a.orders.push_back(o);
  a.order_refs.insert({o.FrontID, o.SessionID, o.OrderRef});
  if (order_alive(o)) a.live.push_back(a.orders.size() - 1);
  return a.orders.size() - 1;
}

// What the next order insert meets, set from tests.
struct OrderDirective {
  enum Kind { fill, partly_fill, reject } kind = fill;
  int volume = 0;                                           // partly_fill
  double price = std::numeric_limits<double>::quiet_NaN();  // NaN: the order's own price
  int ErrorID = 0;                                          // reject
  std::string ErrorMsg;
};

// What an opening order holds: margin, commission and, for a bought option, the premium.
struct OrderCost {
  double margin = 0.0, commission = 0.0, cash = 0.0;
  double total() const { return margin + commission + cash; }
};

// The margin rates a held lot reports (a position detail or a combination detail): its side of
// the account's rates for the instrument.
struct HeldMarginRates {
  double MarginRateByMoney = 0.0, MarginRateByVolume = 0.0;
};

struct FrontSettings {
  int FTDPkgFreq = 6;
  int QryFreq = 6;
  int FrontID = 1;
};

class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  explicit Exchange(std::string trading_day, FrontSettings settings = {});
  ~Exchange();

  // Fronts. port 0: the system chooses.
  std::shared_ptr<Front> open_front(FrontKind kind, int port);
  void close();  // closes every front and drops every connection (reason 0x1001)

  // Connections, from the API objects.
  int attach(const std::shared_ptr<Front>& front, const std::shared_ptr<TraderClient>& client);
  int attach(const std::shared_ptr<Front>& front, const std::shared_ptr<MdClient>& client);
  void detach(int conn);
  bool front_info(int conn, CThostFtdcFrontInfoField& out);

  // Trader requests: the request's return code; the answers are posted.
#define VELMORA_PAPER_REQ(name, Rec, arg) int name(int conn, const Rec& req, int nRequestID);
  VELMORA_CTP_TRADER_REQ(VELMORA_PAPER_REQ)
#undef VELMORA_PAPER_REQ
  // Market-data requests.
  int MdReqUserLogin(int conn, const CThostFtdcReqUserLoginField& req, int nRequestID);
  int SubscribeMarketData(int conn, const std::vector<std::string>& ids);
  int UnSubscribeMarketData(int conn, const std::vector<std::string>& ids);

  // Control, for tests and the demo.
  void add_account(const Account& account);
  // The account's funds at the start of the session: PreBalance, Deposit,
  // Withdraw and the day's figures so far; the rest is computed.
  void load_funds(const std::string& user, const CThostFtdcTradingAccountField& funds);
  void load_instruments(const std::vector<CThostFtdcInstrumentField>& v);
  void load_margin_rates(const std::vector<CThostFtdcInstrumentMarginRateField>& v);
  void load_commission_rates(const std::vector<CThostFtdcInstrumentCommissionRateField>& v);
  void load_option_trade_costs(const std::vector<CThostFtdcOptionInstrTradeCostField>& v);
  void load_option_commission_rates(const std::vector<CThostFtdcOptionInstrCommRateField>& v);
  void load_comb_legs(const std::vector<CThostFtdcCombLegField>& v);
  void load_position_details(const std::string& user,
                             const std::vector<CThostFtdcInvestorPositionDetailField>& v);
  void load_combine_details(const std::string& user,
                            const std::vector<CThostFtdcInvestorPositionCombineDetailField>& v);
  void load_orders(const std::string& user, const std::vector<CThostFtdcOrderField>& v);
  void load_trades(const std::string& user, const std::vector<CThostFtdcTradeField>& v);
  void publish(const CThostFtdcDepthMarketDataField& tick);
  void push_order_directive(const OrderDirective& d);
  void refuse_authentication(int ErrorID, const std::string& ErrorMsg, int times);
  void refuse_login(FrontKind kind, int ErrorID, const std::string& ErrorMsg, int times);
  void set_return_code(const std::string& request, int code, int times);
  // delay < 0: the answer is withheld until release_answers.
  void delay_answer(const std::string& request, double delay, int times);
  // The next `times` answers of `request` stop after `records` of their records: the rest, and
  // so the answer's last record, never come, as with an answer lost on its way.
  void cut_answer(const std::string& request, int records, int times);
  // Sends the withheld answers of `request` to the connections still up; its answers are
  // withheld no more.
  void release_answers(const std::string& request);
  // Ends the connections of one front (or of every front when null) with
  // `reason`; when `reconnect` is false the front stays down until restored.
  void drop_connections(const std::shared_ptr<Front>& front, int reason, bool reconnect);
  void restore(const std::shared_ptr<Front>& front);
  std::string trading_day() const { return trading_day_; }

  // Read access for tests: copies of the books.
  CThostFtdcTradingAccountField funds_of(const std::string& user);
  std::vector<CThostFtdcInvestorPositionField> positions_of(const std::string& user);
  std::vector<CThostFtdcInvestorPositionDetailField> details_of(const std::string& user);
  std::vector<CThostFtdcOrderField> orders_of(const std::string& user);
  std::vector<CThostFtdcTradeField> trades_of(const std::string& user);

 private:
  struct TraderSession {
    std::shared_ptr<Front> front;
    std::shared_ptr<TraderClient> client;
    bool authenticated = false, logged_in = false;
    std::string BrokerID, UserID;
    int SessionID = 0;
    int private_mode = 2;  // THOST_TERT_QUICK
  };
  struct MdSession {
    std::shared_ptr<Front> front;
    std::shared_ptr<MdClient> client;
    bool logged_in = false;
    std::set<std::string> subscribed;
  };
  struct Book {  // what is left of the current quote's five levels
    double ask[5]{}, bid[5]{};
    int ask_volume[5]{}, bid_volume[5]{};
  };
  using Replies = std::vector<TraderCallback>;

  // Request plumbing (lock held).
  TraderSession* trader_session(int conn);
  std::optional<int> forced_return_code(const std::string& request);
  void send(int conn, const std::string& request, Replies& replies);
  // A control call's account; std::invalid_argument when there is none.
  Account& account_named(const std::string& user);
  // std::invalid_argument naming the first of the combination details `rows` that cannot stand
  // on a's lots as a combination the exchange formed itself. comb_loads.cpp
  void check_loaded_combinations(
      const Account& a,
      const std::vector<CThostFtdcInvestorPositionCombineDetailField>& rows) const;

  // Private flow (lock held).
  void push_order(Account& a, const CThostFtdcOrderField& o);
  void push_trade(Account& a, const CThostFtdcTradeField& t);
  void push_comb_action(Account& a, const CThostFtdcCombActionField& c);
  void deliver_flow(Account& a, const Account::FlowItem& item, std::size_t index);
  void replay_flow(int conn, TraderSession& s, Account& a);

  // Orders and accounting (lock held).
  std::optional<CThostFtdcRspInfoField> check_order(const Account& a, const TraderSession& s,
                                                    const CThostFtdcInputOrderField& in);
  void match(Account& a, std::size_t index, std::optional<OrderDirective> directive);
  void match_book(Account& a, std::size_t index);
  void match_resting(const std::string& instrument);
  void fill(Account& a, std::size_t index, int volume, double price);
  // An order trading `volume` more lots: its volumes, status and time.
  void trade_on(CThostFtdcOrderField& o, int volume);
  // The trade record of `volume` lots of order o at `price`, with a new trade id.
  CThostFtdcTradeField trade_for(const CThostFtdcOrderField& o, int volume, double price);
  // A spread order against its legs' books, and its fills: a trade per leg. spread_fills.cpp
  void match_spread(Account& a, std::size_t index);
  void fill_spread(Account& a, std::size_t index, int volume, const double (&price)[2]);
  // What a spread order's fill books: an opening forms a combination of the two legs' lots, a
  // close takes its legs' lots in the order a client books a combination order's close.
  // spread_books.cpp
  void book_spread_open(Account& a, std::size_t index, const CThostFtdcTradeField (&t)[2]);
  void book_spread_close(Account& a, const std::string& spread, const CThostFtdcTradeField (&t)[2]);
  void cancel(Account& a, std::size_t index);
  // A fill's option premium (none for a future).
  void book_premium(Account& a, const CThostFtdcTradeField& t);
  void book_trade(Account& a, const CThostFtdcTradeField& t);
  // A single-leg close: the passes below over its instrument. closes.cpp
  void book_close(Account& a, const CThostFtdcTradeField& t);
  // The passes a close runs. Whether closing trade t may take lots of detail d; close profit of
  // q lots of d at t's price; q lots of d taken by t (volume, margin, commission, and the close
  // profit where it goes with the volume).
  bool admits(const CThostFtdcInvestorPositionDetailField& d, const CThostFtdcTradeField& t) const;
  void book_close_profit(Account& a, const CThostFtdcTradeField& t,
                         CThostFtdcInvestorPositionDetailField& d, int q);
  void take_closed(Account& a, const CThostFtdcTradeField& t,
                   CThostFtdcInvestorPositionDetailField& d, int q);
  // DCE and GFEX: t's close profit over TimeFirstVolume, the lots open longest first.
  void book_time_first(Account& a, const CThostFtdcTradeField& t);
  // Takes up to `left` plain lots (trade type not "4"), oldest first; the lots still to take.
  int close_plain(Account& a, const CThostFtdcTradeField& t, int left);
  // Takes up to `left` combined lots, with their share of the combinations that `keep` lets
  // through, in unwinding order; notes each combination touched (first touched first) and gives
  // the lots still to take.
  int close_combined(
      Account& a, const CThostFtdcTradeField& t, int left,
      const std::function<bool(const CThostFtdcInvestorPositionCombineDetailField&)>& keep,
      std::vector<std::string>& touched);
  // Each combination named whose sides hold different lots gives up its larger side's surplus,
  // oldest first, back into plain lots.
  void rebalance(Account& a, const std::vector<std::string>& touched);
  double commission_of(const Account& a, const std::string& instrument, char offset, double price,
                       int volume, bool today) const;
  double margin_of(const std::string& instrument, char direction, double price, int volume) const;
  // 0 and 0 without rates for the instrument or its product.
  HeldMarginRates held_margin_rates(const std::string& instrument, char direction) const;
  // The instruments an order on `info` trades, each with its direction: the instrument itself,
  // or a spread's two legs (none for a spread id that does not name two). order_costs.cpp
  std::vector<std::pair<std::string, char>> traded_legs(const CThostFtdcInstrumentField& info,
                                                        char direction) const;
  // What an opening order holds while it lives: at its limit price, else (a market order, or a
  // spread's legs) at each instrument's reference price.
  OrderCost opening_cost(const Account& a, const std::string& instrument, char direction,
                         char price_type, double limit_price, int volume) const;
  // Last price of the current quote, else the previous settlement price, else 0.
  double reference_price(const std::string& instrument) const;
  double mark_price(const CThostFtdcInvestorPositionDetailField& d) const;
  // Open volume of `held` direction that an order with `offset` may close.
  int closable(const Account& a, const std::string& instrument, char held, char offset) const;
  CThostFtdcTradingAccountField funds(const Account& a) const;
  std::vector<CThostFtdcInvestorPositionField> positions(const Account& a) const;
  const CThostFtdcInstrumentField* instrument(const std::string& id) const;
  bool is_today(const CThostFtdcInvestorPositionDetailField& d) const {
    return d.OpenDate == trading_day_;
  }
  std::string next_order_sys_id() { return padded(++order_sys_seq_); }
  std::string next_trade_id() { return padded(++trade_seq_); }
  static std::string padded(long long n);
  std::string now() const { return clock_; }

  mutable std::mutex mu_;
  std::string trading_day_;
  FrontSettings settings_;
  std::string clock_ = "09:00:00";
  bool closed_ = false;
  std::vector<std::shared_ptr<Front>> fronts_;
  int next_conn_ = 0;
  int next_session_ = 0;
  std::map<int, TraderSession> trader_sessions_;
  std::map<int, MdSession> md_sessions_;

  std::map<std::string, Account> accounts_;  // by UserID
  std::map<std::string, CThostFtdcInstrumentField> instruments_;
  std::vector<std::string> instrument_order_;
  std::map<std::string, CThostFtdcInstrumentMarginRateField> margin_rates_;
  std::map<std::string, CThostFtdcInstrumentCommissionRateField> commission_rates_;
  std::map<std::string, CThostFtdcOptionInstrTradeCostField> option_trade_costs_;
  std::map<std::string, CThostFtdcOptionInstrCommRateField> option_commission_rates_;
  std::vector<CThostFtdcCombLegField> comb_legs_;
  std::map<std::string, CThostFtdcDepthMarketDataField> quotes_;
  std::map<std::string, Book> books_;
  long long order_sys_seq_ = 0, trade_seq_ = 0, sequence_no_ = 0;

  std::deque<OrderDirective> directives_;
  struct Refusal {
    CThostFtdcRspInfoField info;
    int times = 0;
  };
  Refusal refuse_auth_, refuse_trader_login_, refuse_md_login_;
  // A refusal a test asked for, used up one login at a time.
  static std::optional<CThostFtdcRspInfoField> take_refusal(Refusal& r);
  CThostFtdcRspUserLoginField login_answer(const CThostFtdcReqUserLoginField& req) const;
  std::map<std::string, std::deque<int>> return_codes_;
  std::map<std::string, std::deque<double>> answer_delays_;
  std::map<std::string, std::deque<int>> answer_cuts_;
  // Withheld answers by request, each with its connection.
  std::map<std::string, std::vector<std::pair<int, TraderCallback>>> withheld_;
};

}  // namespace velmora::ctp::paper
