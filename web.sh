#!/usr/bin/env bash
# Builds the game's web page into build-web/site/ and serves it on 127.0.0.1 (PORT, default 8000).
#   ./web.sh               build, then serve until Ctrl+C
#   ./web.sh --build-only  only build
#   ./web.sh --native-only only build the native programs and files the page needs (in build/)
#   ./web.sh --page-only   only build the page, taking build/ as it is (test.sh builds the two
#                          apart, the rest of the native build in between)
# The site is static: any web server can host build-web/site/ as it is. The page's query string
# carries the game's switches: index.html?args=/G
set -euo pipefail
cd "$(dirname "$0")"
build_only=false
native=true
page=true
case "${1:-}" in
  "") ;;
  --build-only) build_only=true ;;
  --native-only) build_only=true; page=false ;;
  --page-only) build_only=true; native=false ;;
  *) echo "usage: $0 [--build-only | --native-only | --page-only]" >&2; exit 2 ;;
esac
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
jobs="${JOBS:-$(nproc)}"
# Emscripten's tools find Debian's JavaScript modules (acorn) here.
export NODE_PATH=/usr/share/nodejs

# The page makes the pictures and the music itself when they are first needed; the native
# make_assets's files (build/game, the English pictures in build/game/en) are what the page's tests
# compare them with, and it draws the page's icons. The
# native karmu_replay and the window's karmu are what the page's tests check the page's demos with.
if $native; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build -j"$jobs" --target game_assets english_pictures icons karmu_replay karmu
fi
$page || exit 0
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DKARMU_ICONS="$PWD/build/icons" > /dev/null
cmake --build build-web -j"$jobs"
echo "The page is in build-web/site/"
$build_only && exit 0

port="${PORT:-8000}"
echo "Serving the game at http://127.0.0.1:$port/ (Ctrl+C ends)"
exec python3 - "$port" build-web/site <<'PY'
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[2])
handler.func.extensions_map[".wasm"] = "application/wasm"
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
PY
