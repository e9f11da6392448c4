#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a bounded time and fails on any crash, sanitizer
# report or hang.
#   scripts/run-fuzzers.sh <build-dir> [seconds per target, default 60]
# The build is configured with clang, -DTV_BUILD_FUZZERS=ON, -DTV_SANITIZE=address,undefined and
# -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link. The seed corpus is copied into the build folder, so
# the fuzzers never write into the repository; crash inputs land in <build-dir>/fuzz-run/artifacts.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 <build-dir> [seconds]" >&2
    exit 2
fi

build=$(cd "$1" && pwd)
seconds=${2:-60}
repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run="$build/fuzz-run"

# Own HOME and temporary folder, and the project's factory presets, so a run neither reads nor
# writes the user's files.
rm -rf "$run"
mkdir -p "$run/home" "$run/tmp" "$run/artifacts"
export HOME="$run/home"
export TMPDIR="$run/tmp"
export TESSALY_VORBLAX_FACTORY_PRESETS="$repository/presets"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=0

for name in state preset; do
    fuzzer="$build/tests/fuzz/tv_fuzz_$name"
    corpus="$run/corpus/$name"
    log="$run/$name.log"

    if [[ ! -x "$fuzzer" ]]; then
        echo "missing $fuzzer (build targets tv_fuzz_state and tv_fuzz_preset first)" >&2
        exit 2
    fi

    mkdir -p "$corpus" "$run/artifacts/$name"
    cp -R "$repository/tests/fuzz/corpus/$name/." "$corpus/"

    echo "fuzzing $name for $seconds s"
    status=0
    # The outer limit catches a hang that libFuzzer's own per-input timeout cannot see (start-up).
    timeout --signal=KILL $((seconds + 120)) \
        "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
                  -artifact_prefix="$run/artifacts/$name/" -print_final_stats=1 \
                  "$corpus" > "$log" 2>&1 || status=$?

    if [[ $status -ne 0 ]] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: |ALARM: |invariant broken" "$log"; then
        echo "FAILED: $name (exit $status), see $log" >&2
        tail -n 40 "$log" >&2
        failed=1
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/    /"
    fi
done

exit $failed
