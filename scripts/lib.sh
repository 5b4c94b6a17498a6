# Shared settings of the environment scripts; sourced, never run.

SPRELO_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
# The shared data beside the repository, with links resolved so that it can be
# bound into the build environment at its real path.
SPRELO_SHARED="$(cd "$SPRELO_REPO/../shared" 2>/dev/null && pwd -P || true)"
# The shared test data as CMake is given it (empty when ../shared is absent):
# the resolved path, since an unresolved ../shared that is a link does not
# exist inside the build root, which binds only the real folder.
SPRELO_ASSETS="${SPRELO_SHARED:+$SPRELO_SHARED/assets}"
SPRELO_CACHE="${SPRELO_CACHE:-/var/cache/sprelo}"
SPRELO_ROOT="$SPRELO_CACHE/sid"
# Beside the root: the libraries built for Windows, one folder per source
# archive named by its digest, and the Wine prefix the Windows tests run in.
SPRELO_WINDOWS_CACHE="${SPRELO_WINDOWS_CACHE:-$SPRELO_CACHE/windows}"
SPRELO_WINE_PREFIX="$SPRELO_WINDOWS_CACHE/wine"
SPRELO_WINDOWS_SOURCES="${SPRELO_SHARED:+$SPRELO_SHARED/windows-src}"
SPRELO_WINDOWS_BUILD="${SPRELO_WINDOWS_BUILD:-$SPRELO_REPO/build/win64}"
# The compiler cache of every clone on this machine (see scripts/env).
SPRELO_CCACHE_DIR="${SPRELO_CCACHE_DIR:-$SPRELO_CACHE/ccache}"
# Debian keeps the Wine server out of the search path.
SPRELO_WINESERVER=/usr/lib/x86_64-linux-gnu/wine/wineserver

# Everything the build, the tests and the benchmarks need, from Debian sid.
SPRELO_PACKAGES=(
  g++ cmake ninja-build pkgconf ccache
  libwhisper-dev libggml-dev llama.cpp-tools libminiaudio-dev
  nlohmann-json3-dev libicu-dev libcurl4-openssl-dev libssl-dev
  libopus-dev libogg-dev libbrotli-dev
  # The authorities that HTTPS requests trust; without them none succeeds.
  ca-certificates
  whisper.cpp-tools openssl
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # The Windows build: MinGW-w64 with posix threads, and Wine with a virtual
  # X display to run its tests (keys pressed with xdotool, windows inspected
  # with the X utilities, screenshots compared with ImageMagick).
  g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth xdotool x11-utils imagemagick
  # The Windows libraries are built from xz-compressed source archives, with
  # our patches to their sources (scripts/patches) applied by patch.
  xz-utils patch
  # The pages' tests: headless Chromium driven from Node; the Urdu font's
  # source face and the tools that subset it to WOFF2.
  chromium nodejs npm fonts-noto-core python3-fonttools python3-brotli
  # The pages are embedded Brotli-compressed by the build.
  brotli
  # The sample clips are spoken by espeak-ng and converted by sox (scripts/make-samples).
  espeak-ng sox
)

# True when this host's own apt can install the speech library (a sid host).
sprelo_host_is_native() {
  local candidate
  candidate="$(apt-cache policy libwhisper-dev 2>/dev/null | awk '/Candidate:/ {print $2}')"
  [[ -n "$candidate" && "$candidate" != "(none)" ]]
}

# True when the cached sid root is complete (its marker is written last).
sprelo_root_is_ready() {
  [[ -f "$SPRELO_ROOT/.sprelo-ready" ]]
}

# The arguments of the script being run. Its opening comment is its help:
# what it does, with a "usage:" line (and the lines indented under it).
sprelo_script() {
  echo "scripts/${BASH_SOURCE[-1]##*/}"
}
sprelo_comment() {
  awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "${BASH_SOURCE[-1]}"
}
sprelo_usage() {
  sprelo_comment | awk '/^usage:/ { shown = 1; print; next } shown && /^  / { print; next } shown { exit }'
}
# The usage first, then the rest of the comment.
sprelo_help() {
  sprelo_usage
  echo
  sprelo_comment | awk '/^usage:/ { usage = 1; next } usage && /^  / { next } { usage = 0 }
    text || !/^$/ { text = 1; print }'
}

# Answers --help (or -h) among the arguments with the help and ends the script.
sprelo_answer_help() {
  local argument
  for argument in "$@"; do
    if [[ "$argument" == --help || "$argument" == -h ]]; then
      sprelo_help
      exit 0
    fi
  done
}

