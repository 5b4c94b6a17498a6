#!/usr/bin/env bash
# The arguments of every script a user runs: --help prints its usage and what
# it does, and an argument it does not know is refused with its usage and
# exit status 2, both before anything is done, inside the build environment
# and on a host without it (a script that entered the environment first would
# answer there that it is missing). The commands that real work starts with
# (builds, installs, Wine, the root's making) are stand-ins here that note
# being called, so a script that went on would be caught at once.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/stubs"
for command in cmake ninja apt-get debootstrap npm node wine Xvfb unshare chroot magick espeak-ng sox xdotool; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/started"\nexit 1\n' "$command" "$scratch" >"$scratch/stubs/$command"
  chmod +x "$scratch/stubs/$command"
done
# A host whose apt has no speech library: not Debian sid, so the scripts would
# go into the build root, which is not there.
mkdir "$scratch/foreign-host"
printf '#!/bin/sh\necho "  Candidate: (none)"\n' >"$scratch/foreign-host/apt-cache"
chmod +x "$scratch/foreign-host/apt-cache"
export PATH="$scratch/stubs:$PATH" HOME="$scratch/home" SPRELO_CACHE="$scratch/cache" \
  SPRELO_TEST_BUILD="$scratch/test" SPRELO_BENCH_BUILD="$scratch/bench" SPRELO_WINDOWS_BUILD="$scratch/win64" \
  SPRELO_RUN_DATA="$scratch/run"
failed=0

# script, and an argument it does not know (none: it needs one; the rest of
# the line is one argument, spaces and all)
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
  "wine-e2e dictation password"
  "wine-e2e --no-such-option"
  "wine-package extra"
  "wine-test-program"
)
# Runs the script with the arguments on the host named: "in-env" inside the
# build environment, "foreign" on a host without it.
run_script() {
  local host="$1" script="$2"
  shift 2
  if [[ "$host" == in-env ]]; then
    SPRELO_IN_ENV=1 timeout 60 bash "$repo/scripts/$script" "$@"
  else
    env -u SPRELO_IN_ENV PATH="$scratch/foreign-host:$PATH" timeout 60 bash "$repo/scripts/$script" "$@"
  fi
}

for host in in-env foreign; do
  for case in "${cases[@]}"; do
    read -r script wrong <<<"$case"
    # ctest judges the test command's arguments, and without the build
    # environment there is no ctest to ask: the build then says what is missing.
    [[ "$host" == foreign && "$script" == test* ]] && continue
    problems=()
    status=0
    run_script "$host" "$script" --help >"$scratch/out" 2>"$scratch/err" || status=$?
    [[ "$status" == 0 ]] || problems+=("--help: exit status $status")
    [[ "$(head -n 1 "$scratch/out")" =~ ^usage:.*scripts/$script ]] || problems+=("--help: no usage line first")
    (( $(grep -cv '^usage:\|^  \|^$' "$scratch/out") > 0 )) || problems+=("--help: nothing on what it does")
    status=0
    run_script "$host" "$script" ${wrong:+"$wrong"} >"$scratch/out" 2>"$scratch/err" || status=$?
    [[ "$status" == 2 ]] || problems+=("${wrong:-no argument}: exit status $status, not 2")
    grep -q "^usage:.*scripts/$script" "$scratch/err" || problems+=("${wrong:-no argument}: no usage")
    [[ ! -s "$scratch/out" ]] || problems+=("${wrong:-no argument}: printed $(head -n 1 "$scratch/out")")
    [[ ! -e "$scratch/started" ]] || problems+=("started: $(paste -sd ';' "$scratch/started")")
    rm -f "$scratch/started"
    if (( ${#problems[@]} )); then
      echo "FAIL [$host $script]: $(printf '%s; ' "${problems[@]}"; head -n 1 "$scratch/err")"
      failed=1
    else
      echo "ok   [$host $script]"
    fi
  done
done
exit "$failed"
