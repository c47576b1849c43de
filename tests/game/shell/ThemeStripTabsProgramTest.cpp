// Plays the built program after hours with the theme strip open and taps each tab's icon: the
// other tabs switch the shop's panel (the strip goes), the theme tab itself leaves the strip
// as it is. On the phone and the tablet; the pictures stay in the build tree under
// theme-strip/.

#include "ProgramPictures.hpp"

#include <foundation/PropertyList.hpp>
#include <graphics/Image.hpp>
#include <support/BuildPaths.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

class ThemeStripTabs : public ::testing::TestWithParam<bool> {
protected:
    bool pad() const { return GetParam(); }
    std::string device() const { return pad() ? "tablet" : "phone"; }
    std::filesystem::path out() const {
        return std::filesystem::path(build_paths::buildDir()) / "theme-strip" / device();
    }

    int run(std::string const& arguments) {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QUILLABY_HOME='"
            + (out() / "home").string() + "' '" + std::string(build_paths::program())
            + "' --headless" + (pad() ? " --ipad " : " ") + arguments + " >>'"
            + (out() / "log.txt").string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string log() const {
        std::ifstream file(out() / "log.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Mean difference per channel over the middle of the screen, where the strip shows.
    static double difference(graphics::Image const& a, graphics::Image const& b) {
        return test::meanDifference(
            a, b, a.width() / 4, a.height() / 3, a.width() * 3 / 4, a.height() * 2 / 3);
    }
};

TEST_P(ThemeStripTabs, EachTabsIconTakesItsTapWhileTheStripIsOpen) {
    std::filesystem::remove_all(out());
    std::filesystem::create_directories(out() / "home");
    // A salon day saved, then made an after-hours save: the relaunch shows the shop with the
    // tabs out and the Next Day button.
    ASSERT_EQ(run("--salon-day=1 --frames 160"), 0) << log();
    auto path = out() / "home" / "Library" / "Preferences" / "net.quillaby.salon.plist";
    auto save = foundation::PropertyList::dictionaryWithContentsOfFile(path.string());
    ASSERT_TRUE(save) << log();
    save->setObject("DATA_SHOPSTATE", "3");
    ASSERT_TRUE(foundation::PropertyList::writeToFile(base::Value(save), path.string()));

    // The icons' centres: tab i's left edge is the bar's x plus i times (width - 5); the icon
    // sits 5 above the tab's centre. Points from the top-left.
    int const tabLeft = pad() ? 10 : 2;
    int const tabWidth = pad() ? 124 : 62;
    int const iconY = pad() ? 768 - (706 - 42 + 10) : 320 - (290 - 21 + 5);
    auto iconX = [&](int tab) { return tabLeft + tab * (tabWidth - 5) + tabWidth / 2; };
    std::ostringstream script;
    auto tap = [&](int frame, int x, int y) {
        script << frame << " down " << x << ' ' << y << '\n'
               << frame + 2 << " up " << x << ' ' << y << '\n';
    };
    tap(300, pad() ? 512 : 240, pad() ? 400 : 200); // the title
    tap(530, pad() ? 698 : 355, pad() ? 314 : 100); // RESUME
    // After the tabs' first-run hint: the theme tab opens the strip, then each tab's icon.
    int frame = 1400;
    struct Step {
        int tab;
        char const* name;
        bool switches;
    };
    Step const steps[] = {
        {0, "staff", true}, {1, "furniture", true}, {3, "pet-points", true}, {2, "theme", false}};
    for (auto const& step : steps) {
        tap(frame, iconX(2), iconY);
        script << frame + 40 << " shot open-" << step.name << '\n';
        tap(frame + 50, iconX(step.tab), iconY);
        script << frame + 90 << " shot " << step.name << '\n';
        frame += 100;
    }
    std::ofstream(out() / "script.txt") << script.str();
    ASSERT_EQ(
        run("--frames " + std::to_string(frame) + " --script '" + (out() / "script.txt").string()
            + "' --screenshot '" + (out() / "shot.png").string() + "'"),
        0)
        << log();

    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        auto open
            = graphics::Image::decodeFile(out() / ("shot-open-" + std::string(step.name) + ".png"));
        auto after
            = graphics::Image::decodeFile(out() / ("shot-" + std::string(step.name) + ".png"));
        ASSERT_TRUE(open && after);
        if (step.switches)
            EXPECT_GT(difference(*open, *after), 10.0) << "the tab's tap did not switch the panel";
        else
            EXPECT_LT(difference(*open, *after), 2.0) << "the open theme tab changed the screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ThemeStripTabs, ::testing::Values(false, true),
    [](auto const& device) { return device.param ? "Tablet" : "Phone"; });

}
