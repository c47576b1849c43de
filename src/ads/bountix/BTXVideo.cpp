/*
 * Fetches the list of video offers, keeps some of their videos on disk, and reports clicks and
 * watched videos. The manager sends the list request through its request handler and gets the
 * reply back as that handler's delegate. It then matches the list against the cached offers in the
 * user defaults, deletes what left the list and queues the rest. One connection at a time works
 * through the queue by index, and each finished download is written to disk, recorded in the
 * defaults and followed by the next. The cached set is read from the defaults whenever it is
 * needed, so the manager holds no second copy that could fall out of step.
 */
#include <ads/bountix/BTXVideo.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXVideoView.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/AtomicFile.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Format.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/URLRequest.hpp>
#include <foundation/UserDefaults.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace ads::bountix {

namespace {

using toolkit::xml::XDoc;
using toolkit::xml::XDocElement;

std::string childText(char const* name, XDocElement const* element) {
    return XDoc::textForElement(XDoc::childElementNamed(name, element));
}

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

// The line is the caller's own __LINE__, so the log points at the place that reports and not at
// this helper.
std::string where(int line, char const* method) {
    return std::string("BTXVideo.cpp: ") + std::to_string(line) + "; " + method + "; ";
}

bool isWebURL(std::string const& url) {
    auto lower = url.substr(0, 8);
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// A missing key and a value that is not a string both read as "", so callers test for emptiness
// only.
std::string stringOf(base::Dictionary const& offer, char const* key) {
    auto const* text = offer.objectForKey(key).string();
    return text ? *text : std::string();
}

}

// --- video offer ---

base::Ref<BTXVideoObject> BTXVideoObject::initWithXDoc(XDocElement const* element) {
    auto video = base::make<BTXVideoObject>();
    // Set before the early return, so that an offer made from no element also carries the no-icon
    // mark.
    video->iconURL = BTXNoIcon;
    if (!element)
        return video;
    auto const* buttons = XDoc::childElementNamed("Buttons", element);
    for (auto const* button = XDoc::childElementNamed("Button", buttons); button;
         button = XDoc::nextSiblingNamed("Button", button)) {
        video->buttons->add(
            base::Dictionary::create({{BTXVideoButtonLabelKey, childText("Name", button)},
                {BTXVideoButtonURLKey, childText("URL", button)}}));
    }
    video->videoURL = childText("VideoURL", element);
    auto slash = video->videoURL.rfind('/');
    // A URL without any slash is its own file name. One that ends in a slash gives an empty name,
    // and a query stays part of the name.
    video->videoFilename
        = slash == std::string::npos ? video->videoURL : video->videoURL.substr(slash + 1);
    video->currencyAmount = childText("Amount", element);
    video->offerID = childText("OfferID", element);
    video->clickURL = childText("ClickURL", element);
    video->videoAdName = childText("Name", element);
    video->currencyName = childText("CurrencyName", element);
    auto icon = childText("IconURL", element);
    if (!icon.empty())
        video->iconURL = icon;
    return video;
}

base::Ref<base::Dictionary> BTXVideoObject::getDictionary() const {
    auto offer = base::Dictionary::create({{BTXVideoObjVideoURL, videoURL},
        {BTXVideoObjButtons, buttons}, {BTXVideoObjCurrencyAmount, currencyAmount},
        {BTXVideoObjCurrencyName, currencyName}, {BTXVideoObjOfferID, offerID},
        {BTXVideoObjClickURL, clickURL}, {BTXVideoObjFilename, videoFilename},
        {BTXVideoObjName, videoAdName}, {BTXVideoObjIconURL, iconURL}});
    // A freshly parsed offer has no location. The manager adds the key to its own copy once it
    // knows where the video is saved.
    if (dataLocation)
        offer->setObject(BTXVideoObjDataLocation, *dataLocation);
    return offer;
}

// --- request handler ---

base::Ref<BTXVideoRequestHandler> BTXVideoRequestHandler::create(
    BTXFetchResponseDelegate* delegate, int requestTag) {
    auto handler = base::make<BTXVideoRequestHandler>();
    handler->initRequestWithDelegate(delegate, requestTag);
    return handler;
}

void BTXVideoRequestHandler::requestVideoData() {
    auto const& configuration = BTXConfiguration::current();
    // The path is appended directly, so the configured host must bring its own trailing slash. An
    // empty host gives an empty URL and not the bare word "videos".
    auto url
        = configuration.primaryHost.empty() ? std::string() : configuration.primaryHost + "videos";
    auto alternate = configuration.fallbackHost.empty() ? std::string()
                                                        : configuration.fallbackHost + "videos";
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    makeGenericRequestWithURL(url, alternate, std::move(parameters),
        [this](BTXCoreFetcher& fetcher) { videoDataReceived(fetcher); });
}

void BTXVideoRequestHandler::recordVideoClickWithURL(std::string const& url) {
    // Cleared before the request goes out, so that an earlier click cannot vouch for this one
    // while its reply is outstanding or after it fails.
    clickSuccessful_ = false;
    makeGenericRequestWithURL(
        url, url, std::nullopt, [this](BTXCoreFetcher& fetcher) { videoClickReceived(fetcher); });
}

void BTXVideoRequestHandler::requestVideoCompleteWithOfferID(std::string const& offerID) {
    // The flag is not tied to an offer id: it tells how the latest recorded click went, so the
    // click must be recorded and answered before completion is reported.
    if (!clickSuccessful_)
        return;
    auto const& configuration = BTXConfiguration::current();
    auto url
        = configuration.primaryHost.empty() ? std::string() : configuration.primaryHost + "connect";
    auto alternate = configuration.fallbackHost.empty() ? std::string()
                                                        : configuration.fallbackHost + "connect";
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    parameters.set("app_id", offerID);
    makeGenericRequestWithURL(url, alternate, std::move(parameters),
        [this](BTXCoreFetcher& fetcher) { videoCompleteReceived(fetcher); });
}

void BTXVideoRequestHandler::videoDataReceived(BTXCoreFetcher& fetcher) {
    auto reply = validateResponseReturnedObject(fetcher);
    if (!reply)
        return;
    // The delegate may be gone by now, since the manager clears it when it is torn down.
    if (auto* delegate = deleg())
        delegate->fetchResponseSuccessWithData(reply.root, fetcher.requestTag);
}

// A click counts only when the service answered it, with a success status and "OK".
void BTXVideoRequestHandler::videoClickReceived(BTXCoreFetcher& fetcher) {
    auto const& response = fetcher.response();
    // No response reads as status 0, which fails the range check below.
    int status = response ? response->statusCode() : 0;
    auto const& body = fetcher.data();
    // The body must match to the byte: "OK" followed by a line break does not count.
    clickSuccessful_ = !fetcher.hasError() && status >= 200 && status < 300
        && std::string(body.begin(), body.end()) == "OK";
}

void BTXVideoRequestHandler::videoCompleteReceived(BTXCoreFetcher& fetcher) {
    // The delegate's success call is left out on purpose of its meaning: the manager would read
    // the reply as a new offer list.
    validateResponseReturnedObject(fetcher);
}

// --- manager ---

BTXVideoManager::BTXVideoManager()
    : requestHandler_(BTXVideoRequestHandler::create(this, 0))
    , unCachedVideoObjects_(base::Array::create()) {
}

BTXVideoManager::~BTXVideoManager() {
    // The handler refers back to the manager by plain pointer, so the link is cut first in case
    // something else still holds the handler.
    requestHandler_->setDeleg(nullptr);
    stopDownload();
}

BTXVideoManager& BTXVideoManager::sharedBTXVideoManager() {
    return base::SharedInstance<BTXVideoManager>::get();
}

void BTXVideoManager::resetShared() {
    base::SharedInstance<BTXVideoManager>::reset();
}

// Takes the same two steps as the destructor, but works while other references still keep the
// manager alive.
void BTXVideoManager::tearDownShared(BTXVideoManager& manager) {
    manager.requestHandler_->setDeleg(nullptr);
    manager.stopDownload();
}

std::string BTXVideoManager::videoFolder() {
    return foundation::Sandbox::devicePath(
        std::string(foundation::Sandbox::dataFolderDevicePath) + "/VideoAds")
        .value_or("");
}

void BTXVideoManager::initVideoAdsWithDelegate(BTXVideoAdDelegate* delegate) {
    downloadIndex_ = 0;
    // Set before the list is requested, because the reply compares the cache size with it: at the
    // initial 0 no download would start. A count chosen through setVideoCacheCount must therefore
    // be set after this call, or it is overwritten.
    videoCacheCount_ = 5;
    requestHandler_->requestVideoData();
    delegate_ = delegate;
    videoView_ = BTXVideoView::initWithDelegate(delegate);
    // Videos cached in an earlier run are ready to be shown already.
    auto cached = getCachedVideoDictonary();
    if (cached && cached->size() > 0)
        videoView_->prepareForCachedVideo();
}

base::Ref<base::Dictionary> BTXVideoManager::getCachedVideoDictonary() const {
    return defaults().dictionaryForKey(BTXCachedVideoDictKey);
}

void BTXVideoManager::setCachedVideoObjectDict(
    base::Ref<base::Dictionary> offer, std::string const& offerID) {
    auto cached = getCachedVideoDictonary();
    // The change is made on a copy and the whole dictionary is stored again. An offer already
    // cached under the same id is replaced.
    auto copy = cached ? cached->copy() : base::Dictionary::create();
    copy->setObject(offerID, base::Value(std::move(offer)));
    defaults().setObject(base::Value(copy), BTXCachedVideoDictKey);
}

void BTXVideoManager::setVideoCacheCount(int count) {
    if (count > 0)
        videoCacheCount_ = count;
}

std::string BTXVideoManager::cachedFileNameForURL(std::string const& url) {
    // The digest covers the whole URL with its query, so addresses that differ only in the query
    // get separate files.
    auto name = foundation::Digest::hashHex(foundation::Digest::Algorithm::SHA256,
        foundation::ByteView(reinterpret_cast<std::uint8_t const*>(url.data()), url.size()));
    // The extension of the URL's file name tells the player what the file holds; only
    // a short one of letters and digits is kept.
    auto path = url.substr(0, url.find_first_of("?#"));
    // With the query already cut off, slashes and dots in it cannot mislead the search:
    // "v/clip.mp4?t=a/b.c" becomes "v/clip.mp4", then "clip.mp4", then "mp4".
    auto slash = path.rfind('/');
    auto last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos)
        return name;
    auto extension = last.substr(dot + 1);
    bool plain = !extension.empty() && extension.size() <= 8
        && std::all_of(extension.begin(), extension.end(),
            [](unsigned char c) { return std::isalnum(c) != 0; });
    return plain ? name + "." + extension : name;
}

