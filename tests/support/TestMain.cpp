#include <base/SharedInstance.hpp>
#include <support/BuildPaths.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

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
    // The build's decoding program, which is not beside the test program, unless the run
    // names another (CTest names the same).
    ::setenv("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder(), 0);
    // The listeners' list owns what is appended to it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedInstanceReset);
    return RUN_ALL_TESTS();
}
