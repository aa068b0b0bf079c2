#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${QUILLET_FUZZ_SECONDS:-20}"
jobs="${QUILLET_JOBS:-$(nproc)}"
[ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets"; exit 0; }

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"

passed=0; failed=0
for bin in build/fuzz/fuzz/*_fuzz; do
  [ -x "$bin" ] || continue
  name="$(basename "$bin" _fuzz)"
  corpus="fuzz/corpus/$name"
  work="$(mktemp -d)"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "--- fuzzing $name for ${seconds}s"
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
       -print_final_stats=1 "$work" >"$work.log" 2>&1; then
    passed=$((passed + 1)); tail -n 3 "$work.log"
  else
    failed=$((failed + 1)); tail -n 60 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
