#!/usr/bin/env bash
# Installs what is missing, builds the optimised build and starts the game.
# Without a display the game runs headless. Extra arguments go to the runner
# (for example -game FILE to run another data image).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
args=("$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  args=(-headless "${args[@]}")
fi
exec ./build/release/game/game "${args[@]}"
