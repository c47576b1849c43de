// The achievements screen and its list over the progression fixture's book of 42.

#include "ProgressionFixture.hpp"

#include <foundation/PropertyList.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/progression/AchievementsViewController.hpp>
#include <game/shell/ShellServices.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/GKAchievementViewController.hpp>
#include <ui/GKLeaderboardViewController.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>
#include <ui/TableView.hpp>
#include <ui/TableViewCell.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

namespace test {
namespace {

using game::AchievementsTableViewController;
using game::AchievementsViewController;

// The device object outlives a single test, so the system version is set before each test body and
// the idiom goes back to Phone afterwards. Without these steps the tablet layout, or a version
// lowered to 4.0, could leak into the next test.
class AchievementsScreenTest : public ProgressionFixture {
protected:
    AchievementsScreenTest() { ui::Device::currentDevice().setSystemVersion("5.0"); }
    ~AchievementsScreenTest() override {
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
    }

    static void useTablet(bool tablet) {
        ui::Device::currentDevice().setUserInterfaceIdiom(
            tablet ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
    }
    // Keeps only the first count achievements in the bundle's book, before it is read.
    void keepFirst(int count) {
        // The file is read, cut and written back to the same path in the sandbox. The loop reads
        // by index without checking, so count must not exceed the length of the list.
        auto path = (sandbox / "bundle/Achievements.plist").string();
        auto list = foundation::PropertyList::propertyListWithContentsOfFile(path).arrayRef();
        auto trimmed = base::Array::create();
        for (int i = 0; i < count; ++i)
            trimmed->add(list->at(std::size_t(i)));
        foundation::PropertyList::writeToFile(base::Value(trimmed), path);
    }
    // Gives null when no view has the tag or when the tagged view is not a label. Callers
    // dereference the result at once, so a test must ask for tags that the cell really has.
    static ui::Label* label(ui::TableViewCell& cell, int tag) {
        return dynamic_cast<ui::Label*>(cell.contentView()->viewWithTag(tag));
    }
    static ui::ImageView* imageView(ui::TableViewCell& cell, int tag) {
        return dynamic_cast<ui::ImageView*>(cell.contentView()->viewWithTag(tag));
    }
};

}

TEST_F(AchievementsScreenTest, ThePhoneShowsOneAchievementARowGreyedUntilWonWithAPicture) {
    auto& book = game::AchievementSystem::sharedManager();
    // These are the book's own achievement objects, not copies for the test: the percentages set
    // here are what the screen's rows are expected to show.
    auto all = book.getAllAchievements();
    all[0]->setPercent(100);
    all[1]->setPercent(100);
    all[1]->setPicName(""); // won, but no picture: still shown locked
    // One short of 100 still counts as not won, which pins the limit from below.
    all[2]->setPercent(99);

    auto screen = AchievementsViewController::create();
    screen->view();
    auto* list = screen->tableViewController();
    auto& table = *list->tableView();
    EXPECT_FALSE(table.allowsSelection());
    EXPECT_EQ(list->numberOfRowsInSection(table, 0), 42);
    EXPECT_EQ(list->heightForRowAtIndexPath(table, {0, 0}), 80);

    struct Row {
        // The won field is the look expected of the row, not its percentage: row 1 stands at 100
        // but is expected grey because its picture name is empty.
        int row;
        bool won;
        char const* title;
    };
    Row const rows[] = {
        {0, true, "First Treasure"},
        {1, false, "Fifty %d%n %s days"}, // a localized text is shown as it stands
        {2, false, "T_ach_100days"},
    };
    for (auto const& r : rows) {
        auto cell = list->cellForRowAtIndexPath(table, {0, r.row});
        ASSERT_TRUE(cell) << r.row;
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        // Tags 1 to 4 make up one place in a cell. Tag 5 would start a second place, which only
        // the tablet layout has, so on the phone it must be absent.
        for (int tag = 1; tag <= 4; ++tag)
            EXPECT_NE(cell->contentView()->viewWithTag(tag), nullptr) << r.row << " tag " << tag;
        EXPECT_EQ(cell->contentView()->viewWithTag(5), nullptr) << r.row;
        EXPECT_EQ(label(*cell, 2)->text(), r.title) << r.row;
        // Only a row shown as won gets the green text; the others, including the one at 100
        // percent without a picture, stay dark grey.
        EXPECT_EQ(label(*cell, 3)->textColor(),
            r.won ? ui::Color::colorWithBytes(33, 100, 4) : ui::Color::darkGrayColor())
            << r.row;
        EXPECT_EQ(label(*cell, 3)->numberOfLines(), 2);
        EXPECT_EQ(imageView(*cell, 4)->center().x, table.bounds().size.width / 2);
    }
}

TEST_F(AchievementsScreenTest, TheTabletPairsAchievementsAndLeavesTheLastRightPlaceBlank) {
    useTablet(true);
    // The trim comes before anything asks for the book, since a book already read would still hold
    // 42 entries.
    keepFirst(41);
    auto screen = AchievementsViewController::create();
    screen->view();
    auto* list = screen->tableViewController();
    auto& table = *list->tableView();
    ASSERT_EQ(list->achievementsArray().size(), 41u);
    // Two achievements share a row and an odd one takes a row of its own: 41 makes 20 full pairs
    // and one half-filled row, so 21.
    EXPECT_EQ(list->numberOfRowsInSection(table, 0), 21);

    float width = table.bounds().size.width;
    auto first = list->cellForRowAtIndexPath(table, {0, 0});
    // The right place repeats the left one with its tags raised by 4, so picture 4 becomes 8 and
    // title 2 becomes 6. Their centres lie at a quarter and three quarters of the width.
    EXPECT_EQ(imageView(*first, 4)->center().x, width * 0.25f);
    EXPECT_EQ(imageView(*first, 8)->center().x, width * 0.75f);
    EXPECT_EQ(label(*first, 2)->text(), "First Treasure");
    EXPECT_EQ(label(*first, 6)->text(), "Fifty %d%n %s days");

    // Row 20 would pair indexes 40 and 41, but 41 is past the end of the 41 entries. The right
    // place keeps its views and has its texts and pictures emptied.
    auto last = list->cellForRowAtIndexPath(table, {0, 20});
    EXPECT_FALSE(label(*last, 2)->text().empty());
    EXPECT_EQ(label(*last, 6)->text(), "");
    EXPECT_EQ(label(*last, 7)->text(), "");
    EXPECT_EQ(imageView(*last, 5)->image(), nullptr);
    EXPECT_EQ(imageView(*last, 8)->image(), nullptr);
}

TEST_F(AchievementsScreenTest, TheServiceButtonsShowOnlyWithTheServiceAndOpenItsScreens) {
    struct Case {
        char const* version;
        bool shown;
    };
    for (auto const& c : {Case {"4.0", false}, Case {"4.1", true}}) {
        // The version is set before the screen is made, so that the screen is built under the
        // version being tried.
        ui::Device::currentDevice().setSystemVersion(c.version);
        auto screen = AchievementsViewController::create();
        screen->setTitleStr("Achievements");
        screen->view();
        EXPECT_EQ(screen->titleLabel()->text(), "Achievements");
        EXPECT_EQ(screen->iGameCenterView()->isHidden(), !c.shown) << c.version;
    }

    // The loop ended on 4.1, so this screen is made with the service available and its buttons can
    // open something.
    auto screen = AchievementsViewController::create();
    screen->view();
    screen->leaderboardButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    auto* board = dynamic_cast<ui::GKLeaderboardViewController*>(screen->presentedViewController());
    ASSERT_NE(board, nullptr);
    // The leaderboard has to be gone before the second button is pressed, because a controller
    // presents one screen at a time. The run gives the dismissal time to finish.
    board->done();
    run(1);
    screen->achievementsButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_NE(
        dynamic_cast<ui::GKAchievementViewController*>(screen->presentedViewController()), nullptr);
}

TEST_F(AchievementsScreenTest, CloseDismissesTheScreenWithoutTheService) {
    ui::Device::currentDevice().setSystemVersion("4.0");
    auto window = ui::Window::create({{0, 0}, {480, 320}});
    window->makeKeyAndVisible();
    auto opener = ui::ViewController::create();
    window->addSubview(base::Ref<ui::View>(opener->view()));
    auto screen = AchievementsViewController::create();
    // The screen is really presented here, from a controller whose view is in a window, so that
    // closing it has a presenter to return to.
    opener->presentViewController(screen, false);
    run(1);
    ASSERT_EQ(opener->presentedViewController(), screen.get());
    EXPECT_TRUE(screen->iGameCenterView()->isHidden());
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    // The dismissal is finished by the run loop, so the opener is checked only after it has run.
    run(1);
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
}

}
