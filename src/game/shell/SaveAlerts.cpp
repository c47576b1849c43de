/*
 * Compares what the save store reports with two remembered values, so that repeated checks show an
 * alert only for news.
 */
#include <game/shell/SaveAlerts.hpp>

#include <base/SharedValue.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/AlertPresenter.hpp>

#include <optional>
#include <string>

namespace game {

namespace {

std::optional<std::string> toldSetAside;
bool toldFailure = false;

}

void SaveAlerts::check() {
    auto& store = foundation::UserDefaults::standardUserDefaults();
    // The path itself is remembered rather than a flag, so another file set aside under a
    // different path is told too, while the same path stays quiet.
    if (auto aside = store.setAsidePath(); aside && aside != toldSetAside) {
        toldSetAside = aside;
        base::listValueReset(&SaveAlerts::reset);
        AlertPresenter::shared().showAlert(unreadableTitle, unreadableMessage, "OK");
    }
    if (!toldFailure && store.failedSaves() > 0) {
        toldFailure = true;
        base::listValueReset(&SaveAlerts::reset);
        AlertPresenter::shared().showAlert(failedTitle, failedMessage, "OK");
    }
}

void SaveAlerts::reset() {
    toldSetAside.reset();
    toldFailure = false;
}

}
