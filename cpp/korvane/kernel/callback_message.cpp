/*
 * Gives a routed callback its Python form through the record layer.
 */
#include "korvane/kernel/callback_message.h"

#include "core/record_py.h"

namespace velmora::korvane::kernel {

nanobind::object CallbackMessage::to_python() const { return core::to_dict(*this); }

}  // namespace velmora::korvane::kernel
