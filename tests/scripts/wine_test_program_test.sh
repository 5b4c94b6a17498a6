#!/usr/bin/env bash
# scripts/wine-test-program with a stand-in for wine that prints a line and
# ends as it is told: the program's output comes through whole, its exit
# status is kept, and a failure says how the program ended.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# The stand-in: "exit N" ends with status N, "signal NAME" kills itself.
cat >"$scratch/wine" <<'WINE'
#!/usr/bin/env bash
echo "running $1"
case "$2" in
  exit) exit "$3" ;;
  signal) kill -s "$3" $$ ;;
esac
WINE
chmod +x "$scratch/wine"

# how it ends | exit status | the note on standard error
cases=(
  "exit 0|0|"
  "exit 1|1|scripts/wine-test-program: tests.exe ended with exit status 1"
  "exit 5|5|scripts/wine-test-program: tests.exe ended with exit status 5"
  "signal KILL|137|scripts/wine-test-program: tests.exe was killed by signal 9 (SIGKILL)"
  "signal SEGV|139|scripts/wine-test-program: tests.exe was killed by signal 11 (SIGSEGV)"
)
for case in "${cases[@]}"; do
  IFS='|' read -r how status note <<<"$case"
  got=0
  # shellcheck disable=SC2086
  PATH="$scratch:$PATH" bash "$repo/scripts/wine-test-program" C:/build/tests.exe $how \
    >"$scratch/out" 2>"$scratch/err" || got=$?
  problems=()
  [[ "$got" == "$status" ]] || problems+=("exit status $got, not $status")
  [[ "$(<"$scratch/out")" == "running C:/build/tests.exe" ]] || problems+=("output \"$(<"$scratch/out")\"")
  [[ "$(<"$scratch/err")" == "$note" ]] || problems+=("note \"$(<"$scratch/err")\", not \"$note\"")
  if (( ${#problems[@]} )); then
    echo "FAIL [$how]: ${problems[*]}"
    failed=1
  else
    echo "ok   [$how]"
  fi
done
exit "$failed"
