/*
 * Checks menu items that show text or pictures, from their making to a menu that is drawn and
 * tapped. The font name and size of MenuItemFont belong to the whole class, so the fixture saves
 * them, sets its own and puts them back. With the Box font a character is half as wide as the font
 * size: "ab" at size 20 measures 20 x 20.
 */
#include "TextRenderHelpers.hpp"

#include <engine/Label.hpp>
#include <engine/LabelAtlas.hpp>
#include <engine/Menu.hpp>
#include <engine/MenuItemLabel.hpp>
#include <engine/MenuItemSprite.hpp>
#include <engine/TouchDispatcher.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

using engine::Menu;
using engine::MenuItem;
using engine::MenuItemFont;
using engine::Size;
using namespace test::colours;

namespace {

class MenuItemTextTest : public test::TextRenderTest {
protected:
    void SetUp() override {
        TextRenderTest::SetUp();
        // The old values must be read before they are replaced, or TearDown would put back Box and
        // 20.
        savedName = MenuItemFont::fontName();
        savedSize = MenuItemFont::fontSize();
        MenuItemFont::setFontName("Box");
        MenuItemFont::setFontSize(20);
    }
    void TearDown() override {
        MenuItemFont::setFontName(savedName);
        MenuItemFont::setFontSize(savedSize);
        TextRenderTest::TearDown();
    }

    // Gives null when the item's label is of another kind, and the callers don't check, so use it
    // for font items only.
    static engine::Label* labelOf(engine::MenuItemLabel& item) {
        return dynamic_cast<engine::Label*>(item.label());
    }

    std::string savedName;
    int savedSize {0};
};

}

TEST_F(MenuItemTextTest, FontItemsTakeTheClassWideFontWhenMade) {
    // These are the class's initial values, which holds only while each earlier test in the
    // process restores the font.
    EXPECT_EQ(savedName, "Marker Felt");
    EXPECT_EQ(savedSize, 32);
    auto before = MenuItemFont::itemFromString("ab");
    MenuItemFont::setFontSize(10);
    auto after = MenuItemFont::itemFromString("ab");
    EXPECT_EQ(labelOf(*before)->fontSize(), 20);
    EXPECT_EQ(labelOf(*after)->fontSize(), 10);
    EXPECT_EQ(labelOf(*after)->fontName(), "Box");
    EXPECT_EQ(before->contentSize(), (Size {20, 20}));
    EXPECT_EQ(after->contentSize(), (Size {10, 10}));
    // New text is measured with the item's own size 10: four characters of 5 make 20.
    after->setString("abcd");
    EXPECT_EQ(after->contentSize(), (Size {20, 10}));
}

TEST_F(MenuItemTextTest, TextItemsNeedText) {
    // The text is matched against what the dying process prints, so its spelling has to follow the
    // engine's, capital letter included.
    EXPECT_DEATH(MenuItemFont::itemFromString(""), "Value lenght must be greater than 0");
    EXPECT_DEATH(engine::MenuItemAtlasFont::itemFromString("", "digits.png", 10, 10, '0'),
        "value lenght must be greater than 0");
}

TEST_F(MenuItemTextTest, AtlasFontItemShowsAnAtlasLabel) {
    test::writePNG(resources->bundle() / "digits.png", test::solidImage(40, 10, white));
    // The 40 x 10 picture holds four cells counted from '0', enough for the digits 0 to 3.
    auto item = engine::MenuItemAtlasFont::itemFromString("123", "digits.png", 10, 10, '0');
    EXPECT_TRUE(dynamic_cast<engine::LabelAtlas*>(item->label()));
    EXPECT_EQ(item->contentSize(), (Size {30, 10}));
}

TEST_F(MenuItemTextTest, ImageItemLoadsItsPictures) {
    test::writePNG(resources->bundle() / "on.png", test::solidImage(24, 12, red));
    test::writePNG(resources->bundle() / "off.png", test::solidImage(24, 12, green));
    auto item = engine::MenuItemImage::itemFromNormalImage("on.png", "off.png");
    EXPECT_EQ(item->contentSize(), (Size {24, 12}));
    EXPECT_TRUE(item->selectedImage());
    EXPECT_FALSE(item->disabledImage());
}

TEST_F(MenuItemTextTest, AMenuDrawsItsFontItemWhereItWasLaidOut) {
    test::FakeDirector director({128, 128}, 1);
    // A visible status bar would move the menu's centre down from (64, 64).
    ui::Application::sharedApplication().setStatusBarHidden(true);
    auto& dispatcher = engine::TouchDispatcher::sharedDispatcher();
    dispatcher.removeAllDelegates();
    dispatcher.setDispatchEvents(true);
    int presses = 0;
    auto item = MenuItemFont::itemFromString("ab", [&](MenuItem*) { ++presses; });
    auto menu = Menu::menuWithItems({item});
    menu->alignItemsVertically();
    drawScene(*menu);
    // The item is centred on the menu's position (64, 64): 20 x 20 from (54, 54).
    EXPECT_TRUE(near(rgb(59, 65), white));
    EXPECT_EQ(inkAroundGL(55, 58, 74, 72).outside, 0);

    menu->onEnter();
    // Touches count y from the top, so 128 - 60 is 60 from the bottom, inside the item's 54 to 74.
    auto touch = ui::Touch::create(nullptr, nullptr, {60, 128 - 60}, 1, 0);
    dispatcher.touchesBegan(ui::TouchSet({touch}), nullptr);
    touch->update(ui::TouchPhase::Ended, {60, 128 - 60}, 1);
    dispatcher.touchesEnded(ui::TouchSet({touch}), nullptr);
    EXPECT_EQ(presses, 1);
    menu->onExit();
}
