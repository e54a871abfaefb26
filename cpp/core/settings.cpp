/*
 * Holds the process's single settings object, built on first use.
 */
#include "core/settings.h"

namespace velmora::core {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace velmora::core
