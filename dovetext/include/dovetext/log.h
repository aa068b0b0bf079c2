// The library writes diagnostics only through the leaf log hook (target "dovetext"), so it
// never depends on a host logger. Until the host sets a sink, nothing is written.
#pragma once

#include "leaf/log.h"

namespace dovetext {

namespace log = leaf::log;

}  // namespace dovetext
