#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test through CTest.
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  everything built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer in build-asan/; any sanitizer report of
#                               any process (tests and the programs they start) fails the run
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if command -v ccache >/dev/null 2>&1; then
  cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ "$sanitize" -eq 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-asan}
  cmake_args+=(-DPELMORA_SANITIZE=ON -DPELMORA_BUILD_BENCH=OFF)
else
  BUILD_DIR=${BUILD_DIR:-build}
fi

cmake -S . -B "$BUILD_DIR" "${cmake_args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen

if [ "$sanitize" -eq 0 ]; then
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600
  exit 0
fi

# AddressSanitizer and LeakSanitizer reports of every process go into one folder, so a report of
# a program that a test started and whose exit status it does not look at fails the run all the
# same; UndefinedBehaviorSanitizer writes to the process's error output, which CTest keeps.
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
# intercept_tls_get_addr=0: with this glibc, GCC 12's LeakSanitizer follows a bogus record of a
# run-time loaded library's thread-local block and crashes at exit ("Tracer caught signal 11",
# the print tests); without that bookkeeping such blocks, which hold only the libraries' own
# state, are not scanned.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks inside third-party libraries only; our own code is never suppressed.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900 || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
if grep -n -B2 -A20 "runtime error:" "$BUILD_DIR/Testing/Temporary/LastTest.log" >&2; then
  echo "UndefinedBehaviorSanitizer reports above." >&2
  status=1
fi
exit "$status"