# Refuses the arguments before anything is done: why, then the usage, on
# standard error; exit status 2.
sprelo_refuse() {
  {
    echo "$(sprelo_script): $1"
    sprelo_usage
    echo "($(sprelo_script) --help says what it does)"
  } >&2
  exit 2
}

# For a script that takes no arguments.
sprelo_no_arguments() {
  sprelo_answer_help "$@"
  (( $# == 0 )) || sprelo_refuse "unknown argument: $1"
}

# The program's log lines (grep -E) that end a held chord with nothing
# delivered: a press refused before the recording, a capture that failed or
# came too short (keys that reached the program late), and a recording that
# heard nothing or whose text was refused, as the pipeline logs it and as the
# dictation cycle logs its end.
SPRELO_NOTHING_CAME_PATTERN="press: refused|hotkey: press refused|capture (start|stop) FAILED|pipeline: (capture too short|nothing heard|nothing left|refused:|rejected:|the recording|the microphone|could not transcribe|stt: |audio: )"

# With the local model chosen, the hotkey goes live only after the program's
# own bounded wait for its server: up to 90 s for its health, then three
# requests of up to 30 s each (the prompt's token count, and the warm-up's
# count and answer).
SPRELO_LOCAL_SERVER_START_SECONDS=180

# The longest wait for the Wine desktop of a test run: the keeper's own minute
# for the notification area, and Wine's start on a loaded machine before it.
SPRELO_WINE_DESKTOP_SECONDS=180

# The size of a session's own virtual X display.
SPRELO_WINE_SCREEN=1280x1024

# Starts a Wine session inside the build environment and ends it when the
# shell exits: a copy of the cached prefix of its own and, unless a display is
# set, a virtual X display of its own, so sessions side by side never share a
# Wine server; one Wine server stays up for the whole session, brought up by
# a first program, since without them a program's caller waits on the pipes
# of a server each program starts.
#   sprelo_wine_session [--desktop]
#     --desktop  Wine's windows live in one Wine desktop the size of the
#                session's own display, which it fills
sprelo_wine_session() {
  local desktop=""
  [[ "${1:-}" != --desktop ]] || desktop=1
  # Beside the cached prefix, so its copy can be made of hard links.
  mkdir -p "$SPRELO_WINDOWS_CACHE/runs"
  sprelo_wine_run="$(mktemp -d "$SPRELO_WINDOWS_CACHE/runs/run.XXXXXX")"
  sprelo_wine_xvfb=""
  trap sprelo_wine_session_end EXIT
  # Hard links keep the copy of the prefix (some 600 MB) instant; the
  # registry files, the only ones Wine rewrites in place, are copied.
  cp -al "$SPRELO_WINE_PREFIX" "$sprelo_wine_run/prefix"
  for hive in "$sprelo_wine_run"/prefix/*.reg; do
    cp --remove-destination "$SPRELO_WINE_PREFIX/${hive##*/}" "$hive"
  done
  # The desktop is chosen when the session's first program starts, so the
  # setting goes into the copy's registry before anything of Wine runs.
  [[ -z "$desktop" ]] || sprelo_wine_desktop_setting >>"$sprelo_wine_run/prefix/user.reg"
  export WINEPREFIX="$sprelo_wine_run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [[ -z "${DISPLAY:-}" ]]; then
    Xvfb -displayfd 5 -screen 0 "${SPRELO_WINE_SCREEN}x24" -nolisten tcp 5>"$sprelo_wine_run/display" 2>/dev/null &
    sprelo_wine_xvfb=$!
    for _ in $(seq 100); do [[ -s "$sprelo_wine_run/display" ]] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$sprelo_wine_run/display")"
  fi
  # One Wine server for the whole session, and a first program to bring it
  # up: without them ctest waits on the pipes of a server each program starts.
  "$SPRELO_WINESERVER" -p
  wine cmd /c exit >/dev/null 2>&1 || true
  # Media Foundation opens media files through the FFmpeg demuxer of Wine,
  # as Windows does with sources of its own: the GStreamer one needs plugins
  # that are not here.
  wine reg add "HKCU\\Software\\Wine\\MediaFoundation" /v DisableGstByteStreamHandler /t REG_DWORD /d 1 /f \
    >/dev/null
}

# Holds the session's Wine desktop open until the session ends (the test
# build's desktop_keeper), and waits for its notification area. Wine closes a
# desktop a second after its last program leaves, and a program arriving while
# it closes can be left on a desktop with no explorer and no notification area.
# The keeper gives up after a minute without a notification area; the wait
# here has its own bound, for a Wine that stalls before the keeper runs.
sprelo_hold_wine_desktop() {
  local ready="$sprelo_wine_run/desktop-keeper" errors="$sprelo_wine_run/desktop-keeper.errors"
  local deadline=$((SECONDS + SPRELO_WINE_DESKTOP_SECONDS)) why="" ended=0
  wine "$SPRELO_WINDOWS_BUILD/tests/desktop_keeper.exe" >"$ready" 2>"$errors" &
  local keeper=$!
  until [[ -f "$ready" && "$(<"$ready")" == ready ]]; do
    if ! kill -0 "$keeper" 2>/dev/null; then
      wait "$keeper" || ended=$?
      why="its keeper ended with exit status $ended"
      # The keeper's own way of saying so, where Wine said nothing.
      (( ended != 1 )) || [[ -s "$errors" ]] || why="no notification area came within a minute"
    elif (( SECONDS >= deadline )); then
      kill "$keeper" 2>/dev/null
      why="it was not ready within $SPRELO_WINE_DESKTOP_SECONDS s"
    fi
    if [[ -n "$why" ]]; then
      echo "the Wine desktop of the test run did not come up: $why" >&2
      [[ ! -s "$errors" ]] || sed 's/^/  wine: /' "$errors" | tail -n 5 >&2
      return 1
    fi
    sleep 0.1
  done
}

# The registry keys, in the form of Wine's user.reg, that put every window
# into one Wine desktop the size of the display, with a taskbar whose
# notification area no window can cover.
sprelo_wine_desktop_setting() {
  printf '\n[Software\\\\Wine\\\\Explorer]\n"Desktop"="Default"\n'
  printf '\n[Software\\\\Wine\\\\Explorer\\\\Desktops]\n"Default"="%s"\n' "$SPRELO_WINE_SCREEN"
  printf '\n[Software\\\\Wine\\\\Explorer\\\\Desktops\\\\Default]\n"EnableShell"=dword:00000001\n'
}

# Ends the Wine session: its server, its display and its copy of the prefix.
# Every step is taken whatever became of the one before (after Ctrl+C the
# display may have ended already), and the shell's exit status is kept.
sprelo_wine_session_end() {
  local status=$?
  set +e
  if [[ -n "${sprelo_wine_run:-}" ]]; then
    WINEPREFIX="$sprelo_wine_run/prefix" "$SPRELO_WINESERVER" -k 2>/dev/null
    # The server's end, so that nothing writes into the copy being removed.
    WINEPREFIX="$sprelo_wine_run/prefix" timeout 10 "$SPRELO_WINESERVER" -w 2>/dev/null
  fi
  if [[ -n "${sprelo_wine_xvfb:-}" ]]; then
    kill "$sprelo_wine_xvfb" 2>/dev/null
    wait "$sprelo_wine_xvfb" 2>/dev/null
  fi
  [[ -z "${sprelo_wine_run:-}" ]] || rm -rf "$sprelo_wine_run"
  return "$status"
}

# True when the pinned sources of the Windows libraries are beside the clone;
# without them nothing of the Windows build can be made.
sprelo_windows_sources_present() {
  [[ -n "$SPRELO_WINDOWS_SOURCES" && -f "$SPRELO_WINDOWS_SOURCES/SHA256SUMS" ]]
}

# Why there is no Windows build, in a script's words.
sprelo_windows_sources_missing() {
  echo "the Windows build and its tests under Wine need the pinned Windows sources in" \
    "../shared/windows-src beside this clone ($(dirname "$SPRELO_REPO")/shared/windows-src)," \
    "which is not there"
}

# The libraries of the Windows build: name, source archive, and a revision of
# how it is built (raised when its recipe in scripts/windows-deps, or a patch
# the recipe applies, changes).
SPRELO_WINDOWS_LIBRARIES=(
  "whisper whisper.cpp-1.9.3-50-g233fe1fc9.tar.xz 3"
  "icu icu-common-78.3.tar.xz 1"
  "curl curl_8.21.0.orig.tar.gz 1"
  "opus opus_1.6.1.orig.tar.xz 1"
  "ogg libogg_1.3.6.orig.tar.xz 1"
  "brotli brotli_1.2.0.orig.tar.gz 1"
  "httplib cpp-httplib_0.41.0+ds.orig.tar.xz 1"
  "llama llama.cpp-0.9.0.tar.xz 1"
)

# The install folder of one Windows library: its name, the first 16 digits of
# its archive's digest as SHA256SUMS records it, and the recipe's revision.
sprelo_windows_prefix() {
  local name="$1" archive="$2" revision="$3" digest
  digest="$(awk -v f="$archive" '$2 == f { print substr($1, 1, 16) }' "$SPRELO_WINDOWS_SOURCES/SHA256SUMS")"
  [[ -n "$digest" ]] || { echo "no digest for $archive in $SPRELO_WINDOWS_SOURCES/SHA256SUMS" >&2; return 1; }
  echo "$SPRELO_WINDOWS_CACHE/deps/$name-$digest-r$revision"
}

# Every install folder of the Windows build, ';'-separated as CMake lists are:
# the libraries above, GoogleTest and the folder of header-only libraries.
sprelo_windows_prefixes() {
  local entry list=""
  for entry in "${SPRELO_WINDOWS_LIBRARIES[@]}"; do
    # shellcheck disable=SC2086
    list+="$(sprelo_windows_prefix $entry);"
  done
  echo "${list}$(sprelo_googletest_prefix);$SPRELO_WINDOWS_CACHE/deps/headers"
}

# GoogleTest is built from the build root's own source package, so its folder
# is named by that package's version. Runs inside the build environment.
sprelo_googletest_prefix() {
  echo "$SPRELO_WINDOWS_CACHE/deps/googletest-$(dpkg-query -W -f='${Version}' googletest)"
}

# Refuses, before anything is built, the arguments that ctest would refuse
# after the build: ctest is given them to list the tests of an empty folder.
# Without the build environment there is no ctest to ask, and the build says
# what is missing.
sprelo_check_ctest_arguments() {
  (( $# )) || return 0
  [[ "${SPRELO_IN_ENV:-}" == 1 ]] || sprelo_root_is_ready || sprelo_host_is_native || return 0
  local empty complaint refused=0
  empty="$(mktemp -d)"
  complaint="$("$SPRELO_REPO/scripts/env" ctest --test-dir "$empty" -N "$@" 2>&1 >/dev/null)" || refused=1
  rm -rf "$empty"
  if (( refused )); then
    sprelo_refuse "ctest refuses the arguments: $(sed -n 's/^CMake Error: //p' <<<"$complaint" | head -n 1)"
  fi
}

# Lists the tests that a ctest run skipped, with their reasons, from its
# JUnit report (ctest --output-junit FILE, with --test-output-size-passed
# large enough to keep every test's output whole): GoogleTest's skips and
# those of Node's test runner are read from the output of every test, so the
# page tests skipped inside a file that ran are listed as well. Prints
# nothing when nothing was skipped or there is no report.
sprelo_skipped_tests() {
  [[ -f "$1" ]] || return 0
  "$SPRELO_REPO/scripts/env" python3 - "$1" "$(sprelo_script)" <<'PY'
import re, sys
import xml.etree.ElementTree as ElementTree

report, script = sys.argv[1:]
# GoogleTest: "file:line: Skipped", the reason's lines, "[  SKIPPED ] Suite.Name (N ms)".
gtest = re.compile(r"^[^\n]*: Skipped\n(.*?)^\[  SKIPPED \] (\S+) \(\d+ ms\)$", re.M | re.S)
# Node's spec reporter: "﹣ name (N ms) # reason", indented in a group.
node = re.compile(r"^\s*\uFE63 (.*) \([\d.]+m?s\) # (.*)$", re.M)
by_reason = {}
for case in ElementTree.parse(report).getroot().iter("testcase"):
    output = case.findtext("system-out") or ""
    for reason, name in gtest.findall(output):
        by_reason.setdefault(" ".join(reason.split()) or "no reason given", []).append(name)
    for name, reason in node.findall(output):
        reason = "no reason given" if reason == "SKIP" else reason
        by_reason.setdefault(reason, []).append(f"{case.get('name')}: {name}")
count = sum(len(names) for names in by_reason.values())
if count:
    print(f"{script}: {count} test{'s' if count > 1 else ''} skipped:")
    for reason, names in sorted(by_reason.items()):
        print(f"  {reason}")
        for name in names:
            print(f"    {name}")
PY
}
