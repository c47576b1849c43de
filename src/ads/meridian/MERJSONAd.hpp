/*
 * Declares the ad object that holds one parsed reply and answers the overlay's questions with
 * constants. An ad comes either from JSON bytes through initWithJSONAd or from an archive through
 * initWithCoder; after that, callers read its fields and start the button downloads when they want
 * them. Fields that the reply lacked show up as empty optionals, null values or defaults, so
 * readers must check adType and each optional first.
 */
#pragma once

#include <ads/Forward.hpp>
#include <ads/meridian/MERBasicAd.hpp>
#include <ads/meridian/MERJSONVideoButton.hpp>
#include <base/Ref.hpp>
#include <base/Value.hpp>
#include <foundation/ByteView.hpp>
#include <foundation/Coding.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ads::meridian {

// A JSON ad: an image or a video ad as the ad server's JSON reply describes it, with
// fixed answers for the overlay. A video ad is archived with its video cache record.
// The reply is outside input: a field of the wrong kind counts as absent, and a reply
// that does not parse, or names no known type, gives type 4. Main thread only.
class MERJSONAd final : public MERBasicAd, public foundation::Coding {
public:
    // adType() returns these as an int, and the numbers are not consecutive: 3 is no type.
    enum AdType { Image = 1, Video = 2, Other = 4 };

    // The result is an ad even for unreadable data; check adType() rather than expecting null.
    static base::Ref<MERJSONAd> initWithJSONAd(foundation::ByteView data, MERJSONAdView* adView);
    // Can be called again with another reply, but does not store it: rawResponse() and
    // description() keep showing the one given to initWithJSONAd.
    void parseResponse(base::Value const& reply);
    static std::vector<base::Ref<MERJSONVideoButton>> arrayForVideoButtons(
        base::Value const& buttons);

    // Builds every button (which starts its image download), once.
    void downloadButtons();
    // Takes over newer's buttons, each equal button keeping this ad's activity and
    // component.
    void updateAdWithAd(MERJSONAd& newer);

    // The overlay answers from here to controlStyle are constants and do not depend on the reply,
    // so they hold for image and video ads alike.
    std::string overlayTitle() override { return "Advertisement"; }
    bool showTitlebar() override { return false; }
    bool shouldAccelerate() override { return true; }
    std::optional<ui::Color> modalBorderColor() override { return ui::Color::blackColor(); }
    std::optional<ui::Color> titlebarColor() override { return ui::Color::blackColor(); }
    std::optional<std::string> overlayTransition() override { return std::string("SlideUp"); }
    float alphaForModalBorder() override { return 1.0f; }
    float transitionDuration() override { return 0.6f; }
    int controlStyle() const { return 0; }
    std::string description() const;

    // A plain pointer that the ad does not own or keep alive. Whoever destroys the view must first
    // call setAdView with null or another view.
    MERJSONAdView* adView() const { return adView_; }
    void setAdView(MERJSONAdView* adView) { adView_ = adView; }
    base::Value const& rawResponse() const { return rawResponse_; }
    int adType() const { return adType_; }

    std::optional<std::string> const& imageContentURL() const { return imageContentURL_; }
    std::optional<std::string> const& imageTapThroughURL() const { return imageTapThroughURL_; }
    std::optional<std::string> const& imageWillOpenApp() const { return imageWillOpenApp_; }
    bool doesImageExpand() const { return imageExpands_; }
    bool isImageInterstitial() const { return imageIsInterstitial_; }

    std::optional<std::string> const& videoId() const { return videoId_; }
    std::optional<std::string> const& videoContentURL() const { return videoContentURL_; }
    // Empty when the date was missing or unreadable. The ad never compares it with the clock; that
    // is left to the caller.
    std::optional<base::Date> const& videoExpirationDate() const { return videoExpirationDate_; }
    float videoSizeInMB() const { return videoSizeInMB_; }
    // Refers to the live list: setVideoButtons, updateAdWithAd and parseResponse replace it, so do
    // not call them while iterating.
    std::vector<base::Ref<MERJSONVideoButton>> const& videoButtons() const { return videoButtons_; }
    // Unlike updateAdWithAd, this carries no activity or component over from the old buttons.
    void setVideoButtons(std::vector<base::Ref<MERJSONVideoButton>> buttons) {
        videoButtons_ = std::move(buttons);
    }
    bool showControls() const { return showControls_; }
    bool isFullscreen() const { return isFullscreen_; }
    float videoHeight() const { return videoHeight_; }
    float videoWidth() const { return videoWidth_; }
    std::optional<std::string> const& videoOreientation() const { return videoOreientation_; }
    bool showCountdownHUD() const { return showCountdownHUD_; }
    bool buttonsHaveBeenDownloaded() const { return buttonsHaveBeenDownloaded_; }
    // After parsing, the two activities and the logs are each an array or null.
    base::Value const& startActivity() const { return startActivity_; }
    base::Value const& endActivity() const { return endActivity_; }
    base::Value const& logs() const { return logs_; }
    float videoDuration() const { return videoDuration_; }
    // A dictionary copied from the reply, or null if the reply had none.
    base::Value const& onCompletion() const { return onCompletion_; }
    base::Value const& logMetaData() const { return logMetaData_; }

    bool isMedialetsIntersticial() const { return false; }

    // "YYYY-MM-DD HH:MM:SS ±HHMM"; any other form gives no date.
    static std::optional<base::Date> expirationDateFromString(std::string_view text);

    static base::Ref<MERJSONAd> initWithCoder(foundation::KeyedUnarchiver& coder);
    void encodeWithCoder(foundation::KeyedArchiver& coder) override;
    // Public so that it can run before an archive is read in a process that has not yet made an ad
    // from JSON; initWithCoder does not call it.
    static void registerCoding();

private:
    void clearImage();
    void clearVideo();

    MERJSONAdView* adView_ {nullptr};
    base::Value rawResponse_;
    // Starts as Other, so an ad that was never parsed passes for neither image nor video.
    int adType_ {Other};
    std::optional<std::string> imageContentURL_;
    std::optional<std::string> imageTapThroughURL_;
    std::optional<std::string> imageWillOpenApp_;
    bool imageExpands_ {false};
    bool imageIsInterstitial_ {false};
    std::optional<std::string> videoId_;
    std::optional<std::string> videoContentURL_;
    std::optional<base::Date> videoExpirationDate_;
    float videoSizeInMB_ {0};
    std::vector<base::Ref<MERJSONVideoButton>> videoButtons_;
    bool showControls_ {false};
    bool isFullscreen_ {false};
    float videoHeight_ {0};
    float videoWidth_ {0};
    std::optional<std::string> videoOreientation_;
    bool showCountdownHUD_ {false};
    bool buttonsHaveBeenDownloaded_ {false};
    base::Value startActivity_;
    base::Value endActivity_;
    base::Value logs_;
    float videoDuration_ {0};
    base::Value onCompletion_;
    base::Value logMetaData_;

    friend base::Factory;
    // Private, with base::Factory as a friend, so that ads are made through base::make and held by
    // reference.
    MERJSONAd() = default;
};

}
