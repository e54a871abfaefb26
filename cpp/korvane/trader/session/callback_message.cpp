/*
 * Converts a routed callback's native message into a new Python dict through core::to_dict.
 */
#include "korvane/trader/session/callback_message.h"

#include "core/record_py.h"

namespace velmora::korvane::trader {

nanobind::object CallbackMessage::to_python() const { return core::to_dict(*this); }

}  // namespace velmora::korvane::trader
