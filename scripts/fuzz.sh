#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh <name> [seconds]
# New inputs go to build/fuzz/corpus/<name>, crashes and slow inputs to
# build/fuzz/artifacts/<name>; the seed corpus is fuzz/corpus/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh <target> [seconds]}
secs=${2:-600}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "${VEXO_JOBS:-$(nproc)}" --target "fuzz_$name"
mkdir -p "build/fuzz/corpus/$name" "fuzz/corpus/$name" "build/fuzz/artifacts/$name"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=tests/lsan.supp QT_QPA_PLATFORM=offscreen \
  "build/fuzz/fuzz_$name" -max_total_time="$secs" -rss_limit_mb=4096 -timeout=10 \
  -artifact_prefix="build/fuzz/artifacts/$name/" \
  "build/fuzz/corpus/$name" "fuzz/corpus/$name"
