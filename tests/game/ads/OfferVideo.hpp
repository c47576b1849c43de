#pragma once

#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/Value.hpp>

#include <string>

namespace test {

// The offer wall's video player made, with one offer cached, "o1", whose movie lies at that
// path: 25 Vov Azavuz for watching "Salon Saga", the bundle's icon, and two buttons, Install
// and Visit Site.
inline void cacheOfferVideo(std::string const& movie) {
    using namespace ads::bountix;
    BountixConnect::initVideoAdWithDelegate(nullptr);
    auto button = [](char const* label, char const* url) {
        return base::Value(base::Dictionary::create(
            {{BTXVideoButtonLabelKey, label}, {BTXVideoButtonURLKey, url}}));
    };
    BTXVideoManager::sharedBTXVideoManager().setCachedVideoObjectDict(
        base::Dictionary::create({{BTXVideoObjDataLocation, movie},
            {BTXVideoObjButtons,
                base::Value(base::Array::create({button("Install", "apps.example/salon"),
                    button("Visit Site", "https://salon.example")}))},
            {BTXVideoObjCurrencyAmount, "25"}, {BTXVideoObjCurrencyName, "Vov Azavuz"},
            {BTXVideoObjName, "Salon Saga"}, {BTXVideoObjIconURL, "NO_ICON"}}),
        "o1");
}

}
