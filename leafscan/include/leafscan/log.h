// Log sink hook: the library writes diagnostics only through the leaf log hook, so that the
// host program decides where they go. Until a sink is set, records are dropped.
//
// Targets: "leafscan::parser::pdf_parser", "leafscan::parser::layout",
// "leafscan::parser::table_detector". The sink may be called from any thread that runs the
// converter and must not call back into the library.
#pragma once

#include "leaf/log.h"

namespace leafscan::log {

using leaf::log::enabled;
using leaf::log::Level;
using leaf::log::set_sink;
using leaf::log::Sink;
using leaf::log::write;

}  // namespace leafscan::log
