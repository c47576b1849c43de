/*
 * Exercises the game's helper functions against a simulated device, network, clock, sandbox and
 * bundle. Each test sets up one of these surroundings, calls the helper, and reads the effect from
 * its result, the log, the alert list, the opened links or the files on disk. Much of this state
 * is shared by the process, so tests set what they depend on before the call, and time-based ones
 * hold the clock still. The file tests also pin down which paths may be reached at all.
 */
#include "ShellFixture.hpp"

#include <foundation/Clock.hpp>
#include <foundation/Dates.hpp>
#include <foundation/Format.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Random.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/TimeZone.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using game::Utilities;
namespace Flags = foundation::ReachabilityFlags;

namespace {

class UtilitiesTest : public test::ShellFixture {
protected:
    // The environment belongs to the whole process, so a host set by one test would otherwise
    // reach the next.
    ~UtilitiesTest() override { unsetenv("QUILLABY_APP_STORE_HOST"); }
};

}

// --- the device ---

TEST_F(UtilitiesTest, DeviceKindComesFromTheSettings) {
    EXPECT_FALSE(Utilities::isiPad());
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    EXPECT_TRUE(Utilities::isiPad());
}

TEST_F(UtilitiesTest, SystemVersionReadsAsANumber) {
    struct Case {
        char const* version;
        float expected;
    };
    // The leading number is what counts: "4.3.1" stops at its second dot and gives 4.3, and an
    // empty version gives 0.
    std::vector<Case> const cases = {{"4.3.1", 4.3f}, {"5", 5.0f}, {"10.2", 10.2f}, {"", 0.0f}};
    for (auto const& c : cases) {
        ui::Device::currentDevice().setSystemVersion(c.version);
        EXPECT_FLOAT_EQ(Utilities::getOSVersion(), c.expected) << c.version;
    }
    ui::Device::currentDevice().setName("Test Device");
    EXPECT_EQ(Utilities::getDeviceName(), "Test Device");
}

// --- the network ---

TEST_F(UtilitiesTest, InternetConnectionNeedsReachableWithoutConnecting) {
    struct Case {
        char const* name;
        // An empty optional means the flags could not be read, which is distinct from flags that
        // were read as 0.
        std::optional<std::uint32_t> flags;
        bool expected;
    };
    // The outcome hangs on two flags: Reachable must be set and ConnectionRequired clear. The
    // direct and mobile network flags change nothing.
    std::vector<Case> const cases = {
        {"reachable", Flags::Reachable, true},
        {"reachable and direct", Flags::Reachable | Flags::IsDirect, true},
        {"reachable on the mobile network", Flags::Reachable | Flags::IsWWAN, true},
        {"only after dialling", Flags::Reachable | Flags::ConnectionRequired, false},
        {"dialling without a route", Flags::ConnectionRequired, false},
        {"not reachable", 0u, false},
        {"flags unreadable", std::nullopt, false},
    };
    for (auto const& c : cases) {
        foundation::Reachability::setForcedFlags(c.flags);
        EXPECT_EQ(Utilities::haveInternetConnection(), c.expected) << c.name;
    }
}

TEST_F(UtilitiesTest, AddressesAreReachableByTheirHost) {
    // The network is forced to reachable, so each refusal in this group is due to the address
    // itself.
    foundation::Reachability::setForcedFlags(Flags::Reachable);
    // The space in the path does no harm, because the host alone is looked at.
    EXPECT_TRUE(Utilities::reachable("http://example.com/some path"));
    EXPECT_FALSE(Utilities::reachable("no host here"));
    EXPECT_FALSE(Utilities::reachable(""));
    // The host holds an e with an acute accent as raw UTF-8 bytes, and such a host is refused.
    EXPECT_FALSE(Utilities::reachable("http://caf\xc3\xa9.example/"));
    // A valid host is still unreachable when a connection would have to be made first.
    foundation::Reachability::setForcedFlags(Flags::Reachable | Flags::ConnectionRequired);
    EXPECT_FALSE(Utilities::reachable("http://example.com/"));
}

TEST_F(UtilitiesTest, ConnectionAlertGoesToThePresenter) {
    Utilities::showInternetConnectionAlert();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Connection Error");
    EXPECT_EQ(
        alerts.alerts[0].message, "Please make sure your device is connected to the Internet.");
    EXPECT_EQ(alerts.alerts[0].button, "OK");
}

