// Version text of the package's own CTP API.
#pragma once

namespace velmora::ctp::paper {

inline constexpr const char* kApiVersion = "velmora paper CTP 1.0";

}  // namespace velmora::ctp::paper
