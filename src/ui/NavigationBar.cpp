/*
 * Keeps a stack of navigation items and turns the top two into views: a left or back button, a
 * right button and a title. A change to the stack, or to one of those two items through
 * itemDidChange, ends in rebuild, which drops the old views, makes new ones and lays them out at
 * once. An item points back to its bar through a weak bar_, set when it arrives and cleared by
 * forget when it leaves. Pushes and pops ask the delegate first and tell it after rebuild.
 */
#include <base/Log.hpp>
#include <graphics/Font.hpp>
#include <ui/Button.hpp>
#include <ui/Label.hpp>
#include <ui/Layer.hpp>
#include <ui/NavigationBar.hpp>
#include <ui/NavigationItem.hpp>

#include <algorithm>

namespace ui {

namespace {

float const sideMargin = 5;
float const buttonHeight = 30;

Color barColor() {
    return Color::colorWithRed(0.28f, 0.36f, 0.48f, 1);
}

// A button the bar shows for an item: white title on a darker rounded plate.
void styleButton(View* view) {
    auto* button = dynamic_cast<Button*>(view);
    if (!button)
        return;
    button->setBackgroundColor(Color::colorWithRed(0.16f, 0.22f, 0.32f, 1));
    button->layer().setCornerRadius(5);
    button->setTitleColor(Color::whiteColor(), ControlState::Normal);
    if (auto* title = button->titleLabel())
        title->setFont(graphics::Font::boldSystemFontOfSize(13));
}

}

base::Ref<NavigationBar> NavigationBar::create(graphics::Rect frame) {
    return base::make<NavigationBar>(frame);
}

NavigationBar::NavigationBar(graphics::Rect frame)
    : View(frame) {
    setBackgroundColor(barColor());
}

NavigationBar::~NavigationBar() {
    for (auto const& item : items_)
        forget(*item);
}

NavigationItem* NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back().get();
}

NavigationItem* NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get();
}

void NavigationBar::forget(NavigationItem& item) {
    // An item since pushed on another bar points there, and that link must survive its leaving
    // this one.
    if (item.bar_.get() == this)
        item.bar_ = nullptr;
}

void NavigationBar::pushNavigationItem(base::Ref<NavigationItem> item, bool) {
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) {
        base::logLine("NavigationBar: an item can be pushed once");
        return;
    }
    // The delegate may drop the last outside reference to the bar during either call, so this one
    // keeps it alive to the end.
    base::Ref<NavigationBar> keep(this);
    if (delegate_ && !delegate_->shouldPushItem(*this, *item))
        return;
    item->bar_ = this;
    items_.push_back(item);
    rebuild();
    if (delegate_)
        delegate_->didPushItem(*this, *item);
}

base::Ref<NavigationItem> NavigationBar::popNavigationItem(bool) {
    if (items_.empty())
        return nullptr;
    base::Ref<NavigationBar> keep(this);
    base::Ref<NavigationItem> top = items_.back();
    if (delegate_ && !delegate_->shouldPopItem(*this, *top))
        return nullptr;
    // The delegate may have changed the items while it was asked.
    if (items_.empty() || items_.back() != top)
        return nullptr;
    items_.pop_back();
    forget(*top);
    rebuild();
    if (delegate_)
        delegate_->didPopItem(*this, *top);
    return top;
}

void NavigationBar::setItems(std::vector<base::Ref<NavigationItem>> items, bool) {
    std::erase(items, nullptr);
    // The old items are unlinked before the new ones are linked, so an item in both lists ends up
    // pointing at this bar.
    for (auto const& item : items_)
        forget(*item);
    items_ = std::move(items);
    for (auto const& item : items_)
        item->bar_ = this;
    rebuild();
}

void NavigationBar::itemDidChange(NavigationItem* item) {
    // Only these two items feed the views; a change deeper in the stack is read when a later
    // rebuild brings that item up.
    if (item == topItem() || item == backItem())
        rebuild();
}

std::string NavigationBar::shownTitle() const {
    return titleLabel_ ? titleLabel_->text() : std::string();
}

