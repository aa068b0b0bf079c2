// Starting child processes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quillet::proc {

enum class Streams { Null, Shared };

// Starts argv[0] (looked up on PATH) detached: stdin/stdout/stderr on /dev/null (or ours
// with Streams::Shared), in a new process group, not waited for by the caller (a background
// thread reaps it). The error is the errno of the failed start (ENOENT for a missing program).
Status<int> spawn_detached(const std::vector<std::string>& argv, Streams streams = Streams::Null);

struct Captured {
    int exit_status = -1;  // exit code, or -1 when killed by a signal
    std::string out;       // standard output; standard error is discarded
};

// Runs argv to its end, capturing standard output. The error is the errno of a failed start,
// or ETIMEDOUT when it did not finish within `limit` (it is then killed with its process
// group and reaped before this returns).
Result<Captured, int> run_capture(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit = std::chrono::minutes(1));

}  // namespace quillet::proc
