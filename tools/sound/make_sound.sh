#!/usr/bin/env bash
# make_sound.sh RECIPE OUT.ogg SERIAL: makes one of the game's sounds.
#
# A recipe is a text file of lines:
#   # comment
#   part <sox effects>   one piece, made by "sox -n" with these effects
#                        (44100 Hz, one channel, 16 bits); the pieces are
#                        joined in order
#   post <sox effects>   effects on the joined sound
# sox runs in its repeatable mode and oggenc writes the given stream serial,
# so the same recipe always gives the same file.
set -euo pipefail
recipe="$1"
out="$2"
serial="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
n=0
post=()
while IFS= read -r line || [[ -n "$line" ]]; do
  line="${line%%#*}"
  read -r -a words <<<"$line" || true
  [[ ${#words[@]} -eq 0 ]] && continue
  case "${words[0]}" in
    part)
      sox -R -n -r 44100 -c 1 -b 16 "$work/part$(printf %04d "$n").wav" "${words[@]:1}"
      n=$((n + 1))
      ;;
    post) post+=("${words[@]:1}") ;;
    *) echo "make_sound.sh: $recipe: unknown line: $line" >&2; exit 1 ;;
  esac
done <"$recipe"
if [[ $n -eq 0 ]]; then
  echo "make_sound.sh: $recipe: no part" >&2
  exit 1
fi
parts=("$work"/part*.wav)
if [[ $n -eq 1 ]]; then
  cp "${parts[0]}" "$work/joined.wav"
else
  sox -R "${parts[@]}" "$work/joined.wav"
fi
sox -R "$work/joined.wav" "$work/final.wav" "${post[@]}"
oggenc -Q -q 3 --serial "$serial" -o "$out.part" "$work/final.wav"
mv "$out.part" "$out"
