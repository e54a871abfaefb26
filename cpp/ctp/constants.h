// CTP constants used by the system.
#pragma once

namespace velmora::ctp {

// Private/public flow resume modes.
enum THOST_TE_RESUME_TYPE { THOST_TERT_RESTART = 0, THOST_TERT_RESUME = 1, THOST_TERT_QUICK = 2, THOST_TERT_NONE = 3 };

}  // namespace velmora::ctp