TEST_F(UtilitiesTest, ConnectionAlertIsLoggedUntilAlertsExist) {
    // Without a presenter the alert's title and text must go to the log, so that the message is
    // not lost.
    game::AlertPresenter::setShared(nullptr);
    test::LogCapture log;
    Utilities::showInternetConnectionAlert();
    EXPECT_TRUE(log.contains("Connection Error"));
    EXPECT_TRUE(log.contains("Please make sure your device is connected to the Internet."));
}

// --- conversions ---

TEST_F(UtilitiesTest, MD5IsUpperCaseHexadecimal) {
    EXPECT_EQ(Utilities::getMD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Utilities::getMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Utilities::getMD5("The quick brown fox jumps over the lazy dog"),
        "9E107D9D372BB6826BD81D3542A419D6");
    // The digest is taken over the UTF-8 bytes, so the accented letter counts as the two bytes c3
    // and a9.
    EXPECT_EQ(Utilities::getMD5("caf\xc3\xa9"), "07117FE4A1EBD544965DC19573183DA2");
}

TEST_F(UtilitiesTest, InBetweenWorksInBothDirections) {
    struct Case {
        float a, b, p, expected;
    };
    // The result lies the fraction p of the way from a to b, even when b is smaller: from 20 to 10
    // at 0.25 it is 20 - 2.5 = 17.5.
    std::vector<Case> const cases = {
        {10, 20, 0.5f, 15},
        {20, 10, 0.5f, 15},
        {10, 20, 0, 10},
        {10, 20, 1, 20},
        {20, 10, 0.25f, 17.5f},
        {5, 5, 0.7f, 5},
        {-10, 10, 0.5f, 0},
    };
    for (auto const& c : cases)
        EXPECT_FLOAT_EQ(Utilities::inBetweenFromValue(c.a, c.b, c.p), c.expected)
            << c.a << " " << c.b << " " << c.p;
}

TEST_F(UtilitiesTest, NumbersAreGroupedByThousands) {
    struct Case {
        int number;
        char const* text;
    };
    // INT_MIN is the delicate case, since its magnitude does not fit in an int and plain negation
    // would overflow. The sign takes no part in the grouping, so -1234 becomes -1,234.
    std::vector<Case> const cases = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {99999, "99,999"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Utilities::formatNumber(c.number), c.text);
}

TEST_F(UtilitiesTest, DatesMoveFromTheNamedZoneToTheLocalOne) {
    base::Date const date {800000000};
    // The local offset is asked for at this very date, because daylight saving can make it differ
    // over the year.
    int const local = foundation::TimeZone::local().secondsFromGMT(date);
    // The named zone's offset is taken off and the local one added. With local time at GMT,
    // 800000000 becomes 800000000 - 28800 = 799971200.
    EXPECT_EQ(Utilities::convertDateToLocalTimeZone(date, "GMT+8").seconds,
        date.seconds - 8 * 3600 + local);
    EXPECT_EQ(Utilities::convertDateToLocalTimeZone(date, "GMT").seconds, date.seconds + local);
    // An unknown zone name counts as GMT, so the local offset alone is added.
    EXPECT_EQ(
        Utilities::convertDateToLocalTimeZone(date, "Nowhere/Zone").seconds, date.seconds + local);
}

TEST_F(UtilitiesTest, ErrorsAreLoggedWithTheirParts) {
    test::LogCapture log;
    Utilities::logError(nullptr);
    auto error = foundation::URLError::withDomain("QBYKIT", 500, "Server error");
    error.failureReason = "The server broke";
    Utilities::logError(&error);
    // Description, failure reason and a third part are joined by line breaks into a single entry.
    // The third part was not set on this error and prints as (null).
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "Error log is null!", "Server error\nThe server broke\n(null)"}));
}

TEST_F(UtilitiesTest, CurrentTimeIsLoggedFromTheClock) {
    // With the clock held still, the time logged and the time formatted for the comparison are the
    // same.
    foundation::ScopedManualClock clock;
    test::LogCapture log;
    Utilities::logCurrentTime();
    EXPECT_EQ(log.lines(), std::vector<std::string> {foundation::format("%@", foundation::now())});
}

