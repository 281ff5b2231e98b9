#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the plain suite, then the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, and the construction and rasteriser
# tests under ThreadSanitizer. JOBS sets the parallel compile and test jobs (every core by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
root=$PWD

# OpenGL tests need a real X server; one Xvfb of the run's own serves each suite.
run_suite() {
  local dir=$1
  bash scripts/with_display.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== plain build and tests"
bash scripts/build.sh -j "$jobs" build -DWIREVIEWER_BUILD_TESTS=ON
run_suite build

echo "== sanitized build and tests (ASan + UBSan)"
bash scripts/build.sh -j "$jobs" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIREVIEWER_SANITIZE=ON -DWIREVIEWER_BUILD_TESTS=ON
# GCC 12's __tls_get_addr interceptor takes a thread-local block that happens to start 16 bytes
# into a page for one with an old glibc header, and the leak checker then dies while it scans it
# at exit ("Tracer caught signal 11"), now and then, whatever the program did. glibc has not
# written that header since 2.25; without the interceptor the check scans the same memory.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
run_suite build-asan

echo "== construction and rasteriser tests under ThreadSanitizer"
# Only the geometry and rasteriser tests: they hold the parallel construction and drawing, and
# they need no Qt.
bash scripts/build.sh -j "$jobs" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIREVIEWER_TSAN=ON -DWIREVIEWER_BUILD_GUI=OFF -DWIREVIEWER_BUILD_TESTS=ON
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L 'geometry|raster' --output-on-failure -j "$jobs" --timeout 600

if [[ -f scripts/fuzz.sh ]]; then
  echo "== fuzzing"
  JOBS=$jobs bash scripts/fuzz.sh
fi
