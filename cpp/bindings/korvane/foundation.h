// The module-level contents of korvane, bound in the order the load makes them.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::bindings {

// Path set-up, outside components and the CTP provider (load.cpp).
void set_up_paths(nanobind::module_& m);
void bind_components(nanobind::module_& m);
void bind_ctp_provider(nanobind::module_& m);
void print_banner();

// disconnectedreason, HedgeFlag, error, envs (tables.cpp).
void bind_constant_tables(nanobind::module_& m);
// _measure_latency, select_fastest_front (front_probe.cpp).
void bind_front_probe(nanobind::module_& m);
// BrokerID_Account (tables.cpp).
void bind_broker_presets(nanobind::module_& m);
// logs_txt (logs_txt.cpp).
void bind_logs_txt(nanobind::module_& m);
// Files and folders the core cannot make or write raise OSError (file_errors.cpp).
void register_file_errors();
// AsyncTaskRunner (task_runner.cpp).
void bind_task_runner(nanobind::module_& m);

}  // namespace velmora::bindings
