#!/usr/bin/env bash
# Installs everything, builds, and runs every test: C++ unit tests under ASan+UBSan, the
# page tests in node and headless Chromium, the end-to-end tests in a real window under
# Xvfb, and a short fuzzing smoke run. Exits non-zero when any stage fails.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="${QUILLET_JOBS:-$(nproc)}"
failed=()

stage() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

bash scripts/install-deps.sh || { echo "dependency installation failed"; exit 1; }

stage "source format (clang-format)" bash scripts/check-format.sh
stage "build (page and program)" bash scripts/build.sh
stage "build (sanitizers)" bash -c "cmake -S . -B build/asan -G Ninja -DQUILLET_GUI=OFF -DQUILLET_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build/asan -j $jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Inside a network namespace with only loopback: the unit tests need no network.
stage "unit tests (ASan+UBSan, no network)" scripts/no-network.sh ctest --test-dir build/asan -L unit --output-on-failure -j "$jobs" --timeout 300
unset ASAN_OPTIONS UBSAN_OPTIONS
# The framework layer's unit tests exist only in the GUI build.
stage "shell unit tests (GUI build)" ctest --test-dir build/release -L shell --output-on-failure -j "$jobs" --timeout 300
stage "package validity (LibreOffice, pandoc)" ctest --test-dir build/asan -L slow --output-on-failure --timeout 1800

stage "page tests" bash -c "cd renderer && npm test"
stage "end-to-end tests (real window)" ctest --test-dir build/release -L e2e --output-on-failure --timeout 900
if [ -x scripts/fuzz-smoke.sh ]; then
  stage "fuzzing smoke run" bash scripts/fuzz-smoke.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED stages: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
