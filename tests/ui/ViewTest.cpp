/*
 * Checks the view tree by itself: geometry, order of siblings, changes of parent, notifications,
 * hit testing and conversion of points. Views carry tags, so an order or a hit can be compared as
 * plain numbers. The notification test uses a subclass that writes into a journal shared by the
 * whole file, which has to be cleared before each step whose calls are to be compared.
 */
#include <ui/Application.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using graphics::makeRect;
using graphics::Point;
using ui::View;

namespace {

// Shared by every Recording view, so entries of parent and child stand in the order they came.
// Nothing clears it by itself.
std::vector<std::string> journal;

class Recording : public View {
protected:
    void willMoveToSuperview(View*) override { journal.push_back(name_ + ".willMoveToSuperview"); }
    void didMoveToSuperview() override { journal.push_back(name_ + ".didMoveToSuperview"); }
    // Tells entering a window from leaving it by noting whether the window passed in is null.
    void willMoveToWindow(ui::Window* window) override {
        journal.push_back(name_ + ".willMoveToWindow:" + (window ? "window" : "nil"));
    }
    void didMoveToWindow() override { journal.push_back(name_ + ".didMoveToWindow"); }
    void didAddSubview(View*) override { journal.push_back(name_ + ".didAddSubview"); }
    void willRemoveSubview(View*) override { journal.push_back(name_ + ".willRemoveSubview"); }

private:
    std::string name_;

    // The constructor is private, so base::make needs this to create the object through
    // base::Factory.
    friend base::Factory;

    explicit Recording(std::string name, graphics::Rect frame = {})
        : View(frame)
        , name_(std::move(name)) { }
};

// Gives the tags in the order of subviews(), from the view at the back to the one in front.
std::vector<int> tags(View const& view) {
    std::vector<int> result;
    for (auto const& subview : view.subviews())
        result.push_back(subview->tag());
    return result;
}

base::Ref<View> tagged(int tag, graphics::Rect frame = makeRect(0, 0, 10, 10)) {
    auto view = View::create(frame);
    view->setTag(tag);
    return view;
}

}

TEST(View, FrameCentreAndBoundsStayConsistent) {
    auto view = View::create(makeRect(10, 20, 100, 50));
    // The centre is the origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(view->center(), (Point {60, 45}));
    EXPECT_EQ(view->bounds(), makeRect(0, 0, 100, 50));
    // Moving the centre keeps the size, so the origin becomes 0 - 50 and 0 - 25.
    view->setCenter({0, 0});
    EXPECT_EQ(view->frame(), makeRect(-50, -25, 100, 50));
    // A new bounds size grows or shrinks the view around its centre, still (0, 0), which gives an
    // origin of (-10, -5). The bounds origin of (5, 5) concerns the view's contents and does not
    // move the frame.
    view->setBounds(makeRect(5, 5, 20, 10));
    EXPECT_EQ(view->frame(), makeRect(-10, -5, 20, 10));
}

TEST(View, OrderingOperationsKeepSubviewsBackToFront) {
    auto parent = View::create();
    auto a = tagged(1), b = tagged(2), c = tagged(3);
    parent->addSubview(a);
    parent->addSubview(b);
    // Index 0 is the back, so 3 lands behind 1 and 2. Each step below starts from the order the
    // previous one left, so a step cannot be moved or dropped without changing the later lists.
    parent->insertSubviewAtIndex(c, 0);
    EXPECT_EQ(tags(*parent), (std::vector<int> {3, 1, 2}));
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(tags(*parent), (std::vector<int> {1, 2, 3}));
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(tags(*parent), (std::vector<int> {2, 1, 3}));
    auto d = tagged(4);
    // Above means directly in front of the sibling, not at the very front: 4 comes right after 1
    // and stays behind 3.
    parent->insertSubviewAbove(d, a.get());
    EXPECT_EQ(tags(*parent), (std::vector<int> {2, 1, 4, 3}));
    auto e = tagged(5);
    parent->insertSubviewBelow(e, b.get());
    EXPECT_EQ(tags(*parent), (std::vector<int> {5, 2, 1, 4, 3}));
    // Swaps the two ends, 5 and 3, and leaves the views between them alone.
    parent->exchangeSubviewAtIndex(0, 4);
    EXPECT_EQ(tags(*parent), (std::vector<int> {3, 2, 1, 4, 5}));
    a->removeFromSuperview();
    EXPECT_EQ(tags(*parent), (std::vector<int> {3, 2, 4, 5}));
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(parent->viewWithTag(4), d.get());
    EXPECT_EQ(parent->viewWithTag(9), nullptr);
}

