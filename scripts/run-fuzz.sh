#!/usr/bin/env bash
# Fuzzes the PE reader with libFuzzer (clang), seeded with the PE files the tests build.
#   scripts/run-fuzz.sh [seconds]      (default 300)
# Build folder: $UPDRIFT_FUZZ_BUILD, else build-fuzz. The corpus grows in <build>/fuzz-corpus;
# crashes are written to <build>/fuzz-crashes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${UPDRIFT_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-300}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DUPDRIFT_BUILD_UI=OFF -DUPDRIFT_BUILD_SERVER=OFF -DUPDRIFT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target pe_reader_fuzz pe_fuzz_seeds

seeds="$build/fuzz-seeds/pe_reader"
corpus="$build/fuzz-corpus/pe_reader"
crashes="$build/fuzz-crashes/"
mkdir -p "$seeds" "$corpus" "$crashes"
"$build/bin/pe_fuzz_seeds" "$seeds"

"$build/bin/pe_reader_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes" "$corpus" "$seeds"
