#!/bin/sh
# Installs what is missing, builds everything and runs every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-deps.sh build test optional
# VELKAR_WERROR=ON in the environment (CI) turns every warning into an error. Debug
# information is line tables only (-g1): a failure's backtrace still names file and line,
# and the build takes a third less time than with full debug information.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVELKAR_TESTS=ON -DVELKAR_WERROR="${VELKAR_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300