// --- view fades ---

TEST_F(UtilitiesTest, FadesStepTheOpacity) {
    auto view = ui::View::create();
    view->setAlpha(0.5f);
    // One call moves the opacity by a tenth times the speed: 0.5 + 2 * 0.1 = 0.7, and the fade out
    // at speed 1 then gives 0.6.
    Utilities::fadeInUIView(*view, 2);
    EXPECT_FLOAT_EQ(view->alpha(), 0.7f);
    Utilities::fadeOutUIView(*view, 1);
    EXPECT_FLOAT_EQ(view->alpha(), 0.6f);
    // Twenty steps are more than the range needs, so these loops show that the opacity stops at 1
    // and at 0 instead of running past them.
    for (int i = 0; i < 20; ++i)
        Utilities::fadeInUIView(*view, 1);
    EXPECT_FLOAT_EQ(view->alpha(), 1.0f);
    for (int i = 0; i < 20; ++i)
        Utilities::fadeOutUIView(*view, 1);
    EXPECT_FLOAT_EQ(view->alpha(), 0.0f);
}

TEST_F(UtilitiesTest, FlashFollowsATriangleWaveOfTheClock) {
    foundation::ScopedManualClock clock;
    auto view = ui::View::create();

    // 1000.25 s at speed 1: 250 of every 2000 ticks, a target of 0.25.
    clock->setWallTime(1000.25);
    // A new view starts fully opaque and moves towards the target by at most a tenth, so the first
    // call gives 0.9, not 0.25.
    Utilities::flashUIView(*view, 1);
    EXPECT_NEAR(view->alpha(), 0.9f, 1e-5);
    // From 0.9 to 0.25 takes six full steps and one of 0.05. The remaining calls must leave the
    // view on the target without swinging around it.
    for (int i = 0; i < 10; ++i)
        Utilities::flashUIView(*view, 1);
    EXPECT_NEAR(view->alpha(), 0.25f, 1e-5);

    // 1001.5 s: 1500 ticks, past the peak, so the target is 2 - 1.5.
    clock->setWallTime(1001.5);
    for (int i = 0; i < 10; ++i)
        Utilities::flashUIView(*view, 1);
    EXPECT_NEAR(view->alpha(), 0.5f, 1e-5);
}

// --- store links ---

TEST_F(UtilitiesTest, StoreLinksUseTheConfiguredHost) {
    setenv("QUILLABY_APP_STORE_HOST", "store.test", 1);
    Utilities::launchAppStore("728105396");
    Utilities::launchAppStoreReview("728105396");
    // A tablet gets the ordinary software page for a review as well, so the third link equals the
    // first. The phone's review link uses the itms-apps scheme instead.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    Utilities::launchAppStoreReview("728105396");
    EXPECT_EQ(ui::Application::sharedApplication().openedExternalURLs(),
        (std::vector<std::string> {
            "https://store.test/WebObjects/MZStore.woa/wa/viewSoftware?id=728105396&mt=8",
            "itms-apps://store.test/WebObjects/MZStore.woa/wa/"
            "viewContentsUserReviews?type=Purple+Software&id=728105396",
            "https://store.test/WebObjects/MZStore.woa/wa/viewSoftware?id=728105396&mt=8",
        }));
}

TEST_F(UtilitiesTest, StoreLinksOpenNothingWithoutAConfiguredHost) {
    // The variable may be set in the environment the tests were started from, so it is removed
    // explicitly.
    unsetenv("QUILLABY_APP_STORE_HOST");
    test::LogCapture log;
    Utilities::launchAppStore("728105396");
    Utilities::launchAppStoreReview("728105396");
    EXPECT_TRUE(ui::Application::sharedApplication().openedExternalURLs().empty());
    EXPECT_TRUE(log.contains("No application store host is configured"));
}

// --- the installation identifier ---

TEST_F(UtilitiesTest, IdentifierIsMadeOnceAndKeptInTheSandbox) {
    auto const first = Utilities::getUDID();
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Utilities::getUDID(), first);

    // Another run of the same installation reads the same identifier.
    foundation::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(Utilities::getUDID(), first);
    EXPECT_TRUE(std::filesystem::exists(sandboxPath("Library/DeviceIdentifier")));
}

