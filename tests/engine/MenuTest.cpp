/*
 * Drives menus and their items through the shared touch dispatcher and checks states, calls,
 * positions and appearance. The fixture provides a 480 x 320 screen and an emptied dispatcher;
 * runningMenu enters a menu there, and the touch helpers send it a touch that the fixture keeps
 * between calls. RecordingItem writes what it is told into the fixture's Journal, so a test can
 * compare a whole sequence of calls. FakeLabel serves as text or as an image where only its
 * properties matter.
 */
#include "EngineFixture.hpp"

#include <base/Exception.hpp>
#include <engine/LabelProtocol.hpp>
#include <engine/Menu.hpp>
#include <engine/MenuItemLabel.hpp>
#include <engine/MenuItemSprite.hpp>
#include <engine/MenuItemToggle.hpp>
#include <engine/TouchDispatcher.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <optional>
#include <string>
#include <vector>

using engine::Menu;
using engine::MenuItem;
using engine::Point;
using engine::Size;

namespace {

// A text node as menu items see one: it keeps its text, colour and opacity.
class FakeLabel final : public engine::SceneNode,
                        public engine::LabelProtocol,
                        public engine::RGBAProtocol {
public:
    // The size follows the text at 10 per character, so "longer" becomes 60 x 20 and a test can
    // see whether an item measures its label again.
    void setString(std::string const& string) override {
        text = string;
        setContentSize({float(string.size()) * 10, 20});
    }
    engine::Color3B color() const override { return color_; }
    void setColor(engine::Color3B color) override { color_ = color; }
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override { opacity_ = opacity; }

    std::string text;
    engine::Color3B color_ {255, 255, 255};
    std::uint8_t opacity_ {255};

private:
    // base::make builds objects through the factory, which needs this to reach the private
    // constructor.
    friend base::Factory;

    explicit FakeLabel(Size size) { setContentSize(size); }
};

// Records what items tell it, by the item's tag.
struct Journal {
    std::vector<std::string> entries;
};

// Both overrides only write to the journal and don't call MenuItem's versions. The journal is held
// by reference, so it has to outlive every call made on the item.
class RecordingItem final : public MenuItem {
public:
    void selected() override { journal.entries.push_back("selected " + std::to_string(tag())); }
    void unselected() override { journal.entries.push_back("unselected " + std::to_string(tag())); }
    Journal& journal;

private:
    friend base::Factory;

    // The callback captures the parameter rather than the member, because the MenuItem base is
    // built before the member exists. It reads the tag when called, so setting the tag later in
    // the body is early enough.
    RecordingItem(Journal& log, int tag, Size size)
        : MenuItem([&log](MenuItem* item) {
            log.entries.push_back("activate " + std::to_string(item->tag()));
        })
        , journal(log) {
        setTag(tag);
        setContentSize(size);
    }
};

// The content size stays unscaled and the scale is set beside it, so an alignment has to multiply
// the two to get the height or width on screen.
base::Ref<MenuItem> sized(Size size, float scale = 1) {
    auto item = MenuItem::itemWithTarget({});
    item->setContentSize(size);
    item->setScale(scale);
    return item;
}

// Lists positions in child order. That is the order in which the items were given, since a menu
// numbers their z-orders from 0 upwards.
std::vector<Point> positions(Menu const& menu) {
    std::vector<Point> result;
    for (auto const& child : menu.children())
        result.push_back(child->position());
    return result;
}

class MenuTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        director.emplace(Size {480, 320}, 1);
        // The dispatcher is shared by the whole process, so whatever an earlier test left in it
        // must go first.
        dispatcher().removeAllDelegates();
        dispatcher().setDispatchEvents(true);
        ui::Application::sharedApplication().setStatusBarHidden(true);
    }
    // Menus exit while the dispatcher and the director are still there. Delegates that a test
    // added by itself are dropped next, and the base fixture goes last, in the reverse order of
    // SetUp.
    void TearDown() override {
        for (auto& menu : running)
            menu->onExit();
        dispatcher().removeAllDelegates();
        director.reset();
        EngineTest::TearDown();
    }
    static engine::TouchDispatcher& dispatcher() {
        return engine::TouchDispatcher::sharedDispatcher();
    }

    // A running menu whose items lie at the given centres (menu space is the screen here).
    base::Ref<Menu> runningMenu(std::vector<base::Ref<MenuItem>> items) {
        auto menu = Menu::menuWithItems(std::move(items));
        // A new menu lies at the window's centre. Without this step each item would be off by
        // (240, 160) and the touches would miss.
        menu->setPosition({0, 0});
        menu->onEnter();
        // Keeps the menu alive and lets TearDown exit it, even when the test ignores the returned
        // reference.
        running.push_back(menu);
        return menu;
    }

    // Touches in window coordinates, y down from the top of the 480 x 320 screen.
    void touchBegins(Point at) {
        // Each call replaces the stored touch. A window y of 220 is 320 - 220 = 100 from the
        // bottom, the height at which most tests put their items.
        touch = ui::Touch::create(nullptr, nullptr, at, 1, 0);
        dispatcher().touchesBegan(ui::TouchSet({touch}), nullptr);
    }
    void touchMoves(Point to) {
        touch->update(ui::TouchPhase::Moved, to, 1);
        dispatcher().touchesMoved(ui::TouchSet({touch}), nullptr);
    }
    void touchEnds() {
        // A touch ends where it last was, so a test that wants it to end elsewhere must move it
        // first.
        touch->update(ui::TouchPhase::Ended, touch->locationInView(nullptr), 2);
        dispatcher().touchesEnded(ui::TouchSet({touch}), nullptr);
    }
    void touchCancelled() {
        touch->update(ui::TouchPhase::Cancelled, touch->locationInView(nullptr), 2);
        dispatcher().touchesCancelled(ui::TouchSet({touch}), nullptr);
    }

    std::optional<test::FakeDirector> director;
    std::vector<base::Ref<Menu>> running;
    base::Ref<ui::Touch> touch;
    Journal journal;
};

}

