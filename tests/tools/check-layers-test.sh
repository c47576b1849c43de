#!/usr/bin/env bash
# Runs tools/check-layers.sh over small trees, one include per case, and checks whether it
# accepts or rejects each; then checks that the repository itself passes.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
script="$here/../../tools/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$here/script-cases.sh"

case_ pass src/ui/View.cpp        '#include <ui/Layer.hpp>'
case_ pass src/ui/View.cpp        '#include <graphics/Image.hpp>'
case_ pass src/ui/View.cpp        '#include <base/Object.hpp>'
case_ pass src/engine/Sprite.hpp  '#include <foundation/Bundle.hpp>'
case_ pass src/game/shell/A.cpp   '#include <ads/offerwall/Wall.hpp>'
case_ pass src/ui/View.cpp        '#include <GLES/gl.h>'
case_ pass src/ui/View.cpp        '#include <sys/types.h>'
case_ fail src/ui/View.cpp        '#include <engine/Director.hpp>'
case_ fail src/ui/View.cpp        '#include "engine/Director.hpp"'
case_ fail src/ui/View.cpp        '  #  include <engine/Director.hpp>'
case_ fail src/ui/View.hpp        '#include <ttf/TTFont.hpp>'
case_ fail src/ttf/TTFont.cpp     '#include <ui/View.hpp>'
case_ fail src/base/Object.cpp    '#include <foundation/Clock.hpp>'
case_ fail src/analytics/Agent.cpp '#include <engine/Director.hpp>'
case_ fail src/ads/Client.cpp     '#include <game/shell/Shell.hpp>'
case_ fail src/foundation/A.cpp   '#include <support/TempDir.hpp>'
case_ fail src/newlibrary/A.cpp   '#include <base/Object.hpp>'
case_ pass tests/ui/ViewTest.cpp  '#include <support/GLFixture.hpp>'
case_ pass tests/engine/T.cpp     '#include <ui/View.hpp>'
case_ fail tests/ui/ViewTest.cpp  '#include <engine/Director.hpp>'
case_ fail tests/graphics/T.cpp   '#include <ui/View.hpp>'
case_ pass tests/support/Fix.cpp  '#include <graphics/Image.hpp>'
case_ pass tests/bundle/T.cpp     '#include <game/shell/Shell.hpp>'

repository_passes "breaks the order of the libraries"
finish
