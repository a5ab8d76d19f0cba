#!/usr/bin/env bash
# Builds the game and starts it in a window. Arguments go to the game ("/?", "/M", "/G").
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target karmu game_assets
cd build/game
exec ./karmu "$@"