TEST_F(MenuTest, IsMadeOnlyWithItems) {
    try {
        base::make<Menu>();
        FAIL();
    } catch (base::Exception const& e) {
        // The name and the reason are part of what callers see, so both are compared and not just
        // the fact that something was thrown.
        EXPECT_EQ(e.name(), "MenuInit");
        EXPECT_EQ(e.reason(), "Use initWithItems instead");
    }
    try {
        base::make<MenuItem>();
        FAIL();
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.name(), "MenuItemInit");
    }
}

TEST_F(MenuTest, FillsTheWindowBelowTheStatusBar) {
    auto a = sized({10, 10}), b = sized({10, 10});
    auto menu = Menu::menuWithItems({a, b});
    EXPECT_EQ(menu->contentSize(), (Size {480, 320}));
    EXPECT_EQ(menu->position(), (Point {240, 160}));
    EXPECT_EQ(menu->anchorPoint(), (Point {0.5f, 0.5f}));
    EXPECT_FALSE(menu->relativeAnchorPoint());
    EXPECT_TRUE(menu->isTouchEnabled());
    // The z-order is the item's index, which keeps the children in the order given.
    EXPECT_EQ(a->zOrder(), 0);
    EXPECT_EQ(b->zOrder(), 1);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    // With the bar shown the centre drops from 160 to 150, the middle of the 300 left below a bar
    // of 20. An empty list is accepted.
    EXPECT_EQ(Menu::menuWithItems({})->position(), (Point {240, 150}));
}

TEST_F(MenuTest, TakesOnlyMenuItemsAsChildren) {
    auto menu = Menu::menuWithItems({});
    EXPECT_DEATH(menu->addChild(engine::SceneNode::node()), "Menu only supports MenuItem");
}

TEST_F(MenuTest, AlignsAColumnWithPaddingAndScale) {
    auto menu = Menu::menuWithItems({sized({50, 20}), sized({50, 30}), sized({50, 40})});
    menu->alignItemsVerticallyWithPadding(5);
    // The heights 20, 30 and 40 with two gaps of 5 make 100, so the column starts at y 50. The
    // first centre is 50 - 10 = 40, the second 50 - 25 - 15 = 10 and the third 50 - 60 - 20 = -30.
    EXPECT_EQ(positions(*menu), (std::vector<Point> {{0, 40}, {0, 10}, {0, -30}}));
    menu = Menu::menuWithItems({sized({50, 20}, 2), sized({50, 10})});
    // Without an argument the padding is 5. The top is at 55 / 2 = 27.5, which gives 27.5 - 20 =
    // 7.5 and 27.5 - 45 - 5 = -22.5.
    menu->alignItemsVertically();
    // Heights 40 and 10 with 5 between: 55 in all.
    EXPECT_EQ(positions(*menu), (std::vector<Point> {{0, 7.5f}, {0, -22.5f}}));
}