void NavigationBar::rebuild() {
    for (auto view : {base::Ref<View>(backButton_), leftView_, rightView_, titleView_,
             base::Ref<View>(titleLabel_)}) {
        // A title view or custom view may have been moved under another parent since, and is then
        // left there.
        if (view && view->superview() == this)
            view->removeFromSuperview();
    }
    backButton_ = nullptr;
    leftView_ = nullptr;
    rightView_ = nullptr;
    titleView_ = nullptr;
    titleLabel_ = nullptr;

    NavigationItem* top = topItem();
    if (!top)
        return;
    if (auto left = top->leftBarButtonItem()) {
        leftView_ = left->makeView();
        if (!left->customView())
            styleButton(leftView_.get());
        addSubview(leftView_);
    } else if (auto back = backItem(); back && !top->hidesBackButton()) {
        // A back button item set on the level below wins even with an empty title; "Back" is used
        // only when there is no such item and the level's own title is empty.
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title()
            : back->title().empty()                   ? std::string("Back")
                                                      : back->title();
        // The bar owns the button and the button its action, so a strong reference here would keep
        // the bar alive in a cycle.
        backButton_
            = Button::create({}, std::move(title), [bar = base::WeakRef<NavigationBar>(this)] {
                  if (auto strong = bar.strong())
                      strong->popNavigationItem(true);
              });
        styleButton(backButton_.get());
        addSubview(backButton_);
    }
    if (auto right = top->rightBarButtonItem()) {
        rightView_ = right->makeView();
        if (!right->customView())
            styleButton(rightView_.get());
        addSubview(rightView_);
    }
    if (top->titleView()) {
        titleView_ = base::Ref<View>(top->titleView());
        addSubview(titleView_);
    } else {
        titleLabel_ = Label::create();
        titleLabel_->setBackgroundColor(Color::clearColor());
        titleLabel_->setTextColor(Color::whiteColor());
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setFont(
            graphics::Font::boldSystemFontOfSize(bounds().size.height < 40 ? 16 : 18));
        titleLabel_->setText(top->title());
        addSubview(titleLabel_);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    auto size = bounds().size;
    float y = (size.height - buttonHeight) / 2;
    float left = sideMargin;
    float right = size.width - sideMargin;
    if (backButton_) {
        // The title "Back" gets 20 + 9 * 4 = 56 points; a title of size 3 or less gets the minimum
        // of 50.
        float width = std::max(50.0f, 20 + 9.0f * float(backButton_->currentTitle().size()));
        backButton_->setFrame({{left, y}, {width, buttonHeight}});
        left += width;
    } else if (leftView_) {
        auto item = topItem()->leftBarButtonItem();
        float width = item->preferredWidth();
        leftView_->setFrame({{left, y}, {width, buttonHeight}});
        left += width;
    }
    if (rightView_) {
        float width = topItem()->rightBarButtonItem()->preferredWidth();
        rightView_->setFrame({{right - width, y}, {width, buttonHeight}});
        right -= width;
    }
    // The title sits in the middle of the bar as far as the buttons let it.
    float half = std::max(0.0f, std::min(size.width / 2 - left, right - size.width / 2));
    // On a 320 by 44 bar with a "Back" button and no right one, left is 61 and right 315, so half
    // is min(99, 155) = 99 and the title spans 61 to 259. Taking the smaller side for both keeps
    // it centred; a button that reaches past the middle leaves it no width.
    graphics::Rect titleFrame {{size.width / 2 - half, 0}, {2 * half, size.height}};
    if (titleView_) {
        auto viewSize = titleView_->frame().size;
        // A title view keeps its own size, centred, unless it is wider than the room left; then it
        // takes the whole title frame, height included.
        titleView_->setCenter({size.width / 2, size.height / 2});
        if (viewSize.width > titleFrame.size.width)
            titleView_->setFrame(titleFrame);
    } else if (titleLabel_) {
        titleLabel_->setFrame(titleFrame);
    }
}

}
