/*
 * Runs one request at a time and gathers its reply in a buffer, which a failure or the next
 * connect empties.
 */
#include <ads/meridian/MERAnalytics.hpp>

#include <base/SharedInstance.hpp>

#include <utility>

namespace ads::meridian {

MERAnalytics& MERAnalytics::shared() {
    return base::SharedInstance<MERAnalytics>::get();
}

void MERAnalytics::connect(foundation::URLRequest request) {
    // Stopped before the buffer is emptied, so two replies do not mix.
    if (connection_)
        connection_->cancel();
    connectionData_.clear();
    connection_ = foundation::URLConnection::create(std::move(request), this);
}

void MERAnalytics::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    connectionData_.insert(connectionData_.end(), data.begin(), data.end());
}

void MERAnalytics::didFailWithError(foundation::URLConnection&, foundation::URLError const&) {
    connectionData_.clear();
}

}