TEST_F(MenuTest, AlignsARowWithPaddingAndScale) {
    auto menu = Menu::menuWithItems({sized({20, 5}), sized({30, 5}), sized({40, 5}, 0.5f)});
    // The row starts at -45, so the centres are -45 + 10 = -35, -45 + 30 + 15 = 0 and -45 + 70 +
    // 10 = 35. The last item counts half its 40.
    menu->alignItemsHorizontallyWithPadding(10);
    // Widths 20, 30 and 20 with 10 between: 90 in all.
    EXPECT_EQ(positions(*menu), (std::vector<Point> {{-35, 0}, {0, 0}, {35, 0}}));
}

TEST_F(MenuTest, AlignsAGridOfRows) {
    auto menu = Menu::menuWithItems(
        {sized({40, 20}), sized({40, 30}), sized({40, 10}), sized({40, 25}), sized({40, 15})});
    // Each number is the count of items in one row. The items hang from the top of their row, so
    // half of an item's own height comes off y. The x values are counted from the window's left
    // edge, hence the 240 taken off to reach menu space.
    menu->alignItemsInColumns({2, 3});
    // Rows 30 and 25 high, 5 after each: height 60, y starts at 30 and the second row at
    // -5. Each row is spread over 480 / (items + 1), x stepping by that plus 10.
    EXPECT_EQ(positions(*menu),
        (std::vector<Point> {{160 - 240, 30 - 10}, {330 - 240, 30 - 15}, {120 - 240, -5 - 5},
            {250 - 240, -5 - 12.5f}, {380 - 240, -5 - 7.5f}}));
}

TEST_F(MenuTest, AlignsAGridOfColumns) {
    auto menu = Menu::menuWithItems(
        {sized({40, 20}), sized({60, 30}), sized({30, 10}), sized({20, 25}), sized({50, 15})});
    // Each number is the count of items in one column. Items share the middle of their column, and
    // no half height comes off y here: the first column starts at (55 + 320) / 2 = 187.5 and its
    // second item follows at 187.5 - 30 = 157.5. Taking off 160 leads to menu space.
    menu->alignItemsInRows({2, 3});
    // Columns 60 and 50 wide, 10 after each: width 120, x starts at -60 and the second
    // column at 5. Column heights 55 and 60; each column starts at (its height + 320) / 2
    // and steps down by each item's height + 10.
    EXPECT_EQ(positions(*menu),
        (std::vector<Point> {{-60 + 30, 187.5f - 160}, {-60 + 30, 157.5f - 160},
            {5 + 25, 190 - 160}, {5 + 25, 170 - 160}, {5 + 25, 135 - 160}}));
}

TEST_F(MenuTest, GridCountsMustMatchTheItems) {
    auto menu = Menu::menuWithItems({sized({40, 20}), sized({40, 20})});
    // The counts have to add up to the two items: {1} leaves one over and {3} asks for one too
    // many. {0, 2} has the right sum but is refused for its zero.
    EXPECT_DEATH(menu->alignItemsInColumns({1}), "Too many menu items");
    EXPECT_DEATH(menu->alignItemsInColumns({3}), "Too many rows/columns");
    EXPECT_DEATH(menu->alignItemsInRows({0, 2}), "Can't have zero rows on a column");
}

TEST_F(MenuTest, ATapOnAnItemCallsItsTarget) {
    struct Target : base::Object {
        void pressed(MenuItem* item) { pressedItems.push_back(item); }
        std::vector<MenuItem*> pressedItems;

    private:
        friend base::Factory;

        Target() = default;
    };
    auto target = base::make<Target>();
    // bind joins an object and one of its methods into the kind of callback that an item takes.
    auto item = MenuItem::itemWithTarget(MenuItem::bind(target.get(), &Target::pressed));
    item->setContentSize({100, 40});
    item->setPosition({240, 160});
    auto menu = runningMenu({item});
    // The item covers x 190 to 290 and y 140 to 180 of the screen, counted from the bottom.
    touchBegins({200, 320 - 150});
    // Claiming the touch puts the menu into this state, and it stays there until the touch ends or
    // is cancelled.
    EXPECT_EQ(menu->state(), Menu::State::TrackingTouch);
    touchEnds();
    EXPECT_EQ(target->pressedItems, std::vector<MenuItem*> {item.get()});
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
}

