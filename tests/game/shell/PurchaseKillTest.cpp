/*
 * Runs the kill-and-relaunch purchase check in the shell fixture's sandbox.
 */
#include "PurchaseKill.hpp"
#include "ShellFixture.hpp"

namespace {

using PurchaseKill = test::ShellFixture;

TEST_F(PurchaseKill, APurchaseKilledAtAnyStepIsCreditedExactlyOnceAfterARelaunch) {
    test::killPurchases(2);
}

}
