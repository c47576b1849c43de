/*
 * Follows one showing of an ad from creation to its last result as a growing list of timed states.
 * A change first appends its state, then hands the session a fresh byte snapshot of the whole
 * impression, then calls the callback URLs the parser finds for it. That order matters, because
 * both the snapshot and the URLs read the newest state from the end of the list. Creation records
 * a snapshot but calls no URL. The ad network's domain is shared by all impressions and guarded by
 * a mutex; an impression's own fields have no lock.
 */
#include <ads/kestrel/KestrelAdImpression.hpp>

#include <ads/kestrel/KestrelAdCoding.hpp>
#include <ads/kestrel/KestrelAdParser.hpp>

#include <analytics/KestrelDates.hpp>
#include <analytics/KestrelProtocolData.hpp>
#include <analytics/KestrelSession.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedValue.hpp>

#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLParts.hpp>

#include <mutex>

namespace ads::kestrel {

using analytics::KestrelProtocolData;
using analytics::KestrelSession;
using analytics::KestrelUtil;

namespace {

// Guards ownDomain, which is set and read through static methods and so is not tied to one
// impression.
std::mutex domainMutex;
// While this is none, no callback host counts as the ad network's own, and callbacks carry only a
// time.
std::optional<std::string> ownDomain;

// Wall-clock time for the "ats" field of callbacks; the times kept with the states count from the
// session start instead.
std::int64_t nowMillis() {
    return KestrelProtocolData::millisecondsSince1970(analytics::KestrelDates::now());
}

// A query value, escaped on its own so that no character of it can end the field
// or start another; none prints as the platform prints nothing.
std::string queryValue(std::optional<std::string> const& text) {
    // The "(null)" text is added without escaping, so a missing value and a real text "(null)"
    // look different in the query as long as the escaping covers brackets.
    return text ? foundation::addingStrictPercentEscapes(*text) : std::string("(null)");
}

}

// ---- construction

base::Ref<KestrelAdImpression> KestrelAdImpression::initWithHook(std::optional<std::string> hook,
    std::optional<std::int64_t> adFormat, base::Ref<KestrelParser> parser) {
    auto impression = base::make<KestrelAdImpression>();
    // Read once and used for both the impression and its first state, so the two times are equal.
    impression->timeIntervalSinceSessionStart_ = currentSessionTime();
    impression->hook_ = std::move(hook);
    impression->adFormat_ = adFormat;
    impression->parser_ = std::move(parser);
    impression->adStates_.push_back(
        KestrelAdState::initWithState(stateCreated, impression->timeIntervalSinceSessionStart_));
    // Recorded before any ad is attached, so the session also knows of requests that never get
    // one.
    impression->record(impression->data());
    return impression;
}

base::Ref<KestrelAdImpression> KestrelAdImpression::initWithAdSpaceName(
    std::optional<std::string> adSpaceName, std::optional<std::int64_t> campaignId,
    std::optional<std::int64_t> creativeId, std::optional<std::int64_t> adFormat,
    base::Ref<KestrelParser> parser) {
    auto impression = base::make<KestrelAdImpression>();
    impression->timeIntervalSinceSessionStart_ = currentSessionTime();
    impression->adSpaceName_ = std::move(adSpaceName);
    impression->campaignId_ = campaignId;
    impression->creativeId_ = creativeId;
    impression->adFormat_ = adFormat;
    // The type is fixed at creation here, so even a result that arrives before an ad is recorded
    // in the ad spot layout.
    impression->adType_ = typeAdSpot;
    impression->parser_ = std::move(parser);
    impression->adStates_.push_back(
        KestrelAdState::initWithState(stateCreated, impression->timeIntervalSinceSessionStart_));
    impression->record(impression->data());
    return impression;
}

// ---- archive

base::Ref<KestrelAdImpression> KestrelAdImpression::initWithCoder(
    foundation::KeyedUnarchiver& coder) {
    auto impression = base::make<KestrelAdImpression>();
    // The time is archived as a double, which holds whole numbers exactly up to 2^53; the cast
    // brings it back to an integer.
    impression->timeIntervalSinceSessionStart_
        = std::int64_t(coder.decodeDoubleForKey("timeIntervalSinceSessionStart"));
    impression->hook_ = decodeOptionalString(coder, "hook");
    impression->adId_ = decodeOptionalNumber<std::int64_t>(coder, "adId");
    impression->canvasId_ = decodeOptionalNumber<std::int64_t>(coder, "canvasId");
    impression->adCookie_ = decodeOptionalData(coder, "adCookie");
    impression->adResult_ = decodeOptionalNumber<std::int64_t>(coder, "adResult");
    impression->adFormat_ = decodeOptionalNumber<std::int64_t>(coder, "adFormat");
    impression->adType_ = decodeOptionalNumber<int>(coder, "adType");
    impression->adStates_ = coder.decodeObjectsForKey<KestrelAdState>("adStates");
    impression->parser_ = coder.decodeObjectForKey<KestrelAdParser>("parser");
    impression->adSpaceName_ = decodeOptionalString(coder, "adSpaceName");
    impression->campaignId_ = decodeOptionalNumber<std::int64_t>(coder, "campaignId");
    impression->creativeId_ = decodeOptionalNumber<std::int64_t>(coder, "creativeId");

    // An archive without a format, or with one that does not fit, gets format 0, so after decoding
    // the field is never none.
    if (!impression->adFormat_)
        impression->adFormat_ = 0;
    // The older stored form kept a single result code instead of the states.
    if (impression->adStates_.empty()) {
        auto time = impression->timeIntervalSinceSessionStart_;
        auto result = impression->adResult_.value_or(0);
        // A positive old code implies that the impression had been created first, so the
        // translation of code 0 goes in front. Code 5 gives two states, from 0 and 5; code 0 or a
        // missing one gives a single state, from 0. Both share the impression's time, the only one
        // the old form has.
        if (result > 0)
            impression->adStates_.push_back(KestrelAdState::initWithState(
                KestrelAdState::translateAdStateFromOldToNew(0), time));
        // The code is narrowed to int only after the range check. Codes below 0 or above 1000 all
        // become -1: 2000 gives the translations of 0 and -1, while -3 gives that of -1 alone.
        int old = result < 0 || result > 1000 ? -1 : int(result);
        impression->adStates_.push_back(
            KestrelAdState::initWithState(KestrelAdState::translateAdStateFromOldToNew(old), time));
    }
    return impression;
}

void KestrelAdImpression::encodeWithCoder(foundation::KeyedArchiver& coder) {
    // Must stay a double, since initWithCoder reads this key with decodeDoubleForKey.
    coder.encodeDouble(double(timeIntervalSinceSessionStart_), "timeIntervalSinceSessionStart");
    encodeOptional(coder, hook_, "hook");
    encodeOptional(coder, adId_, "adId");
    encodeOptional(coder, canvasId_, "canvasId");
    encodeOptional(coder, adCookie_, "adCookie");
    encodeOptional(coder, adResult_, "adResult");
    encodeOptional(coder, adFormat_, "adFormat");
    encodeOptional(coder, adType_, "adType");
    coder.encodeObject(adStates_, "adStates");
    // The member has the general parser type, but the archive is read back as a KestrelAdParser,
    // so it is cast to that class before being written.
    coder.encodeObject(base::ref_cast<KestrelAdParser>(parser_), "parser");
    encodeOptional(coder, adSpaceName_, "adSpaceName");
    encodeOptional(coder, campaignId_, "campaignId");
    encodeOptional(coder, creativeId_, "creativeId");
}

// ---- state changes

void KestrelAdImpression::appendState(int state) {
    // States are only added at the end, which keeps them in the order they happened; currentState
    // and the callback query rely on this.
    adStates_.push_back(KestrelAdState::initWithState(state, currentSessionTime()));
}

void KestrelAdImpression::record(base::Bytes const& snapshot) const {
    // With no current session the snapshot is dropped. It is a finished byte copy, so states added
    // later show up only in the next snapshot, which repeats the earlier states too.
    if (auto session = KestrelSession::currentSession())
        session->recordAdImpression(snapshot);
}

void KestrelAdImpression::updateWithAd(KestrelAd const& ad) {
    adId_ = ad.adId();
    canvasId_ = ad.canvasId();
    adCookie_ = ad.adCookie();
    adType_ = typeApp;
    appendState(stateAdAttached);
    record(data());
    // No cookies are known when an ad is attached, so the three null maps add nothing to the
    // query.
    invokeAdStateCallback(nullptr, nullptr, nullptr);
}

void KestrelAdImpression::updateWithVideoAd(KestrelVideoAdInfo const& ad) {
    adId_ = ad.adId;
    adCookie_ = ad.adCookie;
    // A canvas id left from an earlier ad would otherwise go out with the video; cleared, it is
    // written as 0 in the snapshot and "(null)" in the query.
    canvasId_.reset();
    adType_ = typeVideo;
    appendState(stateAdAttached);
    record(data());
    invokeAdStateCallback(nullptr, nullptr, nullptr);
}

void KestrelAdImpression::updateWithAdSpotAd(KestrelAdSpotAdInfo const& ad) {
    adSpaceName_ = ad.adSpaceName;
    campaignId_ = ad.campaignId;
    creativeId_ = ad.creativeId;
    // Set before the callback runs, because the type decides which group of ids the query carries.
    // Any ad or canvas id still held is left out of an ad spot query.
    adType_ = typeAdSpot;
    appendState(stateAdAttached);
    record(data());
    invokeAdStateCallback(nullptr, nullptr, nullptr);
}

void KestrelAdImpression::updateWithResult(int state, KestrelCookies const* pubCookies,
    KestrelCookies const* advCookies, KestrelCookies const* sysCookies) {
    appendState(state);
    // The two layouts start with different fields, so the type picks the one that matches the ids
    // this impression holds.
    record(adType_ == typeAdSpot ? adSpotData() : data());
    invokeAdStateCallback(pubCookies, advCookies, sysCookies);
}

// ---- queries

int KestrelAdImpression::currentState() const {
    // An empty list counts as state 0.
    return adStates_.empty() ? 0 : adStates_.back()->state();
}

void KestrelAdImpression::appendStates(
    std::vector<base::Ref<KestrelAdState>> const& states, base::Bytes& data) {
    // The count goes first so that a reader knows how many pairs of one state byte and one long
    // time follow.
    KestrelProtocolData::appendUshort(std::uint16_t(states.size()), data);
    for (auto const& state : states) {
        // Only the low eight bits are written: state 200 goes out as the signed byte -56, which
        // has the same bits.
        KestrelProtocolData::appendByte(std::int8_t(std::uint8_t(state->state())), data);
        KestrelProtocolData::appendLong(state->timeIntervalSinceSessionStart(), data);
    }
}

// The fields have no names in the result, so their order is the format. A missing number is
// written as 0 and a missing cookie as empty data, which keeps the later fields in place.
base::Bytes KestrelAdImpression::data() const {
    base::Bytes data;
    KestrelProtocolData::appendString(hook_, data);
    KestrelProtocolData::appendByte(std::int8_t(std::uint8_t(adFormat_.value_or(0))), data);
    KestrelProtocolData::appendLong(adId_.value_or(0), data);
    KestrelProtocolData::appendLong(canvasId_.value_or(0), data);
    KestrelProtocolData::appendTinyData(adCookie_.value_or(base::Bytes {}), data);
    appendStates(adStates_, data);
    return data;
}

// The ad spot layout: space name, campaign and creative come first and the format after them, with
// no cookie. The state list at the end is the same as in data().
base::Bytes KestrelAdImpression::adSpotData() const {
    base::Bytes data;
    KestrelProtocolData::appendString(adSpaceName_, data);
    KestrelProtocolData::appendLong(campaignId_.value_or(0), data);
    KestrelProtocolData::appendLong(creativeId_.value_or(0), data);
    KestrelProtocolData::appendByte(std::int8_t(std::uint8_t(adFormat_.value_or(0))), data);
    appendStates(adStates_, data);
    return data;
}

std::string KestrelAdImpression::adCookieString() const {
    return KestrelAd::cookieString(adCookie_);
}

std::int64_t KestrelAdImpression::currentSessionTime() {
    auto session = KestrelSession::currentSession();
    // Without a session there is no start to measure from, so the times of states added then are
    // 0.
    if (!session)
        return 0;
    return KestrelProtocolData::timeIntervalFrom(
        session->startTime(), analytics::KestrelDates::now());
}

// ---- callback URLs

std::string KestrelAdImpression::buildCookieQueryString(
    KestrelCookies const* cookies, std::string const& prefix) {
    std::string query;
    // A null map and an empty one both give an empty text, so callers can append the result
    // without a check.
    if (!cookies)
        return query;
    for (auto const& [key, value] : *cookies) {
        // Key and value are escaped separately, leaving the separators intact: prefix "pub", key
        // "level" and value "a&b" give "&pub_level=a%26b". The prefix itself is not escaped and
        // must already be fit for a query.
        query += "&" + prefix + "_" + foundation::addingStrictPercentEscapes(key) + "="
            + foundation::addingStrictPercentEscapes(value);
    }
    return query;
}

std::optional<std::string> KestrelAdImpression::getRootDomain(std::string const& url) {
    auto parts = foundation::URLParts::parse(url);
    if (!parts || parts->host.empty())
        return std::nullopt;
    auto labels = foundation::componentsSeparatedBy(parts->host, ".");
    // A host of one label has no root domain, and the check also keeps the index below from going
    // under zero. Otherwise the last two labels are kept: labels a, b and c give "b.c".
    if (labels.size() < 2)
        return std::nullopt;
    return labels[labels.size() - 2] + "." + labels.back();
}

void KestrelAdImpression::setAdNetworkDomain(std::optional<std::string> domain) {
    // Noted before the move below empties the parameter's text.
    bool const set = domain.has_value();
    {
        std::lock_guard lock(domainMutex);
        ownDomain = std::move(domain);
    }
    // Setting a value lists a reset that clears it again. The reset passes none, so it lists
    // nothing further, and the mutex is already released here because the reset's own call takes
    // it.
    if (set)
        base::listValueReset([] { setAdNetworkDomain(std::nullopt); });
}

std::optional<std::string> KestrelAdImpression::adNetworkDomain() {
    std::lock_guard lock(domainMutex);
    // Returns a copy made under the lock, so the caller can go on using it while another thread
    // sets a new domain.
    return ownDomain;
}

std::string KestrelAdImpression::buildAdCallBackQueryString(KestrelCookies const* pubCookies,
    KestrelCookies const* advCookies, KestrelCookies const* sysCookies) const {
    std::string query;
    // An impression with no type yet is treated as type 0 and so sends the hook, ad and canvas
    // ids.
    int type = adType_.value_or(0);
    if (type >= 0 && type <= 2) {
        query += "&hid=" + queryValue(hook_);
        query += "&adid=" + describeNumber(adId_);
        query += "&cid=" + describeNumber(canvasId_);
    } else if (type == typeAdSpot) {
        query += "&caid=" + describeNumber(campaignId_);
        query += "&crid=" + describeNumber(creativeId_);
        query += "&apid=" + queryValue(adSpaceName_);
    }
    auto session = KestrelSession::currentSession();
    query += "&apik=" + queryValue(session ? std::optional(session->apiKey()) : std::nullopt);
    query += "&ac=" + adCookieString();
    query += "&pid=" + queryValue(KestrelSession::phoneID());
    // Stays 0 both without a session and with one that has no start time.
    std::int64_t sessionStart = 0;
    if (session) {
        if (auto start = session->startTime())
            sessionStart = KestrelProtocolData::millisecondsSince1970(*start);
    }
    query += foundation::format("&sid=%lld", sessionStart);
    query += foundation::format("&its=%lld", timeIntervalSinceSessionStart_);
    query += foundation::format("&ats=%lld", nowMillis());
    query += "&adf=" + describeNumber(adFormat_);
    query += foundation::format("&asid=%d", currentState());
    // The newest state is already in "asid", so only the earlier ones are listed here, oldest
    // first. States 2, 4 and 5 at times 0, 300 and 900 give "&asid=5&pas=2-0&pas=4-300". Writing i
    // + 1 on the left keeps an empty list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < adStates_.size(); ++i) {
        query += foundation::format(
            "&pas=%d-%lld", adStates_[i]->state(), adStates_[i]->timeIntervalSinceSessionStart());
    }
    query += buildCookieQueryString(pubCookies, "pub");
    query += buildCookieQueryString(advCookies, "adv");
    query += buildCookieQueryString(sysCookies, "sys");
    return query;
}

