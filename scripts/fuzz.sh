#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, writes the seed
# corpus with the game-data writer and runs the game-data fuzzer for the
# given number of seconds (default 60), then the input fuzzer (controller
# mappings and playback files) and the data-structure text fuzzer (seeded with
# the text form's golden texts) for half of them each. Fails when a fuzzer
# finds anything; the failing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_game_data game_data_seeds fuzz_input \
  fuzz_ds_text ds_text_seeds
seeds="$build/seeds/game_data"
corpus="$build/corpus/game_data"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$build/findings"
"$build/tests/fuzz/game_data_seeds" "$seeds"
"$build/tests/fuzz/fuzz_game_data" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$corpus" "$seeds"
input_seeds="$build/seeds/input"
input_corpus="$build/corpus/input"
mkdir -p "$input_seeds" "$input_corpus"
printf '# comment\r\ng1,Pad,a:b0,dpup:h12.3,lefttrigger:a5,platform:Linux,\ng2,Two,x:b1,back:h0.4,\n' \
  > "$input_seeds/mappings.txt"
"$build/tests/fuzz/fuzz_input" -max_total_time="$(( (seconds + 1) / 2 ))" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$input_corpus" "$input_seeds"
ds_seeds="$build/seeds/ds_text"
ds_corpus="$build/corpus/ds_text"
rm -rf "$ds_seeds"
mkdir -p "$ds_seeds" "$ds_corpus"
"$build/tests/fuzz/ds_text_seeds" "$ds_seeds"
"$build/tests/fuzz/fuzz_ds_text" -max_total_time="$(( (seconds + 1) / 2 ))" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$ds_corpus" "$ds_seeds"
