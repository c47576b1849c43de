/*
 * Drives the purchase dialog from its layout to its answer. A test makes an item dictionary, opens
 * a dialog on it, grows the panel with showDialogFromPosition and taps a button; the recording
 * delegate then holds a "select" for the press and a "dismiss" once the closing animation has
 * ended. The balances come from GameGlobals, shared state that SetUp sets again for each test.
 * Animations and the refresh of the balances advance only when the test runs seconds() or
 * frames(). The tests at the end draw the dialog off-screen and compare brightness.
 */
#include "HudFixture.hpp"

#include <engine/Label.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Bundle.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using game::CCPurchaseDialog;
using game::GameGlobals;

// One callback as the delegate got it. The item is held by reference, so a test can compare its
// address as well as its contents after the callback has returned.
struct Call {
    std::string what;
    int response;
    base::Ref<base::Dictionary const> item;
};

// Records what the dialog tells it; optionally closes the dialog on a buy or a
// cancel, as the interface does.
class RecordingDelegate final : public game::CCPurchaseDialogDelegate {
public:
    void purchaseDialogDidDismissWithResponse(
        CCPurchaseDialog&, int response, base::Ref<base::Dictionary const> item) override {
        calls.push_back({"dismiss", response, std::move(item)});
    }
    void purchaseDialogDidSelectResponse(
        CCPurchaseDialog& dialog, int response, base::Dictionary const& item) override {
        // Wraps the very object the dialog passed, without copying it, because a test checks that
        // its address is that of config().
        calls.push_back({"select", response, base::Ref<base::Dictionary const>(&item)});
        // Buy is 0 and Cancel is 1, while the get-more answers are 2 and 3, so asking for more
        // currency leaves the dialog open. The dismissal runs inside the dialog's own touch call,
        // which has to stand that.
        if (dismissOnAnswer && response <= CCPurchaseDialog::Cancel)
            dialog.dismissDialog();
    }

    std::vector<Call> calls;
    bool dismissOnAnswer {false};
};

// An item as the producers make it.
base::Ref<base::Dictionary> item(std::string const& type, std::string const& costType, int cost,
    std::string const& uid = "itm_000", std::string const& thumb = "sp_instant2.png") {
    auto data = base::Dictionary::create();
    // The picture's name sits in the nested "data" dictionary, not beside the name and the price;
    // tests reach into "data" later to change an entry or take it out altogether.
    data->setObject("thumb", thumb);
    auto info = base::Dictionary::create();
    info->setObject("uid", uid);
    info->setObject("name", "Tip Magnet");
    info->setObject("desc", "Customers tip more");
    info->setObject("type", type);
    info->setObject("cost_type", costType);
    info->setObject("cost", cost);
    info->setObject("data", data);
    return info;
}

// Holds one dialog at a time together with the delegate it reports to. The size is a constructor
// argument so that the tablet drawing tests can ask for a larger surface.
class CCPurchaseDialogTest : public test::HudTest {
protected:
    explicit CCPurchaseDialogTest(int width = 480, int height = 320)
        : HudTest(width, height) { }

    void SetUp() override {
        HudTest::SetUp();
        auto& globals = GameGlobals::shared();
        // The price rows below are built around these two balances: 15 and 300 are just enough, 16
        // and 301 just too much.
        globals.petPoints = 15;
        globals.money = 300;
    }
    void TearDown() override {
        // Several tests take the dialog off the layer themselves, so the parent is checked before
        // it is removed again.
        if (dialog && dialog->parent())
            layer->removeChild(dialog.get(), engine::Cleanup::Yes);
        dialog = nullptr;
        HudTest::TearDown();
    }

    // Overwrites the fixture's only reference. A test that opens a second dialog first takes the
    // earlier one off the layer, since TearDown knows of the last one alone.
    CCPurchaseDialog& open(base::Dictionary const& info) {
        dialog = CCPurchaseDialog::initDialogWithDictionary(info, &delegate);
        layer->addChild(dialog, 10005);
        return *dialog;
    }
    // The centre of a button of the panel in the dialog's (the screen's) space.
    engine::Point centreOf(engine::Sprite const& button) const {
        // A button's position counts from the panel's lower left corner, while the panel's own
        // position is its centre. With a panel 400 wide at x 240, a button at 100 would be at 240
        // - 200 + 100 = 140 on the screen. The panel's scale is left out.
        auto panel = dialog->bg()->contentSize();
        return {dialog->bg()->position().x - panel.width / 2 + button.position().x,
            dialog->bg()->position().y - panel.height / 2 + button.position().y};
    }
    // Calls the handler directly, so it works even while the dialog's touches are off. Only the
    // start of a touch is sent, because the dialog answers on touch-down.
    bool tap(engine::Point point) {
        auto touches = touchAt(point);
        return dialog->ccTouchesBegan(touches, nullptr);
    }

    // Declared before the dialog and so destroyed after it: the dialog was given this object's
    // address.
    RecordingDelegate delegate;
    base::Ref<CCPurchaseDialog> dialog;
};