TEST(View, MovingAViewToAnotherParentTakesItFromTheFirst) {
    auto first = View::create(), second = View::create();
    auto child = tagged(1);
    first->addSubview(child);
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second.get());
    // One reference is the test's own and one belongs to the second parent. A count of 3 would
    // mean that the first parent had kept its reference.
    EXPECT_EQ(child->retainCount(), 2);
}

TEST(View, TellsTreeChangesInThePlatformsOrder) {
    auto window = ui::Window::create(makeRect(0, 0, 480, 320));
    auto parent = base::make<Recording>("parent");
    auto child = base::make<Recording>("child");
    parent->addSubview(child);
    // Drops the entries from putting child into parent, which happened outside any window.
    journal.clear();
    window->addSubview(parent);
    // The "will" calls go down the whole subtree before any "did" call. Child's superview stays
    // the same, so it hears only of the window.
    EXPECT_EQ(journal,
        (std::vector<std::string> {"parent.willMoveToSuperview", "parent.willMoveToWindow:window",
            "child.willMoveToWindow:window", "parent.didMoveToWindow", "child.didMoveToWindow",
            "parent.didMoveToSuperview"}));
    journal.clear();
    child->removeFromSuperview();
    EXPECT_EQ(journal,
        (std::vector<std::string> {"child.willMoveToSuperview", "child.willMoveToWindow:nil",
            "parent.willRemoveSubview", "child.didMoveToWindow", "child.didMoveToSuperview"}));
}

TEST(View, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    auto root = View::create(makeRect(0, 0, 100, 100));
    auto back = tagged(1, makeRect(0, 0, 100, 100));
    auto front = tagged(2, makeRect(10, 10, 50, 50));
    // Inner lies at (5, 5) within front, so it covers 15 to 25 in root's coordinates, while front
    // covers 10 to 60.
    auto inner = tagged(3, makeRect(5, 5, 10, 10));
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);

    struct Case {
        char const* what;
        // Run just before the hit test of its case, to change front in the way the case needs.
        std::function<void()> setUp;
        Point point;
        int expectedTag;
    };
    // The point (17, 17) lies in all three views. When front is hidden, transparent or not
    // interactive, inner goes with it, so the answer is 1 and not 3.
    Case const cases[] = {
        {"inner view, deepest wins", [] {}, {17, 17}, 3},
        {"front view outside its child", [] {}, {30, 30}, 2},
        {"back view outside the front", [] {}, {80, 80}, 1},
        {"hidden front falls through", [&] { front->setHidden(true); }, {17, 17}, 1},
        {"transparent front falls through", [&] { front->setAlpha(0.005f); }, {17, 17}, 1},
        {"non-interactive front falls through", [&] { front->setUserInteractionEnabled(false); },
            {17, 17}, 1},
        {"outside the root", [] {}, {150, 10}, -1},
    };
    for (auto const& c : cases) {
        // The cases change the same view, so each pass first puts front back to its normal state;
        // otherwise a hidden front would spoil the cases after it.
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        c.setUp();
        View* hit = root->hitTest(c.point, nullptr);
        // No hit is written as -1, which none of the tagged views uses.
        EXPECT_EQ(hit ? hit->tag() : -1, c.expectedTag) << c.what;
    }
}

TEST(View, ConvertsPointsThroughFramesAndBoundsOrigins) {
    auto root = View::create(makeRect(0, 0, 480, 320));
    auto a = View::create(makeRect(100, 50, 200, 200));
    auto b = View::create(makeRect(10, 20, 50, 50));
    root->addSubview(a);
    a->addSubview(b);
    // Each step up adds the frame's origin: 1 + 10 + 100 = 111 and 2 + 20 + 50 = 72. Null converts
    // to the top of the tree, which here equals root's coordinates.
    EXPECT_EQ(b->convertPointToView({1, 2}, nullptr), (Point {111, 72}));
    EXPECT_EQ(b->convertPointFromView({111, 72}, root.get()), (Point {1, 2}));
    EXPECT_EQ(a->convertPointFromView({1, 2}, b.get()), (Point {11, 22}));
    // A bounds origin shifts the contents the other way, so it is subtracted on the way up: 0 + 10
    // - 5 + 100 = 105 and 0 + 20 - 5 + 50 = 65.
    a->setBounds(makeRect(5, 5, 200, 200));
    EXPECT_EQ(b->convertPointToView({0, 0}, nullptr), (Point {105, 65}));
}
