// What the two dispatchers of the user's request channels share: taking an item, the login
// wait, and answering a request that cannot be served with the text of a logged message.
#pragma once

#include <nanobind/nanobind.h>

#include <functional>
#include <optional>
#include <string>

#include "linkwell/py_ref.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

// Takes the next item of a user channel (its get()), blocking; GIL not held by the caller.
// Fails as reading that object fails, e.g. when no channel was given.
linkwell::PyRef take_item(const linkwell::PyRef& chan);

// True for the stop item "exception"; GIL held.
bool is_stop(nanobind::handle item);

// Waits until the session is logged in; false when its API was released meanwhile, since no
// login follows. GIL not held.
bool wait_login(TraderApi& s);

// The item as a request dict; TypeError (why set) when it is none.
nanobind::dict request_dict(nanobind::handle item, std::string& why);
// The value under key; KeyError (why set) when the request lacks it.
nanobind::object required_key(const nanobind::dict& d, const char* key, std::string& why);

// The request's ReqID when it has one that can be a dict key, else None; GIL held.
nanobind::object req_id(nanobind::handle item);

// Builds the message for a request that could not be served, logs it (the GIL is let go while
// the log is written) and returns it. GIL held.
std::string refusal(TraderApi& s, const std::string& why, nanobind::handle item);

// The session's own Python object, whose operations the dispatchers call; GIL held.
nanobind::object session_object(TraderApi& s);

// True when the session's class offers the operation.
bool has_operation(nanobind::handle self, const char* name);

// Answers {ReqID: result, "return": True} through ReqBack; GIL held.
void answer(TraderApi& s, nanobind::handle item, nanobind::handle result, nanobind::handle rtn);

// Runs body; when it throws, the failure becomes the answer: the text of the logged message
// (why, or else the error's type and message). Returns the object to answer, or an invalid
// object when nothing is to be answered (body returned none). GIL held.
nanobind::object run_guarded(TraderApi& s, nanobind::handle item, std::string& why,
                             const std::function<std::optional<nanobind::object>()>& body);

// The dispatcher loop over a user channel: the stop item ends it; every other item waits for
// the login and is handed to handle (GIL held). An item taken after the API was released is
// answered with a refusal, on the order answer channel when order_answers is true.
void serve_channel(TraderApi& s, const linkwell::PyRef& chan, bool order_answers,
                   void (*handle)(TraderApi&, nanobind::handle));

}  // namespace velmora::korvane::trader::requests
