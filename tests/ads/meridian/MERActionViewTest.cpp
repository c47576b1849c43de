/*
 * Checks the panel that MERActionView lays over another view: its layout, its replacement by a
 * newer panel and its fade on removal. The panel on show is also kept behind the static current(),
 * which outlives a test body, so the fixture takes it down in its destructor.
 */
#include <ads/meridian/MERActionView.hpp>

#include "MeridianTestSupport.hpp"

#include <ui/Animator.hpp>

using ads::meridian::MERActionView;

namespace {

class MERActionViewTest : public test::MeridianTest {
protected:
    ~MERActionViewTest() override { MERActionView::removeCurrentView(); }
    base::Ref<ui::View> screen = ui::View::create({{0, 0}, {320, 480}});
};

}

TEST_F(MERActionViewTest, APanelPopsInCentredWithItsBarAndText) {
    auto panel = MERActionView::errorViewForView(*screen, "Loading");
    EXPECT_EQ(MERActionView::current(), panel.get());
    EXPECT_EQ(panel->superview(), screen.get());
    EXPECT_EQ(panel->textLabel().text(), "Loading");
    EXPECT_EQ(panel->progress().frame(), (graphics::Rect {{20, 50}, {160, 40}}));
    EXPECT_FLOAT_EQ(panel->alpha(), 1);
    EXPECT_FLOAT_EQ(panel->layer().cornerRadius(), 10);
    // The centre, the size and the label's frame are read after this pass; the bar has its frame
    // before it.
    panel->layoutSubviews();
    EXPECT_EQ(panel->center(), screen->center());
    EXPECT_EQ(panel->bounds().size, (graphics::Size {200, 154}));
    EXPECT_EQ(panel->textLabel().frame(), (graphics::Rect {{20, 87}, {160, 60}}));
}

TEST_F(MERActionViewTest, ASecondPanelRemovesTheFirst) {
    auto first = MERActionView::initForView(*screen, "one");
    auto second = MERActionView::initForView(*screen, "two");
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), screen.get());
    EXPECT_EQ(MERActionView::current(), second.get());
}

TEST_F(MERActionViewTest, RemovingFadesOutThenGoes) {
    auto panel = MERActionView::initForView(*screen, "one");
    foundation::RunLoop::main().runFor(1);
    panel->removeView();
    // removeView() returns with the panel still in place, and the fade needs turns of the loop to
    // take it out.
    EXPECT_EQ(panel->superview(), screen.get());
    foundation::RunLoop::main().runFor(0.6);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(MERActionView::current(), nullptr);
}
