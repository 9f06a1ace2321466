#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice:
#   build/test     AddressSanitizer and UndefinedBehaviorSanitizer, -O1, compiler
#                  warnings as errors: the unit tests of every subsystem and the
#                  replay of every fuzz corpus;
#   build/release  optimised as shipped (-O2, no sanitizers), compiler warnings
#                  as errors: the unit tests, for faults and warnings that show
#                  only when optimised.
# In both, the 3-D view's render tests run a second time under a virtual X
# server (Mesa's software OpenGL), where a missing OpenGL context fails them;
# in the plain runs they skip.
# Extra arguments go to both ctest runs (e.g. -L imaging).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=${VEXO_JOBS:-$(nproc)}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_TESTS=ON -DVEXO_SANITIZE=ON -DVEXO_WERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build build/test -j "$jobs"
(cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@")
(cd build/test && VEXO_REQUIRE_GL=1 xvfb-run -a ctest --output-on-failure -R '^GamutRender\.')

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_TESTS=ON -DVEXO_WERROR=ON \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build build/release -j "$jobs"
(cd build/release && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -LE fuzz "$@")
(cd build/release && VEXO_REQUIRE_GL=1 xvfb-run -a ctest --output-on-failure -R '^GamutRender\.')
