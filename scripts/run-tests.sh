#!/bin/sh
# Installs what is missing, builds everything and runs every test.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-deps.sh build test optional
# VELKAR_WERROR=ON in the environment (CI) turns every warning into an error.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKAR_TESTS=ON -DVELKAR_WERROR="${VELKAR_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
cd build && ctest --output-on-failure -j"$(nproc)" --timeout 300
