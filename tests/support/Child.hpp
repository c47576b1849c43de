#pragma once

#include <functional>

namespace test {

// Runs body in a forked child and answers its exit status (-1 when it did not exit by
// itself). A body that hangs is killed by the alarm after 30 seconds. For what a test
// cannot undo in its own process: giving up root, taking every descriptor, a mount
// namespace of its own.
int inChild(std::function<int()> const& body);

}
