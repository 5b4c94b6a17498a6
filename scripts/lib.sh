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

# Everything the build, the tests and the benchmarks need, from Debian sid.
SPRELO_PACKAGES=(
  g++ cmake ninja-build pkgconf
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
