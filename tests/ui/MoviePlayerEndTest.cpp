// Where the movie player's movies end when their files do not say, and how its opens stop:
// movies without durations whose streams are timed as a hostile file would time them, and a
// slow open that the user's exit, a stop or the player's end cuts short.
#include "ControllerFixture.hpp"

#include <support/MovieBoxes.hpp>
#include <support/TempDir.hpp>
#include <support/TestMovie.hpp>

#include <foundation/AwaitedWork.hpp>
#include <foundation/Thread.hpp>
#include <media/MovieReader.hpp>
#include <ui/MoviePlayerController.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using base::Ref;
using media::MovieReader;
using ui::MoviePlayerController;

namespace {

using namespace test;

std::string readFile(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(std::filesystem::path const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The finish the player posted: its reason and its error's description.
struct Finish {
    int reason {-1};
    std::string error;
};

class MoviePlayerEndTest : public ControllerTest {
protected:
    MoviePlayerEndTest() {
        token = foundation::NotificationCenter::defaultCenter().observe(
            MoviePlayerController::PlaybackDidFinishNotification,
            [this](foundation::Notification const& n) {
                if (!player || n.object() != player.get())
                    return;
                Finish finish;
                auto info = n.userInfo().dictionary();
                finish.reason
                    = info->objectForKey(MoviePlayerController::PlaybackDidFinishReasonUserInfoKey)
                          .intValue();
                if (auto error = info->find(MoviePlayerController::ErrorUserInfoKey))
                    finish.error
                        = error->dictionary()->objectForKey("localizedDescription").stringValue();
                finishes.push_back(finish);
            });
    }

    // Runs what is due now, the result of a movie's open on its worker thread included.
    void settle() {
        do {
            while (loop().runPending()) { }
        } while (foundation::AwaitedWork::pending() > 0
            && foundation::AwaitedWork::waitForPending(openLimit));
    }
    // Lets seconds pass once the open under way is in, as the program's runner does.
    void runAfterOpen(double seconds) {
        foundation::AwaitedWork::waitForPending(openLimit);
        loop().runFor(seconds);
    }
    static constexpr double openLimit = 30;

    TempDir dir;
    Ref<MoviePlayerController> player;
    std::vector<Finish> finishes;
    foundation::ObservationToken token;
};

// A movie the test makes, as bytes; empty when it cannot be written.
std::string madeMovie(TestMovie const& spec, TempDir const& dir) {
    auto const path = dir.path() / "made.mp4";
    if (!spec.write(path).empty())
        return {};
    return readFile(path);
}

}

// Movies whose files give no duration (the movie's, the tracks' and the media's are 0):
// played, each finishes within a second of its stream's end, or at the longest movie the
// reader plays when the stream runs to it. An honest one ends a picture's time after its last
// picture; one whose last picture or whose every picture is timed past that hour ends in an
// error where the pictures that can be shown end.
TEST_F(MoviePlayerEndTest, AMovieWithoutDurationFinishesWithItsStreamOrAtTheHour) {
    TestMovie honest;
    honest.sound = false;
    TestMovie slow = honest;
    slow.seconds = 3;
    slow.frameRate = 1;
    auto const honestBytes = withoutDurations(madeMovie(honest, dir));
    auto const slowBytes = withoutDurations(madeMovie(slow, dir));
    ASSERT_FALSE(honestBytes.empty());
    ASSERT_FALSE(slowBytes.empty());

    std::string const pastTheHour
        = "The movie's pictures or sound are timed past the longest movie the game plays";
    auto const ended = int(ui::MovieFinishReason::PlaybackEnded);
    auto const failed = int(ui::MovieFinishReason::PlaybackError);
    struct Case {
        char const* name;
        std::string bytes;
        // Where the stream's last picture that can be shown is, or the hour.
        double streamEnd;
        // How long after it the movie may finish.
        double within;
        int reason;
        std::string error;
    };
    Case const cases[] = {
        {"honest, its last picture at 1.9 s", honestBytes, 1.9, 1, ended, {}},
        {"its last picture 2^31 s on", withLateLastSample(slowBytes, "vide", 1, 1, 1u << 31), 1, 1,
            failed, pastTheHour},
        {"behind an empty edit of 2^62 ticks",
            withEmptyEdit(slowBytes, "vide", std::uint64_t(1) << 62), 0, 1, failed, pastTheHour},
        {"its last picture at the hour", withLateLastSample(slowBytes, "vide", 1, 1, 3599),
            MovieReader::maxSeconds, 0.2, ended, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = dir.path() / "endless.mp4";
        writeFile(path, c.bytes);
        finishes.clear();
        player = MoviePlayerController::create("file://" + path.string());
        player->play();
        settle();
        ASSERT_TRUE(player->isPreparedToPlay());
        EXPECT_EQ(player->duration(), 0);
        // Played in steps of a tenth of a second, to the latest the movie may finish.
        double played = 0;
        while (finishes.empty() && played < c.streamEnd + c.within) {
            runAfterOpen(0.1);
            played += 0.1;
        }
        ASSERT_EQ(finishes.size(), 1u) << "nothing finished by " << played << " s";
        EXPECT_GE(played, c.streamEnd);
        EXPECT_EQ(finishes[0].reason, c.reason);
        EXPECT_EQ(finishes[0].error, c.error);
        EXPECT_LE(player->currentPlaybackTime(), MovieReader::maxSeconds);
        player = nullptr;
    }
}