TEST_F(MenuTest, AGoneTargetIsNotCalled) {
    // The count lives outside the target, so a call on the freed target would still show.
    struct Target : base::Object {
        void pressed(MenuItem*) { ++*presses; }
        int* presses {nullptr};

    private:
        friend base::Factory;

        explicit Target(int* count)
            : presses(count) { }
    };
    int presses = 0;
    auto target = base::make<Target>(&presses);
    auto invocation = MenuItem::bind(target.get(), &Target::pressed);
    auto item = MenuItem::itemWithTarget(invocation);
    // Shows first that the binding works, so that an unchanged count later means the call was held
    // back.
    item->activate();
    EXPECT_EQ(presses, 1) << "a live target is called";
    // This frees the target only if neither the item nor the invocation owns it. The binding must
    // therefore notice by itself that its object has gone.
    target = nullptr;
    item->activate();
    EXPECT_EQ(presses, 1) << "the freed target was called";
}

TEST_F(MenuTest, FollowsTheTouchFromItemToItemAndActivatesWhereItEnds) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    auto b = base::make<RecordingItem>(journal, 2, Size {100, 40});
    a->setPosition({100, 100});
    b->setPosition({300, 100});
    auto menu = runningMenu({a, b});
    // Item 1 covers x 50 to 150 and item 2 x 250 to 350, both at y 80 to 120 from the bottom.
    touchBegins({100, 220});
    // Still on item 1, so no second "selected 1" may appear.
    touchMoves({110, 220});
    touchMoves({300, 220});
    // The item is unselected before it is activated, so a callback finds it back in its normal
    // state.
    touchEnds();
    EXPECT_EQ(journal.entries,
        (std::vector<std::string> {
            "selected 1", "unselected 1", "selected 2", "unselected 2", "activate 2"}));
}

TEST_F(MenuTest, ATouchEndingOffEveryItemActivatesNothing) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    a->setPosition({100, 100});
    runningMenu({a});
    touchBegins({100, 220});
    // This point is 300 from the bottom, far above the item. Leaving the item unselects it at
    // once, and the end then finds nothing selected.
    touchMoves({400, 20});
    touchEnds();
    EXPECT_EQ(journal.entries, (std::vector<std::string> {"selected 1", "unselected 1"}));
}

TEST_F(MenuTest, ACancelledTouchOnlyUnselects) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    a->setPosition({100, 100});
    auto menu = runningMenu({a});
    touchBegins({100, 220});
    // The item gets the same "unselected" as at a normal end, but no "activate", and the menu is
    // free for the next touch.
    touchCancelled();
    EXPECT_EQ(journal.entries, (std::vector<std::string> {"selected 1", "unselected 1"}));
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
}

TEST_F(MenuTest, ATouchOnNoItemIsNotClaimedAndPassesOn) {
    // Counts the touches that reach an ordinary delegate, which are those the menu leaves alone.
    struct Behind : base::Object, engine::StandardTouchDelegate {
        bool ccTouchesBegan(ui::TouchSet&, ui::Event*) override {
            ++touches;
            return true;
        }
        int touches {0};

    private:
        friend base::Factory;

        Behind() = default;
    };
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    a->setPosition({100, 100});
    auto menu = runningMenu({a});
    auto behind = base::make<Behind>();
    // Registered directly with the dispatcher, so TearDown's removeAllDelegates is what takes it
    // off again.
    dispatcher().addStandardDelegate(behind.get(), 0);
    touchBegins({400, 20});
    EXPECT_EQ(menu->state(), Menu::State::Waiting);
    EXPECT_EQ(behind->touches, 1);
    // This one hits the item. The menu claims it, and the count behind stays at 1.
    touchBegins({100, 220});
    EXPECT_EQ(behind->touches, 1) << "a claimed touch is swallowed";
}

