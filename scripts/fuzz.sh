#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, writes their seed
# corpora (the game-data target also gets the game's own image, packed with
# one-pixel texture pages) and runs every target in turn, sharing the given
# number of seconds (default 60) between them; names after the seconds run
# only those targets (fuzz_<name>, see tests/fuzz/CMakeLists.txt). Fails when
# a target finds anything; the failing input is left in
# build/fuzz/findings/<name>-*.
#   bash scripts/fuzz.sh 60               # every target, 60 seconds in all
#   bash scripts/fuzz.sh 600 saved_game   # one target for ten minutes
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
shift || true
bash scripts/install-deps.sh
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_all game_data_seed

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  # The target list of the build, in its order.
  mapfile -t targets < <(sed -n 's/^VD_FUZZ_TARGETS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n')
fi
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 1 ] || each=1

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/findings"
"$build/tests/fuzz/fuzz_seeds" "$seeds"
mkdir -p "$seeds/game_data"
cp "$build/game/data_seed.win" "$seeds/game_data/game.win"

# The targets that draw (the game runs inside them) see the software GL
# driver's own blocks as leaks at the end of an input; those are ignored.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

failed=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$seeds/$name"
  echo "== fuzz_$name: $each s"
  if ! "$build/tests/fuzz/fuzz_$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$corpus" "$seeds/$name" \
      > "$build/findings/$name.log" 2>&1; then
    tail -n 40 "$build/findings/$name.log"
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/findings/$name.log" | tr '\n' ' '
    echo
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
echo "fuzzing found nothing in ${#targets[@]} targets"
