#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the Release build with the unit,
# concurrency, real-time and host-level tests (under Xvfb), the unit and editor tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# and each fuzzer for a bounded time. Fails when anything fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TV_BUILD_ROOT:-"$root/build"}
jobs=$(nproc)
fuzz_seconds=${TV_FUZZ_SECONDS:-60}

bash "$root/scripts/setup-dependencies.sh"

section() { printf '\n=== %s ===\n' "$*"; }

section "Release build"
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build/release" -j "$jobs"

section "Tests of the Release build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build/release" --output-on-failure --timeout 600 -j "$jobs"

section "Benchmark smoke run"
"$build/release/bench/tv_bench" --benchmark_min_time=0.01 > /dev/null

section "AddressSanitizer and UndefinedBehaviorSanitizer build, with the fuzzers"
CC=clang CXX=clang++ cmake -S "$root" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTV_SANITIZE=address,undefined -DTV_BUILD_BENCH=OFF -DTV_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build/asan" -j "$jobs" --target tv_unit_tests tv_concurrency_tests tv_editor_tests tv_fuzz_state tv_fuzz_preset
# The focus hand-back after a popup menu races the window system's own focus events, which the
# sanitizers slow down; the Release run above checks it.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build/asan" --output-on-failure --timeout 900 -j "$jobs" \
          -E '^SavePresetWindowFocusTest\.SaveChosenInTheMenuLeavesTheFocusInTheNameField$'

section "Fuzzing, ${fuzz_seconds} s per target"
bash "$root/scripts/run-fuzzers.sh" "$build/asan" "$fuzz_seconds"

section "ThreadSanitizer build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTV_SANITIZE=thread -DTV_BUILD_BENCH=OFF
cmake --build "$build/tsan" -j "$jobs" --target tv_concurrency_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build/tsan" -R '^(AudioPath|ModulationHandOver)' --output-on-failure --timeout 900

section "All tests passed"