TEST_F(CCPurchaseDialogTest, PhoneLayoutOfAPetPointItem) {
    auto& d = open(*item("consumable", "pp", 15));
    auto panel = d.bg()->contentSize();
    EXPECT_EQ(d.dim()->position(), (engine::Point {240, 160}));
    // A new dialog is complete but dormant: backdrop hidden, no actions running, touches off.
    // showDialogFromPosition is what wakes it.
    EXPECT_FALSE(d.dim()->visible());
    EXPECT_EQ(d.dim()->zOrder(), 0);
    EXPECT_EQ(d.bg()->position(), (engine::Point {240, 160}));
    EXPECT_EQ(d.bg()->zOrder(), 1);
    EXPECT_EQ(d.children().size(), 2u) << "every other node is the panel's";
    EXPECT_EQ(d.numberOfRunningActions(), 0);
    EXPECT_FALSE(d.isTouchEnabled());

    auto logo = d.logo()->contentSize();
    // Positions are centres, so half the logo's size from the left and top edges puts it right in
    // the panel's corner.
    EXPECT_EQ(
        d.logo()->position(), (engine::Point {logo.width / 2, panel.height - logo.height / 2}));
    EXPECT_EQ(d.titleLabel()->getText(), "Buy");
    EXPECT_EQ(d.titleLabel()->position(), (engine::Point {50, panel.height - 10}));
    // With this anchor the position is the title's top left corner: 50 points in and 10 below the
    // panel's top.
    EXPECT_EQ(d.titleLabel()->anchorPoint(), (engine::Point {0, 1}));
    EXPECT_EQ(d.titleLabel()->fontName(), "Helvetica-Bold");
    EXPECT_EQ(d.titleLabel()->zOrder(), 10);

    ASSERT_TRUE(d.thumbnail());
    EXPECT_EQ(d.thumbnail()->position(), (engine::Point {panel.width / 2 - 120, 195}));
    EXPECT_EQ(d.thumbnail()->scale(), 1);
    EXPECT_EQ(d.nameLabel()->getText(), "Tip Magnet");
    EXPECT_EQ(d.nameLabel()->position(), (engine::Point {panel.width / 2 - 120, 125}));
    EXPECT_EQ(d.nameLabel()->dimensions(), (engine::Size {200, 40}));
    EXPECT_EQ(d.descLabel()->dimensions(), (engine::Size {220, 60}));
    EXPECT_EQ(d.descLabel()->getText(), "Customers tip more");
    EXPECT_EQ(d.descLabel()->position(), (engine::Point {panel.width / 2 + 110, 160}));
    EXPECT_EQ(d.costLabel()->getText(), "15");
    EXPECT_EQ(d.costLabel()->position(), (engine::Point {panel.width / 2 + 80, 210}));
    EXPECT_EQ(d.costLabel()->fontSize(), 24);
    ASSERT_TRUE(d.ppIcon());
    EXPECT_EQ(d.ppIcon()->position(), (engine::Point {panel.width / 2 + 30, 210}));

    auto cancel = d.buttonCancel()->contentSize();
    // Cancel is placed first, 20 points from the right and bottom edges, and the buy button is
    // then measured from it.
    EXPECT_EQ(d.buttonCancel()->position(),
        (engine::Point {panel.width - cancel.width / 2 - 20, cancel.height / 2 + 20}));
    EXPECT_EQ(d.buttonCancel()->zOrder(), 5);
    // The gap between the two buttons is 20 points. The height used here is Cancel's, not the
    // button's own, which keeps both centres on one line.
    EXPECT_EQ(d.buttonOK()->position(),
        (engine::Point {d.buttonCancel()->position().x - cancel.width / 2 - 20
                - d.buttonOK()->contentSize().width / 2,
            cancel.height / 2 + 20}));
    EXPECT_EQ(d.buttonOK()->zOrder(), 6);
    EXPECT_EQ(d.buttonOK()->color(), (engine::Color3B {255, 255, 255})) << "15 of 15 is enough";
    EXPECT_EQ(d.buttonPoints()->position(), (engine::Point {100, cancel.height / 2 + 20}));
    EXPECT_EQ(d.buttonPoints()->zOrder(), 7);

    auto pp = d.ppStatus()->contentSize();
    EXPECT_EQ(d.ppStatus()->position(),
        (engine::Point {panel.width - pp.width / 2 - 10, panel.height - pp.height / 2 - 8}));
    auto cash = d.cashStatus()->contentSize();
    // The two balance signs are laid out from the right: the money sign ends 10 points before the
    // Pet Point sign begins, and each top edge is 8 points below the panel's.
    EXPECT_EQ(d.cashStatus()->position(),
        (engine::Point {d.ppStatus()->position().x - pp.width / 2 - 10 - cash.width / 2,
            panel.height - cash.height / 2 - 8}));
    EXPECT_EQ(d.ppLabel()->getText(), "15");
    EXPECT_EQ(d.ppLabel()->position(),
        (engine::Point {
            d.ppStatus()->position().x - pp.width / 2 + 40, d.ppStatus()->position().y - 15}));
    // Anchored at its left middle, so the number grows to the right, away from its sign.
    EXPECT_EQ(d.ppLabel()->anchorPoint(), (engine::Point {0, 0.5f}));
    EXPECT_EQ(d.cashLabel()->getText(), "300");
    EXPECT_EQ(d.cashLabel()->position(),
        (engine::Point {d.cashStatus()->position().x - cash.width / 2 + 30,
            d.cashStatus()->position().y - 15}));
    EXPECT_EQ(d.cashLabel()->zOrder(), 11);

    // The get-more button: the Pet Point sign and its caption beside it.
    auto const& inside = d.buttonPoints()->children();
    // The order matters to other tests here too, which take the caption as child 1 without looking
    // for it.
    ASSERT_EQ(inside.size(), 2u);
    auto* icon = inside[0].get();
    auto* caption = dynamic_cast<engine::Label*>(inside[1].get());
    ASSERT_TRUE(caption);
    EXPECT_EQ(icon->position(),
        (engine::Point {
            d.buttonPoints()->contentSize().height / 2, icon->contentSize().width / 2 + 10}));
    EXPECT_EQ(caption->getText(), "Get Vov Azavuz");
    EXPECT_EQ(caption->position(),
        (engine::Point {
            icon->position().x + icon->contentSize().width / 2 + 5, icon->position().y - 15}));
    EXPECT_EQ(caption->fontSize(), 16);
}

