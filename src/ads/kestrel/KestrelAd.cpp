/*
 * Builds ads, writes them to a keyed archive and reads them back, and turns the cookie, an image
 * digest and the ad itself into text for reports and logs. Decoding and encoding are mirror images
 * that share nothing but their key strings, so a field added or renamed in one has to change in
 * the other as well.
 */
#include <ads/kestrel/KestrelAd.hpp>

#include <ads/kestrel/KestrelAdCoding.hpp>

#include <analytics/KestrelUtil.hpp>

#include <foundation/Digest.hpp>
#include <foundation/Format.hpp>
#include <foundation/Hex.hpp>

namespace ads::kestrel {

base::Ref<KestrelAd> KestrelAd::create() {
    return base::make<KestrelAd>();
}

// Reads each field under the same key and number width that encodeWithCoder uses. Changing a key
// here would lose that value from archives already written. The image stays null until setAdImage
// is called.
base::Ref<KestrelAd> KestrelAd::initWithCoder(foundation::KeyedUnarchiver& coder) {
    auto ad = create();
    ad->adId_ = decodeOptionalNumber<std::int64_t>(coder, "adId");
    ad->projectId_ = decodeOptionalNumber<std::int64_t>(coder, "projectId");
    ad->adText_ = decodeOptionalString(coder, "adText");
    ad->advertiser_ = decodeOptionalString(coder, "advertiser");
    ad->canvasId_ = decodeOptionalNumber<std::int64_t>(coder, "canvasId");
    ad->imageId_ = decodeOptionalNumber<std::int64_t>(coder, "imageId");
    ad->adCookieSize_ = decodeOptionalNumber<std::uint8_t>(coder, "adCookieSize");
    ad->adCookie_ = decodeOptionalData(coder, "adCookie");
    ad->appDescription_ = decodeOptionalString(coder, "appDescription");
    ad->appPrice_ = decodeOptionalNumber<std::int32_t>(coder, "appPrice");
    return ad;
}

void KestrelAd::encodeWithCoder(foundation::KeyedArchiver& coder) {
    analytics::KestrelUtil::debugLog("KestrelAdLoop: Encode KestrelAd");
    encodeOptional(coder, adId_, "adId");
    encodeOptional(coder, projectId_, "projectId");
    encodeOptional(coder, adText_, "adText");
    encodeOptional(coder, advertiser_, "advertiser");
    encodeOptional(coder, canvasId_, "canvasId");
    encodeOptional(coder, imageId_, "imageId");
    // The size is archived as its own number and is not derived from the cookie's length, so the
    // two fields stay independent through a round trip.
    encodeOptional(coder, adCookieSize_, "adCookieSize");
    encodeOptional(coder, adCookie_, "adCookie");
    encodeOptional(coder, appDescription_, "appDescription");
    encodeOptional(coder, appPrice_, "appPrice");
}

std::string KestrelAd::cookieString(std::optional<base::Bytes> const& cookie) {
    // Bytes 0x0A 0xFF give "0aff".
    return cookie ? foundation::Hex::encode(*cookie) : std::string();
}

std::string KestrelAd::adCookieString() const {
    return cookieString(adCookie_);
}

void KestrelAd::md5(std::uint8_t const* bytes, std::size_t length) {
    if (!bytes)
        return;
    auto digest = foundation::Digest::md5(foundation::ByteView(bytes, length));
    std::string text;
    // The padding to two digits keeps the text at a fixed length: byte 0x0A adds "0A", where an
    // unpadded format would add only "A".
    for (auto byte : digest)
        text += foundation::format("%02X", int(byte));
    analytics::KestrelUtil::debugLog("KestrelAdLoop: Image data MD5: %@", text);
}

std::string KestrelAd::description() const {
    return foundation::format("<KestrelAd: adId[%@]>", describeNumber(adId_));
}

}