std::string KestrelAdImpression::joinCallbackUrl(std::string base, std::string const& suffix) {
    if (suffix.empty())
        return base;
    if (base.find('?') == std::string::npos)
        base += "?";
    // Exactly one separator must stand between base and suffix. A base ending in "?" or "&" drops
    // the suffix's leading "&"; otherwise one is kept or added. So "u" and "&a=1" give "u?a=1",
    // and "u?k=2" and "a=1" give "u?k=2&a=1".
    if (!base.empty() && (base.back() == '?' || base.back() == '&')) {
        base += suffix.front() == '&' ? suffix.substr(1) : suffix;
    } else {
        base += suffix.front() == '&' ? suffix : "&" + suffix;
    }
    return base;
}

void KestrelAdImpression::invokeAdStateCallback(KestrelCookies const* pubCookies,
    KestrelCookies const* advCookies, KestrelCookies const* sysCookies) {
    if (!parser_) {
        KestrelUtil::debugLog("No valid parser available to retrieve ad state callbacks");
        return;
    }
    // The parser chooses the callbacks from the impression as it is now, so the new state must
    // already be appended.
    auto callbacks = parser_->adStateCallbacksFor(*this);
    if (!callbacks || callbacks->count() == 0)
        return;
    // Built once and shared, so the callbacks of one state change that get the full query all
    // carry the same time and ids.
    auto query = buildAdCallBackQueryString(pubCookies, advCookies, sysCookies);
    auto domain = adNetworkDomain();
    for (auto const& callback : callbacks->callbacks()) {
        if (!callback->callbackUrlBase())
            continue;
        auto const& base = *callback->callbackUrlBase();
        auto root = getRootDomain(base);
        // The client's ids, key and cookies go to the ad network's own servers only.
        bool own = root && domain && foundation::caseInsensitiveCompare(*root, *domain) == 0;
        auto suffix = own ? query : foundation::format("ats=%lld", nowMillis());
        // The URL carries the key and cookies: it is never written to the log.
        KestrelUtil::debugLog(
            "KestrelAdLoop: Sending ad state callback for state[%d]", currentState());
        KestrelSession::asyncNotifyAdStateCompleted(joinCallbackUrl(base, suffix));
    }
}

}
