#!/usr/bin/env bash
# Builds the page (renderer/ -> dist/renderer) and the program (build/release/src/quillet).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QUILLET_JOBS:-$(nproc)}"

(cd renderer && npm ci --no-audit --no-fund --loglevel=error && npm run build)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_TESTS=ON >/dev/null
cmake --build build/release -j "$jobs"
