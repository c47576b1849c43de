// The presenter that shows the shell's alerts as alert views, and what it keeps of the
// questions still open.

#include <base/SharedInstance.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <ui/AlertView.hpp>
#include <ui/Control.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

class AlertPresenterTest : public ::testing::Test {
protected:
    AlertPresenterTest() {
        foundation::RunLoop::main().reset();
        window->makeKeyAndVisible();
    }
    ~AlertPresenterTest() override { foundation::RunLoop::main().reset(); }

    // The alert on top of the window, if there is one.
    ui::AlertView* shownAlert() const {
        auto const& views = window->subviews();
        return views.empty() ? nullptr : dynamic_cast<ui::AlertView*>(views.back().get());
    }

    foundation::ScopedManualClock clock;
    base::Ref<ui::Window> window = ui::Window::create({{0, 0}, {480, 320}});
    std::vector<int> answers;
};

}

TEST_F(AlertPresenterTest, QuestionHearsTheButtonTappedOnce) {
    auto& presenter = game::AlertPresenter::viewPresenter();
    presenter.showQuestion("Data Transfer", "Import?", "Reject", "Accept",
        [this](int index) { answers.push_back(index); });
    base::Ref<ui::AlertView> alert(shownAlert());
    ASSERT_TRUE(alert);
    auto* accept = dynamic_cast<ui::Control*>(alert->buttonAtIndex(1));
    ASSERT_TRUE(accept);
    accept->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(answers, std::vector<int> {1});
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_EQ(shownAlert(), nullptr);
}

// The questions still open are a program-wide value: the reset forgets them, and the alert,
// which the test still holds, no longer reaches the answer it carried.
TEST_F(AlertPresenterTest, ResetForgetsOpenQuestionsAndTakesThemOffTheirAlerts) {
    game::AlertPresenter::viewPresenter().showQuestion("Data Transfer", "Import?", "Reject",
        "Accept", [this](int index) { answers.push_back(index); });
    base::Ref<ui::AlertView> alert(shownAlert());
    ASSERT_TRUE(alert);
    ASSERT_NE(alert->delegate(), nullptr);

    base::resetSharedInstances();
    EXPECT_EQ(alert->delegate(), nullptr);
    foundation::RunLoop::main().runFor(1);
    EXPECT_TRUE(answers.empty());
}
