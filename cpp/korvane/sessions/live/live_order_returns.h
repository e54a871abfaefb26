// The order-return consumer's handling of one item of `_OnRtnOrderqueue`: order returns, refused
// inserts and cancels, their error returns and the exchange's combination actions.
#pragma once

#include <string>

#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/channels.h"

namespace velmora::korvane::trader {

class TraderApi;

// Handles one message of the channel (anything that is not a routed callback message is logged
// and passed over). A message that names an order, request or book entry the session does not
// hold is logged and passed over: one bad return must not stop the returns behind it.
void handle_order_item(TraderApi& s, kernel::Item& item);

// The exchange's verdict on a combination action (combination_returns.cpp).
void handle_comb_action(TraderApi& s, const kernel::CallbackMessage& msg);

// Queues a silent query: no result for a caller and no sender log lines (InstrumentID null:
// none given).
void quiet_query(TraderApi& s, const std::string& name, const std::string* InstrumentID);

// Names the orders the reloads after reconnections did not bring back, once every order-side
// return their lost connections delivered is booked, and takes them out of the order book; an
// order the session knows to be refused, cancelled or filled leaves it without a line. Takes
// data_lock.
void name_not_reloaded(TraderApi& s);

// The order under order_id as the book holds it now, pushed to the user as an "order" event; a
// book emptied by a new front connection meanwhile is logged instead. Takes data_lock.
void push_order(TraderApi& s, const std::string& order_id);

}  // namespace velmora::korvane::trader