// The panel's stitched border runs 12.5 points in from its picture's edges: the name and the
// description stay inside it, and their texts inside their boxes, with the longest texts the
// salon gives these dialogs; the get-more button stays right of the border and inside the
// panel's bottom edge.
TEST_F(CCPurchaseDialogTest, TextsAndTheGetMoreButtonStayInsideThePanelsBorder) {
    struct Case {
        bool pad;
        char const* type;
        char const* costType;
        char const* name;
        char const* desc;
    };
    Case const cases[] = {
        {false, "staff", "gc", "Max", "Hire Max, the star groomer? The fastest paws in town!"},
        {false, "staff", "pp", "Molly", "Train Molly to level 2? Works and walks faster."},
        {false, "consumable", "pp", "Tip Magnet",
            "Your staff receives extra tips for every pet served."},
        {false, "device", "gc", "Deluxe Hair Dryer", "A faster dryer with a heated hood."},
        {true, "staff", "gc", "Max", "Hire Max, the star groomer? The fastest paws in town!"},
        {true, "consumable", "pp", "Tip Magnet",
            "Your staff receives extra tips for every pet served."},
        {true, "device", "gc", "Deluxe Hair Dryer", "A faster dryer with a heated hood."},
    };
    constexpr float border = 12.5f;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.pad ? "tablet " : "phone ") + c.desc);
        // The idiom has to change before the dialog is opened, since the layout is chosen while
        // the dialog is being built.
        if (c.pad)
            tablet();
        auto info = item(c.type, c.costType, 20);
        info->setObject("name", c.name);
        info->setObject("desc", c.desc);
        auto& d = open(*info);
        auto panel = d.bg()->contentSize();
        // The position is the centre of the label's box, so half the box on either side gives the
        // edges that must keep clear of the border.
        for (auto* label : {d.nameLabel(), d.descLabel()}) {
            auto box = label->dimensions();
            auto at = label->position();
            EXPECT_GE(at.x - box.width / 2, border) << label->getText();
            EXPECT_LE(at.x + box.width / 2, panel.width - border) << label->getText();
            EXPECT_GE(at.y - box.height / 2, border) << label->getText();
            EXPECT_LE(at.y + box.height / 2, panel.height - border) << label->getText();
            auto text = label->getTextSize();
            // The extra point allows for rounding in the measured text.
            EXPECT_LE(text.width, box.width + 1) << label->getText();
            EXPECT_LE(text.height, box.height + 1) << label->getText();
        }
        auto button = d.buttonPoints()->contentSize();
        auto at = d.buttonPoints()->position();
        EXPECT_GE(at.x - button.width / 2, border);
        EXPECT_GE(at.y - button.height / 2, 0) << "inside the panel's bottom edge";
        layer->removeChild(dialog.get(), engine::Cleanup::Yes);
        dialog = nullptr;
        // The device is shared by all rows and later tests, so it goes back to a phone after each
        // round.
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
    }
}

TEST_F(CCPurchaseDialogTest, AMoneyPriceShowsADollarAndNoPetPointSign) {
    // The cost type "gc" switches three things together: the dollar before the price, the missing
    // sign beside it, and the caption on the get-more button.
    auto& d = open(*item("device", "gc", 250));
    EXPECT_EQ(d.costLabel()->getText(), "$250");
    EXPECT_FALSE(d.ppIcon());
    auto* caption = dynamic_cast<engine::Label*>(d.buttonPoints()->children()[1].get());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->getText(), "Get Coins");
    EXPECT_EQ(caption->fontSize(), 15);
    EXPECT_EQ(caption->dimensions(), (engine::Size {150, 50}));
}