bool BTXVideoManager::isInsideVideoFolder(std::string const& path) {
    auto folder = videoFolder();
    if (folder.empty() || path.empty())
        return false;
    // Only the last part of the path is joined to the folder, and the result must equal the full
    // path. For a file in a subfolder, "sub/a.mp4" is rebuilt as "a.mp4" directly in the folder,
    // which differs and is refused. The parent comparison also refuses a name that resolves to the
    // folder itself.
    auto name = std::filesystem::path(path).filename().string();
    auto inside = foundation::Sandbox::safeJoin(folder, name);
    return inside && *inside == foundation::Sandbox::absolutePath(path)
        && std::filesystem::path(*inside).parent_path() == std::filesystem::path(folder);
}

void BTXVideoManager::fetchResponseSuccessWithData(XDocElement const* root, int) {
    // Holds a reference for the length of the call, so that dropping the shared instance meanwhile
    // cannot destroy the manager under the running code.
    base::Ref<BTXVideoManager> keep(this);
    auto listed = base::Dictionary::create();
    for (auto const* video = XDoc::childElementNamed("BountixVideo", root); video;
         video = XDoc::nextSiblingNamed("BountixVideo", video)) {
        auto offer = BTXVideoObject::initWithXDoc(video);
        // Keyed by offer id, so of two listed videos with the same id the later one counts.
        listed->setObject(offer->offerID, base::Value(offer->getDictionary()));
    }
    if (auto cached = getCachedVideoDictonary()) {
        // Removals go into this copy while the loops below walk the unchanged original.
        auto kept = cached->copy();
        // Files are named by URL, so two offers with the same video share one. The locations of
        // all staying offers are gathered before anything is deleted: if offers A and B share a
        // file and only A leaves the list, B's location protects it.
        std::set<std::string> staying;
        for (auto const& [offerID, offer] : cached->entries()) {
            auto const* stays = offer.dictionary();
            if (stays && listed->contains(offerID))
                staying.insert(stringOf(*stays, BTXVideoObjDataLocation));
        }
        for (auto const& offerID : cached->keys()) {
            if (listed->contains(offerID)) {
                // Taken out of the list so that only offers without a cached video remain to be
                // downloaded. The cached entry keeps its stored values; those in the new list are
                // not copied over.
                listed->removeObjectForKey(offerID);
                continue;
            }
            auto const* offer = cached->objectForKey(offerID).dictionary();
            auto location = offer ? stringOf(*offer, BTXVideoObjDataLocation) : std::string();
            std::error_code error;
            // A file that an offer staying in the cache lists too (the same video)
            // stays.
            if (!location.empty() && staying.count(location)) {
                kept->removeObjectForKey(offerID);
                continue;
            }
            // The location comes from the stored defaults, so it is checked before deletion. The
            // error code keeps remove from throwing, and the entry is dropped whether or not the
            // file could be deleted.
            if (isInsideVideoFolder(location))
                std::filesystem::remove(location, error);
            else if (!location.empty())
                BTXLog::logWithLevel(BTXLog::Error,
                    where(__LINE__, "fetchResponseSuccessWithData")
                        + "kept a file outside the video folder: " + location);
            kept->removeObjectForKey(offerID);
        }
        defaults().setObject(base::Value(kept), BTXCachedVideoDictKey);
    }
    defaults().setObject(base::Value(listed), BTXUncachedVideoDictKey);
    auto cached = getCachedVideoDictonary();
    if (int(cached ? cached->size() : 0) < videoCacheCount_) {
        // The offers are copied into an array so that downloadIndex_ refers to a fixed order for
        // the whole chain, whatever happens to the stored dictionaries.
        unCachedVideoObjects_ = base::Array::create();
        for (auto const& [offerID, offer] : listed->entries())
            unCachedVideoObjects_->add(offer);
        downloadIndex_ = 0;
        beginVideoCaching();
    }
}

