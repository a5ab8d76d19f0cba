# Installs the Debian/Ubuntu packages named as arguments that are not installed yet.
# Sourced by play.sh and test.sh.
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

BUILD_PACKAGES=(build-essential cmake pkg-config libgtest-dev libbenchmark-dev libpng-dev libsdl2-dev libx11-dev)
TEST_PACKAGES=(clang libclang-rt-dev xvfb xauth xdotool x11-utils imagemagick)
