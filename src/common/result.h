// The program's names for the leaf library's Result, Err, Unit and Status.
#pragma once

#include "leaf/result.h"

namespace quillet {

using leaf::Err;
using leaf::make_err;
using leaf::ok_unit;
using leaf::Result;
using leaf::Status;
using leaf::Unit;

}  // namespace quillet

// Propagates the error of an expression returning a Result; yields its value otherwise.
#define QUILLET_TRY(var, expr)                                                             \
    auto var##_result_ = (expr);                                                           \
    if (!var##_result_.ok()) return ::quillet::make_err(std::move(var##_result_).error()); \
    auto var = std::move(var##_result_).value()