TEST_F(UtilitiesTest, IdentifiersDifferBetweenInstallationsEvenWithTheSharedGeneratorSeeded) {
    foundation::seedArc4random(7);
    auto const first = Utilities::getUDID();
    test::TempDir other;
    foundation::Sandbox::setRoot(other.path().string());
    // The same seed as before makes the shared generator repeat its sequence. An identifier drawn
    // from that generator alone would come out equal in both sandboxes.
    foundation::seedArc4random(7);
    auto const second = Utilities::getUDID();
    // The root goes back to the fixture's own sandbox before the second folder is deleted at the
    // end of the test.
    foundation::Sandbox::setRoot(sandbox.path().string());
    EXPECT_NE(first, second);
}

TEST_F(UtilitiesTest, AnIdentifierWriteKilledMidwayLeavesNothingBehind) {
    auto folder = sandboxPath("Library");
    auto file = sandboxPath("Library/DeviceIdentifier");
    // A fixed seed gives the same series of delays on every run with the same library, although
    // where the kill lands still depends on scheduling.
    std::mt19937 random(1210);
    std::uniform_int_distribution<int> delay(0, 20);
    for (int round = 0; round < 10; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // If the parent dies before it can kill the child, the alarm ends this endless loop
            // after 60 seconds.
            alarm(60);
            // Makes the identifier again and again, as a first launch does once.
            for (;;) {
                // Removing the file first forces the next call to write a new identifier, so the
                // kill has many writes to hit.
                std::filesystem::remove(file);
                Utilities::getUDID();
            }
        }
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. The wait of 0 to 20 ms
        // spreads the kills over different moments of the write.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child to be gone ensures that it can no longer touch the folder while
        // the parent inspects it.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        // This call may find a complete file or none. A partly written one must not show up as a
        // short identifier.
        auto identifier = Utilities::getUDID();
        EXPECT_EQ(identifier.size(), 40u) << "round " << round;
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // The exact list of names also catches a temporary file left behind by the interrupted
        // write.
        EXPECT_EQ(names, std::vector<std::string> {"DeviceIdentifier"}) << "round " << round;
    }
}

TEST_F(UtilitiesTest, DamagedIdentifierFileIsReplaced) {
    std::filesystem::create_directories(sandboxPath("Library"));
    std::ofstream(sandboxPath("Library/DeviceIdentifier")) << "not an identifier";
    test::LogCapture log;
    auto const identifier = Utilities::getUDID();
    EXPECT_EQ(identifier.size(), 40u);
    // Asking again shows that the replacement was kept and is not made anew on each call.
    EXPECT_EQ(Utilities::getUDID(), identifier);
    EXPECT_TRUE(log.contains("identifier"));
}

// --- files ---

TEST_F(UtilitiesTest, DataFolderPathsStayInTheSandboxFolder) {
    auto const folder = sandboxPath("Library/Marrowby");
    EXPECT_EQ(Utilities::getPathForSavedData("unpacked.plist"), folder + "/unpacked.plist");
    // Asking for a path creates the data folder as a side effect, which later tests rely on when
    // they write straight to the returned path.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Utilities::getPathForSavedData("pack1/pic.png"), folder + "/pack1/pic.png");
    // Parent steps are resolved before the check, so a name that goes down and back up is accepted
    // as long as it ends inside the folder.
    EXPECT_EQ(Utilities::getPathForSavedData("pack1/../pic.png"), folder + "/pic.png");

    test::LogCapture log;
    // Names such as "." and "a/.." resolve to the data folder itself, and they are refused like
    // those that leave it.
    for (char const* name : {"", "..", "../escape.plist", "a/../..", "/etc/passwd", ".", "a/.."})
        EXPECT_EQ(Utilities::getPathForSavedData(name), std::nullopt) << name;
    EXPECT_TRUE(log.contains("leads out of the data folder"));
}

