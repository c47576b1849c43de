#include <base/SharedInstance.hpp>

#include <gtest/gtest.h>

namespace {

// Drops every shared instance and uninstalls every installed object once a test and
// its fixture are gone, so that no test meets what an earlier one made or installed.
class SharedInstanceReset final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(::testing::TestInfo const&) override { base::resetSharedInstances(); }
};

}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The listeners' list owns what is appended to it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedInstanceReset);
    return RUN_ALL_TESTS();
}
