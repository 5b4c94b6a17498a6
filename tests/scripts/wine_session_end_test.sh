#!/usr/bin/env bash
# The end of a Wine session (sprelo_wine_session_end in scripts/lib.sh) as the
# EXIT trap of a shell under errexit: whether the display has already ended
# (as after Ctrl+C) and whether stopping the Wine server fails, the display is
# ended, the run's copy of the prefix removed and the shell's exit status kept.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# A shell with a session's run folder and display (a stand-in process) that
# ends with the given status; the Wine server's stand-in is `true` or `false`.
end_session() {
  local display="$1" server="$2" status="$3"
  bash -c '
    set -euo pipefail
    source "$1/scripts/lib.sh"
    SPRELO_WINESERVER="$2"
    sprelo_wine_run="$(mktemp -d "$3/run.XXXXXX")"
    mkdir -p "$sprelo_wine_run/prefix"
    sleep 300 &
    sprelo_wine_xvfb=$!
    echo "$sprelo_wine_xvfb" >"$3/display"
    if [[ "$4" == ended ]]; then kill "$sprelo_wine_xvfb"; wait "$sprelo_wine_xvfb" || true; fi
    trap sprelo_wine_session_end EXIT
    exit "$5"
  ' _ "$repo" "$server" "$scratch" "$display" "$status"
}

# display (running/ended), Wine server stand-in, exit status
cases=(
  "running true 0"
  "ended true 0"
  "running false 3"
  "ended false 0"
)
for case in "${cases[@]}"; do
  read -r display server status <<<"$case"
  got=0
  end_session "$display" "$server" "$status" || got=$?
  pid="$(cat "$scratch/display")"
  problems=()
  [[ "$got" == "$status" ]] || problems+=("exit status $got, not $status")
  if kill -0 "$pid" 2>/dev/null; then
    problems+=("the display is still running")
    kill "$pid"
  fi
  leftovers=("$scratch"/run.*)
  if [[ -e "${leftovers[0]}" ]]; then
    problems+=("the run folder is left behind")
    rm -rf "${leftovers[@]}"
  fi
  if (( ${#problems[@]} )); then
    echo "FAIL [display $display, server stop $server, exit $status]: ${problems[*]}"
    failed=1
  else
    echo "ok   [display $display, server stop $server, exit $status]"
  fi
done
exit "$failed"
