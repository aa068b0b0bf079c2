#!/usr/bin/env bash
# Time and peak memory of the leafscan driver against pdftotext on a 2,000-page PDF that groff
# sets from the machine's manual pages (made once, then cached).
#   bench/leafscan/run.sh                 (builds an optimised driver in build/bench-leafscan)
#   LEAFSCAN=/path/to/leafscan bench/leafscan/run.sh [--pdf FILE] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${LEAFSCAN:-}" ]; then
  cmake -S . -B build/bench-leafscan -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_GUI=OFF \
    -DQUILLET_TESTS=OFF >/dev/null
  cmake --build build/bench-leafscan --target leafscan_cli -j "${QUILLET_JOBS:-4}" >/dev/null
  LEAFSCAN=build/bench-leafscan/leafscan/leafscan
fi
exec python3 bench/leafscan/large.py --leafscan "$LEAFSCAN" "$@"
