#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (unit tests by subsystem label,
# and the replay of every fuzz corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=${VEXO_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_TESTS=ON -DVEXO_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build build/test -j "$jobs"
cd build/test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@"
