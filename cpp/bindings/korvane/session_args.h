// The reading of what the session constructors share among their arguments, one piece for the
// four classes: each constructor says where its parameters stand (ArgPlaces) and reads its own
// ones between the identity and the place.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "korvane/kernel/session_args.h"

namespace velmora::bindings {

// Empty as the sessions count it: none, empty text, empty list.
bool is_empty(nanobind::handle h);
// The text form of a value in a folder name or a request: a number in decimal. Text UTF-8
// cannot carry is refused naming the parameter name (ValueError).
std::string text(nanobind::handle h, const char* name);
// A front list: one address as text counts as a list of one; an iterable gives the text form of
// each item. TypeError naming name for anything else.
std::vector<std::string> front_list(nanobind::handle h, const char* name);
// ProductionMode as the API is created with it: only True or False itself counts; any other
// value leaves the flag out.
std::optional<bool> production_mode(nanobind::handle h);

// Which front list of a broker preset the class connects to.
enum class FrontKind { Trade, Md };

// Where a constructor has each parameter the sessions share: its position among the arguments
// after self.
struct ArgPlaces {
  const char* cls;
  std::size_t count;
  std::size_t BrokerID, UserID, Password, AppID, AuthCode, FrontAddr;
  FrontKind fronts;
  std::size_t FTDmaxsize, Notify, Subscribequeue, quote_queue, s, flowfile, ProductionMode;
};

// The constructor's own checks: every parameter given, self not initialised yet.
void check_call(nanobind::handle self, const nanobind::args& a, const ArgPlaces& at);

// BrokerID, the credentials, the class's front list and the preset under BrokerID in the
// module's table `BrokerID_Account` as it stands at the call (the user may have added a broker
// or edited a shipped preset since the load); of AuthCode and the fronts only what the session
// will take from the preset is read.
void read_identity(nanobind::handle module, const nanobind::args& a, const ArgPlaces& at,
                   korvane::kernel::SessionArgs& out);

// ProductionMode, the folders and the Python objects shared with the caller.
void read_place(const nanobind::args& a, const ArgPlaces& at, korvane::kernel::SessionArgs& out);

// The argument at position i, and the same as a Python object the session keeps.
nanobind::handle at(const nanobind::args& a, std::size_t i);
linkwell::PyRef ref(nanobind::handle h);

}  // namespace velmora::bindings
