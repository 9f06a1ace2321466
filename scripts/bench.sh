#!/usr/bin/env bash
# Builds the benchmarks in release and runs one or all: scripts/bench.sh [name] [benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_BENCH=ON >/dev/null
cmake --build build/bench -j "${VEXO_JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
  name=$1; shift
  "build/bench/bench/bench_$name" "$@"
else
  for b in build/bench/bench/bench_*; do "$b"; done
fi
