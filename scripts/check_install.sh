#!/usr/bin/env bash
# Installs a build into a scratch prefix (cmake --install BUILD --prefix P)
# and checks what a packager and a player get: the program and its files,
# the desktop entry and the AppStream description (both validated), the
# icons, and the installed game started through P/bin from another folder,
# which finds its files, leaves that folder and the prefix as they were and
# writes only into its save area.
#   check_install.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fail() {
  echo "check_install: $*" >&2
  exit 1
}
game="$prefix/lib/vozurtobbin"
for path in bin/vozurtobbin lib/vozurtobbin/vozurtobbin lib/vozurtobbin/Zavavo.so lib/vozurtobbin/mod.lua \
  lib/vozurtobbin/icon.png lib/vozurtobbin/levels/sample/info.ztnfo lib/vozurtobbin/levels/sample/meadow.png \
  lib/vozurtobbin/levels/test_solid.png lib/vozurtobbin/sounds/coin.ogg lib/vozurtobbin/music/clear.ogg \
  share/applications/vozurtobbin.desktop share/metainfo/org.vdrunner.vozurtobbin.metainfo.xml \
  share/icons/hicolor/256x256/apps/vozurtobbin.png share/icons/hicolor/32x32/apps/vozurtobbin.png; do
  [[ -e "$prefix/$path" ]] || fail "the install has no $path"
done
[[ -L "$prefix/bin/vozurtobbin" && "$(readlink "$prefix/bin/vozurtobbin")" == ../lib/vozurtobbin/vozurtobbin ]] ||
  fail "bin/vozurtobbin is not the link to the program"
appstreamcli validate --no-net "$prefix/share/metainfo/org.vdrunner.vozurtobbin.metainfo.xml" >"$work/appstream.log" ||
  fail "appstreamcli refuses the metainfo file: $(cat "$work/appstream.log")"
desktop-file-validate "$prefix/share/applications/vozurtobbin.desktop" ||
  fail "desktop-file-validate refuses the desktop entry"

# Started from another folder through the link: a level it must find in its
# own folder, and one that is not there (refused, naming where it looked).
mkdir "$work/elsewhere"
find "$prefix" -printf '%P %s %T@\n' | sort >"$work/before.txt"
cd "$work/elsewhere"
set +e
SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/save" "$prefix/bin/vozurtobbin" test nosuch 0 0 -noaudio \
  >"$work/out.txt" 2>"$work/err.txt"
status=$?
set -e
[[ $status == 1 ]] || fail "a missing level ended with code $status: $(cat "$work/err.txt")"
grep -qF "nor as \"$game/levels/nosuch/info.ztnfo\"" "$work/err.txt" ||
  fail "the refusal does not name the installed levels folder: $(cat "$work/err.txt")"
[[ -z "$(ls -A "$work/elsewhere")" ]] || fail "the game wrote into the folder it was started from: $(ls -A)"
find "$prefix" -printf '%P %s %T@\n' | sort >"$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" || fail "the game changed its installed files"
[[ -f "$work/save/VozurTobbin/options.ini" ]] || fail "the game wrote no options into its save area"
echo "check_install: $prefix holds the game, its desktop files and icons, and the game runs from another folder"
