/*
 * Runs downloads whose connection, buffer and save name are all filed under the URL. A request
 * files its entries and starts the connection; the connection's callbacks then find the URL again
 * through urlOf, collect the bytes, and end in success or failure. Either ending first forgets the
 * URL and then tells the delegates. An event from a connection that is no longer listed finds no
 * URL and is ignored.
 */
#include <game/shell/DownloadManager.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Format.hpp>
#include <foundation/URLError.hpp>
#include <foundation/URLRequest.hpp>
#include <foundation/URLResponse.hpp>
#include <game/shell/Utilities.hpp>

#include <algorithm>
#include <fstream>

namespace game {

namespace {

constexpr double timeoutSeconds = 60;

// The address as text, for log lines only; the delegate itself is not touched.
std::string describe(DownloadManagerDelegate const* delegate) {
    return foundation::format("%p", static_cast<void const*>(delegate));
}

}

DownloadManager& DownloadManager::sharedManager() {
    return base::SharedInstance<DownloadManager>::get();
}

void DownloadManager::resetSharedManager() {
    base::SharedInstance<DownloadManager>::reset();
}

DownloadManager::~DownloadManager() {
    // Every connection was created with this manager as its delegate, so those still running are
    // cancelled before it goes.
    for (auto& [url, connection] : connectionList)
        connection->cancel();
}

void DownloadManager::addDelegate(DownloadManagerDelegate* delegate) {
    foundation::log("add delegate:%@", describe(delegate));
    // Duplicates are not filtered: a delegate added twice is told twice and has to be removed
    // twice.
    delegateArray.push_back(delegate);
}

void DownloadManager::removeDelegate(DownloadManagerDelegate* delegate) {
    auto found = std::find(delegateArray.begin(), delegateArray.end(), delegate);
    // Removing a delegate that is not registered does nothing, not even a log line.
    if (found == delegateArray.end())
        return;
    foundation::log("remove delegate:%@", describe(delegate));
    delegateArray.erase(found);
}

bool DownloadManager::requestURL(std::string const& url) {
    if (!Utilities::haveInternetConnection()) {
        foundation::log("No internet connection");
        return false;
    }
    // The URL is the key of all the tables, so a second download of it would replace the
    // connection and buffer of the first.
    if (connectionList.contains(url)) {
        foundation::log("Cannot download %@! Same task is downloading!", url);
        return false;
    }
    auto request = foundation::URLRequest::requestWithURL(
        url, foundation::URLRequestCachePolicy::UseProtocolCachePolicy, timeoutSeconds);
    auto connection = foundation::URLConnection::create(request, this, false);
    if (!connection)
        return false;
    // Filed before start(), so that a callback can find its URL from the first event on. Nothing
    // has been filed if creating the connection failed above.
    connectionList[url] = connection;
    dataList[url] = {};
    foundation::log("Start download %@", url);
    connection->start();
    return true;
}

bool DownloadManager::downloadFile(std::string const& url) {
    return downloadFile(url, fileNameOfURL(url));
}

bool DownloadManager::downloadFile(std::string const& url, std::string const& saveAsFilename) {
    if (!isSafeFileName(saveAsFilename)) {
        foundation::log(
            "Cannot download %@! \"%@\" is no file name of the data folder", url, saveAsFilename);
        return false;
    }
    if (!requestURL(url))
        return false;
    // Noted only once the request is accepted, so a refused duplicate cannot change the name under
    // which the running download will be saved.
    saveAsFilenameList[url] = saveAsFilename;
    saveFileListArray.push_back(url);
    return true;
}

std::optional<std::string> DownloadManager::saveData(
    base::Bytes const& data, std::string const& name) {
    if (!isSafeFileName(name))
        return std::nullopt;
    auto path = Utilities::getPathForSavedData(name);
    if (!path)
        return std::nullopt;
    // An existing file of the same name is replaced, not appended to.
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<char const*>(data.data()), std::streamsize(data.size()));
    // A file that could not be opened is noticed here as well, since writing to an unopened stream
    // sets its fail state.
    if (!file) {
        foundation::log("Cannot write %@", *path);
        return std::nullopt;
    }
    return path;
}

