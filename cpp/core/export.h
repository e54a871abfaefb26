// Core functions whose signatures carry nanobind types must be marked for
// export: nanobind declares its namespace hidden, and the compiler would
// otherwise hide every function taking one of its types, leaving the
// Python modules unable to link against the core library.
#pragma once

#define VELMORA_API __attribute__((visibility("default")))
