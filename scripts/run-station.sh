#!/bin/sh
# Installs what is missing, builds, makes station/ from data/ when there is none, and
# starts velkar in it on the simulated port. Extra arguments go to velkar.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velkar velkar-log velkar-keygen
[ -d station ] || { mkdir station && cp data/cw.dat data/log.dat data/cwhelp.dat station/; }
cd station && exec ../build/velkar "$@"