// The cached offers and their files stay as they are, and no download is started.
void BTXVideoManager::fetchResponseError(int, std::string const&, int) {
    BTXLog::logWithLevel(
        BTXLog::Error, where(__LINE__, "fetchResponseError") + "fetch repsonse error");
}

// Leaves downloadIndex_ alone, so the caller decides whether the same offer, the next one or none
// follows. Calling it with no connection open only clears the buffer and status.
void BTXVideoManager::stopDownload() {
    if (connection_)
        connection_->cancel();
    connection_ = nullptr;
    videoData_.clear();
    status_ = 0;
}

void BTXVideoManager::beginVideoCaching() {
    foundation::log("BTXVideoManager: Video caching begun with download index:%d", downloadIndex_);
    stopDownload();
    // An offer that cannot be fetched into the folder is passed over.
    for (; downloadIndex_ < int(unCachedVideoObjects_->size()); ++downloadIndex_) {
        auto const* offer = unCachedVideoObjects_->at(std::size_t(downloadIndex_)).dictionary();
        if (!offer)
            continue;
        auto url = stringOf(*offer, BTXVideoObjVideoURL);
        auto name = stringOf(*offer, BTXVideoObjFilename);
        // The URL's own file name serves only as a condition here; the file is later saved under
        // the name from cachedFileNameForURL. An empty URL fails the first test.
        if (!isWebURL(url) || !foundation::Sandbox::safeJoin(videoFolder(), name)
            || name.find('/') != std::string::npos) {
            BTXLog::logWithLevel(
                BTXLog::Error, where(__LINE__, "beginVideoCaching") + "video not fetched: " + url);
            continue;
        }
        auto request = foundation::URLRequest::requestWithURL(
            url, foundation::URLRequestCachePolicy::UseProtocolCachePolicy, 30);
        request.setMaximumBodySize(maximumVideoSize_);
        connection_ = foundation::URLConnection::connectionWithRequest(std::move(request), this);
        // The index stays on the offer being fetched, because connectionDidFinishLoading uses it
        // to find that offer again. When the loop runs out instead, the index equals the array
        // size and no connection is open.
        return;
    }
}

