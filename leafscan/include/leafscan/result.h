// Result<T, E>: a value or an error, never both (the leaf library's type), so that errors
// are values and no exception leaves the library.
#pragma once

#include "leaf/result.h"

namespace leafscan {

using leaf::Err;
using leaf::Result;

}  // namespace leafscan
