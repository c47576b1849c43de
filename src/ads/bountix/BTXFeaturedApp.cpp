/*
 * Fetches one featured application, decides from a stored count whether it may be shown, and
 * announces the outcome as a notification. The manager asks its request handler, which sends the
 * query, checks the reply and calls back with the app element or an error. On success the manager
 * builds a model, compares the SQLite count for its store id with the limit, updates the count and
 * posts the model or nothing. Manager and handler point at each other, but only the manager owns,
 * so the handler's delegate is cleared before the handler is let go.
 */
#include <ads/bountix/BTXFeaturedApp.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXFeaturedAppView.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Sandbox.hpp>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace ads::bountix {

namespace {

using toolkit::xml::XDoc;
using toolkit::xml::XDocElement;

std::string childText(char const* name, XDocElement const* element) {
    return XDoc::textForElement(XDoc::childElementNamed(name, element));
}

// One open connection to an existing database, closed when it goes.
class Database {
public:
    // Opened without the create flag, so a missing file is a failure and not a new, empty
    // database. SQLite can return a handle even when opening fails, and that handle has to be
    // closed too.
    explicit Database(std::string const& path) {
        if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(handle_);
            handle_ = nullptr;
        }
    }
    ~Database() {
        if (handle_) {
            BTXLog::logWithLevel(BTXLog::Progress, "Closing database");
            sqlite3_close(handle_);
        }
    }
    // A copy would close the same handle twice.
    Database(Database const&) = delete;
    Database& operator=(Database const&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ {nullptr};
};

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(Database const& database, char const* sql) {
        if (sqlite3_prepare_v2(database.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    // Finalising null does nothing, so a statement that failed to prepare needs no test here.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    // Parameters are numbered from 1, while the columns of a result row are numbered from 0.
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive the call.
    void bindText(int index, std::string const& text) {
        sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, int value) { sqlite3_bind_int(statement_, index, value); }
    int step() { return sqlite3_step(statement_); }
    int columnInt(int column) { return sqlite3_column_int(statement_, column); }

private:
    sqlite3_stmt* statement_ {nullptr};
};

}

// --- model ---

base::Ref<BTXFeaturedAppModel> BTXFeaturedAppModel::initWithXDoc(XDocElement const* element) {
    auto model = base::make<BTXFeaturedAppModel>();
    if (!element)
        return model;
    model->cost = childText("Cost", element);
    model->storeID = childText("StoreID", element);
    model->name = childText("Name", element);
    model->description = childText("Description", element);
    model->amount = XDoc::numberForElement(XDoc::childElementNamed("Amount", element));
    model->iconURL = childText("IconURL", element);
    // The large icon comes from the element "MediumIconURL". No element is read for
    // maxTimesToDisplayThisApp, which stays 0 in a model built from a reply.
    model->largeIconURL = childText("MediumIconURL", element);
    model->redirectURL = childText("RedirectURL", element);
    model->fullScreenAdURL = childText("FullScreenAdURL", element);
    return model;
}

// The keys must match those read by initWithDictionary, or a field is lost on the way through a
// notification's user info.
base::Ref<base::Dictionary> BTXFeaturedAppModel::dictionary() const {
    return base::Dictionary::create(
        {{"cost", cost}, {"storeID", storeID}, {"name", name}, {"description", description},
            {"amount", amount}, {"iconURL", iconURL}, {"largeIconURL", largeIconURL},
            {"redirectURL", redirectURL}, {"maxTimesToDisplayThisApp", maxTimesToDisplayThisApp},
            {"fullScreenAdURL", fullScreenAdURL}});
}

base::Ref<BTXFeaturedAppModel> BTXFeaturedAppModel::initWithDictionary(base::Value const& fields) {
    auto const* dictionary = fields.dictionary();
    if (!dictionary)
        return nullptr;
    auto model = base::make<BTXFeaturedAppModel>();
    // Tests for null first, so that a missing key gives an empty text whatever stringValue() makes
    // of a null value.
    auto text = [&](char const* key) {
        auto const& value = dictionary->objectForKey(key);
        return value.isNull() ? std::string() : value.stringValue();
    };
    model->cost = text("cost");
    model->storeID = text("storeID");
    model->name = text("name");
    model->description = text("description");
    model->amount = dictionary->objectForKey("amount").intValue();
    model->iconURL = text("iconURL");
    model->largeIconURL = text("largeIconURL");
    model->redirectURL = text("redirectURL");
    model->maxTimesToDisplayThisApp
        = dictionary->objectForKey("maxTimesToDisplayThisApp").intValue();
    model->fullScreenAdURL = text("fullScreenAdURL");
    return model;
}

// --- request handler ---

base::Ref<BTXFeaturedAppRequestHandler> BTXFeaturedAppRequestHandler::create(
    BTXFetchResponseDelegate* delegate, int requestTag) {
    auto handler = base::make<BTXFeaturedAppRequestHandler>();
    handler->initRequestWithDelegate(delegate, requestTag);
    return handler;
}

void BTXFeaturedAppRequestHandler::requestFeaturedApp() {
    send(std::nullopt);
}

void BTXFeaturedAppRequestHandler::requestFeaturedAppWithCurrencyID(std::string const& currencyID) {
    send(currencyID);
}

// Both public requests end here; nullopt stands for no currency, and then no "currency_id"
// parameter is added.
void BTXFeaturedAppRequestHandler::send(std::optional<std::string> const& currencyID) {
    auto const& configuration = BTXConfiguration::current();
    std::string const path = "get_offers/featured";
    // The path is appended as it is, so the configured host has to end with a slash. An empty host
    // gives an empty URL instead of a bare path that would look like a usable one.
    auto url = configuration.primaryHost.empty() ? std::string() : configuration.primaryHost + path;
    auto alternate
        = configuration.fallbackHost.empty() ? std::string() : configuration.fallbackHost + path;
    // The full-screen ad of this app is built for the same user and currency.
    auto& view = BTXFeaturedAppView::sharedBTXFeaturedAppView();
    // The view is set when the request is sent, not when its reply arrives. The currency is passed
    // on even when it is nullopt.
    view.setPublisherUserID(BountixConnect::getUserID());
    view.setCurrencyID(currencyID);
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    if (currencyID)
        parameters.set("currency_id", *currencyID);
    // The completion holds a raw pointer to the handler; the base destructor cancels the fetcher,
    // so it does not run once the handler is gone.
    makeGenericRequestWithURL(url, alternate, std::move(parameters),
        [this](BTXCoreFetcher& fetcher) { featuredAppDataReceived(fetcher); });
}

XDocElement const* BTXFeaturedAppRequestHandler::featuredAppOfReply(XDocElement const* root) {
    if (!root)
        return nullptr;
    // Without an "OfferArray" the inner lookup yields null, which the outer one receives as its
    // parent.
    return XDoc::childElementNamed("BountixApp", XDoc::childElementNamed("OfferArray", root));
}

// Gives the delegate one call per reply, a success or an error.
void BTXFeaturedAppRequestHandler::featuredAppDataReceived(BTXCoreFetcher& fetcher) {
    BTXLog::logWithLevel(BTXLog::Progress, "Update Account Info Response Returned");
    // Keep this local until the delegate has returned: its document owns the element that app
    // points into. When the reply is refused, the delegate has already been told, so the early
    // return must not report it again.
    auto reply = validateResponseReturnedObject(fetcher);
    if (!reply)
        return;
    auto const* app = featuredAppOfReply(reply.root);
    auto* delegate = deleg();
    if (!app) {
        BTXLog::logWithLevel(BTXLog::Error,
            "BTXFeaturedApp.cpp: " + std::to_string(__LINE__)
                + "; featuredAppDataReceived; No data received while attempting to fetch the "
                  "data from the server");
        if (delegate)
            delegate->fetchResponseError(
                BTXFetchResponseDelegate::Refused, std::string(), fetcher.requestTag);
        return;
    }
    if (delegate)
        delegate->fetchResponseSuccessWithData(app, fetcher.requestTag);
}

// --- display counter ---

BTXFeaturedAppDBManager& BTXFeaturedAppDBManager::sharedBTXFeaturedAppDBManager() {
    return base::SharedInstance<BTXFeaturedAppDBManager>::get();
}

void BTXFeaturedAppDBManager::resetShared() {
    base::SharedInstance<BTXFeaturedAppDBManager>::reset();
}

base::Ref<BTXFeaturedAppDBManager> BTXFeaturedAppDBManager::makeShared() {
    auto documents = std::filesystem::path(foundation::Sandbox::documentsPath());
    auto seed = foundation::Bundle::mainBundle().bundlePath() + "/" + BTXFeaturedAppDatabaseName;
    return create((documents / BTXFeaturedAppDatabaseName).string(), seed);
}

// File errors go into the error code and are not thrown. If the seed cannot be copied the manager
// is still returned, and its operations then fail to open the database.
base::Ref<BTXFeaturedAppDBManager> BTXFeaturedAppDBManager::create(
    std::string databasePath, std::string const& seedPath) {
    auto manager = base::make<BTXFeaturedAppDBManager>();
    manager->currentDBPath_ = std::move(databasePath);
    BTXLog::logWithLevel(BTXLog::Progress, "Featured app database: " + manager->currentDBPath_);
    BTXLog::logWithLevel(BTXLog::Progress, "Featured app database seed: " + seedPath);
    std::error_code error;
    // An existing file is left alone, so the counts survive a restart.
    if (!std::filesystem::exists(manager->currentDBPath_, error)) {
        std::filesystem::create_directories(
            std::filesystem::path(manager->currentDBPath_).parent_path(), error);
        std::filesystem::copy_file(seedPath, manager->currentDBPath_, error);
    }
    return manager;
}

// Meant for the first time an app is handed out, which is why the count starts at 1 and not 0.
bool BTXFeaturedAppDBManager::addApp(BTXFeaturedAppModel const& model) {
    Database database(currentDBPath_);
    if (!database) {
        BTXLog::logWithLevel(BTXLog::Progress, "Unable to open the database");
        return false;
    }
    Statement insert(
        database, "insert into featured_apps(store_id, no_of_times_displayed) Values(?,?)");
    if (!insert) {
        BTXLog::logWithLevel(BTXLog::Progress, "Error while creating insert statement");
        return false;
    }
    insert.bindText(1, model.storeID);
    insert.bindInt(2, 1);
    // An insert or update returns no rows, so success is SQLITE_DONE; SQLITE_ROW is what the
    // select below waits for.
    if (insert.step() != SQLITE_DONE) {
        BTXLog::logWithLevel(
            BTXLog::Progress, "Error while inserting record; it may already exist");
        return false;
    }
    return true;
}

// The addition is done inside the SQL statement, so no count has to be read first. An UPDATE that
// matches no row also ends in SQLITE_DONE.
bool BTXFeaturedAppDBManager::incrementDisplayedCountForStoreID(std::string const& storeID) {
    Database database(currentDBPath_);
    if (!database) {
        BTXLog::logWithLevel(BTXLog::Error, "unable to open the database");
        return false;
    }
    Statement update(database,
        "UPDATE featured_apps SET no_of_times_displayed = no_of_times_displayed+1 "
        "WHERE store_id = ?");
    if (!update) {
        BTXLog::logWithLevel(BTXLog::Error, "Error while updating record");
        return false;
    }
    update.bindText(1, storeID);
    if (update.step() != SQLITE_DONE) {
        BTXLog::logWithLevel(BTXLog::Error, "Error while record update");
        return false;
    }
    return true;
}

// A failure looks the same as an app never shown, so with a limit of 0 or more the manager hands
// the app out when the database cannot be read.
int BTXFeaturedAppDBManager::getDisplayedCountForStoreID(std::string const& storeID) {
    Database database(currentDBPath_);
    if (!database)
        return 0;
    Statement select(
        database, "SELECT no_of_times_displayed FROM featured_apps WHERE store_id = ?");
    if (!select)
        return 0;
    select.bindText(1, storeID);
    return select.step() == SQLITE_ROW ? select.columnInt(0) : 0;
}

// --- manager ---

BTXFeaturedAppManager::BTXFeaturedAppManager()
    : featuredAppHandlerObj_(BTXFeaturedAppRequestHandler::create(this, 0)) {
}

BTXFeaturedAppManager& BTXFeaturedAppManager::sharedBTXFeaturedAppManager() {
    return base::SharedInstance<BTXFeaturedAppManager>::get();
}

void BTXFeaturedAppManager::resetShared() {
    base::SharedInstance<BTXFeaturedAppManager>::reset();
}

void BTXFeaturedAppManager::tearDownShared(BTXFeaturedAppManager& manager) {
    manager.releaseFeaturedAppHandler();
}

// Makes the handler again after a failed request or releaseFeaturedAppHandler() has emptied the
// slot.
BTXFeaturedAppRequestHandler& BTXFeaturedAppManager::handler() {
    if (!featuredAppHandlerObj_)
        featuredAppHandlerObj_ = BTXFeaturedAppRequestHandler::create(this, 0);
    return *featuredAppHandlerObj_;
}

void BTXFeaturedAppManager::getFeaturedApp() {
    handler().requestFeaturedApp();
}

void BTXFeaturedAppManager::getFeaturedAppWithCurrencyID(std::string const& currencyID) {
    handler().requestFeaturedAppWithCurrencyID(currencyID);
}

// Stores the highest count at which the app may still be handed out: 5 becomes 4, 1 becomes 0.
// Both 0 and -1 end as -1, the value tested for no limit.
void BTXFeaturedAppManager::setFeaturedAppDisplayCount(int n) {
    featuredAppDisplayCount_ = n == -1 ? -1 : n - 1;
}

void BTXFeaturedAppManager::setFeaturedAppModelObj(base::Ref<BTXFeaturedAppModel> model) {
    featuredAppModelObj_ = std::move(model);
}

// The delegate is cleared first, so a handler that someone else still holds cannot call back into
// this manager. If this was the last reference, the handler's destructor cancels the running
// request.
void BTXFeaturedAppManager::releaseFeaturedAppHandler() {
    if (featuredAppHandlerObj_)
        featuredAppHandlerObj_->setDeleg(nullptr);
    featuredAppHandlerObj_ = nullptr;
}

// An observer may replace the manager's model during the notification, so a reference is held
// until posting is done.
void BTXFeaturedAppManager::post(BTXFeaturedAppModel* model) {
    base::Ref<BTXFeaturedAppModel> keep(model);
    foundation::NotificationCenter::defaultCenter().postNotification(
        BTXFeaturedAppResponseNotification, model,
        model ? base::Value(model->dictionary()) : base::Value());
}

// With the limit at 4, a count of 0 inserts a row with 1, counts 1 to 4 are raised to 2 to 5, and
// a count of 5 posts nothing: five showings in all.
void BTXFeaturedAppManager::fetchResponseSuccessWithData(XDocElement const* element, int) {
    // An observer may drop the shared instance while the notification is being posted; this
    // reference keeps the manager alive until the method returns.
    base::Ref<BTXFeaturedAppManager> keep(this);
    featuredAppModelObj_ = BTXFeaturedAppModel::initWithXDoc(element);
    auto model = featuredAppModelObj_;
    auto& database = BTXFeaturedAppDBManager::sharedBTXFeaturedAppDBManager();
    int count = database.getDisplayedCountForStoreID(model->storeID);
    int limit = featuredAppDisplayCount_;
    auto const appID = BountixConnect::getAppID();
    // Three cases skip the limit: no limit set, the application's own store id, and a first
    // showing. When the row already exists, as on a repeat in the first two cases, addApp returns
    // false and the count stays put; the result is ignored because the app is shown either way. An
    // empty app id is excluded so that it does not match a model without a store id.
    if (limit == -1 || (!appID.empty() && model->storeID == appID) || (count == 0 && limit >= 0)) {
        database.addApp(*model);
    } else if (count > limit) {
        // Cleared before posting, so observers that ask featuredAppModelObj() also find nothing to
        // show.
        featuredAppModelObj_ = nullptr;
        post(nullptr);
        return;
    } else {
        // Reached with a count from 1 up to the limit, so the row to raise is there.
        database.incrementDisplayedCountForStoreID(model->storeID);
    }
    post(model.get());
}

// The handler is let go after its callback has returned, and the next request makes
// a new one, so that one failure does not end featured apps for the whole process.
void BTXFeaturedAppManager::fetchResponseError(int, std::string const&, int) {
    base::Ref<BTXFeaturedAppManager> keep(this);
    post(nullptr);
    // The failed handler is still on the call stack, since its reply method made this call, and
    // destroying it now would pull the object from under that method. The empty task queued on it
    // puts off its release. The slot may already be empty if an observer released the handler
    // during the notification.
    if (auto failed = std::exchange(featuredAppHandlerObj_, nullptr)) {
        // The handler outlives its slot for a moment and must not report to this manager in that
        // time.
        failed->setDeleg(nullptr);
        foundation::performAfterDelay(
            failed.get(), [] {}, 0);
    }
}

}
