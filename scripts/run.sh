#!/usr/bin/env bash
# Installs what is missing, builds Vexo-Yarn (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target vexo-yarn
exec build/release/vexo-yarn "$@"
