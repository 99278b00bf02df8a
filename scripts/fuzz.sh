#!/usr/bin/env bash
# Builds the libFuzzer targets (they are part of the test build, build/dev,
# which clang compiles with the fuzzers' coverage), writes their seed corpora
# (the game-data target also gets the game's own image, packed with
# one-pixel texture pages) and runs every target, one per core at a time, so
# that the whole run takes the given number of seconds (default 60) of wall
# time shared between them; names after the seconds run only those targets
# (fuzz_<name>, see tests/fuzz/CMakeLists.txt). Fails when a target finds
# anything; the failing input is left in build/fuzz/findings/<name>-*, the
# corpora grow in build/fuzz/corpus/<name>.
#   bash scripts/fuzz.sh 60               # every target, 60 seconds in all
#   bash scripts/fuzz.sh 600 saved_game   # one target for ten minutes
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
shift || true
bash scripts/install-deps.sh deps.txt deps-test.txt
cmake --preset dev
cmake --build --preset dev -j "$(nproc)" --target fuzz_all game_data_seed
build=build/dev
out=build/fuzz

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  # The target list of the build, in its order.
  mapfile -t targets < <(sed -n 's/^VD_FUZZ_TARGETS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n')
fi
workers="$(nproc)"
((workers <= ${#targets[@]})) || workers=${#targets[@]}
each=$((seconds * workers / ${#targets[@]}))
[ "$each" -ge 1 ] || each=1

seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$out/findings"
"$build/tests/fuzz/fuzz_seeds" "$seeds"
mkdir -p "$seeds/game_data"
cp "$build/game/data_seed.win" "$seeds/game_data/game.win"

# The targets that draw (the game runs inside them) see the software GL
# driver's own blocks as leaks at the end of an input; those are ignored.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# One target runs per core: the GL driver of those targets draws with one
# thread of its own, not one per core.
export LP_NUM_THREADS="${LP_NUM_THREADS:-1}"

# One target's run; its exit status says whether it found anything.
fuzz_one() {
  local name="$1"
  mkdir -p "$out/corpus/$name" "$seeds/$name"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$name-" "$out/corpus/$name" "$seeds/$name" \
    > "$out/findings/$name.log" 2>&1
}

echo "== ${#targets[@]} targets, $each s each, $workers at a time"
declare -A running=()  # pid: target
failed=()
report() {  # the target whose run ended with status $2
  local name="$1" status="$2"
  if [ "$status" -ne 0 ]; then
    echo "== fuzz_$name found something"
    tail -n 40 "$out/findings/$name.log"
    failed+=("$name")
  else
    echo "== fuzz_$name: $(grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$out/findings/$name.log" | tr '\n' ' ')"
  fi
}
wait_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  report "${running[$pid]}" "$status"
  unset "running[$pid]"
}
for name in "${targets[@]}"; do
  while ((${#running[@]} >= workers)); do wait_one; done
  fuzz_one "$name" &
  running[$!]="$name"
done
while ((${#running[@]} > 0)); do wait_one; done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $out/findings/)" >&2
  exit 1
fi
echo "fuzzing found nothing in ${#targets[@]} targets"