TEST_F(MenuTest, OneTouchAtATime) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    a->setPosition({100, 100});
    auto menu = runningMenu({a});
    touchBegins({100, 220});
    // The next touchBegins overwrites the member, so the claimed touch has to be kept aside.
    auto first = touch;
    // This touch is on the item too, yet it adds no entry because the menu is already tracking the
    // first one.
    touchBegins({110, 220});
    EXPECT_EQ(journal.entries, std::vector<std::string> {"selected 1"});
    // Puts the claimed touch back, so that touchEnds ends that one and not the ignored second.
    touch = first;
    touchEnds();
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // recorded.
    ASSERT_FALSE(journal.entries.empty());
    EXPECT_EQ(journal.entries.back(), "activate 1");
}

TEST_F(MenuTest, TheFirstOfOverlappingItemsWinsEvenDisabledOrHidden) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    auto b = base::make<RecordingItem>(journal, 2, Size {100, 40});
    a->setPosition({100, 100});
    b->setPosition({120, 100});
    auto menu = runningMenu({a, b});
    a->setIsEnabled(false);
    a->setVisible(false);
    // Item 1 spans x 50 to 150 and item 2 x 70 to 170, so 115 lies on both. The search takes the
    // first child that contains the point and looks at neither flag.
    touchBegins({115, 220});
    EXPECT_EQ(menu->selectedItem(), a.get());
}

TEST_F(MenuTest, AnItemRemovedWhileTouchedIsForgotten) {
    auto a = base::make<RecordingItem>(journal, 1, Size {100, 40});
    a->setPosition({100, 100});
    auto menu = runningMenu({a});
    touchBegins({100, 220});
    menu->removeChild(a.get(), engine::Cleanup::Yes);
    // Gives up the test's own reference too, so the menu can't lean on it when the touch ends.
    // Neither "unselected" nor "activate" may follow.
    a = nullptr;
    touchEnds();
    EXPECT_EQ(journal.entries, std::vector<std::string> {"selected 1"});
}

TEST_F(MenuTest, PassesColourAndOpacityToItsItems) {
    auto label = base::make<FakeLabel>(Size {40, 20});
    auto item = engine::MenuItemLabel::itemWithLabel(label, {});
    auto menu = Menu::menuWithItems({item});
    menu->setOpacity(100);
    menu->setColor({1, 2, 3});
    // The values go from the menu to the item and from there to its label.
    EXPECT_EQ(label->opacity(), 100);
    EXPECT_EQ(label->color(), (engine::Color3B {1, 2, 3}));
    EXPECT_EQ(menu->opacity(), 100);
}

TEST_F(MenuTest, LabelItemZoomsWhileSelected) {
    auto label = base::make<FakeLabel>(Size {40, 20});
    int presses = 0;
    auto item = engine::MenuItemLabel::itemWithLabel(label, [&](MenuItem*) { ++presses; });
    item->setPosition({100, 100});
    EXPECT_EQ(item->contentSize(), (Size {40, 20}));
    runningMenu({item});
    touchBegins({100, 220});
    // The zoom is an action: the tick of zero gives it its first step, and the next 0.1 seconds
    // carry it to its full 1.2.
    tick(0);
    tick(0.1f);
    EXPECT_FLOAT_EQ(item->scale(), 1.2f);
    touchEnds();
    // The end of the touch sets the scale back at once instead of waiting for another tick, and no
    // action may remain that would change it later.
    EXPECT_FLOAT_EQ(item->scale(), 1.0f);
    EXPECT_EQ(item->numberOfRunningActions(), 0);
    EXPECT_EQ(presses, 1);
    // The item passes the text on and takes over the label's new size, so its touch area grows
    // with the text.
    item->setString("longer");
    EXPECT_EQ(label->text, "longer");
    EXPECT_EQ(item->contentSize(), (Size {60, 20}));
}

TEST_F(MenuTest, DisabledLabelItemKeepsItsScaleAndCallsNothing) {
    auto label = base::make<FakeLabel>(Size {40, 20});
    label->setColor({10, 20, 30});
    int presses = 0;
    auto item = engine::MenuItemLabel::itemWithLabel(label, [&](MenuItem*) { ++presses; });
    item->setPosition({100, 100});
    runningMenu({item});
    // Disabling paints the label grey and remembers its own colour, which enabling puts back.
    item->setIsEnabled(false);
    EXPECT_EQ(label->color(), (engine::Color3B {126, 126, 126}));
    // The touch does land on the item, since a menu doesn't skip disabled ones. The item itself
    // has to refrain from zooming and calling.
    touchBegins({100, 220});
    tick(0);
    tick(0.1f);
    EXPECT_FLOAT_EQ(item->scale(), 1.0f);
    touchEnds();
    EXPECT_EQ(presses, 0);
    item->setIsEnabled(true);
    EXPECT_EQ(label->color(), (engine::Color3B {10, 20, 30}));
}

