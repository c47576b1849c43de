/*
 * Collects the parameters of an API call, signs them and encodes them as a form. Body, query and
 * device values go in first and signWithAppId comes last, because the digest covers only what is
 * present at that moment. Signing sorts the pairs by key while encoding keeps the order of
 * setting, so that order does not affect the digest.
 */
#include <ads/marquee/MQAPIRequest.hpp>

#include <ads/marquee/MQConfiguration.hpp>

#include <base/SharedValue.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Locale.hpp>
#include <foundation/Strings.hpp>
#include <ui/Device.hpp>

#include <algorithm>
#include <cstdlib>

namespace ads::marquee {

namespace {

// The override shared by all callers of MQDeviceInfo::current(); while it is empty, the platform
// is read.
std::optional<MQDeviceInfo>& installedInfo() {
    static std::optional<MQDeviceInfo> info;
    return info;
}

}

// A linear search keeps keys unique and in their first place: a=1, b=2 and then a=3 leaves a=3,
// b=2.
void MQParams::set(std::string key, std::string value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// Null means the key is absent. The pointer leads into the list itself, so it must not be kept
// across a later set, which can move or change the entries.
std::string const* MQParams::find(std::string_view key) const {
    for (auto const& entry : entries_) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

MQDeviceInfo MQDeviceInfo::current() {
    // An override replaces the whole record; its absent fields are not filled from the platform.
    if (installedInfo())
        return *installedInfo();
    MQDeviceInfo info;
    auto& device = ui::Device::currentDevice();
    info.model = device.isPad() ? "iPad" : "iPhone";
    info.os = device.systemVersion();
    info.ui = int(device.userInterfaceIdiom());
    auto locale = foundation::currentLocaleCodes();
    info.country = std::move(locale.country);
    info.language = std::move(locale.language);
    auto version = foundation::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");
    if (auto const* text = version.string())
        info.bundle = *text;
    return info;
}

void MQDeviceInfo::setOverride(std::optional<MQDeviceInfo> info) {
    // Only installing an override lists a reset. The reset passes nothing here, so it lists no
    // further one.
    if (info)
        base::listValueReset([] { setOverride(std::nullopt); });
    installedInfo() = std::move(info);
}

base::Ref<MQAPIRequest> MQAPIRequest::requestWithController(
    std::string controller, std::string action) {
    return base::make<MQAPIRequest>(std::move(controller), std::move(action));
}

void MQAPIRequest::appendBodyArgumentKey(std::string key, std::string value) {
    // Creating the body also decides the HTTP method: the connection sends a POST whenever a body
    // is present, even an empty one.
    if (!body_)
        body_.emplace();
    body_->set(std::move(key), std::move(value));
}

void MQAPIRequest::appendQueryArgumentKey(std::string key, std::string value) {
    if (!query_)
        query_.emplace();
    query_->set(std::move(key), std::move(value));
}

void MQAPIRequest::appendDeviceInfoParams() {
    auto info = MQDeviceInfo::current();
    appendBodyArgumentKey("model", info.model);
    appendBodyArgumentKey("os", info.os);
    appendBodyArgumentKey("ui", std::to_string(info.ui));
    // Read from the configuration at this moment, so MQConfiguration::setUp has to run before the
    // device values are added.
    appendBodyArgumentKey("uuid", MQConfiguration::current().installationIdentifier);
    if (info.country)
        appendBodyArgumentKey("country", *info.country);
    if (info.language)
        appendBodyArgumentKey("language", *info.language);
    if (info.bundle)
        appendBodyArgumentKey("bundle", *info.bundle);
    appendBodyArgumentKey("sdk", SDKVersion);
}

std::string MQAPIRequest::serializeDictionaryToStringForSignature(MQParams const& dictionary) {
    std::vector<MQParams::Entry const*> sorted;
    for (auto const& entry : dictionary.entries()) {
        // Skipping these two lets a request be signed again with the same digest, since the pairs
        // added by the first signing stay out of the text.
        if (entry.first != "app" && entry.first != "signature")
            sorted.push_back(&entry);
    }
    // Keys compare byte by byte, so "Z" comes before "a". They are unique within one MQParams,
    // which leaves no ties to settle.
    std::sort(sorted.begin(), sorted.end(),
        [](auto const* left, auto const* right) { return left->first < right->first; });
    std::string text;
    for (auto const* entry : sorted)
        text += entry->first + ":" + entry->second + ";";
    return text;
}

std::string MQAPIRequest::signatureText(
    std::string const& appId, std::string const& appSignature) const {
    // For controller "ads", action "get", body b=2, a=1 and one extra value "x" the text begins
    // "controller:ads;action:get;a:1;b:2;0:x;" and ends with the app and signature pairs. Query
    // pairs would stand before the body's, each group sorted by itself.
    std::string text = "controller:" + controller_ + ";action:" + action_ + ";";
    if (query_)
        text += serializeDictionaryToStringForSignature(*query_);
    if (body_)
        text += serializeDictionaryToStringForSignature(*body_);
    if (params_) {
        // Extra values have no keys, so their position from 0 stands in for one, and changing
        // their order changes the digest.
        for (std::size_t index = 0; index < params_->size(); ++index)
            text += std::to_string(index) + ":" + (*params_)[index] + ";";
    }
    text += "app:" + appId + ";signature:" + appSignature + ";";
    return text;
}

void MQAPIRequest::signWithAppId(std::string const& appId, std::string const& appSignature) {
    auto digest = foundation::Digest::hashHex(
        foundation::Digest::Algorithm::MD5, signatureText(appId, appSignature));
    // Both pairs go into the body, so even a call without parameters has one after signing and
    // goes out as a POST.
    appendBodyArgumentKey("app", appId);
    appendBodyArgumentKey("signature", std::move(digest));
}

std::string MQEncodePairs(MQParams const& pairs) {
    std::string text;
    for (auto const& [key, value] : pairs.entries()) {
        // Escaping both sides keeps separators inside the data apart from those of the form: key
        // "a b" with value "1&2" becomes "a%20b=1%262&".
        text += foundation::addingStrictPercentEscapes(key);
        text += '=';
        text += foundation::addingStrictPercentEscapes(value);
        text += '&';
    }
    return text;
}

}
