/*
 * Checks an alert's life from show to dismissal: button order and layout, the calls its delegate
 * gets, and who keeps it alive meanwhile. Delegate calls go into a journal as "title.call index";
 * taking the entries empties it, so each check sees just what came since the last one. Animated
 * steps finish only when the main loop runs, so the tests call run between the "will" and "did"
 * checks. Most tests end by dismissing their alert without animation so that it does not stay on
 * the screen.
 */
#include "ControllerFixture.hpp"

#include <base/SharedInstance.hpp>
#include <support/LogCapture.hpp>

#include <ui/AlertView.hpp>
#include <ui/ViewController.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using base::Ref;
using test::Journal;
using ui::AlertView;
using Entries = std::vector<std::string>;

namespace {

class AlertLog : public ui::AlertViewDelegate {
public:
    explicit AlertLog(Journal& journal)
        : journal_(journal) { }

    void clickedButtonAtIndex(AlertView& alert, int index) override {
        note(alert, "clicked", index);
    }
    void willPresentAlertView(AlertView& alert) override { note(alert, "willPresent"); }
    void didPresentAlertView(AlertView& alert) override { note(alert, "didPresent"); }
    void willDismissWithButtonIndex(AlertView& alert, int index) override {
        note(alert, "willDismiss", index);
    }
    void didDismissWithButtonIndex(AlertView& alert, int index) override {
        note(alert, "didDismiss", index);
    }

private:
    // The default -2 means the call has no index. It cannot be -1, which is the index of an absent
    // button and would still be written.
    void note(AlertView& alert, std::string call, int index = -2) {
        journal_.add(alert.title() + "." + call + (index > -2 ? " " + std::to_string(index) : ""));
    }

    Journal& journal_;
};

class AlertViewTest : public test::ControllerTest {
protected:
    // Must come before the log, which holds a reference to it, so that it outlives the log.
    Journal journal;
    AlertLog log {journal};

    // "Reject" is the cancel button with index 0, and "Accept" is index 1.
    Ref<AlertView> restoreAlert() {
        return AlertView::create("Restore Previous Save",
            "New save data have been sent to your device. Proceed with the import?", &log, "Reject",
            {"Accept"});
    }
};

}

TEST_F(AlertViewTest, CancelButtonComesFirstAndOthersFollow) {
    auto alert = restoreAlert();
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Reject");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Accept");
    // An index past the last button gives an empty title instead of failing.
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "");
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);

    // Empty titles are skipped, both for cancel and among the others, so "OK" is 0 and "More" is
    // 1.
    auto noCancel = AlertView::create("Save data import", "", nullptr, "", {"OK", "", "More"});
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->numberOfButtons(), 2);
    EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
}

TEST_F(AlertViewTest, ShowPutsTheAlertOverEverythingInTheKeyWindow) {
    auto cover = ui::View::create(window->bounds());
    window->addSubview(cover);
    auto alert = restoreAlert();
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(window->subviews().back().get(), alert.get());
    EXPECT_EQ(alert->frame(), window->bounds());
    // willPresent comes from within show, while didPresent waits for the transition to end.
    EXPECT_EQ(journal.take(), Entries {"Restore Previous Save.willPresent"});
    run(0.3);
    EXPECT_EQ(journal.take(), Entries {"Restore Previous Save.didPresent"});
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertViewTest, ScriptedTapOnAButtonTellsTheDelegateAndDismisses) {
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        auto alert = restoreAlert();
        alert->show();
        run(0.3);
        // Drops the two present calls, so that the checks below start at the tap.
        journal.take();
        auto target = alert->buttonAtIndex(button);
        ASSERT_NE(target, nullptr);
        tap(target);
        auto index = std::to_string(button);
        EXPECT_EQ(journal.take(),
            (Entries {"Restore Previous Save.clicked " + index,
                "Restore Previous Save.willDismiss " + index}));
        // The alert stops counting as visible as soon as dismissal starts, although it leaves its
        // parent view only when the transition ends.
        EXPECT_FALSE(alert->isVisible());
        run(0.3);
        EXPECT_EQ(journal.take(), Entries {"Restore Previous Save.didDismiss " + index});
        EXPECT_EQ(alert->superview(), nullptr);
    }
}

