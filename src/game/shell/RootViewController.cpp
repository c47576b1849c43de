/*
 * Runs the game's main screen: attaches the director to the view, starts the scene after the intro
 * step, and turns what the store, offer wall, marketing service and ad clients report into
 * credited points, alerts and screens. Those answers arrive later, as notifications, delegate
 * calls or closures, so flags and pending amounts in the members carry the state in between.
 * Credits pass through addPetPoints; where one has a record that prevents a second credit, both go
 * into one batch before the save is synchronized. pMainScene doubles as the mark that the game has
 * started.
 */
#include <game/shell/RootViewController.hpp>

#include <engine/Director.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Random.hpp>
#include <foundation/Thread.hpp>
#include <foundation/Timer.hpp>
#include <game/interface/Interface.hpp>
#include <game/progression/AchievementsViewController.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/BountixFeaturedAppViewController.hpp>
#include <game/shell/BountixSetting.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/InAppPurchaseSetting.hpp>
#include <game/shell/LocalizedScreen.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/MainScene.hpp>
#include <game/shell/MoviePlayer.hpp>
#include <game/shell/ShellServices.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>
#include <game/shell/WebBrowserViewController.hpp>
#include <graphics/Font.hpp>
#include <media/MovieMakingThread.hpp>
#include <ttf/Language.hpp>
#include <ui/ActivityIndicatorView.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>

#include <algorithm>
#include <cstdlib>

