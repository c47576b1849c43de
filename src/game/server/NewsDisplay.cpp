/*
 * Scrolls the titles of a news feed through a clipped window and opens the page of a title that is
 * tapped. The constructor lays out the strip and starts the feed read; initFirstItem then polls
 * once a second until there is a feed to show or no network, builds the labels and hands over to
 * update. mLabelList runs from left to right, and both the scrolling and the recycling of labels
 * depend on that order. A tap finds its link by comparing the label's text with the feed's titles.
 * Tablet labels are placed by their centre and phone titles by their left edge, so most position
 * sums come in two forms.
 */
#include <game/server/NewsDisplay.hpp>

#include <game/interface/InterfaceSupport.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/Utilities.hpp>

#include <engine/Label.hpp>
#include <engine/ScissorScope.hpp>
#include <engine/Sprite.hpp>
#include <foundation/Reachability.hpp>
#include <ui/Touch.hpp>

#include <cmath>

namespace game {

namespace {

constexpr engine::Color3B black {0, 0, 0};
constexpr float phoneFontSize = 18;

// Any status other than NotReachable counts as a network; it does not show that the feed's server
// answers.
bool networkReachable() {
    return foundation::Reachability::reachabilityForInternetConnection()
               ->currentReachabilityStatus()
        != foundation::Reachability::NetworkStatus::NotReachable;
}

// Draws its children (the scrolling titles) with the scissor test on round the
// ticker's text window.
class ClipNode final : public engine::SceneNode {
public:
    void visit() override {
        // The scissor lasts as long as this local object, so it covers the children drawn below
        // and ends with the method.
        engine::ScissorScope scissor(box.origin.x, box.origin.y, box.size.width, box.size.height);
        SceneNode::visit();
    }

    engine::Rect box;

private:
    friend base::Factory;
    ClipNode() = default;
};

}

base::Ref<NewsDisplay> NewsDisplay::node() {
    return base::make<NewsDisplay>();
}

std::string NewsDisplay::feedURL() {
    auto base = ServerConfig::productWebBaseURL();
    // Without a base address the result is empty, not a bare "/appfeed.php".
    return base.empty() ? std::string() : base + "/appfeed.php";
}

NewsDisplay::NewsDisplay() {
    tablet_ = Utilities::isiPad();
    mBackground = GraphicEngine::createSprite("SocialNews.jpg", 0, 0, this, 0);
    if (mBackground)
        mBackground->setVisible(true);
    mFBButton = tablet_ ? GraphicEngine::createSprite("btn_icon_facebook.png", -456, 8, this, 1)
                        : GraphicEngine::createSprite("btn_icon_facebook.png", -211, 4, this, 1);
    if (mFBButton)
        mFBButton->setVisible(true);
    if (tablet_) {
        sx = 230, sy = 0, sw = 798, sh = 50;
    } else if (networkReachable()) {
        // Both phone windows end at x 510 (120 + 390 and 90 + 420); the offline one starts further
        // left. The choice is made once, here, and a later change of network does not resize the
        // window.
        sx = 120, sy = 0, sw = 390, sh = 40;
    } else {
        sx = 90, sy = 0, sw = 420, sh = 40;
    }
    auto clip = base::make<ClipNode>();
    clip->box = clipBox();
    clip_ = clip;
    // At z 3 the titles lie above the background (0), the button (1) and the "News:" label (2).
    addChild(clip_, 3);
    setIsTouchEnabled(true);

    // The read runs on a thread of its own, so the main thread never waits on the
    // network.
    feedRead_ = serverkit::RSSFeedRead::start(feedURL());
    schedule(&NewsDisplay::initFirstItem, 1.0f);
}

NewsDisplay::~NewsDisplay() = default;

engine::Rect NewsDisplay::clipBox() const {
    return {{float(sx), float(sy)}, {float(sw), float(sh)}};
}

bool NewsDisplay::feedArrived() const {
    // This asks the read itself, so it can be true before the next poll has built the labels.
    return feedRead_->items().has_value();
}

void NewsDisplay::initFirstItem(float) {
    if (!mNewsList)
        mNewsList = feedRead_->items();
    // One answer serves both branches. With a network but no feed yet neither runs and the poll
    // goes on; without a network the offline notice is shown even if the feed has arrived.
    bool reachable = networkReachable();
    if (mNewsList && reachable) {
        // The poll stops before the labels are built; otherwise each further second would add
        // another set.
        unschedule(&NewsDisplay::initFirstItem);
        schedule(&NewsDisplay::update);
        buildFeedLabels();
    } else if (!reachable) {
        unschedule(&NewsDisplay::initFirstItem);
        schedule(&NewsDisplay::update);
        buildOfflineStrip();
    }
    mCurrentItemIndex = 0;
}

void NewsDisplay::buildFeedLabels() {
    float x = tablet_ ? 700 : 500;
    if (tablet_) {
        mNewsLabel = GraphicEngine::createLabel("News:", 0, -10, this, 2, 28);
        // Half the width is added so that the left edge stays at -380 for any text: a width of 100
        // puts the centre at -330.
        mNewsLabel->setPosition({mNewsLabel->getTextSize().width / 2 - 380, -10});
    } else {
        mNewsLabel = GraphicEngine::createLabel("News:", 0, -4, this, 2, 18);
        mNewsLabel->setPosition({mNewsLabel->getTextSize().width / 2 - 180, -4});
    }
    mNewsLabel->setVisible(true);
    // x is passed by reference and moves on with each title. An empty feed adds no labels, and
    // update then has nothing to do.
    for (auto const& item : *mNewsList)
        addScrollingLabel(item.title, x);
}

void NewsDisplay::buildOfflineStrip() {
    float x = tablet_ ? 700 : 500;
    mNewsLabel = GraphicEngine::createLabel("", 0, tablet_ ? -10 : -4, this, 2, tablet_ ? 28 : 18);
    mNewsLabel->setPosition({tablet_ ? -380.0f : -180.0f, tablet_ ? -10.0f : -4.0f});
    addScrollingLabel("No Internet Connection", x);
}

// Places a title at x and moves x past it and a gap. On the tablet, x 700 and width 200 give
// centre 800 and next x 1400; on the phone, x 500 and width 100 give next x 850.
void NewsDisplay::addScrollingLabel(std::string const& text, float& x) {
    base::Ref<engine::Label> label;
    if (tablet_) {
        label = GraphicEngine::createLabel(text, 0, -10, clip_.get(), 3, 32);
        float width = textWidth(label.get());
        label->setPosition({x + width / 2, -10});
        x += width + 500;
    } else {
        label = engine::Label::labelWithString(text, GraphicEngine::labelFont, phoneFontSize);
        // Anchor 0 makes the position the left edge, which the phone sums in update, restart and
        // ccTouchesBegan rely on.
        label->setAnchorPoint({0, 0.5f});
        label->setPosition({x, -4});
        clip_->addChild(label, 3);
        x += textWidth(label.get()) + 250;
    }
    label->setColor(black);
    label->setVisible(true);
    mLabelList.push_back(label);
}

float NewsDisplay::textWidth(engine::Label const* label) const {
    return label->getTextSize().width;
}

void NewsDisplay::update(float) {
    if (!visible() || mLabelList.empty())
        return;
    for (auto& label : mLabelList) {
        auto at = label->position();
        // Each call moves the titles one unit whatever time has passed, so the speed follows the
        // call rate. A hidden strip stands still.
        label->setPosition({at.x - 1, at.y});
    }
    // Labels that have left move behind the last one, in turn.
    while (!mLabelList.empty()) {
        auto first = mLabelList.front();
        float width = textWidth(first.get());
        float x = first->position().x;
        // Both forms test the right edge: a tablet title 200 wide is gone once its centre is below
        // -612, a phone title 100 wide once its left edge is below -350.
        bool gone = tablet_ ? x < -512 - width / 2 : x < -250 - width;
        // The titles further back are further right, so the first one still in place ends the
        // search.
        if (!gone)
            break;
        // The label leaves the list before restart, which measures from the last remaining label.
        // A lone label leaves the list empty and returns to the starting position.
        mLabelList.erase(mLabelList.begin());
        restart(first.get());
        mLabelList.push_back(first);
        if (mLabelList.size() == 1)
            break;
    }
}

// Keeps the gaps of addScrollingLabel. On the phone, a last title at 300 that is 120 wide puts
// this one at 670; on the tablet, a last centre of 400 with width 200 puts a title 100 wide at
// 1050.
void NewsDisplay::restart(engine::Label* label) {
    float width = textWidth(label);
    if (mLabelList.empty()) {
        if (tablet_)
            label->setPosition({width / 2 + 700, -10});
        else
            label->setPosition({500, -4});
        return;
    }
    auto* last = mLabelList.back().get();
    float lastWidth = textWidth(last);
    if (tablet_)
        label->setPosition(
            {last->position().x + lastWidth / 2 + 500 + width / 2, last->position().y});
    else
        label->setPosition({last->position().x + lastWidth + 250, last->position().y});
}

void NewsDisplay::visit() {
    // A strip moved below y 0 is not drawn, though update still scrolls it while it is visible.
    if (position().y < 0)
        return;
    Layer::visit();
}

bool NewsDisplay::ccTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    if (!visible())
        return false;
    auto* touch = touches.anyObject();
    if (!touch)
        return false;
    auto point = convertTouchToNodeSpace(touch);
    mIsTracking = false;
    auto base = ServerConfig::productWebBaseURL();

