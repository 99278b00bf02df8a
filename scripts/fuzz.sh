#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, writes the seed
# corpus with the game-data writer (and the game's own image, packed with
# one-pixel texture pages) and runs the game-data fuzzer for the
# given number of seconds (default 60). Fails when the fuzzer finds anything;
# the failing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_game_data game_data_seeds game_data_seed
seeds="$build/seeds/game_data"
corpus="$build/corpus/game_data"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$build/findings"
"$build/tests/fuzz/game_data_seeds" "$seeds"
cp "$build/game/data_seed.win" "$seeds/game.win"
"$build/tests/fuzz/fuzz_game_data" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$corpus" "$seeds"