void BTXVideoManager::didReceiveResponse(
    foundation::URLConnection&, foundation::URLResponse const& response) {
    status_ = response.statusCode();
    // The body belongs to the latest response, so bytes gathered under an earlier one are
    // discarded.
    videoData_.clear();
}

void BTXVideoManager::didReceiveData(foundation::URLConnection&, base::Bytes const& bytes) {
    // The video is collected in memory and reaches the disk only once it is complete, which is why
    // the request carries a size limit.
    videoData_.insert(videoData_.end(), bytes.begin(), bytes.end());
}

void BTXVideoManager::downloadFailed(std::string const& reason) {
    BTXLog::logWithLevel(
        BTXLog::Error, where(__LINE__, "downloadFailed") + "video download failure: " + reason);
    // The index is not advanced and nothing is started, so the chain rests here until a new list
    // sets the index back to 0.
    stopDownload();
}

void BTXVideoManager::connectionDidFinishLoading(foundation::URLConnection&) {
    base::Ref<BTXVideoManager> keep(this);
    // Only 200 is accepted, not the whole 2xx range: a 206, for example, carries just part of a
    // file.
    if (status_ != 200) {
        downloadFailed("status " + std::to_string(status_));
        return;
    }
    auto const* listed = unCachedVideoObjects_->at(std::size_t(downloadIndex_)).dictionary();
    // The location is added to a copy, leaving the queued entry as it was listed.
    auto offer = listed->copy();
    // The connection is done, so it is released now and a later stopDownload has nothing to
    // cancel.
    connection_ = nullptr;
    auto folder = videoFolder();
    // Named by the URL's digest, so that two videos never share a file.
    auto path = foundation::Sandbox::safeJoin(
        folder, cachedFileNameForURL(stringOf(*offer, BTXVideoObjVideoURL)));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error for create_directories, so its return value is not
    // needed and only the error code is tested.
    if (folder.empty() || error || !path) {
        BTXLog::logWithLevel(BTXLog::Error,
            where(__LINE__, "connectionDidFinishLoading")
                + "cannot write to file: " + (error ? error.message() : folder));
        stopDownload();
        return;
    }
    offer->setObject(BTXVideoObjDataLocation, *path);
    // The file is written before the offer is recorded, so a failed write leaves no cached entry
    // pointing at a missing video.
    if (!foundation::AtomicFile::write(*path, videoData_)) {
        BTXLog::logWithLevel(BTXLog::Error,
            where(__LINE__, "connectionDidFinishLoading") + "cannot write to file: " + *path);
        stopDownload();
        return;
    }
    setCachedVideoObjectDict(offer, stringOf(*offer, BTXVideoObjOfferID));
    // A video is ready to be shown: the player's decoding process starts now, so that its show
    // does not wait for one to start.
    if (videoView_)
        videoView_->prepareForCachedVideo();
    videoData_.clear();
    // Advanced only after the offer is recorded. The cache is then counted afresh: with 5 wanted
    // and 4 stored the next download starts, and with 5 stored the chain ends even if offers are
    // left.
    ++downloadIndex_;
    auto cached = getCachedVideoDictonary();
    if (downloadIndex_ < int(unCachedVideoObjects_->size())
        && int(cached ? cached->size() : 0) < videoCacheCount_)
        beginVideoCaching();
}

void BTXVideoManager::didFailWithError(
    foundation::URLConnection&, foundation::URLError const& error) {
    // The failure reason is preferred for the log, with the general description standing in when
    // it is empty.
    downloadFailed(error.failureReason.empty() ? error.localizedDescription : error.failureReason);
}

}