TEST_F(UtilitiesTest, FilesAreFoundByMachineAndDevicePaths) {
    auto const path = *Utilities::getPathForSavedData("thumb.png");
    EXPECT_FALSE(Utilities::isFileExist(path));
    // A path under /var/mobile is the device's view of the sandbox and is mapped to the test's own
    // root, so both spellings must agree before and after the file is written.
    EXPECT_FALSE(Utilities::isFileExist("/var/mobile/Library/Marrowby/thumb.png"));
    std::ofstream(path) << "png";
    EXPECT_TRUE(Utilities::isFileExist(path));
    EXPECT_TRUE(Utilities::isFileExist("/var/mobile/Library/Marrowby/thumb.png"));
    // A folder counts as existing too.
    EXPECT_TRUE(Utilities::isFileExist(sandboxPath("Library/Marrowby")));
    EXPECT_FALSE(Utilities::isFileExist(""));
}

TEST_F(UtilitiesTest, DeletingRemovesOnlyWhatIsInTheSandbox) {
    auto const file = *Utilities::getPathForSavedData("old.zip");
    auto const folder = *Utilities::getPathForSavedData("pack2");
    std::ofstream(file) << "zip";
    std::filesystem::create_directories(folder + "/inner");
    Utilities::deleteFile(file);
    // The device path reaches the same folder as the machine path, and the folder goes together
    // with what it contains.
    Utilities::deleteFile("/var/mobile/Library/Marrowby/pack2");
    // The file is already gone, and deleting it again must pass quietly.
    Utilities::deleteFile(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder));

    test::TempDir outside;
    auto const foreign = (outside / "keep.txt").string();
    std::ofstream(foreign) << "keep";
    Utilities::deleteFile(foreign);
    // The sandbox root itself is refused as well, or one call would wipe all saved data.
    Utilities::deleteFile(sandbox.path().string());
    // Two parent steps climb from /var/mobile to the root, so this path resolves to the foreign
    // file although it begins with the device prefix.
    Utilities::deleteFile("/var/mobile/../../" + foreign);
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(std::filesystem::exists(sandboxPath("Library/Marrowby")));
}

TEST_F(UtilitiesTest, ResourcesAreFoundInTheBundleByNameAndExtension) {
    std::filesystem::create_directories(sandboxPath("bundle"));
    std::ofstream(sandboxPath("bundle/bg01.png")) << "png";
    std::ofstream(sandboxPath("bundle/archive.tar.gz")) << "gz";
    std::ofstream(sandboxPath("bundle/README")) << "text";
    EXPECT_EQ(Utilities::getPathForResource("bg01.png"), sandboxPath("bundle/bg01.png"));
    EXPECT_EQ(
        Utilities::getPathForResource("archive.tar.gz"), sandboxPath("bundle/archive.tar.gz"));
    EXPECT_EQ(Utilities::getPathForResource("README"), sandboxPath("bundle/README"));
    EXPECT_EQ(Utilities::getPathForResource("bg02.png"), std::nullopt);
    // The file named this way exists, so the empty result comes from refusing the parent step.
    EXPECT_EQ(Utilities::getPathForResource("../bundle/bg01.png"), std::nullopt);
}

TEST_F(UtilitiesTest, InstalledApplicationsComeFromTheCachedInstallationList) {
    // No list has been written yet, and that reads as not installed.
    EXPECT_FALSE(Utilities::checkAppInstalled("com.example.zorel"));
    auto list = base::Dictionary::create(
        {{"System",
             base::Dictionary::create({{"com.apple.mobilesafari", base::Dictionary::create()}})},
            {"User",
                base::Dictionary::create({{"com.example.zorel", base::Dictionary::create()}})}});
    ASSERT_TRUE(foundation::PropertyList::writeToFile(
        list, foundation::Sandbox::cachesPath() + "/com.apple.mobile.installation.plist"));
    EXPECT_TRUE(Utilities::checkAppInstalled("com.example.zorel"));
    EXPECT_TRUE(Utilities::checkAppInstalled("com.apple.mobilesafari"));
    EXPECT_FALSE(Utilities::checkAppInstalled("com.example.other"));
    // User is the name of a section in the list, not an application in it, so the search must look
    // inside the sections.
    EXPECT_FALSE(Utilities::checkAppInstalled("User"));
}

TEST_F(UtilitiesTest, UnreadableInstallationListMeansNotInstalled) {
    // The file is there but is no property list, so it must give the same answer as a missing one.
    std::ofstream(foundation::Sandbox::cachesPath() + "/com.apple.mobile.installation.plist")
        << "garbage";
    test::LogCapture log;
    EXPECT_FALSE(Utilities::checkAppInstalled("com.example.zorel"));
}
