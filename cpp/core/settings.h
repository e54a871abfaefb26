// Time-outs and polling intervals of the whole system, in one place so tests
// can shorten them. Values are seconds unless the name says otherwise.
#pragma once

namespace velmora::core {

struct Settings {
  double front_probe_timeout = 2.0;       // one TCP connect while probing fronts
  double connect_watchdog = 30.0;         // first connection of a session
  double query_answer_timeout = 120.0;    // each answer of a query on the road
  double query_result_timeout = 30.0;     // caller waiting for a query result
  double snapshot_result_timeout = 60.0;  // caller waiting for a quote snapshot
  double order_answer_timeout = 30.0;     // insert and cancel answers
  double disconnect_retake_wait = 10.0;   // backtest sender: one more note after "Disconnected"
  double login_poll = 1.0;                // threads waiting for login, when no ring wakes them
  double order_of_trade_poll = 0.0001;    // trade thread waiting for its order
  double order_of_trade_wait = 3.0;       // a trade parked at most this long after delivery
  double parked_trade_retry = 0.01;       // idle trade thread retrying parked trades
  double replay_poll = 0.00001;           // backtest replay waiting for the strategy
  double replay_stall_log = 30.0;         // replay waiting this long logs what it waits for
  double flow_control_poll = 0.005;       // longest nap of a refused admission
  double flow_control_window = 1.0;       // span the front's request limits count over
  double chan_signal_poll = 0.1;          // a waiting Python call checks for Ctrl-C this often
  double ctp_reconnect_interval = 1.0;    // CTP client: pause between connection attempts
  double paper_accept_backoff = 0.05;     // paper front pausing when it cannot accept
  double close_join_timeout = 2.0;        // each worker of a session being ended (> login_poll)
  double funds_query_interval = 10.0;     // quote thread asking the broker for the funds again
  double book_save_interval = 0.5;        // least time between two rewrites of a book file
  double lost_front_hold = 5.0;           // queries held after a send found the front lost, when
                                          // no disconnection is reported (else: until the login)
  double user_get_retry = 0.5;            // a user's channel whose get raised, read again after
  double requests_after_end = 5.0;        // an ended backtest's request channel still answered
  double requests_after_end_poll = 0.01;  // that channel looked at this often meanwhile
  double detail_settle_pace = 10.0;       // pause before each reload of position books left unsure
  double detail_settle_hold = 5.0;        // such a reload's answers awaited (fills held) at most
  int requests_kept = 1000;               // finished requests a trading session keeps, latest
};

// The one settings object of the process.
Settings& settings();

}  // namespace velmora::core