namespace game {

namespace {

// Running total of credited offer points in the save. The key after it holds 1 once
// creditOfferPoints has reported that the total reached the limit.
constexpr char const* keyFreeOfferPoints = "BTX_FREE_OFFER_POINTS";
constexpr char const* keyFreeOfferPointsReported = "BTX_FREE_OFFER_POINTS_REPORTED";
// Lifetime offer points after which the offer wall's first pay-per-action is reported.
constexpr int freeOfferPointsToReport = 20;

// Null while there is no interface, so callers test the pointer before use.
Interface* gameInterface() {
    return GameGlobals::shared().interface.get();
}

// A missing interface reads as 0, the value the banner methods take as leave to show an ad.
int openPopup() {
    auto* interface = gameInterface();
    return interface ? interface->curUIState() : 0;
}

// The user info is either a dictionary with the number under BTXPointsKey or the bare number
// itself; both forms end up as an int.
int pointsOf(foundation::Notification const& notification) {
    auto const& info = notification.userInfo();
    if (auto const* dictionary = info.dictionary()) {
        auto points = dictionary->objectForKey(BTXPointsKey);
        return int(points.intValue());
    }
    return info.intValue();
}

std::string localized(char const* key) {
    return foundation::Bundle::mainBundle().localizedString(key);
}

}

base::Ref<RootViewController> RootViewController::create() {
    return base::make<RootViewController>();
}

RootViewController::RootViewController() {
    bShouldRestartAnimation = false;
    bDisableFeatured = false;
    mxAdView_ = nullptr;
    _isAdViewVisible = false;
}

// Observers and delayed calls hold this as a bare pointer, so they are ended before anything else
// is taken apart.
RootViewController::~RootViewController() {
    observations_.clear();
    foundation::cancelPreviousPerformRequests(this);
    // Another controller may have taken the delegate's place in the meantime; the slot is emptied
    // only while it still names this one.
    if (PurchaseManager::shared().delegate() == this)
        PurchaseManager::shared().setDelegate(nullptr);
    if (mxAdView_)
        mxAdView_->setDelegate(nullptr);
    // Only the controller that started the game ends the director's run, and only
    // while that run lasts.
    if (pMainScene) {
        if (auto& layer = GameGlobals::shared().mainLayer;
            layer && layer->pRootViewController() == this)
            layer->setPRootViewController(nullptr);
        auto& director = engine::Director::sharedDirector();
        if (director.runningScene() == pMainScene.get())
            director.end();
    }
    pMainScene = nullptr;
    mBTXAdBG = nullptr;
    _isAdViewVisible = false;
    mxAdView_ = nullptr;
}

// The token goes into observations_, whose clearing in viewDidLoad, viewDidUnload and the
// destructor ends the subscription. Handlers may therefore capture this without owning it.
void RootViewController::observe(
    char const* name, foundation::NotificationCenter::Callback callback) {
    observations_.push_back(
        foundation::NotificationCenter::defaultCenter().observe(name, std::move(callback)));
}

// --- the view's life ---

void RootViewController::viewDidLoad() {
    // No spend counts as under way after a load. One sent earlier is still kept with the save, and
    // updateOfferPoints settles it from the next balance.
    mPendingOfferPoints = 0;
    // The new view has no director yet; viewWillAppear attaches it when it finds this flag set.
    bShouldAttachView = true;
    bIsPausingGame = false;
    view()->setMultipleTouchEnabled(false);
    // The balance must be in the globals before the observers below exist: addPetPoints adds to
    // the globals and saves them, so a credit made earlier would be saved without the stored
    // balance.
    DataConrtoller::loadPetPoints();
    auto& director = engine::Director::sharedDirector();
    director.setDisplayFPS(false);
    director.setAnimationInterval(1.0 / 60);
    auto* sound = SoundEngine::sharedManager();
    sound->changeToAmbientMode();
    sound->enableMusicTrack(DataConrtoller::getBgmEnable());
    sound->enableSound(DataConrtoller::getSfxEnable());

    // The view can be loaded more than once. Without this, a second load would leave two sets of
    // observers and each notification would be handled twice.
    observations_.clear();
    observe(BTXOfferPointsNotification, [this](auto const& n) { btxGetOfferPoints(n); });
    observe(BTXSpendOfferPointsNotification, [this](auto const& n) { btxSpendOfferPoints(n); });
    observe(BTXShowBoxNotification, [this](auto const&) { btxOffersDidClose(); });
    observe(BTXFeaturedAppNotification, [this](auto const& n) { btxFeaturedApp(n); });
    // The three failures share one handler, which tells them apart by the notification's name.
    for (char const* name : {BTXOfferPointsErrorNotification, BTXSpendOfferPointsErrorNotification,
             BTXAwardOfferPointsErrorNotification})
        observe(name, [this](auto const& n) { getUpdatedPointsError(n); });
    observe("LuckyWheelDailyBonusDidReceiveNotification",
        [this](auto const&) { dailyBonusDidReceived(); });

    // The intro movie is skipped: both ways lead to its end. Only the command line's
    // "--intro" shows it first.
    bool phoneWithMovies = !Utilities::isiPad() && Utilities::getOSVersion() >= 4;
    // The zero delay lets viewDidLoad return before a scene is run or a screen is presented. The
    // call is registered on this, so the destructor can cancel it.
    foundation::performAfterDelay(
        this,
        [this, phoneWithMovies] {
            if (IntroMovieRequest::isRequested()) {
                showIntroMovie();
                return;
            }
            if (phoneWithMovies)
                playIntroVideo();
            else
                playIntroVideoDidFinished();
        },
        0);
}

void RootViewController::viewWillAppear(bool) {
    ttf::Language::initPreferredLanguage();
    // The flag is set by loading, disappearing and unloading, so an appearance with none of these
    // in between leaves the running director alone.
    if (bShouldAttachView) {
        auto frame = Utilities::isiPad() ? graphics::makeRect(0, 0, 1024, 768)
                                         : graphics::makeRect(0, 0, 480, 320);
        auto& director = engine::Director::sharedDirector();
        director.attachInView(view(), frame);
        director.startAnimation();
        bShouldAttachView = false;
    }
    // Appearing in the shop state starts no server calls; in other states they follow half a
    // second later.
    if (GameGlobals::shared().curProgramState != ProgramStateShop)
        foundation::performAfterDelay(
            this, "viewDidAppearHelper", nullptr, [this] { viewDidAppearHelper(); }, 0.5);
}

// Asks for a token first when the auth store is missing or holds no session, then queues both
// checks without waiting for the token's answer. With a session only the checks go out.
void RootViewController::viewDidAppearHelper() {
    auto& server = GameServerClient::shared();
    auto auth = server.objectForKey("qbykit_auth_datastore");
    if (!auth || !auth->contains("qbykit_auth_session"))
        server.callAPIMethod({"AuthToken", {}});
    server.callAPIMethod({"CheckRestore", {}});
    server.callAPIMethod({"CheckReward", {"zorel"}});
}

// Undoes the attachment made in viewWillAppear. Animation stops before the view is detached, and
// the flag makes the next appearance attach and start again.
void RootViewController::viewDidDisappear(bool) {
    auto& director = engine::Director::sharedDirector();
    director.stopAnimation();
    director.detach();
    bShouldAttachView = true;
}

void RootViewController::viewDidUnload() {
    observations_.clear();
    bShouldAttachView = true;
    bDisableTJ = false;
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::LandscapeRight
        || orientation == ui::InterfaceOrientation::LandscapeLeft;
}

// --- the game ---

void RootViewController::playIntroVideo() {
    playIntroVideoDidFinished();
}

// Keeps the hold object for at most 300 seconds; the banner's load or failure lets go of it
// earlier. A new call cancels the older timer, which would otherwise drop the new hold too soon:
// with calls at 0 and 200 seconds, the hold ends at 500, not at 300.
void RootViewController::expectMovieSoon() {
    movieExpected_ = media::MakerHoldOnMakingThread::make();
    foundation::cancelPreviousPerformRequests(this, "letMakerGo", nullptr);
    foundation::performAfterDelay(
        this, "letMakerGo", nullptr, [this] { movieExpected_.reset(); }, 300);
}

void RootViewController::showIntroMovie() {
    // Cleared before the movie is shown, so that a later load of the view takes the ordinary way
    // into the game.
    IntroMovieRequest::setRequested(false);
    expectMovieSoon();
    auto screen = MoviePlayerViewController::create();
    // The callback owns a counted reference, which keeps the controller alive for as long as the
    // movie screen may still call it.
    base::Ref<RootViewController> self(this);
    screen->setMovieFinishedCallBack([self] { self->playIntroVideoDidFinished(); });
    presentViewController(screen, false);
}

// Both ways through the intro end here. The scene is made only once, however often the view is
// loaded, while the store's delegate and the parent for achievement messages are set again each
// time.
void RootViewController::playIntroVideoDidFinished() {
    SoundEngine::sharedManager()->changeToAmbientMode();
    if (!pMainScene) {
        pMainScene = MainScene::node();
        // The layer learns its controller before the director runs the scene, so code in the
        // running scene can already reach it.
        if (auto& layer = GameGlobals::shared().mainLayer)
            layer->setPRootViewController(this);
        engine::Director::sharedDirector().runWithScene(pMainScene);
    }
    // Set after viewDidLoad has loaded the balance, so a transaction handed over through this
    // delegate adds to the stored points.
    PurchaseManager::shared().setDelegate(this);
    ShellServices::shared().setParentViewControllerForAchievementMessage(this);
}

// Before the scene exists there is no game to stop, but the music and bIsPausingGame are still
// handled, so the state is right if the pause comes early.
void RootViewController::pauseGame() {
    if (pMainScene) {
        engine::Director::sharedDirector().pause();
        if (auto* interface = gameInterface())
            interface->autoPauseGame();
    }
    bIsPausingGame = true;
    SoundEngine::sharedManager()->suspendMusicTrack();
}

void RootViewController::resumeGame() {
    if (pMainScene) {
        engine::Director::sharedDirector().resume();
        // Points earned on the offer wall while the game was paused are picked up here; the answer
        // comes back as a notification.
        checkEarnPetPointsByBountix();
    }
    bIsPausingGame = false;
    SoundEngine::sharedManager()->resumeMusicTrack();
}

// --- Vov Azavuz ---

void RootViewController::addPetPoints(int amount) {
    // Both the spendable and the overall figure go through addSaturating, so a large credit cannot
    // wrap them. The rise may then be smaller than amount; a caller that needs the real figure
    // compares the balance before and after, as didLoadObjects does.
    auto& globals = GameGlobals::shared();
    globals.petPoints = addSaturating(globals.petPoints, amount);
    globals.overallPetPoints = addSaturating(globals.overallPetPoints, amount);
    DataConrtoller::savePetPoints();
}

// Only starts the purchase. The credit comes later, when the store calls transactionDidComplete. A
// missing network is shown to the player, while a request made during another purchase is just
// logged and dropped.
void RootViewController::buyPackage(std::string const& productIdentifier) {
    if (!Utilities::haveInternetConnection()) {
        Utilities::showInternetConnectionAlert();
        return;
    }
    if (isBuyingPackage()) {
        foundation::log("Cannot buy %@ because somethings is now purchasing", productIdentifier);
        return;
    }
    PurchaseManager::shared().buyProduct(productIdentifier);
}

// Busy covers both stages, fetching the product data and the purchase itself. Only the first can
// be cancelled, which is why canCancelBuyingPackage tests that one alone.
bool RootViewController::isBuyingPackage() {
    auto& store = PurchaseManager::shared();
    return store.isRequestingProductData() || store.isPurchasingProduct();
}

bool RootViewController::canCancelBuyingPackage() {
    return PurchaseManager::shared().isRequestingProductData();
}

void RootViewController::cancelBuyingPackage() {
    PurchaseManager::shared().cancelRequestingProductData();
}

void RootViewController::invalidProductDataDidReceiveResponse() {
    AlertPresenter::shared().showAlert("Product not available!",
        "This product is not availabe for purchase.\nPlease try again later.", "OK");
}

// The credit and the transaction's identifier go into the save in one batch and reach
// the disk before the store may finish the transaction: a kill before the write
// leaves the transaction with the store, which hands it over again; a kill after it
// finds the identifier in the save, so the next launch finishes it without crediting.
bool RootViewController::transactionDidComplete(PurchaseTransaction const& transaction) {
    auto const& identifier = transaction.transactionIdentifier;
    // A transaction without an identifier cannot be looked up and goes straight on to be credited.
    if (!identifier.empty() && DataConrtoller::isTransactionCredited(identifier)) {
        foundation::log("Transaction %@ was already credited", identifier);
        // An earlier write of the credit may have failed; finished once it is on disk.
        return DataManager::synchronize();
    }
    // A result of 0 means that the product belongs to no package. Returning true lets the store
    // finish the transaction; false would have it handed over again with the same result.
    int package = InAppPurchaseSetting::packageOfProduct(transaction.productIdentifier);
    if (!package) {
        foundation::log("Unknow product purchased!");
        return true;
    }
    // The multiplication is done in 64 bits and a negative quantity counts as 0: for a package of
    // 500 points, a quantity of 3 gives 1500 and -1 gives 0. addSaturating then brings the result
    // into the range of int.
    auto points = static_cast<long long>(std::max(0, transaction.quantity))
        * InAppPurchaseSetting::getPackagePoints(package);
    {
        // The inner braces close the batch before synchronize is called below.
        DataManager::Batch batch;
        petPointsDidBuy(addSaturating(0, points));
        DataConrtoller::saveCreditedTransaction(identifier);
    }
    if (DataManager::synchronize())
        return true;
    // The credit and its identifier are already held in memory, so when the store hands the
    // transaction over again in this run, the test at the top finds it and only the write is
    // repeated.
    foundation::log("The credit of transaction %@ is not saved yet", identifier);
    return false;
}

// Runs inside the batch opened by transactionDidComplete, so the balance that addPetPoints saves
// is written together with the transaction's identifier.
void RootViewController::petPointsDidBuy(int amount) {
    addPetPoints(amount);
    DataConrtoller::logPetPointsPurchased(amount);
    SoundEngine::sharedManager()->playSoundName("Money");
    AlertPresenter::shared().showAlert("Purchase Complete!",
        foundation::format(
            "You purchased %d Vov Azavuz!\nUse your Vov Azavuz to unlock things in the store!",
            amount),
        "OK");
    // Analytics names the package by the points credited, as text: a credit of 1500 is logged as
    // "1500".
    auto parameters = base::Dictionary::create();
    parameters->setObject("Package", std::to_string(amount));
    ShellServices::shared().logEvent("Pet Point IAP", parameters);
}

// Each alert names what the balance actually rose by, which a balance near the top
// of int holds below the credit's value; a credit that could add nothing claims
// nothing. The credits and the marketing kit's record of them as delivered go into
// the save in one batch: a kill before its write has the service's credits come
// again, a kill after it finds them delivered. The alerts come only once the credits
// are on disk.
void RootViewController::didLoadObjects(std::vector<MarketingCredit> const& credits) {
    std::vector<std::pair<int, std::string>> received;
    {
        DataManager::Batch batch;
        std::vector<MarketingCredit> kept;
        for (auto const& credit : credits) {
            // A credit the service hands out again (a repeated or retried request) is
            // added once; a credit without an id cannot be told apart and always counts.
            if (credit.identifier != 0
                && !creditedMarketingCredits_.insert(credit.identifier).second)
                continue;
            // Kept before the balance is examined, so a credit that adds nothing to a full balance
            // is still marked as delivered and is not handed out again.
            kept.push_back(credit);
            foundation::log("Credits: %@ (%@)", credit.value, credit.reason);
            // The rise is measured, not assumed: with the balance 10 below the top of int, a
            // credit of 25 raises it by 10, and the alert later names 10.
            int before = GameGlobals::shared().petPoints;
            addPetPoints(credit.value);
            long long credited = static_cast<long long>(GameGlobals::shared().petPoints) - before;
            if (credited <= 0) {
                foundation::log("Credits: the balance is full; %@ (%@) added nothing", credit.value,
                    credit.reason);
                continue;
            }
            received.emplace_back(int(credited), credit.reason);
        }
        // Called while the batch is still open, which is what joins the delivery record to the
        // balance. Repeats skipped above are not in the list.
        GameServerClient::shared().markCreditsDelivered(kept);
    }
    if (received.empty())
        return;
    // After a failed write the points stay in the balance in memory; only the alerts are withheld.
    if (!DataManager::synchronize()) {
        foundation::log("Credits: the balance is not saved yet; no alert is shown");
        return;
    }
    for (auto const& [amount, reason] : received)
        AlertPresenter::shared().showAlert(
            foundation::format("You Received %d Free Vov Azavuz!", amount), reason, "OK");
}

void RootViewController::didFailWithError(std::string const& error) {
    foundation::log("CHKManager encountered error:%@", error);
}

// --- screens ---

void RootViewController::showAchievements() {
    auto screen = ShellServices::shared().makeAchievementsViewController();
    if (!screen)
        return;
    createLocalizedAchievementImages(*screen);
    presentViewController(screen, true);
}

void RootViewController::showDownloadPage() {
    if (auto screen = ShellServices::shared().makeDLCViewController())
        presentViewController(screen, true);
}

void RootViewController::showWebPage(std::string const& address) {
    auto browser = WebBrowserViewController::initWebBrowser();
    browser->loadURL(address);
    presentViewController(browser, true);
}

// Over a salon day the money is the day's, not yet saved: it is read from the save
// only outside one.
void RootViewController::showDailyBonus() {
    if (GameGlobals::shared().curProgramState != ProgramStateShop)
        DataConrtoller::loadMoney();
    // With no money the wheel is not opened, so a bonus announced at that moment shows nothing.
    if (GameGlobals::shared().money == 0)
        return;
    luckyWheelViewController = ShellServices::shared().makeLuckyWheelViewController();
    if (luckyWheelViewController)
        presentViewController(luckyWheelViewController, true);
}

// The wheel may announce the bonus from its clock's thread; the screen is shown on
// the main thread, and never over another one.
void RootViewController::dailyBonusDidReceived() {
    // The block may run later than this call, so it owns a reference to the controller. Whether
    // another screen is up is tested inside the block, because that can change before the main
    // thread gets to it.
    base::Ref<RootViewController> self(this);
    auto show = [self] {
        if (!self->presentedViewController())
            self->showDailyBonus();
    };
    if (foundation::Thread::isMainThread())
        show();
    else
        foundation::performOnMainThread(show, true);
}

void RootViewController::showTransferPetPointsToMoney() {
    if (auto* interface = gameInterface())
        interface->showTransferPPView();
}

// bDisableFeatured stays set while the cross-promotion is up, so btxFeaturedApp presents nothing
// over it. Finishing and closing both lead to xPromoteClose, which clears the flag.
void RootViewController::showRVCCrossPromote() {
    bDisableFeatured = true;
    base::Ref<RootViewController> self(this);
    GameServerClient::shared().presentCrossPromote(
        [self](bool finished) { self->xPromoteDone(finished); }, [self] { self->xPromoteClose(); },
        "Back", view());
}

// Only a finished offer reports pay-per-action 7; either outcome shows an alert and then closes
// the promotion.
void RootViewController::xPromoteDone(bool finished) {
    if (finished) {
        AlertPresenter::shared().showAlert("Offer Finished!", "Thank you.", "OK");
        reportPayPerAction(7);
    } else {
        AlertPresenter::shared().showAlert("Offer Not Finished!", "You skipped publishing!", "OK");
    }
    xPromoteClose();
}

void RootViewController::xPromoteClose() {
    bDisableFeatured = false;
    GameServerClient::shared().dismissCrossPromote();
}

// The transfer screen gets texts for its title and five buttons. The purchase screen below gets no
// OK or buy text, and its title is the text used here for the buy button.
void RootViewController::createLocalizedTransferPPImages(LocalizedScreen& screen) {
    screen.setTitleStr(localized("XFRPP"));
    screen.setOkStr(localized("BUTTON_OK"));
    screen.setCancelStr(localized("BUTTON_CANCEL"));
    screen.setBackStr(localized("BUTTON_BACK"));
    screen.setEarnStr(localized("EARNPP"));
    screen.setBuyStr(localized("BUYPP"));
}

void RootViewController::createLocalizedInAppPurchaseImages(LocalizedScreen& screen) {
    screen.setTitleStr(localized("BUYPP"));
    screen.setBackStr(localized("BUTTON_BACK"));
    screen.setCancelStr(localized("BUTTON_CANCEL"));
    screen.setEarnStr(localized("EARNPP"));
}

void RootViewController::createLocalizedAchievementImages(ui::ViewController& screen) {
    screen.setTitle(localized("ACHIEVEMENTS"));
    // Any screen takes the plain title. AchievementsViewController also has a title string of its
    // own, and the cast leaves other screens untouched.
    if (auto* achievements = dynamic_cast<AchievementsViewController*>(&screen))
        achievements->setTitleStr(screen.title());
}

// --- the offer wall ---

void RootViewController::showInAppPurchase() {
    showBountixOffers();
}

// This way in does not look at bDisableTJ; bDisableTJ2, tested further on, is what stops a second
// opening.
void RootViewController::showInAppPurchaseWithViewController(ui::ViewController* controller) {
    showBountixOffersWithViewController(controller);
}

// The guard is set only once the offer screen really opens, so that a request
// without network leaves the offer wall usable later.
void RootViewController::showBountixOffers() {
    if (bDisableTJ)
        return;
    if (!Utilities::haveInternetConnection()) {
        Utilities::showInternetConnectionAlert();
        return;
    }
    // Set before the call because the method called clears it again if the network has gone by
    // then.
    bDisableTJ = true;
    showBountixOffersWithViewController(this);
}

void RootViewController::showBountixOffersWithViewController(ui::ViewController* controller) {
    // Tested here as well because callers with their own controller do not come through
    // showBountixOffers. Clearing bDisableTJ lets the player try again.
    if (!Utilities::haveInternetConnection()) {
        Utilities::showInternetConnectionAlert();
        bDisableTJ = false;
        return;
    }
    // Holds back a second request while the wall is open, whichever method it came through;
    // btxOffersDidClose lifts it.
    if (bDisableTJ2)
        return;
    bDisableTJ2 = true;
    auto& wall = AdClients::shared();
    wall.setTransitionEffect(0);
    wall.setUserDefinedColor(255, 54, 90);
    wall.showOffersWithViewController(controller);
    checkEarnPetPointsByBountix();
}

// The guards are lifted with or without a network, otherwise the wall could not be opened again.
// Only the balance request depends on the connection.
void RootViewController::btxOffersDidClose() {
    if (Utilities::haveInternetConnection())
        checkEarnPetPointsByBountix();
    bDisableTJ = false;
    bDisableTJ2 = false;
}

// First step of a chain: the balance arrives in btxGetOfferPoints, updateOfferPoints keeps and
// sends the spend, and btxSpendOfferPoints credits it on confirmation. Nothing is credited in this
// method.
void RootViewController::checkEarnPetPointsByBountix() {
    foundation::log("Check earn pet points by Bountix");
    AdClients::shared().getOfferPoints();
}

void RootViewController::btxGetOfferPoints(foundation::Notification const& notification) {
    // Read out now and captured by value, because the closure runs after this call, when the
    // notification may be gone.
    int balance = pointsOf(notification);
    foundation::log("Get Offer Points %d", balance);
    // After the notification has been delivered to everyone.
    foundation::performAfterDelay(
        this, [this, balance] { updateOfferPoints(balance); }, 0);
}

// The balance is spent first and credited when the offer wall confirms the spend,
// so that a failed spend, a repeated balance or a repeated confirmation never
// credits the same points twice. While a spend waits, further balances are left
// for the next check.
//
// The spend is kept with the save before it goes out, and dropped only when it is
// settled: credited on its confirmation, or judged from a later balance when its
// reply was lost or the game stopped first (settleUnansweredSpend). A spend that
// cannot be kept is not sent: the points wait on the offer wall.
void RootViewController::updateOfferPoints(int balance) {
    if (mPendingOfferPoints > 0) {
        foundation::log(
            "%d offer points wait for their spend to be confirmed", mPendingOfferPoints);
        return;
    }
    // Must come before the new spend is kept: the save holds a single unanswered amount, and
    // writing the new one first would lose the old.
    settleUnansweredSpend(balance);
    // Tested only after settling, since a balance of 0 is itself the sign that an earlier spend
    // was applied.
    if (balance <= 0)
        return;
    DataConrtoller::saveUnansweredOfferSpend(balance);
    if (!DataManager::synchronize()) {
        foundation::log("%d offer points not spent: the spend cannot be saved", balance);
        // The spend was never sent, so its record is withdrawn; a later balance would otherwise be
        // judged against it and might credit it.
        DataConrtoller::saveUnansweredOfferSpend(0);
        return;
    }
    // Set before the request goes out, so that a confirmation finds the amount to credit however
    // soon it comes.
    mPendingOfferPoints = balance;
    AdClients::shared().spendOfferPoints(balance);
}

// The game spends the whole balance, so after an applied spend the offer wall holds
// only what was earned since, and without it at least the amount sent. A balance
// below the amount therefore means the server applied the spend: it is credited
// now. Otherwise the points are still there and are spent again with this balance.
// (A spend applied and followed by earnings of at least its amount reads as not
// applied; those earnings are then what is credited.)
void RootViewController::settleUnansweredSpend(int balance) {
    int sent = DataConrtoller::getUnansweredOfferSpend();
    if (sent <= 0)
        return;
    foundation::log("An offer spend of %d was not answered; the balance is now %d", sent, balance);
    {
        // With 30 sent, a balance of 5 credits the 30 here, and the caller goes on to spend the 5.
        // A balance of 40 credits nothing here, and the caller spends all 40. The record is
        // cleared in the same batch as the credit, or a stop between the two could credit the
        // amount twice.
        DataManager::Batch batch;
        DataConrtoller::saveUnansweredOfferSpend(0);
        if (balance < sent)
            creditOfferPoints(sent);
    }
    DataManager::synchronize();
}

void RootViewController::btxSpendOfferPoints(foundation::Notification const& notification) {
    foundation::log(
        "Spend Offer Points Successfully!\nCurrent Offer Points: %d", pointsOf(notification));
    // Reading and zeroing in one step makes a repeated confirmation find 0 and stop. The number in
    // the notification is the balance left on the wall and is only logged; what is credited is the
    // amount that was sent.
    int points = std::exchange(mPendingOfferPoints, 0);
    if (points <= 0)
        return;
    // The credit and the end of the kept spend reach the disk together.
    {
        DataManager::Batch batch;
        DataConrtoller::saveUnansweredOfferSpend(0);
        creditOfferPoints(points);
    }
    DataManager::synchronize();
}

// Common end of a confirmed spend and of one settled later. Both callers have a batch open, so the
// points and the running total are written with the end of the kept spend.
void RootViewController::creditOfferPoints(int points) {
    addPetPoints(points);
    DataConrtoller::logPetPointsEarned(points);
    foundation::log("%d Vov Azavuz added.", points);
    auto total = addSaturating(DataManager::getIntForKey(keyFreeOfferPoints, 0), points);
    DataManager::setInt(total, keyFreeOfferPoints);
    SoundEngine::sharedManager()->playSoundName("GetFreePP");
    AlertPresenter::shared().showAlert("You Earned Free Vov Azavuz!",
        foundation::format(
            "You earned %d free Vov Azavuz!\nUse your Vov Azavuz to unlock things in the store!",
            points),
        "OK");
    // With 15 points in the total, a credit of 10 makes 25, which passes the limit of 20 and sends
    // the report once. Without a network the flag stays 0, and the next credit tries again.
    if (total >= freeOfferPointsToReport
        && DataManager::getIntForKey(keyFreeOfferPointsReported, 0) == 0
        && Utilities::haveInternetConnection()) {
        reportPayPerAction(1);
        DataManager::setInt(1, keyFreeOfferPointsReported);
    }
}

// Failed balance and award requests are just logged. After a failed spend the pending amount is
// dropped, since updateOfferPoints ignores balances while one is set.
void RootViewController::getUpdatedPointsError(foundation::Notification const& notification) {
    foundation::log("getUpdatedPointsError:%@", notification.name());
    // A failed spend may still have been applied (its reply lost): it stays kept
    // with the save and the next balance settles it.
    if (notification.name() == BTXSpendOfferPointsErrorNotification)
        mPendingOfferPoints = 0;
}

void RootViewController::reportPayPerAction(int actionType) {
    auto action = BountixSetting::getPayPerAction(actionType);
    // A type whose setting is empty, or merely equals the value of getBountixID, reports nothing.
    if (action.empty() || action == BountixSetting::getBountixID())
        return;
    AdClients::shared().actionComplete(action);
}

// The ad settings "mq", "featuredapp" and "bannerad" are read from this store. It can be null, so
// callers test it and treat a missing store as everything switched off.
base::Ref<base::Dictionary> RootViewController::btxStore() {
    return GameServerClient::shared().objectForKey("btx_datastore");
}

void RootViewController::showBountixFeaturedApp() {
    auto store = btxStore();
    long share = store ? long(store->objectForKey("mq").longLongValue()) : 0;
    long draw = foundation::lrand48();
    if (!Utilities::haveInternetConnection())
        return;
    // The remainder lies between 0 and 100, and "mq" sets how much of that range goes to the
    // interstitial: 0 or a missing store never chooses it, 30 chooses it for the remainders 0 to
    // 29, and 101 always does. The rest falls through to the featured app.
    if (draw % 101 < share) {
        AdClients::shared().loadInterstitial();
        return;
    }
    if (store && store->objectForKey("featuredapp").boolValue()) {
        AdClients::shared().setFeaturedAppDisplayCount(1000);
        // The answer comes as a notification and is presented by btxFeaturedApp.
        AdClients::shared().getFeaturedApp();
    }
}

void RootViewController::btxFeaturedApp(foundation::Notification const& notification) {
    // Set while the cross-promotion is showing, over which no featured app may appear.
    if (bDisableFeatured)
        return;
    auto model = ads::bountix::BTXFeaturedAppModel::initWithDictionary(notification.userInfo());
    if (!model)
        return;
    auto screen = BountixFeaturedAppViewController::initWithNibName();
    screen->setFeaturedAppModel(model);
    // The closure holds the screen for the half second until it is presented. The controller
    // itself is not held; its destructor cancels the call instead.
    foundation::performAfterDelay(
        this, [this, screen] { presentViewController(screen, true); }, 0.5);
}

// --- the offer wall's display ad ---

void RootViewController::showBTXAd() {
    auto store = btxStore();
    if (store && store->objectForKey("bannerad").boolValue()) {
        // The ad view comes later in didReceiveAd, which turns it away while bDisableAd is set, so
        // the flag left by hideBTXAd has to be cleared here.
        AdClients::shared().getDisplayAdWithDelegate(this);
        bDisableAd = false;
    }
}

void RootViewController::hideBTXAd() {
    if (mBTXAdBG) {
        // The animation captures its own reference to the view. The background is moved and not
        // removed, so that didReceiveAd can slide it back for the next ad.
        auto background = mBTXAdBG;
        ui::View::animateWithDuration(0.2, [background] {
            auto frame = background->frame();
            frame.origin.y = 320;
            background->setFrame(frame);
        });
    }
    // Set even when no ad has been shown yet, so that one still on its way is turned away on
    // arrival.
    bDisableAd = true;
}

void RootViewController::didReceiveAd(base::Ref<ui::View> adView) {
    // The setting, the popup and bDisableAd are looked at again on arrival, because each may have
    // changed since the ad was requested.
    auto store = btxStore();
    if (!adView || !store || !store->objectForKey("bannerad").boolValue() || openPopup() != 0
        || bDisableAd)
        return;
    auto frame = adView->frame();
    adView->setFrame(graphics::makeRect(0, 15, frame.size.width, frame.size.height));
    // The background and its hide button are made for the first ad only; later ads are placed into
    // the same view.
    if (!mBTXAdBG) {
        mBTXAdBG = ui::ImageView::create();
        mBTXAdBG->setImage(ui::Image::imageNamed("banner_bg.png"));
        mBTXAdBG->setUserInteractionEnabled(true);
        auto background = mBTXAdBG->frame();
        // Never smaller than its image, yet large enough for the ad and the 15 points above it: an
        // ad of 320 by 50 needs at least 320 by 65.
        background.size.width = std::max(background.size.width, frame.size.width);
        background.size.height = std::max(background.size.height, frame.size.height + 15);
        background.origin = graphics::makePoint(0, 320);
        mBTXAdBG->setFrame(background);
        auto hide = ui::Button::buttonWithType(ui::ButtonType::Custom);
        hide->setFrame(graphics::makeRect(background.size.width - 30, 0, 35, 35));
        hide->addTarget(
            this, [this](ui::Control&, ui::Event*) { hideBTXAd(); },
            ui::ControlEvents::TouchUpInside);
        mBTXAdBG->addSubview(hide);
        view()->addSubview(mBTXAdBG);
    }
    // The same ad view may be delivered again; one that already sits in the background is not
    // added a second time.
    if (adView->superview() != mBTXAdBG.get())
        mBTXAdBG->addSubview(adView);
    auto background = mBTXAdBG;
    // Either value leaves 60 points of the background in sight: 768 less 708 on the pad, 320 less
    // 260 on the phone.
    float target = Utilities::isiPad() ? 708 : 260;
    ui::View::animateWithDuration(0.2, [background, target] {
        auto f = background->frame();
        f.origin.y = target;
        background->setFrame(f);
    });
}

void RootViewController::didFailWithMessage(std::string const& message) {
    foundation::log("BTXAd Failed:%@", message);
}

// --- the mediation banner ---

void RootViewController::createAdView() {
    // Records that a banner is wanted, whereas isAdViewAvailable_ records that one has loaded.
    // showAdView animates only when both hold.
    _isAdViewVisible = true;
    if (!mxAdView_)
        mxAdView_ = AdClients::shared().makeBanner();
    if (!mxAdView_)
        return;
    // Set on each call, because hideAdView takes the delegate away, and before loadAd, so that the
    // outcome is reported here. Automatic refresh is allowed again until adViewDidLoadAd turns it
    // off.
    mxAdView_->setDelegate(this);
    mxAdView_->setIgnoresAutorefresh(false);
    mxAdView_->loadAd();
}

void RootViewController::adViewDidFailToLoadAd(ads::mosaic::MXAdView& banner) {
    // The load has its answer, so the hold taken by expectMovieSoon is no longer needed. Answers
    // from a different banner leave it alone.
    if (&banner == mxAdView_.get())
        movieExpected_.reset();
}

void RootViewController::adViewDidLoadAd(ads::mosaic::MXAdView& banner) {
    foundation::log("Mosaic loaded successful");
    if (&banner == mxAdView_.get())
        movieExpected_.reset();
    // A repeated load of a banner already placed stops here and is not added twice. One that
    // arrives in working hours or under a popup leaves isAdViewAvailable_ unset, so the next
    // permitted showAdView loads again.
    if (GameGlobals::shared().shopState == ShopStateWorkingHours || openPopup() != 0 || !mxAdView_
        || &banner != mxAdView_.get() || isAdViewAvailable_)
        return;
    // Must be set before showAdView is called at the end, which would otherwise start another load
    // through createAdView.
    isAdViewAvailable_ = true;
    float y = Utilities::isiPad() ? 768 : 320;
    mxAdView_->setFrame(graphics::makeRect(0, y, 320, 50));
    // A button left from an earlier banner is taken off the view before its replacement is made.
    if (adBGBtn_)
        adBGBtn_->removeFromSuperview();
    adBGBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    adBGBtn_->setImage(ui::Image::imageNamed("banner_bg.png"), ui::ControlState::Normal);
    adBGBtn_->setFrame(graphics::makeRect(0, y, 340, 68));
    adBGBtn_->addTarget(
        this, [this](ui::Control&, ui::Event*) { hideAdView(); }, ui::ControlEvents::TouchUpInside);
    adBGBtn_->setHidden(Utilities::isiPad());
    // The button goes in first so that the banner lies above it; a tap on the part that stays
    // uncovered hides the ad.
    view()->addSubview(adBGBtn_);
    view()->addSubview(mxAdView_);
    mxAdView_->setIgnoresAutorefresh(true);
    showAdView();
}

void RootViewController::showAdView() {
    if (GameGlobals::shared().shopState == ShopStateWorkingHours || openPopup() != 0)
        return;
    // Nothing has loaded yet: a load is started, and adViewDidLoadAd calls this method again when
    // it succeeds.
    if (!isAdViewAvailable_) {
        _isAdViewVisible = true;
        createAdView();
        return;
    }
    if (!_isAdViewVisible || !mxAdView_)
        return;
    float y = Utilities::isiPad() ? 768 : 320;
    // These frames are the starting position at the lower screen edge; the ones set between
    // beginAnimations and commitAnimations are the end. On the phone the banner rises from 320 to
    // 270 and the button from 320 to 254, which leaves 16 points of the button showing above the
    // banner.
    mxAdView_->setFrame(graphics::makeRect(0, y, 320, 50));
    if (adBGBtn_)
        adBGBtn_->setFrame(graphics::makeRect(-4, y, 340, 68));
    ui::View::beginAnimations("AdAnimOn");
    mxAdView_->setFrame(graphics::makeRect(0, y - 50, 320, 50));
    if (adBGBtn_)
        adBGBtn_->setFrame(graphics::makeRect(-4, y - 66, 340, 68));
    ui::View::commitAnimations();
}

// With both flags cleared the next showAdView starts a new load. Removing the delegate keeps a
// late answer from bringing the banner back, while the banner object itself stays for createAdView
// to use again.
void RootViewController::hideAdView() {
    _isAdViewVisible = false;
    isAdViewAvailable_ = false;
    if (mxAdView_) {
        mxAdView_->setDelegate(nullptr);
        mxAdView_->removeFromSuperview();
        if (adBGBtn_)
            adBGBtn_->removeFromSuperview();
    }
}

void RootViewController::didDismissModalViewForAd(ads::mosaic::MXAdView& banner) {
    if (&banner == mxAdView_.get())
        foundation::log("Mosaic Dismissed");
}

void RootViewController::adViewShouldClose(ads::mosaic::MXAdView& banner) {
    if (&banner != mxAdView_.get())
        return;
    foundation::log("Mosaic closed");
    hideAdView();
}

// --- downloadable content ---

void RootViewController::showDLCLoading() {
    // A second call replaces the overlay; otherwise the older one would stay on the view with
    // nothing left to remove it.
    if (DLCloadingView)
        DLCloadingView->removeFromSuperview();
    bool pad = Utilities::isiPad();
    DLCloadingView = ui::View::create(
        pad ? graphics::makeRect(0, 0, 1024, 768) : graphics::makeRect(0, 0, 480, 320));
    DLCloadingView->setBackgroundColor(ui::Color::colorWithWhite(0, 0.5f));
    auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    // Centred on the screen: 462 + 50 is half of 1024 and 334 + 50 half of 768; on the phone 215 +
    // 25 and 135 + 25 are half of 480 and 320.
    spinner->setFrame(
        pad ? graphics::makeRect(462, 334, 100, 100) : graphics::makeRect(215, 135, 50, 50));
    spinner->startAnimating();
    DLCloadingView->addSubview(spinner);
    // Centred across the screen and below the spinner: 312 + 200 gives 512 on the pad, 140 + 100
    // gives 240 on the phone.
    auto label = ui::Label::create(
        pad ? graphics::makeRect(312, 504, 400, 100) : graphics::makeRect(140, 220, 200, 50));
    label->setText("LOADING...");
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(graphics::TextAlignment::Center);
    label->setFont(graphics::Font::fontWithName("Helvetica", pad ? 56 : 28));
    DLCloadingView->addSubview(label);
    // Added last, so the overlay lies above what the view already shows.
    view()->addSubview(DLCloadingView);
}

void RootViewController::hideDLCLoading() {
    // Does nothing when no overlay is up, so it may be called twice or without a matching
    // showDLCLoading.
    if (DLCloadingView) {
        DLCloadingView->removeFromSuperview();
        DLCloadingView = nullptr;
    }
}

}
