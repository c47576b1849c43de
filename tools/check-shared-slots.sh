#!/usr/bin/env bash
# Fails when code outside src/base keeps a program-wide instance in a slot of its own
# instead of base::SharedInstance (made on first use, dropped by base::resetSharedInstances()),
# base::SharedValue (a value put back to its default by that reset) or base::Installed (an
# object the program installs). Such a slot escapes the reset that
# tests make after each test, so state leaks from one test into the next.
#
# A slot is any of these, in src/ outside src/base:
#   - a function-local static pointer or Ref:      static Thing* thing = ...;
#                                                   static base::Ref<Thing> thing;
#                                                   static base::WeakRef<Thing> thing;
#   - a function-local static reference:           static Thing& thing = *new Thing;
#   - a function-local static owning pointer:      static std::unique_ptr<Thing> thing;
#   - a function-local static container of any of these (or of references), at any depth:
#                                                   static std::vector<base::Ref<Thing>> things;
#                                                   static std::map<Key const*, Entry> entries;
#   - a pointer or Ref at namespace scope:          Thing* installed = nullptr;
#                                                   base::Ref<Thing> current;
#   - an owning pointer at namespace scope:         std::unique_ptr<Thing> installed;
# Pointers to characters (constant texts) are no slots. The few slots that must stay are
# listed below with the reason; a line names the file and the variable.
#
# Usage: tools/check-shared-slots.sh [ROOT]   (ROOT defaults to the repository holding this script)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

allowed=(
  # The director records itself while it is made (the first caller picks the class) and
  # its making may ask for it again; it lives for the program.
  "src/engine/Director.cpp:instance"
  # Other threads post work to the main loop at any time, so it is never dropped;
  # RunLoop::reset() empties it.
  "src/foundation/RunLoop.cpp:loop"
  # The web engine's context cannot be made again once it is gone.
  "src/ui/WebKitPage.cpp:shared"
  # Which display connection was asked about XTest: a key, no instance.
  "src/graphics/XTestPointer.cpp:asked"
  # OpenSSL's HMAC implementation, fetched once for the process.
  "src/foundation/Digest.cpp:mac"
  # Constant pictures, decoded once.
  "src/ads/adnoria/ADNIntrinsicImages.cpp:image"
  # The standard user-defaults store saves its changes when it is destroyed, at the
  # latest at exit; a shared instance lives on past exit unsaved.
  "src/foundation/UserDefaults.cpp:instance"
  # Never destroyed, as threads and objects destroyed late at exit still reach them: the
  # registries of running audio threads and of awaited work, the transfer engine (shut down
  # at exit, not dropped), and the libraries loaded once (libcurl, FreeType and its fonts).
  "src/media/AudioQueue.cpp:running"
  # The decoding threads parked between movies wait on their lot for the program's life.
  "src/media/DecodingThread.cpp:parking"
  # The thread that starts the movies' decoding processes (their parent-death signal follows
  # the thread that started them) and the list of their process groups, which the program's
  # exit ends: both live as long as the program, a forked copy making its own.
  "src/media/MovieProcess.cpp:lasting"
  "src/media/MovieProcess.cpp:groups"
  # The lock under which the program starts its decoding processes and looks at its children,
  # taken by threads that last as long as the program, a start at the exit among them.
  "src/media/MovieProcess.cpp:settling"
  # The client of the maker of decoding processes: the maker is a process that lasts as long as
  # the program (its group is ended at the exit with the others), which a reset would only
  # start again.
  "src/media/MovieMakerClient.cpp:client"
  # The thread that ends the movies' decoders off the main thread: the exit's handler finishes
  # it after the program's statics may be gone, and a forked copy makes its own.
  "src/media/MovieTeardown.cpp:shared"
  # The thread that makes the players' decoding processes off the main thread: it waits on its
  # queue for the program's life, a forked copy making its own.
  "src/media/MovieMakingThread.cpp:thread"
  # The movies' sound outputs being opened on other threads: the program's exit waits on it
  # before the audio library's clean-up, so it outlives every static that could be destroyed.
  "src/media/MovieDecoder.cpp:all"
  "src/foundation/AwaitedWork.cpp:instance"
  "src/foundation/URLTransferEngine.cpp:engine"
  "src/foundation/CurlFunctions.cpp:result"
  "src/graphics/FontFace.cpp:library"
  "src/graphics/FontFace.cpp:fonts"
  # The sandbox's root and its lock, likewise never destroyed. Whoever sets the root puts it
  # back (a test around its sandbox): a reset in the middle of a test, as a relaunch of the
  # game, keeps the sandbox the game saves in.
  "src/foundation/Sandbox.cpp:mutex"
  "src/foundation/Sandbox.cpp:root"
)

type='[A-Za-z_][A-Za-z0-9_:]*(<[^;=()]*>)?'
local_pointer="^[[:space:]]+static[[:space:]]+(const[[:space:]]+)?${type}[[:space:]]*\*[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|;|\{)"
local_ref="^[[:space:]]+static[[:space:]]+(base::)?(Weak)?Ref<[^;()]*>[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|;|\{)"
local_reference="^[[:space:]]+static[[:space:]]+(const[[:space:]]+)?${type}[[:space:]]*(const[[:space:]]*)?&[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|;|\{)"
# What a container holds by reference: a pointer, a reference, a Ref or WeakRef, a smart pointer.
held='(\*|&|Ref<|std::(unique_ptr|shared_ptr|weak_ptr|reference_wrapper)<)'
local_container="^[[:space:]]+static[[:space:]]+(const[[:space:]]+)?std::[a-z_]+<[^;()]*${held}[^;()]*>[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|;|\{)"
file_pointer="^((static|inline)[[:space:]]+)?${type}[[:space:]]*\*[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=[^()]*)?;"
file_ref="^((static|inline)[[:space:]]+)?(base::)?Ref<[^;()]*>[[:space:]]+(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=.*)?;"
owner='std::(unique_ptr|shared_ptr)<[^;()]*>'
local_owner="^[[:space:]]+static[[:space:]]+${owner}[[:space:]]+(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=|;|\{)"
file_owner="^((static|inline)[[:space:]]+)?${owner}[[:space:]]+(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=.*)?;"

found=0
# One pass over the tree: FILE:LINE:TEXT for each candidate.
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  rel="${file#"$root"/}"
  [[ "$rel" == src/base/* ]] && continue
  # Constant texts are no slots.
  [[ "$text" =~ char[[:space:]]*(const[[:space:]]*)?\* ]] && continue
  [[ "$text" =~ (^|[[:space:]])(return|using|typedef)[[:space:]] ]] && continue
  name="$(sed -E 's/^[^=;{]*[*>&[:space:]]([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*(=|;|\{).*/\1/' <<<"$text")"
  skip=0
  for entry in "${allowed[@]}"; do
    [[ "$entry" == "$rel:$name" ]] && skip=1
  done
  ((skip)) && continue
  echo "$rel:$line: a shared slot of its own ('$name'): use base::SharedInstance, base::SharedValue or base::Installed"
  found=$((found + 1))
done < <(grep -rnE --include='*.cpp' --include='*.hpp' \
  "$local_pointer|$local_ref|$local_reference|$local_container|$file_pointer|$file_ref|$local_owner|$file_owner" "$root/src" 2>/dev/null | sort || true)

if ((found)); then
  echo "check-shared-slots: $found slot(s) outside base::SharedInstance" >&2
  exit 1
fi
echo "check-shared-slots: no shared slot outside src/base"