TEST_F(AlertViewTest, TwoButtonsSitSideBySideWithCancelOnTheLeft) {
    auto alert = restoreAlert();
    alert->show();
    auto cancel = alert->buttonAtIndex(0)->frame();
    auto accept = alert->buttonAtIndex(1)->frame();
    EXPECT_LT(cancel.origin.x, accept.origin.x);
    EXPECT_EQ(cancel.origin.y, accept.origin.y);
    EXPECT_FALSE(cancel.intersects(accept));

    // With three buttons they are stacked, and screen order parts from index order: cancel keeps
    // index 0 but is placed at the bottom.
    auto three = AlertView::create("T", "", nullptr, "Cancel", {"One", "Two"});
    three->show();
    auto one = three->buttonAtIndex(1)->frame();
    auto two = three->buttonAtIndex(2)->frame();
    auto last = three->buttonAtIndex(0)->frame();
    EXPECT_LT(one.origin.y, two.origin.y);
    EXPECT_LT(two.origin.y, last.origin.y) << "the cancel button goes last";
    three->dismissWithClickedButtonIndex(0, false);
    alert->dismissWithClickedButtonIndex(0, false);
}

// Every label under a view, depth first.
void collectLabels(ui::View& view, std::vector<ui::Label*>& labels) {
    // Goes on into the subviews even when the view is itself a label. The pointers are borrowed
    // and last only as long as the views do.
    if (auto* label = dynamic_cast<ui::Label*>(&view))
        labels.push_back(label);
    for (auto const& sub : view.subviews())
        collectLabels(*sub, labels);
}

std::size_t letters(std::u16string const& text) {
    std::size_t count = 0;
    // Spaces and line breaks are left out because wrapping may drop them at the end of a line; the
    // count then stays the same however the text is broken.
    for (auto c : text)
        count += c != u' ' && c != u'\n';
    return count;
}

TEST_F(AlertViewTest, TitleAndMessageKeepEveryLineInTheirFonts) {
    struct Case {
        std::string title;
        std::string message;
    };
    std::vector<Case> const cases {
        {"Restore Previous Save",
            "New save data have been sent to your device. Proceed with the import?"},
        {"Connection Error", "Please make sure your device is connected to the Internet."},
        // Wide letters: more lines than a count of characters would give.
        {"WWWWWWWWWWWWWWWWWWWWWWWWWW", "MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM"},
        {"T", "Short."},
    };
    // Lays each text out again in the label's actual bounds. If the label is too small, a line
    // ends in an ellipsis or letters go missing, and either one fails.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        auto alert = AlertView::create(c.title, c.message, &log, "Reject", {"Accept"});
        alert->show();
        std::vector<ui::Label*> labels;
        collectLabels(*alert, labels);
        float textBottom = 0;
        int found = 0;
        for (auto* label : labels) {
            // Skips the labels that carry neither text, such as those of the buttons.
            if (label->text() != c.title && label->text() != c.message)
                continue;
            ++found;
            auto layout = label->layoutForRect(label->bounds());
            std::size_t kept = 0;
            for (auto const& line : layout.lines()) {
                EXPECT_FALSE(line.ellipsis) << label->text();
                kept += letters(line.text);
            }
            // Widens byte by byte, which is right only for ASCII; a case with other characters
            // would need real decoding.
            std::u16string whole(label->text().begin(), label->text().end());
            EXPECT_EQ(kept, letters(whole)) << "lines of \"" << label->text() << "\" are cut";
            // Labels may sit at different depths, so their frames are brought into the alert's
            // coordinates before they are compared with the buttons.
            auto frame = label->convertRectToView(label->bounds(), alert.get());
            textBottom = std::max(textBottom, frame.origin.y + frame.size.height);
        }
        // One label for the title and one for the message. Without this check the loop could match
        // nothing and still pass.
        EXPECT_EQ(found, 2);
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            auto button = alert->buttonAtIndex(i);
            auto frame = button->convertRectToView(button->bounds(), alert.get());
            EXPECT_GE(frame.origin.y, textBottom) << "a button covers the text";
        }
        alert->dismissWithClickedButtonIndex(0, false);
        journal.take();
    }
}

TEST_F(AlertViewTest, ProgrammaticDismissalReportsNoClick) {
    auto alert = restoreAlert();
    alert->show();
    journal.take();
    alert->dismissWithClickedButtonIndex(1, false);
    // Dismissed before its opening transition has ended, the alert first delivers the outstanding
    // didPresent, so the calls stay in pairs. Without animation all of this happens within the
    // call.
    EXPECT_EQ(journal.take(),
        (Entries {"Restore Previous Save.didPresent", "Restore Previous Save.willDismiss 1",
            "Restore Previous Save.didDismiss 1"}));
    // A second dismissal does nothing, so the delegate never hears of the same alert twice.
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(journal.take(), Entries {});
}

TEST_F(AlertViewTest, CancelledAlertClicksItsCancelButtonByDefault) {
    auto alert = restoreAlert();
    alert->show();
    run(0.3);
    journal.take();
    // Needs no run afterwards: unlike a tap, it has reported didDismiss by the time it returns.
    alert->cancel();
    EXPECT_EQ(journal.take(),
        (Entries {"Restore Previous Save.clicked 0", "Restore Previous Save.willDismiss 0",
            "Restore Previous Save.didDismiss 0"}));
}

