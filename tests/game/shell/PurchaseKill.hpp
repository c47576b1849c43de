#pragma once

namespace test {

// Buys Vov Azavuz through the whole purchase path (the root view controller, the
// purchase manager and the store stand-in) in child processes of the test, kills each
// child in one step of a purchase, relaunches the game in a new child, and checks that
// the balance saved after the relaunch equals the points of every payment the store
// charged, each credited once. roundsPerStep rounds for each of the three steps
// (before the credit, between the credit and the finish, after the finish); every
// third round is killed exactly where its step begins, the others at a random instant
// after a point of it (before the credit: after the tap, or during the credit's own
// write) while the purchase goes on. Runs inside a ShellFixture: the purchases
// accumulate in its sandbox. Where each kill landed, read from the disk it left, is
// recorded as a property of the test.
void killPurchases(int roundsPerStep);

}
