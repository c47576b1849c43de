/*
 * Splits an ad request into a base class with what the host may set and a final class with what
 * the loading code adds. The fields all live in the base, and its constructor is protected, so a
 * request is made through request() or copied through copy(). Optional fields tell "not set" from
 * "set but empty", and that difference reaches the parameters.
 */
#pragma once

#include <ads/Forward.hpp>
#include <ads/adnoria/ADNLocation.hpp>

#include <base/Object.hpp>
#include <base/Ref.hpp>
#include <base/Value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ads::adnoria {

// An ad request as the host fills it: test devices, gender, birthday, keywords,
// location and extra parameters. Every request is an ADNRequestPrivate, which also
// carries what the loading controller sets and builds the parameter dictionary.
// Owned by whoever holds it; main thread.
class ADNRequest : public base::Object {
public:
    // These values also select the gender text; a number outside Male and Female sends no gender.
    enum Gender { Unknown = 0, Male = 1, Female = 2 };

    static base::Ref<ADNRequestPrivate> request();
    // "anma-sdk-i-v4.1.0".
    static std::string const& sdkVersion();

    // Copies the host's settings and the interstitial flag, but not the counter.
    base::Ref<ADNRequestPrivate> copy() const;

    std::optional<std::vector<std::string>> const& testDevices() const { return testDevices_; }
    // Passing nullopt clears the list.
    void setTestDevices(std::optional<std::vector<std::string>> devices) {
        testDevices_ = std::move(devices);
    }
    bool isTesting() const { return testing_; }
    void setTesting(bool testing) { testing_ = testing; }
    base::Ref<base::Dictionary> const& additionalParameters() const {
        return additionalParameters_;
    }
    // Keeps a reference to the given dictionary, so edits the caller makes afterwards are still
    // sent.
    void setAdditionalParameters(base::Ref<base::Dictionary> parameters) {
        additionalParameters_ = std::move(parameters);
    }
    int gender() const { return gender_; }
    void setGender(int gender) { gender_ = gender; }
    std::optional<base::Date> const& birthday() const { return birthday_; }
    void setBirthday(std::optional<base::Date> birthday) { birthday_ = birthday; }
    void setBirthdayWithMonth(int month, int day, int year);
    std::optional<std::vector<std::string>> const& keywords() const { return keywords_; }
    // An empty list is still sent as an empty "kw"; nullopt leaves the key out.
    void setKeywords(std::optional<std::vector<std::string>> keywords) {
        keywords_ = std::move(keywords);
    }
    // An empty keyword is ignored.
    void addKeyword(std::string const& keyword);
    // Replaces any earlier location, including one given as a description, since a request holds a
    // single location.
    void setLocationWithLatitude(float latitude, float longitude, float accuracy);
    void setLocationWithDescription(std::string const& description);
    std::string description() const;

protected:
    ADNRequest() = default;

    std::optional<std::vector<std::string>> testDevices_;
    bool testing_ {false};
    base::Ref<base::Dictionary> additionalParameters_;
    int gender_ {Unknown};
    std::optional<base::Date> birthday_;
    base::Ref<ADNLocation> location_;
    std::optional<std::vector<std::string>> keywords_;
    // Has no accessor in the base class, so it is set through ADNRequestPrivate.
    bool interstitialAd_ {false};
    // Sent as "preqs" with the parameters; it is set from outside and building the parameters does
    // not raise it.
    int counter_ {0};
};

// Adds no fields of its own, just access to the base's and the conversions into request
// parameters.
class ADNRequestPrivate final : public ADNRequest {
public:
    static base::Ref<ADNRequestPrivate> initWithRequest(ADNRequest const& request);

    base::Ref<ADNLocation> const& location() const { return location_; }
    void setLocation(base::Ref<ADNLocation> location) { location_ = std::move(location); }
    bool isInterstitialAd() const { return interstitialAd_; }
    void setInterstitialAd(bool interstitial) { interstitialAd_ = interstitial; }
    int counter() const { return counter_; }
    void setCounter(int counter) { counter_ = counter; }

    // Gives "m" or "f", or nullopt when the gender is neither, so the caller can leave the key
    // out.
    std::optional<std::string> genderString() const;
    std::optional<std::string> birthdayString() const;
    base::Ref<base::Dictionary> parameters();
    // Empty when no signal text is available.
    base::Ref<base::Dictionary> spamSignals() const;

    static int requestTypeFromString(std::string_view type);
    static bool deviceAtLeastMinimumOSMajorVersion(int major, int minor);

private:
    friend base::Factory;
    ADNRequestPrivate() = default;
};

}
