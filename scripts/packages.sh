# Installs the Debian/Ubuntu packages named as arguments that are not installed yet.
# Sourced by play.sh, web.sh and test.sh.
ensure_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config lld libgtest-dev libbenchmark-dev libpng-dev libsdl2-dev libx11-dev
                libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)
TEST_PACKAGES=(clang libclang-rt-dev xvfb xauth xdotool x11-utils imagemagick python3-matplotlib dieharder)
# The instruction counts of bench/callgrind/ (run by hand): callgrind.
BENCH_PACKAGES=(valgrind)
# The web page: Emscripten (with the acorn module its tools need), and for its size terser,
# binaryen and Python (which lists the functions Asyncify instruments). The browser tests drive
# Debian's Chromium through Playwright, which npm installs from tests/web/package-lock.json (with
# the machine's Node.js, or Debian's npm where there is none); they record a demo in the window on
# an Xvfb screen.
WEB_PACKAGES=(emscripten node-acorn terser binaryen python3)
WEB_TEST_PACKAGES=(chromium xvfb xauth)
ensure_npm() {
  command -v npm > /dev/null || ensure_packages npm
}
# The Debian package: CPack names its dependencies with dpkg-shlibdeps and finds the programs with
# file; the package test checks it with lintian, the metainfo with appstreamcli, the desktop entry
# with desktop-file-validate and the manual pages with mandoc.
PACKAGE_PACKAGES=(dpkg-dev file lintian appstream desktop-file-utils mandoc)
