// The korvane module: its load prepares the tables, functions and classes the
// sessions need, in a fixed order, and starts nothing.
#include <nanobind/nanobind.h>

#include "bindings/korvane/foundation.h"
#include "bindings/korvane/roster.h"
#include "core/python_attach.h"

namespace nb = nanobind;
using namespace velmora::bindings;

NB_MODULE(korvane, m) {
  velmora::core::attach_python();
  register_file_errors();
  set_up_paths(m);
  bind_components(m);
  bind_ctp_provider(m);
  print_banner();
  bind_constant_tables(m);
  bind_front_probe(m);
  bind_broker_presets(m);
  bind_logs_txt(m);
  bind_task_runner(m);
  // The session classes derive from the provider's SPI classes bound above.
  bind_session_classes(m);
}