// Only the exact names "." and ".." are refused, so "a..b" passes. An embedded zero character is
// refused because a path handled as a C string would end there.
bool DownloadManager::isSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string DownloadManager::fileNameOfURL(std::string_view url) {
    auto end = url.find_first_of("?#");
    auto path = url.substr(0, end);
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path = path.substr(scheme + 3);
        auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view {} : path.substr(slash);
    }
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Finds the connection by identity, not by its request. The URL is returned as a copy, so callers
// can go on using it after forget() has erased the key.
std::string DownloadManager::urlOf(foundation::URLConnection const& connection) const {
    for (auto const& [url, running] : connectionList) {
        if (running.get() == &connection)
            return url;
    }
    return {};
}

// Clears every trace of the URL, after which it may be requested again. The argument must not
// refer to a key inside these tables, because it is still needed after the first erase.
void DownloadManager::forget(std::string const& url) {
    connectionList.erase(url);
    dataList.erase(url);
    saveAsFilenameList.erase(url);
    std::erase(saveFileListArray, url);
}

// Delegates added or removed while the news goes out: only those registered when it
// began and still registered are told.
void DownloadManager::tellFailure(std::string const& url) {
    // A delegate may reset the shared manager while being told; this reference keeps the object
    // alive, since the loop reads delegateArray again after each call.
    base::Ref<DownloadManager> keep(this);
    auto delegates = delegateArray;
    for (auto* delegate : delegates) {
        if (std::find(delegateArray.begin(), delegateArray.end(), delegate) != delegateArray.end())
            delegate->downloadDidFail(url);
    }
}

void DownloadManager::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    auto url = urlOf(connection);
    if (url.empty())
        return;
    int status = response.statusCode();
    if (status < 200 || status > 299) {
        if (status == 404)
            foundation::log("404 not found! %@", url);
        else
            foundation::log("Download failed with status %d! %@", status, url);
        connection.cancel();
        // Forgotten before the delegates hear of it, so one of them can request the same URL again
        // from within its callback.
        forget(url);
        tellFailure(url);
        return;
    }
    // Bytes gathered under an earlier response of this connection are dropped, so the buffer holds
    // only the body that follows.
    dataList[url].clear();
}

void DownloadManager::didReceiveData(
    foundation::URLConnection& connection, base::Bytes const& data) {
    auto url = urlOf(connection);
    if (url.empty())
        return;
    auto& buffer = dataList[url];
    // The body may come in several pieces, joined here in the order they arrive.
    buffer.insert(buffer.end(), data.begin(), data.end());
}

void DownloadManager::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const& error) {
    auto url = urlOf(connection);
    if (url.empty())
        return;
    foundation::log(
        "Connection failed! Error - %@ %@", error.localizedDescription, error.failingURL);
    forget(url);
    tellFailure(url);
}

void DownloadManager::connectionDidFinishLoading(foundation::URLConnection& connection) {
    auto url = urlOf(connection);
    if (url.empty())
        return;
    base::Ref<DownloadManager> keep(this);
    // Moved out of the table because forget() erases the buffer, while the delegates still need
    // the bytes.
    auto data = std::move(dataList[url]);
    foundation::log("Download Succeeded! %@\nReceived %d bytes of data", url, int(data.size()));
    if (std::find(saveFileListArray.begin(), saveFileListArray.end(), url)
        != saveFileListArray.end()) {
        auto name = saveAsFilenameList.contains(url) ? saveAsFilenameList[url] : fileNameOfURL(url);
        // A download that arrived but could not be saved counts as failed: the delegates get
        // downloadDidFail and not downloadDidFinish.
        if (!saveData(data, name)) {
            forget(url);
            tellFailure(url);
            return;
        }
    }
    forget(url);
    auto delegates = delegateArray;
    for (auto* delegate : delegates) {
        if (std::find(delegateArray.begin(), delegateArray.end(), delegate) != delegateArray.end())
            delegate->downloadDidFinish(url, data);
    }
}

}
