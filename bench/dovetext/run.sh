#!/usr/bin/env bash
# Benchmarks the dovetext driver against `pandoc -f docx -t gfm` on a small DOCX and on one
# with about 5 MB of text: wall time and peak memory, with the goals checked.
#   bench/dovetext/run.sh            (builds an optimised driver in build/bench-dovetext)
#   DOVETEXT=/path/to/dovetext bench/dovetext/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v pandoc >/dev/null 2>&1 || [ ! -x /usr/bin/time ]; then
  echo "installing pandoc (the peer of this benchmark) and time"
  apt-get install -y -q pandoc time >/dev/null
fi
if [ -z "${DOVETEXT:-}" ]; then
  cmake -S . -B build/bench-dovetext -DCMAKE_BUILD_TYPE=Release -DQUILLET_GUI=OFF \
    -DQUILLET_TESTS=OFF >/dev/null
  cmake --build build/bench-dovetext --target dovetext_tool -j "${QUILLET_JOBS:-4}" >/dev/null
  DOVETEXT=build/bench-dovetext/dovetext/dovetext
fi
exec python3 bench/dovetext/bench.py "$DOVETEXT"
