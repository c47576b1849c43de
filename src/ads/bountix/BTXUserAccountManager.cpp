/*
 * Keeps the user's virtual currency balance in step with the server and mirrors it in the user
 * defaults. The manager sends one balance, spend or award request at a time through a tagged
 * request handler. The handler pulls the account element out of the reply and hands it to the
 * manager as delegate, which updates the model and posts the notification matching the tag. The
 * model writes each value it accepts to the defaults, from which a new model starts.
 */
#include <ads/bountix/BTXUserAccountManager.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <base/Value.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Dates.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/UserDefaults.hpp>

#include <cmath>

namespace ads::bountix {

namespace {

using toolkit::xml::XDoc;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

// Without points the notification carries an empty info value, which is how the error
// notifications are sent.
void post(char const* name, std::optional<int> points = std::nullopt) {
    base::Value info;
    if (points)
        info = base::Dictionary::create({{BTXPointsUserInfoKey, *points}});
    foundation::NotificationCenter::defaultCenter().postNotification(name, nullptr, info);
}

}

// --- model ---

base::Ref<BTXUserAccountModel> BTXUserAccountModel::create() {
    auto model = base::make<BTXUserAccountModel>();
    auto currency = defaults().stringForKey(BTXCurrencyKeyName);
    auto points = defaults().stringForKey(BTXPointsKeyName);
    auto pointsID = defaults().stringForKey(BTXPointIDKeyName);
    // The earned delta is cleared each time a model is made from the defaults, so it never carries
    // over from an earlier model.
    defaults().setInteger(0, BTXPointsDeltaKeyName);
    if (!currency) {
        // The fallback name is stored too, so later readers of the defaults find the same name as
        // the model holds.
        currency = "Points";
        defaults().setObject(base::Value(*currency), BTXCurrencyKeyName);
    }
    model->currencyName_ = *currency;
    model->offerPoints_ = points ? int(base::Value::integerFromString(*points)) : 0;
    // The user id stands in for a missing points id, but only in the model; it is not written to
    // the defaults.
    model->pointsID_ = pointsID ? *pointsID : BountixConnect::getUserID();
    return model;
}

base::Ref<BTXUserAccountModel> BTXUserAccountModel::initWithXDoc(
    toolkit::xml::XDocElement const* element) {
    auto model = base::make<BTXUserAccountModel>();
    // A null element gives a model with its initial values and leaves the defaults untouched.
    if (!element)
        return model;
    model->offerPoints_ = XDoc::numberForElement(XDoc::childElementNamed("OfferPoints", element));
    defaults().setObject(base::Value(std::to_string(model->offerPoints_)), BTXPointsKeyName);
    model->pointsID_ = XDoc::textForElement(XDoc::childElementNamed("PointsID", element));
    defaults().setObject(base::Value(model->pointsID_), BTXPointIDKeyName);
    model->takeCurrencyName(XDoc::textForElement(XDoc::childElementNamed("CurrencyName", element)));
    return model;
}

void BTXUserAccountModel::updateWithXDoc(
    toolkit::xml::XDocElement const* element, bool shouldCheckEarnedPoints) {
    if (!element)
        return;
    auto [balance, currency, pointsID] = readAccount(element);
    // The comparison needs the old balance, so it must come before offerPoints_ is overwritten.
    // Going from 100 to 130 stores a delta of 30 and posts 30; an equal or lower balance posts
    // nothing and leaves the stored delta alone. While observers run, offerPoints() still returns
    // 100.
    if (shouldCheckEarnedPoints && balance > offerPoints_) {
        int earned = balance - offerPoints_;
        defaults().setInteger(earned, BTXPointsDeltaKeyName);
        post(BTXOfferPointsEarnedNotification, earned);
    }
    offerPoints_ = balance;
    defaults().setObject(base::Value(std::to_string(balance)), BTXPointsKeyName);
    // An empty id in the reply keeps the one already known.
    if (!pointsID.empty()) {
        pointsID_ = pointsID;
        defaults().setObject(base::Value(pointsID), BTXPointIDKeyName);
    }
    takeCurrencyName(currency);
}

BTXUserAccountModel::AccountValues BTXUserAccountModel::readAccount(
    toolkit::xml::XDocElement const* element) {
    AccountValues values;
    if (!element)
        return values;
    values.offerPoints = XDoc::numberForElement(XDoc::childElementNamed("OfferPoints", element));
    values.currencyName = XDoc::textForElement(XDoc::childElementNamed("CurrencyName", element));
    values.pointsID = XDoc::textForElement(XDoc::childElementNamed("PointsID", element));
    return values;
}

void BTXUserAccountModel::takeCurrencyName(std::string const& name) {
    auto stored = defaults().stringForKey(BTXCurrencyKeyName);
    // An empty name never replaces a stored one, and an unchanged name is not written again. The
    // model then takes whatever is stored, or an empty string if nothing is.
    if (!name.empty() && (!stored || *stored != name)) {
        BTXLog::logWithLevel(BTXLog::Progress, "BTX: Updating Currency Name in Cache");
        defaults().setObject(base::Value(name), BTXCurrencyKeyName);
        stored = name;
    }
    currencyName_ = stored.value_or("");
}

// --- request handler ---

base::Ref<BTXUserAccountRequestHandler> BTXUserAccountRequestHandler::create(
    BTXFetchResponseDelegate* delegate, int requestTag) {
    auto handler = base::make<BTXUserAccountRequestHandler>();
    handler->initRequestWithDelegate(delegate, requestTag);
    return handler;
}

void BTXUserAccountRequestHandler::send(std::string const& path, BTXParameters parameters) {
    auto const& configuration = BTXConfiguration::current();
    // An unset host gives an empty URL, not a bare path with no host in front.
    auto url = configuration.primaryHost.empty() ? std::string() : configuration.primaryHost + path;
    auto alternate
        = configuration.fallbackHost.empty() ? std::string() : configuration.fallbackHost + path;
    // The callback captures a raw this, so the handler has to live until the reply; the manager's
    // fields hold it for that time.
    makeGenericRequestWithURL(url, alternate, std::move(parameters),
        [this](BTXCoreFetcher& fetcher) { userAccountDataReceived(fetcher); });
}

void BTXUserAccountRequestHandler::requestOfferPoints() {
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    send("get_vg_store_items/user_account", std::move(parameters));
}

void BTXUserAccountRequestHandler::subtractOfferPoints(int amount) {
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    parameters.set("offer_points", std::to_string(amount));
    // A spend the server applied must never be sent again.
    setIdempotent(false);
    send("points/spend", std::move(parameters));
}

void BTXUserAccountRequestHandler::addOfferPoints(int amount) {
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    parameters.set("offer_points", std::to_string(amount));
    // Whole seconds are sent: the shifted clock value is floored, so a fraction such as .9 is
    // dropped, not rounded up.
    auto seconds = foundation::Clock::current().wallTime() + foundation::unixEpochToReferenceDate;
    auto timeStamp = std::to_string(static_cast<long long>(std::floor(seconds)));
    // The same guid and time stamp go into the verifier and into the parameters. Generating either
    // one a second time would leave a verifier that does not match the values sent with it.
    auto guid = BountixConnect::generateUUID();
    parameters.set("timestamp", timeStamp);
    parameters.set(
        "verifier", BountixConnect::BTXSHA256CommonParamsWithTimeStamp(timeStamp, amount, guid));
    parameters.set("guid", guid);
    // Like a spend, an award changes the balance, so it is marked before send hands the request
    // over.
    setIdempotent(false);
    send("points/award", std::move(parameters));
}

void BTXUserAccountRequestHandler::userAccountDataReceived(BTXCoreFetcher& fetcher) {
    BTXLog::logWithLevel(BTXLog::Progress, "Update Account Info Response Returned");
    auto reply = validateResponseReturnedObject(fetcher);
    if (!reply)
        return;
    auto const* account = XDoc::childElementNamed("UserAccountObject", reply.root);
    auto* delegate = deleg();
    // A valid reply without a UserAccountObject counts as a refusal, so the delegate still hears
    // back under the request's tag.
    if (!account) {
        BTXLog::logWithLevel(BTXLog::Error,
            "BTXUserAccountRequestHandler.cpp: " + std::to_string(__LINE__)
                + "; userAccountDataReceived; No data received while attempting to fetch the data "
                  "from the server");
        if (delegate)
            delegate->fetchResponseError(
                BTXFetchResponseDelegate::Refused, std::string(), fetcher.requestTag);
        return;
    }
    if (delegate)
        delegate->fetchResponseSuccessWithData(account, fetcher.requestTag);
}

// --- manager ---

BTXUserAccountManager::BTXUserAccountManager()
    : userAccountModelObj_(BTXUserAccountModel::create()) {
}

BTXUserAccountManager& BTXUserAccountManager::sharedBTXUserAccountManager() {
    return base::SharedInstance<BTXUserAccountManager>::get();
}

void BTXUserAccountManager::resetShared() {
    base::SharedInstance<BTXUserAccountManager>::reset();
}

// Returns true when the caller must give up. One flag covers all three operations: a spend asked
// for during a balance request posts the spend error, and the balance request carries on.
bool BTXUserAccountManager::refuseWhileWaiting(
    char const* operation, char const* errorNotification) {
    if (!waitingForResponse_)
        return false;
    BTXLog::logWithLevel(BTXLog::Error,
        std::string("BTXUserAccountManager warning: ") + operation
            + " cannot be called until response from the server has been received.");
    post(errorNotification);
    return true;
}

void BTXUserAccountManager::getOfferPoints() {
    if (refuseWhileWaiting("getOfferPoints", BTXOfferPointsResponseErrorNotification))
        return;
    userAccountGetOfferPointsObj
        = BTXUserAccountRequestHandler::create(this, BTXUserAccountRequestHandler::Balance);
    // Raised before the request is sent, so that an answer arriving during the call lowers it
    // last; raised afterwards, it would stay up and block later requests.
    waitingForResponse_ = true;
    userAccountGetOfferPointsObj->requestOfferPoints();
}

void BTXUserAccountManager::spendOfferPoints(int amount) {
    if (refuseWhileWaiting("spendOfferPoints", BTXSpendOfferPointsResponseErrorNotification))
        return;
    userAccountSpendOfferPointsObj
        = BTXUserAccountRequestHandler::create(this, BTXUserAccountRequestHandler::Spend);
    waitingForResponse_ = true;
    userAccountSpendOfferPointsObj->subtractOfferPoints(amount);
}

void BTXUserAccountManager::awardOfferPoints(int amount) {
    if (refuseWhileWaiting("awardOfferPoints", BTXAwardOfferPointsResponseErrorNotification))
        return;
    // Awards share the field with spends. The waiting flag ensures that no request is in flight
    // when the old handler is replaced, and the tag tells the replies apart.
    userAccountSpendOfferPointsObj
        = BTXUserAccountRequestHandler::create(this, BTXUserAccountRequestHandler::Award);
    waitingForResponse_ = true;
    userAccountSpendOfferPointsObj->addOfferPoints(amount);
}

void BTXUserAccountManager::updateUserAccountObjWithXDocElement(
    toolkit::xml::XDocElement const* element) {
    // Passing false takes the balance over silently, with no earned points notification even if it
    // rose.
    userAccountModelObj_->updateWithXDoc(element, false);
}

void BTXUserAccountManager::releaseUserAccount() {
    // The new model rereads the stored values, so the balance survives the release while the
    // earned delta goes back to 0.
    userAccountModelObj_ = BTXUserAccountModel::create();
    userAccountGetOfferPointsObj = nullptr;
    userAccountSpendOfferPointsObj = nullptr;
    waitingForResponse_ = false;
}

void BTXUserAccountManager::fetchResponseSuccessWithData(
    toolkit::xml::XDocElement const* element, int tag) {
    // An observer may release the shared manager while it is being notified; this reference keeps
    // the members below valid.
    base::Ref<BTXUserAccountManager> keep(this);
    // Any earned notification goes out from here, before the one for the reply. An award that
    // lifts 100 to 130 posts earned 30 first and then the award response with 130.
    userAccountModelObj_->updateWithXDoc(element, true);
    int balance = userAccountModelObj_->offerPoints();
    switch (tag) {
    case BTXUserAccountRequestHandler::Balance:
        post(BTXOfferPointsResponseNotification, balance);
        break;
    case BTXUserAccountRequestHandler::Spend:
        post(BTXSpendOfferPointsResponseNotification, balance);
        break;
    case BTXUserAccountRequestHandler::Award:
        post(BTXAwardOfferPointsResponseNotification, balance);
        break;
    default:
        break;
    }
    // Lowered only after the observers have run, so a request made from inside one of these
    // notifications is still refused. An unknown tag posts no response but lowers the flag all the
    // same.
    waitingForResponse_ = false;
}

// The model and the defaults keep their last balance on failure; only the error notification for
// the tag goes out, without points.
void BTXUserAccountManager::fetchResponseError(int, std::string const&, int tag) {
    base::Ref<BTXUserAccountManager> keep(this);
    switch (tag) {
    case BTXUserAccountRequestHandler::Balance:
        post(BTXOfferPointsResponseErrorNotification);
        break;
    case BTXUserAccountRequestHandler::Spend:
        post(BTXSpendOfferPointsResponseErrorNotification);
        break;
    case BTXUserAccountRequestHandler::Award:
        post(BTXAwardOfferPointsResponseErrorNotification);
        break;
    default:
        break;
    }
    waitingForResponse_ = false;
}

}
