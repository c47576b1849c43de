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
# Weak references, references and containers of references kept in a function's static.
case_ fail src/ui/Responder.cpp    '    static base::WeakRef<Responder> responder;'
case_ fail src/ui/Responder.cpp    '    static WeakRef<Responder> const responder {};'
case_ pass src/ui/Responder.cpp    '    base::WeakRef<Responder> responder;'
case_ fail src/media/Queue.cpp     '    static Registry& registry = *new Registry;'
case_ fail src/media/Queue.cpp     '    static auto const& table = *new Table;'
case_ pass src/media/Queue.cpp     '    static Registry& registry();'
case_ pass src/media/Queue.cpp     '    Registry& registry = Registry::shared();'
case_ fail src/ui/Panel.cpp        '    static std::vector<base::Ref<Panel>> panels;'
case_ fail src/ui/Panel.cpp        '    static std::map<std::string, base::Ref<Font>> fonts = {};'
case_ fail src/ui/Panel.cpp        '    static std::vector<base::WeakRef<Panel>> panels;'
case_ fail src/ui/Panel.cpp        '    static std::unordered_map<base::Object const*, Entry> entries;'
case_ fail src/ui/Panel.cpp        '    static std::list<std::pair<int, Panel*>> const panels {};'
case_ fail src/ui/Panel.cpp        '    static std::vector<std::unique_ptr<Job>> jobs;'
case_ fail src/ui/Panel.cpp        '    static std::set<std::reference_wrapper<Job>> jobs;'
case_ pass src/ui/Panel.cpp        '    static std::vector<std::string> names;'
case_ pass src/ui/Panel.cpp        '    static std::array<char const*, 3> const names {"a", "b", "c"};'
case_ pass src/ui/Panel.cpp        '    static std::vector<base::Ref<Panel>>& running() {'
case_ pass src/ui/Panel.cpp        '    static std::vector<std::unique_ptr<Job>> take(std::string const& name);'
case_ pass src/ui/Panel.cpp        '    std::vector<base::Ref<Panel>> panels;'
case_ pass src/ui/Panel.cpp        'using Shown = base::SharedValue<std::vector<base::Ref<Panel>>, Panel>;'
case_ pass src/ui/Panel.cpp        '    return base::SharedValue<std::map<std::string, base::Ref<Font>>, Font>::edit();'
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