TEST_F(CCPurchaseDialogTest, TabletLayout) {
    tablet();
    auto& d = open(*item("theme", "gc", 1200));
    auto panel = d.bg()->contentSize();
    // The panel and the backdrop are centred on a 1024 by 768 screen: 512 and 384.
    EXPECT_EQ(d.bg()->position(), (engine::Point {512, 384}));
    EXPECT_EQ(d.dim()->position(), (engine::Point {512, 384}));
    // The backdrop is enlarged three times on the tablet, or its picture would not reach the
    // corners.
    EXPECT_EQ(d.dim()->scale(), 3);
    EXPECT_EQ(d.titleLabel()->position(), (engine::Point {83.65f, panel.height - 10}));
    EXPECT_EQ(d.thumbnail()->position(), (engine::Point {panel.width / 4, 300}));
    EXPECT_FLOAT_EQ(d.thumbnail()->scale(), 0.48f);
    EXPECT_EQ(d.nameLabel()->position(), (engine::Point {panel.width / 4, 200}));
    EXPECT_EQ(d.nameLabel()->fontSize(), 24);
    EXPECT_EQ(d.descLabel()->position(), (engine::Point {panel.width * 0.75f, 230}));
    EXPECT_EQ(d.descLabel()->dimensions(), (engine::Size {360, 120}));
    EXPECT_EQ(d.costLabel()->getText(), "$1200");
    EXPECT_EQ(d.costLabel()->position(), (engine::Point {panel.width * 0.75f, 325}));
    EXPECT_EQ(d.costLabel()->fontSize(), 36);
    auto cancel = d.buttonCancel()->contentSize();
    EXPECT_EQ(d.buttonCancel()->position(),
        (engine::Point {panel.width - cancel.width / 2 - 10, cancel.height / 2 + 10}));
    // The order is the reverse of the phone's: there Cancel is at 5 and the buy button at 6.
    EXPECT_EQ(d.buttonCancel()->zOrder(), 6);
    EXPECT_EQ(d.buttonOK()->zOrder(), 5);
    // Same chain as on the phone, but the gaps are 10 points instead of 20.
    EXPECT_EQ(d.buttonOK()->position().x,
        d.buttonCancel()->position().x - cancel.width / 2 - 10
            - d.buttonOK()->contentSize().width / 2);
    EXPECT_EQ(d.buttonOK()->color(), (engine::Color3B {128, 128, 128})) << "300 of 1200";
    EXPECT_EQ(d.buttonPoints()->position(), (engine::Point {167.3f, cancel.height / 2 + 10}));
    auto* caption = dynamic_cast<engine::Label*>(d.buttonPoints()->children()[1].get());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->getText(), "Get Coins");
    EXPECT_EQ(caption->dimensions(), (engine::Size {200, 50}));
    EXPECT_EQ(caption->fontSize(), 18);
}

TEST_F(CCPurchaseDialogTest, TabletPetPointPriceUsesTheShortCaptionAndTheBigSign) {
    tablet();
    auto& d = open(*item("consumable", "pp", 15));
    auto panel = d.bg()->contentSize();
    EXPECT_EQ(d.costLabel()->getText(), "15");
    ASSERT_TRUE(d.ppIcon());
    // The sign stands 60 points right of the price's centre, at the same height.
    EXPECT_EQ(d.ppIcon()->position(), (engine::Point {panel.width * 0.75f + 60, 325}));
    EXPECT_EQ(d.ppIcon()->contentSize().width, 56) << "the tablet's picture";
    auto const& inside = d.buttonPoints()->children();
    auto* caption = dynamic_cast<engine::Label*>(inside[1].get());
    ASSERT_TRUE(caption);
    // The phone names the currency in this caption; the tablet uses shorter words.
    EXPECT_EQ(caption->getText(), "Get More");
    EXPECT_EQ(inside[0]->position().y, inside[0]->contentSize().width / 2 + 20);
    EXPECT_EQ(
        caption->position().x, inside[0]->position().x + inside[0]->contentSize().width / 2 + 10);
}

TEST_F(CCPurchaseDialogTest, TitleByTypeAndPurchaseFlag) {
    struct Case {
        char const* type;
        // A null value here stands for a flag that was never filled in, as opposed to one set to
        // false.
        base::Value purchase;
        char const* title;
    };
    // The flag counts for "device" alone: true reads "Buy", false or null "Upgrade". Staff are
    // hired whatever it says, and a type the dialog doesn't know falls back to "Buy".
    Case const cases[] = {
        {"staff", nullptr, "Hire"},
        {"staff", true, "Hire"},
        {"device", true, "Buy"},
        {"device", false, "Upgrade"},
        {"device", nullptr, "Upgrade"},
        {"theme", nullptr, "Buy"},
        {"consumable", nullptr, "Buy"},
        {"something else", false, "Buy"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.purchase.description());
        auto info = item(c.type, "gc", 10);
        // titleFor is static and reads only the dictionary, so no dialog has to be opened for
        // these rows.
        info->objectForKey("data").dictionary()->setObject("purchase", c.purchase);
        EXPECT_EQ(CCPurchaseDialog::titleFor(*info), c.title);
    }
    auto bare = item("device", "gc", 10);
    // Without any "data" the flag counts as not set, so a device still reads "Upgrade".
    bare->removeObjectForKey("data");
    EXPECT_EQ(CCPurchaseDialog::titleFor(*bare), "Upgrade");
}

TEST_F(CCPurchaseDialogTest, PicturePlacementByType) {
    auto staff = item("staff", "gc", 10, "HIRE_", "Gameplay_UpgradeIcon.png");
    // Staff pictures sit at 185, where the other types on the phone have 195.
    EXPECT_EQ(open(*staff).thumbnail()->position().y, 185) << "10 lower";
    layer->removeChild(dialog.get(), engine::Cleanup::Yes);

    // A tall furniture picture is brought down to 90 points; a short one keeps its size.
    auto tall = item("device", "gc", 10, "HIRE_chair", "Gameplay_UpgradeMenu.png");
    auto& d = open(*tall);
    // The scale is 90 over the picture's height; a picture 180 high, for instance, would be
    // halved. The position stays that of an ordinary item.
    EXPECT_FLOAT_EQ(d.thumbnail()->scale(), 90 / d.thumbnail()->contentSize().height);
    EXPECT_EQ(d.thumbnail()->position().y, 195);
    layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    auto small = item("device", "gc", 10, "HIRE_chair", "Money_icon.png");
    EXPECT_EQ(open(*small).thumbnail()->scale(), 1);
}

