#pragma once

#include "ControllerFixture.hpp"

#include <foundation/AwaitedWork.hpp>

namespace test {

// A test of the movie player, whose movies open on a worker thread: the main run loop run
// with the result of an open in, as the program's runner runs it.
class MoviePlayerFixture : public ControllerTest {
protected:
    // Runs what is due now, without waiting for work under way on other threads.
    void runDue() {
        while (loop().runPending()) { }
    }
    // Runs what is due now, the result of a movie's open on its worker thread included.
    void settle() {
        do {
            runDue();
        } while (foundation::AwaitedWork::pending() > 0
            && foundation::AwaitedWork::waitForPending(openLimit));
    }
    // Lets seconds pass once the work under way for the main thread is in, as the
    // program's runner does (in place of ControllerTest's run, which does not wait).
    void run(double seconds) {
        foundation::AwaitedWork::waitForPending(openLimit);
        loop().runFor(seconds);
    }
    // The longest the helpers wait for an open, in seconds.
    static constexpr double openLimit = 30;
};

}
