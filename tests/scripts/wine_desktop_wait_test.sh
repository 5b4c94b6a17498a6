#!/usr/bin/env bash
# The wait for a test run's Wine desktop (sprelo_hold_wine_desktop in
# scripts/lib.sh), with stand-ins for Wine running the desktop keeper: it
# returns once the keeper is ready, and otherwise fails with why, keeping what
# Wine said, within its own bound even when Wine stalls before the keeper runs.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# Waits for the desktop with the given stand-in for Wine (a shell command);
# what it said goes to $scratch/said, its exit status is its own.
hold_desktop() {
  timeout 30 bash -c '
    set -euo pipefail
    source "$1/scripts/lib.sh"
    SPRELO_WINE_DESKTOP_SECONDS=2
    sprelo_wine_run="$2"
    eval "wine() { $3; }"
    status=0
    sprelo_hold_wine_desktop || status=$?
    pkill -P $$ 2>/dev/null || true
    exit "$status"
  ' _ "$repo" "$scratch" "$1" 2>"$scratch/said"
}

# name, exit status, what the message holds (empty: no message), Wine's stand-in
cases=(
  "ready|0||echo ready; exec sleep 300"
  "ready after a while|0||sleep 0.5; echo ready; exec sleep 300"
  "Wine fails at once|1|exit status 53.*wine: could not load the keeper|echo 'could not load the keeper' >&2; exit 53"
  "no notification area|1|no notification area came within a minute|exit 1"
  "Wine stalls|1|not ready within 2 s|exec sleep 300"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name status message stand_in <<<"$case"
  got=0
  hold_desktop "$stand_in" || got=$?
  said="$(tr '\n' ' ' <"$scratch/said")"
  problems=()
  [[ "$got" == "$status" ]] || problems+=("exit status $got, not $status")
  if [[ -n "$message" ]]; then
    [[ "$said" =~ $message ]] || problems+=("said \"$said\", not /$message/")
  else
    [[ -z "$said" ]] || problems+=("said \"$said\"")
  fi
  rm -f "$scratch"/desktop-keeper*
  if (( ${#problems[@]} )); then
    echo "FAIL [$name]: ${problems[*]}"
    failed=1
  else
    echo "ok   [$name]"
  fi
done
exit "$failed"
