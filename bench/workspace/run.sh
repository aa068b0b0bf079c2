#!/usr/bin/env bash
# Workspace benchmarks on a generated folder of 10,000 Markdown files in nested folders:
#   tree scan (scan_dir + JSON text) against `find DIR -name '*.md'`,
#   the stages of the tree answer (tree_bench, Google Benchmark, its own generated folder),
#   search_folder against `rg -i -F -j1` for a rare word,
#   watcher latency from an outside write to "file:modified".
# Usage: bench/workspace/run.sh [BUILD_DIR] [RUNS]   (needs ripgrep: scripts/install-deps.sh)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build-ws-bench}"
RUNS="${2:-15}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF \
      -DQUILLET_BENCH=ON >/dev/null
cmake --build "$BUILD" --target ws_bench tree_bench -j"${QUILLET_JOBS:-4}" >/dev/null
BENCH="$(find "$BUILD" -name ws_bench -type f -perm -u+x | head -1)"
TREE_BENCH="$(find "$BUILD" -name tree_bench -type f -perm -u+x | head -1)"

python3 "$ROOT/bench/workspace/make_workspace.py" "$WORK/tree"

median() { sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]}'; }
time_cmd() {  # prints the median wall time in ms of RUNS runs of "$@"
    for _ in $(seq "$RUNS"); do
        local s e
        s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
        awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", (e - s) / 1000000 }'
    done | median
}

find "$WORK/tree" -name '*.md' >/dev/null  # warm the cache
echo "== tree scan (10,000 files, warm cache)"
echo "find -name '*.md'   median_ms=$(time_cmd find "$WORK/tree" -name '*.md')"
"$BENCH" scan "$WORK/tree" "$RUNS"
echo "== stages of the tree answer (median of 5)"
"$TREE_BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== search for a rare word"
if command -v rg >/dev/null; then
    echo "rg -i -F -j1        median_ms=$(time_cmd rg -i -F -j1 zanzibarite "$WORK/tree")"
else
    echo "rg not installed (scripts/install-deps.sh)"
fi
"$BENCH" search "$WORK/tree" zanzibarite "$RUNS"
echo "== watcher: outside write to file:modified (quiet period 300 ms)"
"$BENCH" watch "$WORK/tree" 20
