#pragma once

#include <ads/meridian/MERConfiguration.hpp>
#include <ads/meridian/MERHandshake.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <services/Accelerometer.hpp>
#include <support/MovieSteps.hpp>
#include <support/TempDir.hpp>
#include <ui/Application.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace test {

// A fresh sandbox, a manual clock, the French-Canadian locale and nothing configured;
// everything the client keeps for the process is put back when the test ends.
class MeridianTest : public ::testing::Test {
protected:
    MeridianTest() {
        foundation::Sandbox::setRoot(home.path().string());
        foundation::UserDefaults::resetStandardUserDefaults();
        ::setenv("LC_ALL", "fr_CA.UTF-8", 1);
    }
    ~MeridianTest() override {
        foundation::RunLoop::main().reset();
        foundation::UserDefaults::resetStandardUserDefaults();
        ::unsetenv("LC_ALL");
        foundation::Sandbox::setRoot("");
    }

    // The ad server and pixels at base (a loopback server's root).
    static void configure(std::string const& base) {
        ads::meridian::MERConfiguration configuration;
        configuration.adServerBaseURL = base + "/";
        configuration.pixelBaseURL = base;
        configuration.livePixelBaseURL = base + "/live";
        configuration.installationIdentifier = "INSTALL-1";
        ads::meridian::MERConfiguration::setUp(configuration);
    }

    // Waits until player, prepared, has parked at its first picture: its looks for the picture
    // come as its (manual) clock moves, the decoding in real time. False when it has not parked
    // within movieWorkLimit of real time: a busy machine (a sanitized build beside seven other
    // tests) may take seconds to start the maker and decode the picture.
    bool parked(ui::MoviePlayerController& player) {
        auto const until = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(movieWorkLimit));
        while (std::chrono::steady_clock::now() < until) {
            if (player.isPreparedToPlay() && player.isParked()
                && player.pictureView()->hasPicture()) {
                // The process that waits with it is made on the making thread.
                foundation::AwaitedWork::waitForPending(movieWorkLimit);
                return true;
            }
            clock->advance(0.02);
            foundation::RunLoop::main().runUntil([] { return false; }, 0.005);
        }
        return false;
    }

    TempDir home;
    foundation::ScopedManualClock clock;
};

}
