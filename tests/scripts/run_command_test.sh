#!/usr/bin/env bash
# The run command (scripts/run) as a user without a display starts it: on a
# virtual display of its own, a Wine desktop fills the display, so the chord
# is heard with the pointer in a corner off every window, and the tray icon
# shows above Notepad in the screenshot; nothing of Wine runs outside the
# run's own session, so no Wine prefix appears in the home folder. Runs the
# command's part inside the build environment, with a data directory and a
# home folder of its own, and SPRELO_RUN_ONCE to end after one dictation.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
source "$repo/scripts/lib.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
data="$scratch/data"
mkdir -p "$home" "$data/Sprelo/models"
ln -s "$SPRELO_ASSETS/models/random-s64-l1.en.bin" "$data/Sprelo/models/ggml-base.en.bin"
cp "$SPRELO_ASSETS/audio/jfk.wav" "$data/microphone.wav"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

status=0
env -u DISPLAY -u WINEPREFIX HOME="$home" SPRELO_RUN_INSIDE=1 SPRELO_RUN_ONCE=1 SPRELO_RUN_DATA="$data" \
  SPRELO_RUN_WAV="$data/microphone.wav" bash "$repo/scripts/run" >"$scratch/output" 2>&1 || status=$?
sed 's/^/  /' "$scratch/output"

grep -q "the pointer is in the display's top right corner" "$scratch/output" ||
  fail "the pointer was not put in a corner before the chord"
held="$(sed -n 's/^scripts\/run: Notepad now holds: //p' "$scratch/output")"
[[ "$status" == 0 && -n "$held" ]] || fail "no text arrived in Notepad (exit status $status)"

# The tray icon in the screenshot: no window covers it, and its square holds
# the icon's dark strokes on the notification area's light ground.
place="$(sed -n 's/^scripts\/run: the tray icon is at \([0-9]*\),\([0-9]*\) on the screen, \([0-9]*\)x\([0-9]*\) pixels; its menu has Quit$/\3x\4+\1+\2/p' \
  "$scratch/output")"
if [[ -z "$place" ]]; then
  fail "no tray icon shown above the windows"
elif [[ ! -f "$data/screen.png" ]]; then
  fail "no screenshot"
else
  read -r darkest lightest < <(convert "$data/screen.png" -crop "$place" -colorspace Gray \
    -format '%[fx:int(100*minima)] %[fx:int(100*maxima)]\n' info:)
  (( darkest < 40 && lightest > 60 )) ||
    fail "the screenshot shows no tray icon at $place (grey levels $darkest to $lightest of 100)"
fi

# A Wine prefix is a folder with a drive_c, at ~/.wine unless WINEPREFIX says otherwise.
prefixes="$(find "$home" -name drive_c -printf '%h\n')"
[[ -z "$prefixes" ]] || fail "a Wine prefix appeared in the home folder: $prefixes"

(( failed )) || echo "ok: text arrived, the tray icon shows, no Wine prefix in the home folder"
exit "$failed"
