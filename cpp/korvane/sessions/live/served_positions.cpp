// The position operation served from the user's request channel.
#include <nanobind/nanobind.h>

#include <string>

#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/position_answers.h"
#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

linkwell::NativePtr position_answer(TraderApi& s, const std::string& InstrumentID, bool block,
                                    bool ctp) {
  return key_error_on_unknown([&]() -> linkwell::NativePtr {
    if (InstrumentID.empty()) {
      return message([book = get_positions(s, block, ctp)] { return nb::object(to_python(book)); });
    }
    return requests::reply(get_position(s, InstrumentID, block, ctp));
  });
}

// _ctp must be given: None asks as get_position does with its defaults, any other value as
// get_position_ctp does; both answer the record the books hold.
VELMORA_OPERATION(Requests, "get_position", [](TraderApi& s, requests::OpCall& c) {
  return position_answer(s, kernel::instrument_text(c.args[0]), true, false);
});

}  // namespace velmora::korvane::trader
