// What the two dispatchers of the user's request channels share: taking an item, the login wait,
// reading the item into C++ at the edge, running its operation from the operations table, and
// answering. Every step of serving an item is guarded: whatever Python or an operation raises is
// answered with the text of a logged message, or logged, and the dispatcher takes the next item.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "korvane/desk/delivery.h"
#include "korvane/trader/requests/operations.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

// Takes the next item of a user channel (its get()), blocking; GIL not held by the caller.
// Fails as reading that object fails, e.g. when no channel was given.
linkwell::PyRef take_item(const linkwell::PyRef& chan);

// True for the stop item "exception"; GIL held. Runs no code of the item.
bool is_stop(nanobind::handle item);

// Waits until the session is logged in; false when its API was released meanwhile, since no
// login follows. GIL not held.
bool wait_login(TraderApi& s);

// A request as the dispatcher reads it at the edge, GIL held: the keys of the user's dict that
// are text, with their values as named values (a value of another kind as its text form), and
// the Python values the dispatcher hands on as they are. Keys that are not text are passed over.
// Reading runs no code of the dict's keys; a value's text form runs that value's str().
struct RequestItem {
  core::NamedValues values;
  // The Python value of each text key, in the dict's order, for arguments that are no named value.
  std::vector<std::pair<std::string, linkwell::PyRef>> objects;
  linkwell::PyRef ReqID;        // null when the request has no ReqID
  linkwell::PyRef Subscribe;    // the value under Subscribe, when present
  linkwell::PyRef UnSubscribe;  // the value under UnSubscribe, when present
};
// Fills item as far as it gets: the values handed on as they are come first, so that a value
// whose text form raises leaves the ReqID read.
VELMORA_API void read_request(nanobind::handle dict, RequestItem& item);

// Writes the keys an operation set or changed in its request (before -> after) into the caller's
// dict, and removes the ones it removed. GIL held.
VELMORA_API void write_back(nanobind::handle dict, const core::NamedValues& before,
                            const core::NamedValues& after);

// A request that cannot be served: the reason, logged with the request, becomes the answer.
struct Refusal {
  std::string why;
};

// The loop of one dispatcher over a user channel: the stop item ends it; every other item waits
// for the login and is served by serve (GIL not held), which answers on route. An item taken
// after the API was released is answered with a refusal.
struct Dispatcher {
  const linkwell::PyRef& chan;
  Channel channel;
  desk::Payload route;
  // Steps a channel of its own takes before the operation (the subscriptions of Reqqueue):
  // true when the item is handled. GIL held.
  bool (*before)(TraderApi& s, const RequestItem& item, nanobind::handle dict) = nullptr;
};
void serve_channel(TraderApi& s, const Dispatcher& d);

void ReqOperation(TraderApi& s);
void OrderOperation(TraderApi& s);

}  // namespace velmora::korvane::trader::requests