TEST_F(CCPurchaseDialogTest, ADownloadablePictureComesFromTheDataFolder) {
    auto source = foundation::Bundle::mainBundle().pathForResource("PetPoint_IconSmall", "png");
    ASSERT_TRUE(source);
    // The copy gets a name of its own, so that finding it proves the data folder was searched and
    // not the bundle.
    auto target = game::Utilities::getPathForSavedData("dlc_thumb.png");
    ASSERT_TRUE(target);
    // Without an overwrite option copy_file throws if the target exists, so the test counts on a
    // data folder that doesn't hold this name yet.
    std::filesystem::copy_file(*source, *target);

    auto info = item("theme", "pp", 5, "theme_dlc_01", "dlc_thumb.png");
    EXPECT_EQ(CCPurchaseDialog::thumbnailPath(*info), target);
    auto& d = open(*info);
    ASSERT_TRUE(d.thumbnail());
    // The size of the copied icon, which shows that the file was really loaded and not just its
    // path worked out.
    EXPECT_EQ(d.thumbnail()->contentSize(), (engine::Size {28, 28}));

    // The same name on an item of the bundle is looked for in the bundle only.
    auto bundled = item("consumable", "pp", 15, "itm_000", "dlc_thumb.png");
    // The file does exist in the data folder at this point, yet a bundled item gets the bare name
    // back and not that path.
    EXPECT_EQ(CCPurchaseDialog::thumbnailPath(*bundled), "dlc_thumb.png");
    EXPECT_EQ(CCPurchaseDialog::thumbnailPath(
                  *item("consumable", "pp", 15, "itm_000", "sp_instant2.png")),
        "sp_instant2.png");
}

TEST_F(CCPurchaseDialogTest, ADownloadablePictureNameThatIsAPathIsRefused) {
    // Only a plain file name will do. Steps upwards, absolute paths, subfolders and backslashes
    // are all refused, and so are two dots in the middle of a name, as in "a..b.png".
    char const* names[] = {"../secret.png", "../../Library/Preferences/x.png", "/etc/passwd",
        "sub/thumb.png", "..", "a..b.png", "back\\slash.png", ""};
    for (auto const* name : names) {
        SCOPED_TRACE(name);
        // A new capture for each name, so a line logged for an earlier one can't satisfy the
        // check.
        test::LogCapture log;
        auto info = item("theme", "pp", 5, "dlc_pack", name);
        EXPECT_EQ(CCPurchaseDialog::thumbnailPath(*info), std::nullopt);
        EXPECT_TRUE(log.contains("Refused the picture")) << "a logged line";
        // A refused picture must not stop the dialog from opening: it has no thumbnail, and the
        // name keeps its usual place.
        auto& d = open(*info);
        EXPECT_EQ(d.thumbnail(), nullptr) << "no picture";
        EXPECT_EQ(d.nameLabel()->position().x, d.bg()->contentSize().width / 2 - 120);
        layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    }
    // A bundle picture is looked for in the bundle only: an absolute name is refused too.
    {
        test::LogCapture log;
        auto absolute = item("consumable", "pp", 15, "itm_000", "/etc/hosts");
        EXPECT_EQ(CCPurchaseDialog::thumbnailPath(*absolute), std::nullopt);
        EXPECT_TRUE(log.contains("Refused the picture \"/etc/hosts\""));
        EXPECT_EQ(open(*absolute).thumbnail(), nullptr);
        layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    }
    // A "thumb" of another kind is no picture either.
    auto info = item("theme", "pp", 5, "dlc_pack");
    // A number in place of the text gives no path, just like a refused name.
    info->objectForKey("data").dictionary()->setObject("thumb", 12);
    EXPECT_EQ(CCPurchaseDialog::thumbnailPath(*info), std::nullopt);
}

TEST_F(CCPurchaseDialogTest, ButtonsAnswerByCostTypeAndBalance) {
    enum Button { OK, Cancel, Points, Outside };
    struct Case {
        char const* costType;
        int cost;
        Button button;
        int response; // -1: no call
    };
    // Pet Points 15, money 300.
    Case const cases[] = {
        {"pp", 15, OK, 0},
        {"pp", 16, OK, -1},
        {"pp", 16, Cancel, 1},
        {"pp", 16, Points, 2},
        {"gc", 300, OK, 0},
        {"gc", 301, OK, -1},
        {"gc", 301, Cancel, 1},
        {"gc", 301, Points, 3},
        {"coins", 10, Points, 3},
        {"pp", 0, Outside, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.costType) + " " + std::to_string(c.cost) + " button "
            + std::to_string(c.button));
        delegate.calls.clear();
        // Drops the shared sound engine, so a click effect found after the tap can only come from
        // this round.
        game::SoundEngine::releaseManager();
        auto info = item("consumable", c.costType, c.cost);
        auto& d = open(*info);
        d.showDialogFromPosition({240, 147.5f});
        // Lets the panel finish growing, so that it rests in the middle of the screen when the tap
        // point is worked out.
        seconds(0.7f);
        engine::Sprite* pressed = c.button == OK ? d.buttonOK()
            : c.button == Cancel                 ? d.buttonCancel()
            : c.button == Points                 ? d.buttonPoints()
                                                 : nullptr;
        // The spare point is above the panel but still on the screen: a touch there is swallowed
        // without an answer.
        engine::Point at = pressed ? centreOf(*pressed) : engine::Point {240, 300};
        EXPECT_TRUE(tap(at)) << "every touch is the dialog's";
        auto* sound = game::SoundEngine::sharedManager();
        // The shared engine was released above and may still be null when nothing was played,
        // hence the check before asking it.
        bool clicked = sound && sound->pooledSoundEffect("sfx_click.wav");
        if (c.response < 0) {
            EXPECT_TRUE(delegate.calls.empty());
            // The response starts out as 1, Cancel, and a press that isn't accepted leaves it so.
            EXPECT_EQ(d.response(), 1);
            EXPECT_FALSE(clicked) << "no sound";
            if (pressed) {
                EXPECT_EQ(pressed->numberOfRunningActions(), 0) << "no pulse";
            }
        } else {
            ASSERT_EQ(delegate.calls.size(), 1u);
            EXPECT_EQ(delegate.calls[0].what, "select");
            EXPECT_EQ(delegate.calls[0].response, c.response);
            EXPECT_EQ(delegate.calls[0].item.get(), &d.config()) << "the dialog's own item";
            EXPECT_EQ(d.response(), c.response);
            EXPECT_TRUE(clicked) << "the click sound";
            EXPECT_EQ(pressed->numberOfRunningActions(), 1) << "the pulse";
            seconds(0.1f);
            // The pulse shrinks the button to 0.9 by 0.1 s and has brought it back to full size by
            // 0.25 s.
            EXPECT_NEAR(pressed->scale(), 0.9f, 0.02f);
            seconds(0.15f);
            EXPECT_EQ(pressed->scale(), 1);
        }
        layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    }
}

