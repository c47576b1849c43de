/*
 * Ties the application's life cycle to the game: launch registers the observers, then starts the
 * store, advertising and session services, and then builds the window. The activation callbacks
 * move sound, game and animation together between running and paused. Server notifications take a
 * separate path: a check method reads the reply from the server client's data store, a question is
 * put to the player, and answer() imports or rejects the save data. The state shared along that
 * path is the list of answered data and the two questions still open, which together keep one
 * reply from being asked about twice.
 */
#include <game/shell/QuillabyAppDelegate.hpp>

#include <base/Exception.hpp>
#include <engine/Director.hpp>
#include <engine/TextureMgr.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>
#include <foundation/Random.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Thread.hpp>
#include <foundation/URLConnection.hpp>
#include <foundation/URLRequest.hpp>
#include <game/interface/Interface.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GameServerClient.hpp>
#include <game/shell/GameSettingManager.hpp>
#include <game/shell/OpenALEngine.hpp>
#include <game/shell/PurchaseManager.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/ServerConfig.hpp>
#include <game/shell/ShellServices.hpp>
#include <game/shell/Utilities.hpp>
#include <game/store/InAppPurchase.hpp>
#include <ttf/Language.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <execinfo.h>
#include <filesystem>
#include <fstream>

namespace game {

namespace {

constexpr char const* adnoriaMarker = "adnoria_app_open";

// Null while no interface exists, so each caller tests the result before using it.
Interface* gameInterface() {
    return GameGlobals::shared().interface.get();
}

std::terminate_handler previousTerminate = nullptr;

// The report is made first because a terminate handler is not expected to return. There is no
// current exception when terminate was called directly, and then nothing is reported. The abort
// covers the case of no earlier handler.
void onTerminate() {
    if (auto exception = std::current_exception())
        QuillabyAppDelegate::handleUncaughtException(exception);
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

}

QuillabyAppDelegate::QuillabyAppDelegate() = default;

// The purchase manager goes first, then the controller and the window.
QuillabyAppDelegate::~QuillabyAppDelegate() {
    // Only this object's own services are withdrawn; if others were installed in the meantime,
    // they stay.
    if (&SalonServices::shared() == &salonServices_)
        SalonServices::setShared(nullptr);
    // The observers' handlers capture this object, so they go before the members they use.
    observations_.clear();
    PurchaseManager::shared().releaseManager();
    viewController_ = nullptr;
    window_ = nullptr;
    pendingActions_.clear();
    openTransfer_ = nullptr;
    openRestore_ = nullptr;
}

QuillabyAppDelegate* QuillabyAppDelegate::sharedDelegate() {
    // The cast gives null when the application runs with a delegate of another class.
    return dynamic_cast<QuillabyAppDelegate*>(ui::Application::sharedApplication().delegate());
}

void QuillabyAppDelegate::setWindow(base::Ref<ui::Window> window) {
    window_ = std::move(window);
}

void QuillabyAppDelegate::setViewController(base::Ref<RootViewController> controller) {
    viewController_ = std::move(controller);
}

void QuillabyAppDelegate::applicationDidFinishLaunching(ui::Application& application) {
    // Seconds since 1970: the reference date is 978307200 s later.
    foundation::srand48(long(std::lround(foundation::Clock::current().wallTime() + 978307200.0)));

    if (auto folder = foundation::Sandbox::devicePath(foundation::Sandbox::dataFolderDevicePath)) {
        // The error_code overloads report a failure without throwing, so a folder that cannot be
        // made does not stop the launch.
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        std::filesystem::permissions(*folder, std::filesystem::perms(0755), error);
    }

    auto& server = GameServerClient::shared();
    server.startMarketingKit();
    SalonServices::setShared(&salonServices_);

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Dropping earlier observers first keeps a repeated launch call from handling each
    // notification twice.
    observations_.clear();
    // The observers are in place before the connect request below, so that even an immediate
    // success or failure reaches its handler.
    observations_.push_back(center.observe(
        BTXConnectSuccessNotification, [this](auto const&) { btxConnectSuccess(); }));
    observations_.push_back(
        center.observe(BTXConnectFailedNotification, [this](auto const&) { btxConnectFail(); }));
    observations_.push_back(center.observe(
        "qbykit_checkrestore_notification", [this](auto const&) { checkRestoreDidFinish(); }));
    observations_.push_back(center.observe(
        "qbykit_checkreward_notification", [this](auto const&) { checkRewardDidFinish(); }));

    // Called for its effect: making the store's manager installs it in place of the standing one,
    // which PurchaseManager::shared() would otherwise return.
    InAppPurchase::sharedManager();
    pendingActions_.clear();
    pendingActions_.reserve(10);

    // The secret key stays out of the log.
    foundation::log("Checklist - BTXID:%@", BountixSetting::getBountixID());
    auto& ads = AdClients::shared();
    ads.requestBountixConnect(BountixSetting::getBountixID(), BountixSetting::getBountixSecret());
    ads.setFeaturedAppDisplayCount(10);

    previousTerminate = std::set_terminate(onTerminate);

    ShellServices::shared().startSession(GameSettingManager::getKestrelID());
    foundation::log("Checklist - Kestrel ID : %@", GameSettingManager::getKestrelID());

    if (Utilities::haveInternetConnection())
        DataConrtoller::reportStatistics();

    application.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
    window_ = ui::Window::create(ui::Screen::mainScreen().bounds());
    viewController_ = RootViewController::create();
    window_->setRootViewController(viewController_);
    window_->makeKeyAndVisible();

    ads.startHowdyWithAppId(GameSettingManager::getiTunesID());

    // The networks the banner may hand an ad to.
    AdClients::setUpAdnoria();
    AdClients::setUpMeridian();

    // The address and the marker are found here: the worker touches only the network
    // and the file system.
    if (auto address = adnoriaAddress(); !address.empty()) {
        auto marker = foundation::Sandbox::documentsPath() + "/" + adnoriaMarker;
        // The lambda copies both strings and does not capture this object, because the detached
        // thread may outlive both this call and the delegate.
        foundation::Thread::detach([address, marker] { reportAppOpenToAdnoria(address, marker); });
    } else {
        foundation::log("No Adnoria host configured; no install ping");
    }

    ads.setUpMarquee(BountixSetting::getMarqueeID(), BountixSetting::getMarqueeSig(), this);

    ttf::Language::initPreferredLanguage();
}

void QuillabyAppDelegate::applicationDidBecomeActive(ui::Application&) {
    engine::Director::sharedDirector().startAnimation();
    // Only the server calls depend on the connection and on being outside the shop; sound and game
    // resume in either case.
    if (Utilities::haveInternetConnection()
        && GameGlobals::shared().curProgramState != ProgramStateShop) {
        auto& server = GameServerClient::shared();
        server.callAPIMethod({"BTXComponents", {}});
        server.callAPIMethod({"CheckDirectives",
            {"NotifyDirectiveHandler", "PonyDayDirectiveHandler", "HowdyDirectiveHandler",
                "TransferCoinsDirectiveHandler"}});
        server.callAPIMethod({"AuthToken", {}});
        server.callAPIMethod({"CheckRestore", {}});
        server.requestUnreadCredits(viewController_.get());
    }
    // Sound comes back before the game, because while the session is suspended no OpenAL context
    // is current and a sound started by the resumed game would have none to play in.
    if (auto* engine = OpenALEngine::sharedEngine())
        engine->resumeOpenALSession();
    if (viewController_)
        viewController_->resumeGame();
}

void QuillabyAppDelegate::applicationWillResignActive(ui::Application&) {
    if (auto* engine = OpenALEngine::sharedEngine())
        engine->suspendOpenALSession();
    if (viewController_)
        viewController_->pauseGame();
}

// When resigning active came first, sound and game are told to pause a second time here, so both
// calls have to bear repetition. The animation stops only at this point, and
// applicationDidBecomeActive starts it again.
void QuillabyAppDelegate::applicationDidEnterBackground(ui::Application&) {
    if (auto* engine = OpenALEngine::sharedEngine())
        engine->suspendOpenALSession();
    if (viewController_)
        viewController_->pauseGame();
    engine::Director::sharedDirector().stopAnimation();
}

// The process ends after this: the game's objects go while the engine they draw with
// is still there.
void QuillabyAppDelegate::applicationWillTerminate(ui::Application&) {
    // With the observers gone, no late server reply can reach the controller while it is being
    // taken down.
    observations_.clear();
    viewController_ = nullptr;
    auto& director = engine::Director::sharedDirector();
    // The director is ended only if a scene is running, and before the globals and the window go.
    if (director.runningScene())
        director.end();
    GameGlobals::reset();
    window_ = nullptr;
}

void QuillabyAppDelegate::applicationDidReceiveMemoryWarning(ui::Application&) {
    foundation::log("Received memory warning!");
    // While the game is paused its textures are kept; without a controller the release goes ahead.
    if (viewController_ && viewController_->isPausingGame())
        return;
    foundation::log("Release texture");
    engine::TextureMgr::sharedTextureMgr().removeUnusedTextures();
}

bool QuillabyAppDelegate::applicationHandleOpenURL(ui::Application&, std::string const& url) {
    // Only the end of the address counts: one ending in "rvcoffer" matches, while "rvcoffer?id=1"
    // does not. A match is reported as handled even when there is no controller to show the offer.
    if (!url.ends_with("rvcoffer"))
        return false;
    if (viewController_)
        viewController_->showRVCCrossPromote();
    return true;
}

void QuillabyAppDelegate::btxConnectSuccess() {
    foundation::log("Bountix connect Succeeded");
    pendingActions_.clear();
}

void QuillabyAppDelegate::btxConnectFail() {
    foundation::log("Bountix connect Failed");
    // The pending entries are DataManager keys. A failed connection sets each stored value to 0,
    // whereas a successful one leaves the values alone and only empties the list.
    for (auto const& key : pendingActions_)
        DataManager::setInt(0, key);
    pendingActions_.clear();
}

void QuillabyAppDelegate::checkRewardDidFinish() {
    auto store = GameServerClient::shared().objectForKey("qbykit_checkreward_datastore");
    if (!store)
        return;
    // A reply with a "data" entry concerns only the seasons button: 0 shows it and any other
    // number, such as 3, hides it. Such a reply never leads to the transfer question; a non-empty
    // reply without that entry does.
    if (auto const* data = store->find("data")) {
        if (auto* interface = gameInterface())
            interface->showSeasonsButton(data->intValue() == 0);
        return;
    }
    if (!store->empty())
        rewardInstructionPending(store);
}

void QuillabyAppDelegate::checkRestoreDidFinish() {
    auto store = GameServerClient::shared().objectForKey("qbykit_checkrestore_datastore");
    if (store && !store->empty())
        restoreInstructionPending(store);
}

void QuillabyAppDelegate::rewardInstructionPending(base::Ref<base::Dictionary> data) {
    // A transfer is offered only in the main menu. Leaving here does not touch the data store, so
    // the reply is still there for a later check notification.
    if (GameGlobals::shared().curProgramState != ProgramStateMainMenu)
        return;
    if (!data || !shouldAsk(Question::Transfer, *data))
        return;
    if (auto* interface = gameInterface()) {
        interface->showSeasonsButton(false);
        // The menu stays hidden while the question is open; every branch of answer() shows it
        // again.
        interface->HiddenMainMenu(-1);
    }
    pendingRestoreData_ = data;
    // The alert's handler and openTransfer_ share this one object, so an answer given through the
    // handler is also seen by shouldAsk.
    auto asked = std::make_shared<OpenQuestion>(OpenQuestion {data});
    openTransfer_ = asked;
    AlertPresenter::shared().showQuestion("Data Transfer",
        "New save data has been sent to your device. Proceed with the import?", "Reject", "Accept",
        [this, asked](int index) { answer(Question::Transfer, asked, index); });
}

void QuillabyAppDelegate::restoreInstructionPending(base::Ref<base::Dictionary> data) {
    // Less strict than the transfer question: a restore may be offered in any program state except
    // the shop.
    if (GameGlobals::shared().curProgramState == ProgramStateShop)
        return;
    if (!data || !shouldAsk(Question::Restore, *data))
        return;
    if (auto* interface = gameInterface())
        interface->HiddenMainMenu(-1);
    // This field follows the latest question of either kind. The import itself reads the data held
    // by the question, so a later offer does not change what an earlier alert imports.
    pendingRestoreData_ = data;
    auto asked = std::make_shared<OpenQuestion>(OpenQuestion {data});
    openRestore_ = asked;
    AlertPresenter::shared().showQuestion("Restore Previous Save",
        "New save data have been sent to your device. Proceed with the import?", "Reject", "Accept",
        [this, asked](int index) { answer(Question::Restore, asked, index); });
}

// A check that brings nothing new ("-1", or a reply read without a session token)
// leaves the entry of an earlier check in the data store and posts again: data the
// player answered is dropped then instead of being offered a second time, where
// accepting would load that older save over the progress made since.
bool QuillabyAppDelegate::shouldAsk(Question question, base::Dictionary const& data) {
    // Copies are compared, so the match relies on base::Value comparing dictionaries by their
    // content.
    base::Value value(data.copy());
    for (auto const& done : answered_) {
        if (base::Value(done) == value) {
            foundation::log("Server data answered before is not asked about again");
            forget(question, data);
            return false;
        }
    }
    auto const& open = question == Question::Transfer ? openTransfer_ : openRestore_;
    // Refuses data whose question is still waiting for an answer. Different data is let through:
    // its question then takes over the open slot, while the earlier alert keeps its own question
    // and can still be answered.
    return !(open && !open->answered && base::Value(open->data) == value);
}

// Drops the data store's entry while it still holds that data; a newer entry stays.
void QuillabyAppDelegate::forget(Question question, base::Dictionary const& data) {
    auto key = question == Question::Transfer ? "qbykit_checkreward_datastore"
                                              : "qbykit_checkrestore_datastore";
    auto& server = GameServerClient::shared();
    auto held = server.objectForKey(key);
    // The entry is read again at this moment, because a newer reply may have replaced it while the
    // question was open.
    if (held && base::Value(held) == base::Value(data.copy()))
        server.removeObjectForKey(key);
}

// Each question carries its own data, so an answer to one never imports or confirms
// the data of the other. An import that fails is not confirmed to the server and not
// reported as a success. A question is answered once: its data then leaves the data
// store and is remembered, so it is neither imported nor confirmed again.
void QuillabyAppDelegate::answer(
    Question question, std::shared_ptr<OpenQuestion> const& asked, int index) {
    if (asked->answered)
        return;
    // Set before the import and the alerts, so that a second call for the same question stops at
    // the test above.
    asked->answered = true;
    // This reference keeps the data alive after the store's entry is removed and the open slot is
    // emptied.
    auto data = asked->data;
    // A copy is remembered, so later changes to the original do not affect the comparison in
    // shouldAsk. This happens before the import, so data whose import fails counts as answered
    // too.
    answered_.push_back(data->copy());
    forget(question, *data);
    auto& open = question == Question::Transfer ? openTransfer_ : openRestore_;
    // If a newer question has taken the slot, it must stay there, or shouldAsk would no longer
    // know that it is open.
    if (open == asked)
        open = nullptr;
    auto& server = GameServerClient::shared();
    // Index 1 is the second button, "Accept"; any other index counts as a rejection.
    if (index == 1) {
        // The import comes before the confirmation, so the server hears of success only once the
        // save has been taken over.
        if (DataConrtoller::importSaveData(data.get())) {
            if (question == Question::Transfer)
                server.callAPIMethod({"ConfirmReward", {}});
            else
                server.callAPIMethod({"ConfirmRestore", {"COMPLETE"}});
            if (auto* interface = gameInterface())
                interface->showMainMenu();
            AlertPresenter::shared().showAlert(
                "Save data import", "Save Data successfully imported.", "OK");
        } else {
            foundation::log("The save data sent to the device could not be imported");
            if (auto* interface = gameInterface())
                interface->showMainMenu();
            AlertPresenter::shared().showAlert(
                "Save data import", "Save Data could not be imported.", "OK");
        }
    } else {
        // The two kinds are refused differently: a transfer has a method of its own, while a
        // restore uses the confirming method with another argument.
        if (question == Question::Transfer)
            server.callAPIMethod({"RejectReward", {}});
        else
            server.callAPIMethod({"ConfirmRestore", {"USER_CANCELLED"}});
        if (auto* interface = gameInterface())
            interface->showMainMenu();
    }
    // Cleared only if it still refers to this data, since a later question may have put its own
    // there.
    if (pendingRestoreData_ == data)
        pendingRestoreData_ = nullptr;
}

bool QuillabyAppDelegate::shouldDisplayInterstitial(std::string const&) {
    return GameGlobals::shared().curProgramState == ProgramStateMainMenu;
}

std::string QuillabyAppDelegate::hashedISU() {
    auto identifier = Utilities::getUDID();
    // An empty identifier stays empty; hashing it would give a normal-looking digest shared by
    // every device without one.
    if (identifier.empty())
        return {};
    return Utilities::getMD5(identifier);
}

std::string QuillabyAppDelegate::adnoriaAddress() {
    auto host = ServerConfig::adnoriaHost();
    if (host.empty())
        return {};
    // All trailing slashes go, so that the path appended below begins with exactly one.
    while (host.ends_with('/'))
        host.pop_back();
    return foundation::format(
        "%@/f0?isu=%@&md5=1&app_id=%@", host, hashedISU(), GameSettingManager::getiTunesID());
}

void QuillabyAppDelegate::reportAppOpenToAdnoria(
    std::string const& address, std::string const& markerPath) {
    std::error_code error;
    // The marker file means an earlier ping succeeded, so nothing more is sent. If the test itself
    // fails, exists() gives false and the ping is sent.
    if (std::filesystem::exists(markerPath, error))
        return;
    // This call blocks until the transfer ends, which is why the function runs on a worker thread.
    auto result = foundation::URLConnection::sendSynchronousRequest(
        foundation::URLRequest::requestWithURL(address));
    // No marker is written unless the reply has status 200 and a body, so after a failure the next
    // launch tries again.
    if (result.error || result.response.statusCode() != 200 || result.data.empty())
        return;
    std::filesystem::create_directories(std::filesystem::path(markerPath).parent_path(), error);
    // Opening the stream creates the file. It stays empty, because only its existence is tested.
    std::ofstream marker(markerPath, std::ios::trunc);
}

// The message is the call stack where the exception ended the program, one symbol line
// each; the exception itself goes along, so the report carries its text.
void QuillabyAppDelegate::handleUncaughtException(std::exception_ptr exception) {
    ShellServices::shared().logError("Uncaught", callStackText(), exception);
}

std::string QuillabyAppDelegate::callStackText() {
    // At most 64 frames are recorded; a deeper stack loses its outermost calls.
    std::array<void*, 64> frames {};
    int count = ::backtrace(frames.data(), int(frames.size()));
    std::string text;
    // The result is null when memory runs out, which leaves the text empty.
    if (char** symbols = ::backtrace_symbols(frames.data(), count)) {
        for (int i = 0; i < count; ++i) {
            // The line break goes before each symbol but the first, so three frames give two
            // breaks and none at the end.
            if (i > 0)
                text += '\n';
            text += symbols[i];
        }
        // backtrace_symbols returns the pointers and their strings in one allocated block, so one
        // free releases everything and the single strings must not be freed.
        std::free(symbols);
    }
    return text;
}

}