TEST_F(AlertViewTest, TouchesOnTheCoverDoNotReachTheViewsBelow) {
    Journal touches;
    auto root = base::make<test::RecordingController>("A", touches);
    window->setRootViewController(root);
    auto alert = restoreAlert();
    alert->show();
    // The point lies in the corner, off the alert's box, so the hit is the alert itself, which
    // fills the window.
    auto hit = window->hitTest({5, 5}, nullptr);
    EXPECT_EQ(hit, alert.get());
    tapAt({5, 5});
    // A touch beside the box is swallowed and does not dismiss the alert.
    EXPECT_TRUE(alert->isVisible());
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(window->hitTest({5, 5}, nullptr), root->view());
}

TEST_F(AlertViewTest, ShownAlertLivesUntilItHasGone) {
    base::WeakRef<AlertView> weak;
    {
        auto alert = restoreAlert();
        weak = alert.get();
        alert->show();
    }
    // The only local strong reference went with the block, so something else must be keeping the
    // shown alert alive.
    ASSERT_TRUE(weak);
    auto target = weak->buttonAtIndex(1);
    tap(target);
    run(0.3);
    // Once the dismissal is over, nothing holds the alert any more.
    EXPECT_FALSE(weak);
    EXPECT_EQ(journal.take().back(), "Restore Previous Save.didDismiss 1");
}

TEST_F(AlertViewTest, DelegateMayShowAnotherAlertFromAClick) {
    // Declared before the alert that calls it, so it is destroyed after it. It shows the second
    // alert from within the first one's click call, before the first has begun to dismiss.
    struct Chain : ui::AlertViewDelegate {
        Ref<AlertView> next;
        void clickedButtonAtIndex(AlertView&, int index) override {
            if (index == 1) {
                next = AlertView::create(
                    "Save data import", "Save Data successfully imported.", nullptr, "OK");
                next->show();
            }
        }
    } chain;
    auto alert = AlertView::create("Data Transfer", "", &chain, "Reject", {"Accept"});
    alert->show();
    tap(alert->buttonAtIndex(1));
    run(0.3);
    ASSERT_TRUE(chain.next);
    EXPECT_TRUE(chain.next->isVisible());
    // The first alert's removal must neither take the new one along nor cover it.
    EXPECT_EQ(window->subviews().back().get(), chain.next.get());
    chain.next->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertViewTest, WithoutAWindowTheAlertStillGoesThroughItsCalls) {
    test::LogCapture capture;
    // Leaves the alert no window to go into. It logs that and still makes its calls, so a delegate
    // waiting for an answer gets one.
    window = nullptr;
    auto alert = restoreAlert();
    alert->show();
    EXPECT_TRUE(capture.contains("no window"));
    alert->dismissWithClickedButtonIndex(0, true);
    run(0.3);
    EXPECT_EQ(journal.take(),
        (Entries {"Restore Previous Save.willPresent", "Restore Previous Save.didPresent",
            "Restore Previous Save.willDismiss 0", "Restore Previous Save.didDismiss 0"}));
}

// The alerts on the screen are kept by a program-wide list: the reset between tests lets go of
// one still shown, and of its transition with it, so that nothing of it reaches a later test.
TEST_F(AlertViewTest, ResetBetweenTestsLetsGoOfAnAlertStillShown) {
    base::WeakRef<AlertView> weak;
    {
        auto alert = restoreAlert();
        weak = alert.get();
        alert->show();
    }
    // The window might hold the alert as a subview; with it released, the next check shows that
    // the alert is kept elsewhere.
    window = nullptr;
    ASSERT_TRUE(weak);
    journal.take();
    base::resetSharedInstances();
    EXPECT_FALSE(weak);
    // Much longer than the 0.3 seconds a transition gets in the other tests, so any callback left
    // over would have fired.
    run(1);
    EXPECT_TRUE(journal.take().empty());
}

// An alert that one test leaves on its way onto the screen, with a delegate that goes with that
// test, must not reach that delegate when a later test runs the main loop: the reset between
// them lets go of the alert and of its transition.
TEST_F(AlertViewTest, AnAlertLeftShowingNeverCallsADelegateGoneWithItsTest) {
    base::WeakRef<AlertView> weak;
    {
        // Destroyed at the end of the block, while the alert is still on its way in. The journal
        // belongs to the fixture and can still be read afterwards.
        auto delegate = std::make_unique<AlertLog>(journal);
        auto alert = AlertView::create("Left", "", delegate.get(), "OK");
        weak = alert.get();
        alert->show();
    }
    window = nullptr;
    // Has to come before run: otherwise the transition could end and call didPresent on the
    // destroyed delegate.
    base::resetSharedInstances();
    EXPECT_FALSE(weak);
    run(1);
    EXPECT_EQ(journal.take(), (Entries {"Left.willPresent"}));
}