TEST_F(CCPurchaseDialogTest, ButtonAreasFollowThePanelAndStopAtTheirFarEdges) {
    // The dialog is never shown here: tap calls the handler itself, and the button areas exist
    // from the moment the dialog is built.
    auto& d = open(*item("consumable", "pp", 1));
    // Moved panel: the areas move with it.
    d.bg()->setPosition({250, 150});
    auto size = d.buttonCancel()->contentSize();
    auto centre = centreOf(*d.buttonCancel());
    engine::Point lowLeft {centre.x - size.width / 2, centre.y - size.height / 2};
    struct Case {
        engine::Point at;
        bool hit;
    };
    // The near edges belong to the button and the far ones don't. A touch on the low left corner
    // hits, half a point inside the far corner still hits, and one exactly a width or height away
    // misses.
    Case const cases[] = {
        {lowLeft, true},
        {{lowLeft.x + size.width - 0.5f, lowLeft.y + size.height - 0.5f}, true},
        {{lowLeft.x + size.width, centre.y}, false},
        {{centre.x, lowLeft.y + size.height}, false},
        {{lowLeft.x - 0.5f, centre.y}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        delegate.calls.clear();
        tap(c.at);
        EXPECT_EQ(delegate.calls.size(), c.hit ? 1u : 0u);
    }
    // Every handler claims the touch even when the set is empty, so nothing below the dialog gets
    // it; an empty set must also not be read as if it held a touch.
    ui::TouchSet none;
    EXPECT_TRUE(d.ccTouchesMoved(none, nullptr));
    EXPECT_TRUE(d.ccTouchesEnded(none, nullptr));
    EXPECT_TRUE(d.ccTouchesCancelled(none, nullptr));
    EXPECT_TRUE(d.ccTouchesBegan(none, nullptr));
}

TEST_F(CCPurchaseDialogTest, ShowGrowsThePanelFromThePointToTheCentre) {
    auto& d = open(*item("staff", "gc", 100, "HIRE_", "Money_icon.png"));
    d.showDialogFromPosition({60, 80});
    EXPECT_TRUE(d.isTouchEnabled());
    EXPECT_EQ(d.startPosition(), (engine::Point {60, 80}));
    EXPECT_TRUE(d.dim()->visible());
    // Visible but fully transparent at first: the backdrop fades in while the panel grows.
    EXPECT_EQ(d.dim()->opacity(), 0);
    EXPECT_FLOAT_EQ(d.bg()->scale(), 0.01f);
    EXPECT_EQ(d.bg()->position(), (engine::Point {60, 80}));
    // The tag is how the growing is told apart from the closing animation, which carries a tag of
    // its own.
    EXPECT_NE(d.bg()->getActionByTag(CCPurchaseDialog::showActionTag), nullptr);
    seconds(0.3f);
    EXPECT_GT(d.bg()->scale(), 0.5f);
    EXPECT_GT(d.dim()->opacity(), 0);
    seconds(0.35f);
    // After 0.65 s in all the panel has arrived at the screen's centre at full size, and opening
    // it has told the delegate nothing.
    EXPECT_EQ(d.bg()->position(), (engine::Point {240, 160}));
    EXPECT_EQ(d.bg()->scale(), 1);
    EXPECT_EQ(d.dim()->opacity(), 255);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(CCPurchaseDialogTest, BalancesAndTheBuyButtonFollowTheGlobalsEveryFrame) {
    auto& d = open(*item("consumable", "pp", 20));
    d.showDialogFromPosition({240, 147.5f});
    frames(1);
    // The price is 20 and the balance 15, so the button is grey, and the tap on it must bring no
    // call.
    EXPECT_EQ(d.buttonOK()->color(), (engine::Color3B {128, 128, 128}));
    tap(centreOf(*d.buttonOK()));
    EXPECT_TRUE(delegate.calls.empty());

    // Back from the offer wall with more Vov Azavuz: white on the next frame.
    GameGlobals::shared().petPoints = 20;
    GameGlobals::shared().money = 45;
    frames(1);
    EXPECT_EQ(d.ppLabel()->getText(), "20");
    EXPECT_EQ(d.cashLabel()->getText(), "45");
    EXPECT_EQ(d.buttonOK()->color(), (engine::Color3B {255, 255, 255}));
    // The panel has only just begun to grow, yet the tap counts: the button areas follow the
    // panel's position and full size, not its current scale.
    tap(centreOf(*d.buttonOK()));
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0].response, 0);

    // Spent elsewhere: grey again.
    GameGlobals::shared().petPoints = 19;
    // The colour is worked out again in the frame update, so a changed balance shows only after a
    // frame has run.
    frames(1);
    EXPECT_EQ(d.buttonOK()->color(), (engine::Color3B {128, 128, 128}));
}

