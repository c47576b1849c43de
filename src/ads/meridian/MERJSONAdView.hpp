/*
 * Joins an ad view above to an image child and a video child below: public methods carry replies
 * and cached movies down, and the delegate interface carries events up. The child callbacks are
 * mostly private, so they are reached through the delegate pointers given to the children at
 * construction. The banner owns its children by reference, while the current ad, the two roles and
 * the delegate are plain pointers that keep nothing alive.
 */
#pragma once

#include <ads/Forward.hpp>
#include <ads/meridian/MERBasicAdView.hpp>
#include <ads/meridian/MERJSONImageAdView.hpp>
#include <ads/meridian/MERJSONVideoAdView.hpp>
#include <ads/meridian/MERVideoCache.hpp>
#include <base/Ref.hpp>
#include <foundation/URLRequest.hpp>

#include <string>

namespace ads::meridian {

// What the JSON banner tells the ad view. Every operation is optional.
class MERJSONAdViewDelegate {
public:
    virtual ~MERJSONAdViewDelegate() = default;
    virtual void jsonAdViewRequestFailed(MERJSONAdView&) { }
    virtual void jsonAdViewRequestSucceeded(MERJSONAdView&) { }
    // The flag is false when the movie's completion stays in the player or opens an overlay, and
    // true when the end button closes it.
    virtual void jsonAdViewVideoAdFinishedPlaying(MERJSONAdView&, bool /*startTimer*/) { }
    virtual void jsonAdViewVideoAdSucceeded(MERJSONAdView&) { }
    // Not final: a movie that still has to be downloaded is reported here first, and a cache
    // success or failure follows.
    virtual void jsonAdViewVideoAdFailed(MERJSONAdView&) { }
    // Sent instead of the two transition events when a reply is of the same kind as the shown
    // child's ad.
    virtual void jsonAdViewWantsToMoveToTheFront(MERJSONAdView&) { }
    virtual void jsonAdViewVideoCacheSucceeded(MERJSONAdView&) { }
    virtual void jsonAdViewVideoCacheFailed(MERJSONAdView&) { }
    // Both flags are false for a button's overlay; a completion overlay sets only the close flag.
    virtual void jsonAdViewWantToShowOverlayWithRequest(MERJSONAdView&, MERJSONVideoAdView&,
        foundation::URLRequest const&, int /*orientation*/, bool /*notifyOpenDelegates*/,
        bool /*notifyCloseDelegates*/) { }
    virtual void jsonAdViewWantToShowOverlayWithHTML(MERJSONAdView&, MERJSONVideoAdView&,
        std::string const& /*html*/, int /*orientation*/, bool /*notifyOpenDelegates*/,
        bool /*notifyCloseDelegates*/) { }
    // Comes after the ad is set but before the load, which may show the player before it returns.
    virtual void jsonAdViewWillLoadVideoURL(MERJSONAdView&) { }
    virtual void jsonAdViewWillPlayChachedVideo(MERJSONAdView&) { }
    virtual void jsonAdViewVideoAdDidAppear(MERJSONAdView&) { }
    virtual void jsonAdViewVideoAdWillAppear(MERJSONAdView&) { }
    virtual void jsonAdViewVideoAdWillDisappear(MERJSONAdView&) { }
    virtual void jsonAdViewWasTapped(MERJSONAdView&, foundation::URLRequest const&) { }
    virtual void jsonAdViewWantsToOpenURL(MERJSONAdView&, std::string const& /*url*/) { }
    virtual void jsonAdViewTransitionAnimationDidEnd(MERJSONAdView&) { }
    virtual void jsonAdViewTransitionAnimationWillBegin(MERJSONAdView&) { }
};

// The JSON banner: an image child and a video child, one counted as shown. A reply
// of another kind than the last cross-fades the children; every event of either
// child becomes an event of the ad view. The video's buttons steer the player
// ("mersdk://" commands), hand "sms", "tel" and "merbrowser" links to the ad view,
// or ask it for an overlay. Main thread only.
class MERJSONAdView final : public MERBasicAdView,
                            private MERJSONImageAdViewDelegate,
                            private MERJSONVideoAdViewDelegate {
public:
    // One name serves success and failure alike; a listener that needs the outcome must use the
    // delegate's cache events.
    static constexpr char const* cachingEndedNotification = "MERCachingEndedNotification";
    static constexpr char const* transitionKey = "transition";

    static base::Ref<MERJSONAdView> initWithFrame(
        graphics::Rect frame, MERJSONAdViewDelegate* delegate);
    ~MERJSONAdView() override;

    // Parses the reply and starts its load; picture downloads finish after this returns.
    void loadWithAdContents(std::string const& data);
    void playVideoAdWithCache(MERVideoCache& cache);
    // Null until a child accepts its first ad. The pointer is borrowed and may not outlast the
    // next load.
    MERJSONAd* getAd() const { return jsonAd_; }
    // Loads nothing: it reads only the ad's kind and transition duration, so the child must have
    // been given its ad beforehand.
    void crossfadeWithAd(MERJSONAd& ad);
    void setFrame(graphics::Rect frame);

    MERJSONAdViewDelegate* delegate() const { return delegate_; }
    // Null is accepted and silences the events. The delegate is not owned, so it must be cleared
    // before the delegate is destroyed.
    void setDelegate(MERJSONAdViewDelegate* delegate) { delegate_ = delegate; }
    MERJSONImageAdView& imageAdView() const { return *imageAdView_; }
    MERJSONVideoAdView& videoAdView() const { return *videoAdView_; }
    MERJSONBasicAdView* showingAdView() const { return showingAdView_; }
    MERJSONBasicAdView* hiddenAdView() const { return hiddenAdView_; }

    // The video child's events, passed on.
    void videoButtonWasPressed(MERJSONVideoAdView& view, MERJSONVideoButton& button) override;

private:
    void imageAdViewFailed(MERJSONImageAdView&) override;
    void imageAdViewSucceeded(MERJSONImageAdView&) override;
    void imageAdViewWasTapped(MERJSONImageAdView&) override;
    void imageAdDidLoadNewAd(MERJSONImageAdView&, MERJSONAd& ad) override;

    void videoAdFailed(MERJSONVideoAdView&) override;
    void videoAdSucceeded(MERJSONVideoAdView&) override;
    void videoAdWillClose(MERJSONVideoAdView&) override;
    void videoAdDidAppear(MERJSONVideoAdView&) override;
    void videoAdWillAppear(MERJSONVideoAdView&) override;
    void videoAdFinished(
        MERJSONVideoAdView&, ui::MoviePlayerController*, bool enableAdRefresh, bool log) override;
    void videoAdStarted(MERJSONVideoAdView&, ui::MoviePlayerController&) override;
    void videoAdLoadOnCompletionWithRequest(
        MERJSONVideoAdView& view, foundation::URLRequest const& request, int orientation) override;
    void videoAdLoadOnCompletionWithHTML(
        MERJSONVideoAdView& view, std::string const& html, int orientation) override;
    void videoAdDidLoadNewAd(MERJSONVideoAdView&, MERJSONAd& ad) override;
    void videoCacheFailed(MERJSONVideoAdView&) override;
    void videoCacheSucceeded(MERJSONVideoAdView&) override;

    void animationDidStop();

    // Kept alive by the child that reported it; that child's next setAd reports the new ad
    // straight after replacing the old one.
    MERJSONAd* jsonAd_ {nullptr};
    base::Ref<MERJSONImageAdView> imageAdView_;
    base::Ref<MERJSONVideoAdView> videoAdView_;
    // These two point at the children owned above, never at the same one, and are not null once
    // the constructor is done.
    MERJSONBasicAdView* showingAdView_ {nullptr};
    MERJSONBasicAdView* hiddenAdView_ {nullptr};
    MERJSONAdViewDelegate* delegate_ {nullptr};

    // The constructor is private, so instances come from base::make by way of initWithFrame and
    // are reference-counted from the start.
    friend base::Factory;
    MERJSONAdView(graphics::Rect frame, MERJSONAdViewDelegate* delegate);
};

}
