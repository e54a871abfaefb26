// One query answer as the answer consumer hands it to the handler of its
// callback.
#pragma once

#include <optional>
#include <string>

#include "korvane/trader/books/outbox.h"
#include "korvane/trader/session/callback_message.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::books {

// The book files in the session's log folder, fixed when the consumer starts.
struct BookFiles {
  explicit BookFiles(const std::string& logfile)
      : filename(logfile + "/ProductProperty.csv"),
        positiondetail(logfile + "/positiondetail.csv"),
        positionsfile(logfile + "/positions.csv"),
        positioncombinfile(logfile + "/positioncombine.csv"),
        tradefile(logfile + "/trade.csv"),
        orderfile(logfile + "/order.csv") {}
  std::string filename, positiondetail, positionsfile, positioncombinfile, tradefile, orderfile;
};

struct Answer {
  const CallbackMessage& msg;
  const BookFiles& files;
  std::optional<int> nRequestID;
  bool bIsLast = false;
  std::string reqoper;
  // The response information the answer note will carry; a handler may mark
  // the answer failed for the caller that waits for it.
  std::optional<RspInfo> note_info;

  // The answer's record, or null when it carried none.
  template <class R>
  const R* rsp() const {
    return msg.rsp.as<R>();
  }
};

// The handlers, one per kind of answer; each runs on the consumer's thread.
void on_authenticate(TraderApi& api, Answer& a);
void on_user_login(TraderApi& api, Answer& a);
void on_settlement_info(TraderApi& api, Answer& a);
void on_settlement_confirm(TraderApi& api, Answer& a);
void on_instrument(TraderApi& api, Answer& a);
void on_classified_instrument(TraderApi& api, Answer& a);
void on_trading_account(TraderApi& api, Answer& a);
void on_position_detail(TraderApi& api, Answer& a);
void on_investor_position(TraderApi& api, Answer& a);
void on_combine_detail(TraderApi& api, Answer& a);
void on_depth_market_data(TraderApi& api, Answer& a);
void on_order(TraderApi& api, Answer& a);
void on_trade(TraderApi& api, Answer& a);
void on_margin_rate(TraderApi& api, Answer& a);
void on_commission_rate(TraderApi& api, Answer& a);
void on_option_trade_cost(TraderApi& api, Answer& a);
void on_option_comm_rate(TraderApi& api, Answer& a);
void on_comb_leg(TraderApi& api, Answer& a);

// The instrument step of the start-up, run after each settlement confirmation.
void instrument_step(TraderApi& api, const BookFiles& files);

// Rebuilds the order table and rewrites order.csv from the order book; the
// caller holds data_lock.
void rebuild_orders(TraderApi& api, const BookFiles& files);

// Tells the user that start-up loading stopped: a printed log line and an
// event {"init_error": text, "return": True}; the next connection retries.
void report_stalled_startup(TraderApi& api, const std::string& what);

}  // namespace velmora::korvane::trader::books