TEST_F(CCPurchaseDialogTest, DismissShrinksBackAndReportsACopyOfTheItemOnce) {
    // Makes the delegate close the dialog from within its answer, so the tap below starts the
    // dismissal too.
    delegate.dismissOnAnswer = true;
    auto info = item("consumable", "pp", 15);
    auto& d = open(*info);
    EXPECT_NE(&d.config(), info.get()) << "the dialog keeps a copy";
    d.showDialogFromPosition({100, 50});
    seconds(0.7f);
    tap(centreOf(*d.buttonOK()));
    ASSERT_EQ(delegate.calls.size(), 1u);
    // Touches go off as soon as closing starts, not when it ends, so a second press can't slip in
    // during the animation.
    EXPECT_FALSE(d.isTouchEnabled());
    EXPECT_NE(d.bg()->getActionByTag(CCPurchaseDialog::dismissActionTag), nullptr);
    // No update while closing: the balances stay as they were.
    GameGlobals::shared().money = 1;
    // Closing takes about half a second: at 0.45 s the delegate has heard nothing more, at 0.55 s
    // it has its report.
    seconds(0.45f);
    EXPECT_EQ(delegate.calls.size(), 1u) << "still fading";
    EXPECT_EQ(d.cashLabel()->getText(), "300");
    seconds(0.1f);
    ASSERT_EQ(delegate.calls.size(), 2u);
    auto const& dismissed = delegate.calls[1];
    EXPECT_EQ(dismissed.what, "dismiss");
    EXPECT_EQ(dismissed.response, 0);
    ASSERT_TRUE(dismissed.item);
    // The item passes through three separate objects: the caller's, the dialog's copy and the copy
    // in this report. Their entries are the same, so the report stays good without the dialog.
    EXPECT_NE(dismissed.item.get(), &d.config()) << "a copy of its own";
    EXPECT_EQ(dismissed.item->entries(), info->entries());
    EXPECT_FALSE(d.dim()->visible());
    // The panel shrinks back to the point it was shown from.
    EXPECT_EQ(d.bg()->position(), (engine::Point {100, 50}));
    EXPECT_EQ(d.bg()->scale(), 0);
    seconds(1);
    EXPECT_EQ(delegate.calls.size(), 2u);
}

TEST_F(CCPurchaseDialogTest, DismissingWithoutAPressReportsCancel) {
    auto& d = open(*item("device", "gc", 5, "HIRE_chair", "Money_icon.png"));
    d.showDialogFromPosition({240, 147.5f});
    // The opening is still running at this point, and the dismissal has to take over from it.
    seconds(0.2f);
    // Closed while still growing, and asked twice: one report.
    d.dismissDialog();
    d.dismissDialog();
    seconds(0.6f);
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0].what, "dismiss");
    // Nothing was pressed, so the response still has its starting value, Cancel.
    EXPECT_EQ(delegate.calls[0].response, 1);
    EXPECT_FALSE(d.dim()->visible());
}

