#!/bin/sh
# Installs what is missing, builds, makes station/ from the templates in data/ when it has
# no station yet, and starts velkar in it on the simulated port. Extra arguments go to
# velkar; file names in them are taken from the top of the source tree.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velkar velkar-log velkar-keygen
# The templates and the help file come from data/, not from an installed velkar.
VELKAR_DATADIR="$(pwd)/data"
export VELKAR_DATADIR
[ -e station/cw.dat ] || build/velkar --init station
exec build/velkar --dir station "$@"
