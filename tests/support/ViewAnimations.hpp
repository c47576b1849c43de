#pragma once

#include <foundation/RunLoop.hpp>
#include <ui/Animator.hpp>

namespace test {

// Turns the main loop until every running view animation has ended and reported, or
// maxSeconds have passed (on a manual clock, stepped in tenths). A test that ends while
// an object keeps itself alive until its animation reports (an ad view over its inner
// view's cross-fade, say) calls it before it goes: the instances dropped after the test
// take the animator with them, which forgets what is running without reporting it, and
// the object would then never let go of itself.
inline void letAnimationsEnd(double maxSeconds = 10) {
    auto& loop = foundation::RunLoop::main();
    for (double waited = 0; waited < maxSeconds; waited += 0.1) {
        if (ui::Animator::shared().pendingReportCount() == 0)
            return;
        loop.runFor(0.1);
    }
}

}
