#!/usr/bin/env bash
# Installs what is needed, checks the layering, builds the debug preset, checks the naming and runs every test (unit and e2e,
# and the window's tests on an X server of their own), then the unit tests under AddressSanitizer+UBSan
# and the job tests (the ones with worker threads) under ThreadSanitizer. Extra ctest arguments apply to
# the debug run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# No include may climb a layer (see the script); cheap, so it runs before the build.
bash scripts/check_layers.sh
cmake --preset debug
cmake --build --preset debug
# The naming convention (.clang-tidy) needs the built tree for the window's generated files.
bash scripts/check_names.sh build/debug
# The window's tests need an X server: they run apart, under one of their own.
ctest --preset debug -LE gui "$@"
# Focus and window activation on a bare X server without a window manager are
# asynchronous; a windows test that lost such a race gets one more run.
xvfb-run -a ctest --preset debug -L gui --repeat until-pass:2

cmake --preset asan-ubsan
cmake --build --preset asan-ubsan --target brevane_tests
ctest --preset asan-ubsan -L unit

cmake --preset tsan
cmake --build --preset tsan --target brevane_tests
ctest --preset tsan -L unit -R 'Job|Worker|Stage|Fault|Stale|Transfer|Copy|Threads|Several|Verif'