    if (mFBButton) {
        auto size = mFBButton->contentSize();
        auto at = mFBButton->position();
        if (std::fabs(point.x - at.x) <= size.width / 2
            && std::fabs(point.y - at.y) <= size.height / 2) {
            // open uses mainLayer without a test, so it is checked before each call.
            if (!GameGlobals::shared().mainLayer)
                return false;
            open(base + (tablet_ ? "/appfeed.php?fblink=1" : "/appfeed.php?fblink=1&iphone=1"));
            return true;
        }
    }
    // The first title under the point decides; once one is hit, no later label is tried.
    for (auto const& label : mLabelList) {
        float width = textWidth(label.get());
        auto at = label->position();
        bool hit = tablet_
            ? std::fabs(point.x - at.x) <= width / 2 && std::fabs(point.y - at.y) <= 50
            : point.x >= at.x && point.x <= at.x + width && point.y < 25;
        if (!hit)
            continue;
        // The offline notice can be hit too, but without a feed there is no link to open.
        if (!mNewsList)
            return false;
        auto text = label->getText();
        // The labels change places as they scroll, so the item is found by its text, not by its
        // index. Among equal titles the first item's link is used.
        for (auto const& item : *mNewsList) {
            if (item.title != text)
                continue;
            if (!GameGlobals::shared().mainLayer)
                return false;
            open(item.link);
            return true;
        }
        return false;
    }
    return false;
}

// The caller must have checked that mainLayer is set.
void NewsDisplay::open(std::string const& address) {
    GameGlobals::shared().mainLayer->showWebPage(address);
    interface_support::playSound("Click");
}

bool NewsDisplay::ccTouchesEnded(ui::TouchSet&, ui::Event*) {
    mIsTracking = false;
    return false;
}

void NewsDisplay::cleanup() {
    // Touches and the scrolling tick are switched off before the base class cleans up.
    setIsTouchEnabled(false);
    unschedule(&NewsDisplay::update);
    Layer::cleanup();
}

}
