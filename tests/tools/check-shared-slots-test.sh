#!/usr/bin/env bash
# Runs tools/check-shared-slots.sh over small trees, one line per case, and checks whether it
# accepts or rejects each; then checks that the repository itself passes.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
script="$here/../../tools/check-shared-slots.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$here/script-cases.sh"

case_ fail src/ads/Client.cpp      '    static base::Ref<Client> shared;'
case_ fail src/ads/Client.cpp      '    static Ref<Client> shared = make<Client>();'
case_ fail src/ads/Client.cpp      '    static Client* client = base::make<Client>().leak();'
case_ fail src/ads/Client.cpp      '    static Registry* const registry = new Registry;'
case_ fail src/ads/Client.cpp      'Client* installed = nullptr;'
case_ fail src/ads/Client.cpp      'static Client* installed;'
case_ fail src/ads/Client.cpp      'base::Ref<Client> current;'
case_ fail src/game/shell/A.hpp    'inline base::Ref<A> sharedA;'
case_ fail src/game/A.cpp          '    static std::unique_ptr<A> player;'
case_ fail src/game/A.cpp          'std::unique_ptr<A> installed;'
case_ fail src/game/A.cpp          'static std::shared_ptr<A> shared = std::make_shared<A>();'
case_ pass src/base/SharedInstance.hpp '        static Slot* slot = new Slot;'
case_ pass src/ads/Client.cpp      '    static char const* const names[] = {"a", "b"};'
case_ pass src/ads/Client.cpp      'constexpr char const* host = "example.test";'
case_ pass src/ads/Client.cpp      '    static std::mutex mutex;'
case_ pass src/ads/Client.cpp      '    static base::Ref<Client> create(base::Ref<Delegate> delegate = nullptr);'
case_ pass src/ads/Client.cpp      '    base::Ref<Client> client;'
case_ pass src/ads/Client.cpp      'Client* Client::shared() {'
case_ pass src/game/A.cpp          '    static std::unique_ptr<A> open(std::string const& path);'
case_ pass src/game/A.cpp          '    std::unique_ptr<A> owned;'
case_ pass src/ads/Client.cpp      'using Shared = base::SharedInstance<Client>;'
case_ pass tests/ads/ClientTest.cpp 'static Client* seen = nullptr;'

# The fixture: a whole source file written as a hand-rolled lazy slot.
tree="$(mktemp -d "$work/tree.XXXXXX")"
mkdir -p "$tree/src/ads"
cp "$here/data/HandRolledSlot.cpp" "$tree/src/ads/"
if bash "$script" "$tree" > "$tree/out" 2>&1; then
  echo "FAILED: the hand-rolled slot of data/HandRolledSlot.cpp passed" >&2
  failures=$((failures + 1))
elif ! grep -q "HandRolledSlot.cpp:.*'slot'" "$tree/out"; then
  echo "FAILED: the report does not name the slot:" >&2
  sed 's/^/    /' "$tree/out" >&2
  failures=$((failures + 1))
fi

repository_passes "keeps shared slots of its own"
finish
