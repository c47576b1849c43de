/*
 * Shows the shell's alerts in the window, or writes them to the log when there is no key window to
 * hold them. Callers reach a presenter through shared(), which gives the logging one until another
 * is installed. For questions, the view presenter keeps one entry per open alert in a shared list.
 * That entry holds the caller's answer, watches its alert through a weak reference and leaves the
 * list once the alert has been dismissed.
 */
#include <game/shell/AlertPresenter.hpp>

#include <base/SharedValue.hpp>
#include <base/WeakRef.hpp>
#include <foundation/Format.hpp>
#include <ui/AlertView.hpp>
#include <ui/Application.hpp>

#include <list>
#include <string>
#include <utility>

namespace game {

namespace {

class LoggingAlertPresenter final : public AlertPresenter {
public:
    void showAlert(
        std::string_view title, std::string_view message, std::string_view button) override {
        foundation::log("Alert \"%@\": %@ [%@]", title, message, button);
    }
};

// Shows alert views. Each question's answer is held by a delegate that lives until
// its alert has gone, or until the shared instances' reset forgets the questions still
// open: a delegate that goes first takes itself off its alert, so the alert, which may
// stay on the screen, never calls it afterwards.
class ViewAlertPresenter final : public AlertPresenter {
public:
    void showAlert(
        std::string_view title, std::string_view message, std::string_view button) override {
        if (!ui::Application::sharedApplication().keyWindow()) {
            logging_.showAlert(title, message, button);
            return;
        }
        foundation::log("Alert shown \"%@\": %@", title, message);
        ui::AlertView::create(
            std::string(title), std::string(message), nullptr, std::string(button))
            ->show();
    }

    void showQuestion(std::string_view title, std::string_view message,
        std::string_view cancelButton, std::string_view otherButton,
        std::function<void(int)> answer) override {
        if (!ui::Application::sharedApplication().keyWindow()) {
            // Without a key window the question is only logged, and the empty callback passed on
            // means that answer is never called.
            AlertPresenter::showQuestion(title, message, cancelButton, otherButton, {});
            return;
        }
        foundation::log("Question shown \"%@\": %@", title, message);
        auto& open = Questions::edit();
        // A list keeps its entries at fixed addresses while others are added or erased, so the
        // alert can hold a plain pointer to this one.
        auto& pending = open.emplace_back(std::move(answer));
        // Must follow the append directly, while the last entry is this one; the dismissal erases
        // by this iterator without searching.
        pending.self = std::prev(open.end());
        auto alert = ui::AlertView::create(std::string(title), std::string(message), &pending,
            std::string(cancelButton), {std::string(otherButton)});
        pending.alert = alert;
        alert->show();
    }

private:
    struct Pending final : ui::AlertViewDelegate {
        explicit Pending(std::function<void(int)> callback)
            : answer(std::move(callback)) { }
        Pending(Pending const&) = delete;
        Pending& operator=(Pending const&) = delete;
        ~Pending() override {
            // The weak reference gives null when the alert has gone first, and the comparison
            // leaves alone an alert that no longer points here.
            if (auto shown = alert.get(); shown && shown->delegate() == this)
                shown->setDelegate(nullptr);
        }

        void clickedButtonAtIndex(ui::AlertView&, int index) override {
            // Moving the answer out first means a second tap finds it empty and does nothing, and
            // the callback keeps running from the local copy even if this entry is destroyed
            // meanwhile.
            if (auto once = std::exchange(answer, {}))
                once(index);
        }
        void didDismissWithButtonIndex(ui::AlertView& shown, int) override {
            // The erase destroys this object, so it comes last and no member may be touched after
            // it.
            shown.setDelegate(nullptr);
            Questions::edit().erase(self);
        }

        std::function<void(int)> answer;
        base::WeakRef<ui::AlertView> alert;
        std::list<Pending>::iterator self;
    };
    // The questions whose alerts are still up.
    using Questions = base::SharedValue<std::list<Pending>, ViewAlertPresenter>;

    LoggingAlertPresenter logging_;
};

LoggingAlertPresenter loggingPresenter;

}

void AlertPresenter::showQuestion(std::string_view title, std::string_view message,
    std::string_view cancelButton, std::string_view otherButton, std::function<void(int)>) {
    foundation::log("Alert \"%@\": %@ [%@] [%@]", title, message, cancelButton, otherButton);
}

AlertPresenter& AlertPresenter::shared() {
    return base::Installed<AlertPresenter>::currentOr(loggingPresenter);
}

void AlertPresenter::setShared(AlertPresenter* presenter) {
    base::Installed<AlertPresenter>::install(presenter);
}

AlertPresenter& AlertPresenter::viewPresenter() {
    static ViewAlertPresenter presenter;
    return presenter;
}

}
