#!/bin/sh
# Installs what is missing, builds, makes station/ from the templates in data/ when it has
# no station yet, and starts velkar in it on the simulated port. Extra arguments go to
# velkar; file names in them are taken from the top of the source tree.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-deps.sh build
# The first configuring of a clone leaves the tests out (run-tests.sh turns them on), so
# it does not ask for GoogleTest; a build tree that has them keeps them.
tests=""
[ -f build/CMakeCache.txt ] || tests="-DVELKAR_TESTS=OFF"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $tests >/dev/null
cmake --build build -j"$(nproc)" --target velkar velkar-log velkar-keygen
# The templates and the help file come from data/, not from an installed velkar.
VELKAR_DATADIR="$(pwd)/data"
export VELKAR_DATADIR
if [ ! -e station/cw.dat ]; then
  build/velkar --init station >/dev/null
  echo "run-station.sh: made a new station in station/ from data/; sh scripts/run-station.sh starts it again"
fi
exec build/velkar --dir station "$@"
