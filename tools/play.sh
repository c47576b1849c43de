#!/usr/bin/env bash
# Builds the game (release) and plays it: in a window where there is a display, otherwise
# off-screen, writing the last frame to quillaby.png. Arguments go to the game (--help).
# Without a display and without arguments, the off-screen run taps the title and stops on
# the main menu, so that quillaby.png shows the game rather than its loading screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/quillaby --headless --frames 520 --script tools/play-to-menu.txt \
        --screenshot quillaby.png
fi
exec build/release/quillaby "$@"