TEST_F(MenuTest, SpriteItemShowsTheImageOfItsState) {
    auto normal = base::make<FakeLabel>(Size {30, 30});
    auto selected = base::make<FakeLabel>(Size {30, 30});
    auto disabled = base::make<FakeLabel>(Size {30, 30});
    auto item = engine::MenuItemSprite::itemFromNormalSprite(normal, selected, disabled);
    EXPECT_EQ(item->contentSize(), (Size {30, 30}));
    EXPECT_EQ(item->shownImage(), normal.get());
    item->selected();
    EXPECT_EQ(item->shownImage(), selected.get());
    // The item is still selected, so this shows that the disabled image takes precedence.
    item->setIsEnabled(false);
    EXPECT_EQ(item->shownImage(), disabled.get());
    item->setDisabledImage(nullptr);
    // Without a disabled image the normal one is shown, not the selected one, although the item is
    // still selected.
    EXPECT_EQ(item->shownImage(), normal.get());
    item->setOpacity(7);
    // Opacity reaches the images that are not being shown as well.
    EXPECT_EQ(selected->opacity(), 7);
    EXPECT_EQ(item->opacity(), 7);
}

TEST_F(MenuTest, AtlasSpriteItemMakesItsImageVisibleAndMovesAllThree) {
    auto normal = base::make<FakeLabel>(Size {30, 30});
    auto selected = base::make<FakeLabel>(Size {30, 30});
    auto disabled = base::make<FakeLabel>(Size {30, 30});
    // This kind of item switches the visible flags of its images, so exactly one of the three may
    // be true at a time.
    auto item = engine::MenuItemAtlasSprite::itemFromNormalSprite(normal, selected, disabled);
    auto visible = [&] {
        return std::vector<bool> {normal->visible(), selected->visible(), disabled->visible()};
    };
    EXPECT_EQ(visible(), (std::vector<bool> {true, false, false}));
    item->selected();
    EXPECT_EQ(visible(), (std::vector<bool> {false, true, false}));
    item->unselected();
    item->setIsEnabled(false);
    EXPECT_EQ(visible(), (std::vector<bool> {false, false, true}));
    // Selecting a disabled item must not bring up the selected image.
    item->selected();
    EXPECT_EQ(visible(), (std::vector<bool> {false, false, true}));
    item->setPosition({5, 6});
    item->setScale(2);
    // The hidden images follow the item too, so a change of state shows the next one in the right
    // place.
    EXPECT_EQ(selected->position(), (Point {5, 6}));
    EXPECT_EQ(disabled->scale(), 2);
}

TEST_F(MenuTest, ToggleCyclesBeforeCallingItsTarget) {
    std::vector<unsigned> seen;
    auto toggle = engine::MenuItemToggle::itemWithTarget(
        [&](MenuItem* item) {
            // The cast is valid because the toggle passes itself to its target.
            seen.push_back(static_cast<engine::MenuItemToggle*>(item)->selectedIndex());
        },
        {sized({10, 10}), sized({20, 20}), sized({30, 30})});
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    toggle->setSelectedIndex(2);
    EXPECT_EQ(toggle->contentSize(), (Size {30, 30}));
    // Only the chosen sub-item is a child. It sits in the middle of the toggle, which has taken
    // its size: 30 / 2 = 15.
    EXPECT_EQ(toggle->children().size(), 1u);
    EXPECT_EQ(toggle->selectedItem()->position(), (Point {15, 15}));
    // From the last index, 2, the step wraps round to 0. It happens before the call, so the target
    // sees 0.
    toggle->activate();
    EXPECT_EQ(seen, std::vector<unsigned> {0});
    EXPECT_EQ(toggle->children().front().get(), toggle->subItems()[0].get());
    toggle->setIsEnabled(false);
    // The flag is passed to sub-items that are not showing, so a later switch can't bring up an
    // enabled one.
    EXPECT_FALSE(toggle->subItems()[1]->isEnabled());
    toggle->activate();
    EXPECT_EQ(seen.size(), 1u);
}