// However the owner closes it (again after the first dismissal has ended, or by
// hiding the backdrop itself), the delegate hears of one dismissal: a second "bought"
// would buy twice.
TEST_F(CCPurchaseDialogTest, ADialogReportsItsDismissalOnceWhateverTheCallerDoes) {
    struct Case {
        char const* name;
        // What the owner does after the dialog has already reported its dismissal.
        std::function<void(CCPurchaseDialog&)> after;
    };
    Case const cases[] = {
        {"dismissed again", [](CCPurchaseDialog& d) { d.dismissDialog(); }},
        {"dismissed twice more",
            [](CCPurchaseDialog& d) {
                d.dismissDialog();
                d.dismissDialog();
            }},
        {"backdrop hidden again", [](CCPurchaseDialog& d) { d.hideDimBG(); }},
        {"shown and dismissed again",
            [](CCPurchaseDialog& d) {
                d.showDialogFromPosition({100, 50});
                d.dismissDialog();
            }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls.clear();
        if (dialog)
            layer->removeChild(dialog.get(), engine::Cleanup::Yes);
        auto& d = open(*item("consumable", "pp", 15));
        d.showDialogFromPosition({100, 50});
        seconds(0.7f);
        tap(centreOf(*d.buttonOK()));
        // The delegate doesn't close the dialog by itself in this test, so the owner's call is
        // made here after the press.
        d.dismissDialog();
        seconds(1);
        // The two calls are the "select" of the press and the one "dismiss"; whatever follows must
        // leave the number at two.
        ASSERT_EQ(delegate.calls.size(), 2u);
        c.after(d);
        seconds(1);
        // Even showing the dialog again doesn't earn a second report: one dialog object reports
        // one dismissal, and its answer remains Buy.
        ASSERT_EQ(delegate.calls.size(), 2u);
        EXPECT_EQ(delegate.calls[1].what, "dismiss");
        EXPECT_EQ(delegate.calls[1].response, CCPurchaseDialog::Buy);
    }
}

TEST_F(CCPurchaseDialogTest, WithoutACostThePriceIsZero) {
    auto info = item("consumable", "gc", 0);
    info->removeObjectForKey("cost");
    // With no money at all a price of zero is still affordable, as 0 covers 0.
    GameGlobals::shared().money = 0;
    auto& d = open(*info);
    EXPECT_EQ(d.cost(), 0);
    EXPECT_TRUE(d.canAfford());
    EXPECT_EQ(d.costLabel()->getText(), "$0");
    layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    // The tablet layout has a price label of its own size and place, so the missing cost is tried
    // there as well.
    tablet();
    auto& pad = open(*info);
    EXPECT_EQ(pad.costLabel()->getText(), "$0");
}

TEST_F(CCPurchaseDialogTest, RemovingTheDialogCleansItUp) {
    auto& d = open(*item("consumable", "pp", 15));
    d.showDialogFromPosition({240, 147.5f});
    layer->removeChild(dialog.get(), engine::Cleanup::Yes);
    // The fixture still holds the dialog, so the reference can be used after the removal; the
    // cleanup has emptied it and stopped the panel's actions halfway through the opening.
    EXPECT_TRUE(d.children().empty());
    EXPECT_EQ(d.bg()->numberOfRunningActions(), 0);
    seconds(1);
    // Being removed is not a dismissal: the delegate hears nothing, even after the time the
    // animation would have needed.
    EXPECT_TRUE(delegate.calls.empty());
}

// The dialog drawn off-screen over a light floor, kept as a picture for a look.
class CCPurchaseDialogRender : public CCPurchaseDialogTest {
protected:
    explicit CCPurchaseDialogRender(int width = 480, int height = 320)
        : CCPurchaseDialogTest(width, height) { }

    void draw() {
        // The floor colour. In bytes it is about 230, 217 and 179, the values from which the tests
        // below work out their floor brightness.
        glClearColor(0.9f, 0.85f, 0.7f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // This blend expects colours already multiplied by their alpha: the source is added as it
        // is, and only the background is weakened.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        layer->visit();
        glDisable(GL_BLEND);
        // Waits until the drawing is done, before any pixel is read or the picture saved.
        glFinish();
    }
    // The plain sum of the three channels, from 0 to 765; the floor comes to 626, and the margins
    // in the tests are on that scale.
    static int brightness(graphics::Rgba p) { return p.r + p.g + p.b; }
};

TEST_F(CCPurchaseDialogRender, TheOpenDialogDimsTheScreenAndShowsItsPanel) {
    auto floor = brightness({230, 217, 179, 255});
    GameGlobals::shared().petPoints = 7;
    auto& d = open(*item("consumable", "pp", 15));
    draw();
    EXPECT_GT(brightness(pixel(5, 5)), floor - 20) << "built hidden: nothing dims yet";

    d.showDialogFromPosition({240, 147.5f});
    seconds(0.7f);
    draw();
    saveImage("purchase-dialog-phone");
    EXPECT_LT(brightness(pixel(5, 5)), floor - 60) << "the backdrop dims the corner";
    auto panel = d.bg()->contentSize();
    // Inside the panel, away from its pictures and texts.
    auto inPanel = pixel(int(240 - panel.width / 2 + 40), int(160 - panel.height / 2 + 100));
    EXPECT_GT(brightness(inPanel), brightness(pixel(5, 5)) + 60) << "the panel over the backdrop";
    // The buy button is grey: 7 of 15 Vov Azavuz.
    auto ok = centreOf(*d.buttonOK());
    // Taken while the button is grey, then compared with the same pixel once it is white, so the
    // picture's own colours don't matter.
    auto okPixel = pixel(int(ok.x), int(ok.y));
    GameGlobals::shared().petPoints = 15;
    // The button turns white in the frame update; drawing alone would show the old colour.
    frames(1);
    draw();
    auto whitePixel = pixel(int(ok.x), int(ok.y));
    EXPECT_GT(brightness(whitePixel), brightness(okPixel) + 30) << "white once affordable";
    saveImage("purchase-dialog-phone-affordable");
}

// The same drawing fixture on a surface of tablet size.
class CCPurchaseDialogTabletRender : public CCPurchaseDialogRender {
protected:
    CCPurchaseDialogTabletRender()
        : CCPurchaseDialogRender(1024, 768) { }
};

TEST_F(CCPurchaseDialogTabletRender, TheTabletDialogFillsTheMiddleOfTheScreen) {
    // The larger surface doesn't choose the layout; the idiom does, so it is still set before the
    // dialog is opened.
    tablet();
    auto floor = brightness({230, 217, 179, 255});
    auto& d = open(*item("device", "gc", 250, "HIRE_chair", "Gameplay_UpgradeIcon.png"));
    d.showDialogFromPosition({512, 367.3f});
    seconds(0.7f);
    draw();
    saveImage("purchase-dialog-tablet");
    EXPECT_LT(brightness(pixel(5, 5)), floor - 60)
        << "the backdrop, three times as big, dims the corner";
    // The opposite corner, 6 points from each edge: together with the first one it shows that the
    // backdrop spans the whole screen.
    EXPECT_LT(brightness(pixel(1018, 762)), floor - 60);
    auto panel = d.bg()->contentSize();
    // A point 60 in and 200 up from the panel's lower left corner, which has to be clearly
    // brighter than the dimmed screen.
    auto inPanel = pixel(int(512 - panel.width / 2 + 60), int(384 - panel.height / 2 + 200));
    EXPECT_GT(brightness(inPanel), brightness(pixel(5, 5)) + 60);
}

}
