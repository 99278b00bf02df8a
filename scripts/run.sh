#!/usr/bin/env bash
# Installs what building and running the game need (scripts/deps.txt) and is
# missing, builds the game in the optimised build and starts it. Without a
# display the game runs headless (no window, no sound, nothing on standard
# output) until it is interrupted, and the script says so first. Extra
# arguments go to the runner (for example -game FILE to run another data
# image, or test sample 0 2 to play a user level).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target game
args=("$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # After the given words: the game reads its test mode from the first words
  # after the program's path ("test", a level, a room, a layout).
  args=("${args[@]}" -headless)
  echo "run.sh: no display: the game runs headless, with no window or sound, until interrupted (Ctrl+C)" >&2
fi
exec ./build/release/game/game "${args[@]}"
