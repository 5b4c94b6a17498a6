#!/usr/bin/env bash
# The arguments of every script a user runs: --help prints its usage and what
# it does, and an argument it does not know is refused with its usage and
# exit status 2, both before anything is done. The commands that real work
# starts with (builds, installs, Wine, the root's making) are stand-ins here
# that note being called, so a script that went on would be caught at once.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/stubs"
for command in cmake ninja apt-get debootstrap npm node wine Xvfb unshare chroot magick espeak-ng sox xdotool; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/started"\nexit 1\n' "$command" "$scratch" >"$scratch/stubs/$command"
  chmod +x "$scratch/stubs/$command"
done
export PATH="$scratch/stubs:$PATH" HOME="$scratch/home" SPRELO_CACHE="$scratch/cache" \
  SPRELO_TEST_BUILD="$scratch/test" SPRELO_BENCH_BUILD="$scratch/bench" SPRELO_WINDOWS_BUILD="$scratch/win64" \
  SPRELO_RUN_DATA="$scratch/run"
failed=0

# script, and an argument it does not know (none: it needs one)
cases=(
  "setup --no-such-option"
  "build extra"
  "test --no-such-option"
  "test-windows --no-such-option"
  "build-windows --no-such-option"
  "package extra"
  "bench --no-such-option"
  "env"
  "run --no-such-option"
  "windows-deps extra"
  "app-icons extra"
  "make-samples extra"
  "urdu-font extra"
  "wine-e2e no-such-scenario"
  "wine-package extra"
  "wine-test-program"
)
for case in "${cases[@]}"; do
  read -r script wrong <<<"$case"
  problems=()
  status=0
  timeout 60 bash "$repo/scripts/$script" --help >"$scratch/out" 2>"$scratch/err" || status=$?
  [[ "$status" == 0 ]] || problems+=("--help: exit status $status")
  [[ "$(head -n 1 "$scratch/out")" =~ ^usage:.*scripts/$script ]] || problems+=("--help: no usage line first")
  (( $(grep -cv '^usage:\|^  \|^$' "$scratch/out") > 0 )) || problems+=("--help: nothing on what it does")
  status=0
  timeout 60 bash "$repo/scripts/$script" ${wrong:+"$wrong"} >"$scratch/out" 2>"$scratch/err" || status=$?
  [[ "$status" == 2 ]] || problems+=("${wrong:-no argument}: exit status $status, not 2")
  grep -q "^usage:.*scripts/$script" "$scratch/err" || problems+=("${wrong:-no argument}: no usage")
  [[ ! -s "$scratch/out" ]] || problems+=("${wrong:-no argument}: printed $(head -n 1 "$scratch/out")")
  [[ ! -e "$scratch/started" ]] || problems+=("started: $(paste -sd ';' "$scratch/started")")
  rm -f "$scratch/started"
  if (( ${#problems[@]} )); then
    echo "FAIL [$script]: $(printf '%s; ' "${problems[@]}")"
    failed=1
  else
    echo "ok   [$script]"
  fi
done
exit "$failed"
