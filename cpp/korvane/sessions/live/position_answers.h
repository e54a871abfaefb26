// The position records as an operation answers them, for a Python caller and for a request served
// from the user's channel alike: a copy of the cached record of one id, or of the whole cache for
// an empty id, made into a fresh dict when taken.
#pragma once

#include <string>

#include "core/export.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::trader {

class TraderApi;

// KeyError for an id that names no instrument, ValueError for a malformed spread id. Call without
// the GIL: a rate lookup may wait for the front.
VELMORA_API linkwell::NativePtr position_answer(TraderApi& s, const std::string& InstrumentID,
                                                bool block, bool ctp);

}  // namespace velmora::korvane::trader
