/*
 * Declares types of the ad clients by name alone, grouped by namespace, so that headers can
 * mention them without including one another. A name from here is enough for a pointer, a
 * reference or a function's parameter; a base class, a member held by value or a call through the
 * pointer needs the full definition. ADNBannerView.hpp works this way: it keeps a pointer to
 * ADNObjectPrivate, and only its source file includes that class's header. A declaration must
 * match its definition in namespace and spelling, or it introduces a separate type that stays
 * incomplete.
 */
#pragma once

namespace ads::adnoria {

class ADNBannerView;
class ADNBannerViewDelegate;
class ADNBannerWebViewDelegate;
// ADNBrowserController and ADNBrowserWebViewDelegate refer to each other: the controller holds the
// delegate, and the delegate is made from the controller. Declaring both here lets either header
// come first.
class ADNBrowserController;
class ADNBrowserWebViewDelegate;
class ADNCachedFile;
class ADNCachedFileDelegate;
class ADNClickTracker;
class ADNClickTrackerDelegate;
// Declared with struct, as a definition should be too: the language lets struct and class mix, but
// Clang can warn about it and the Microsoft ABI encodes the keyword in linker names.
struct ADNConfiguration;
class ADNDelegateManager;
class ADNGestureUtil;
class ADNIdentifierUtilities;
class ADNInterstitial;
class ADNInterstitialAppController;
// Defined in ADNBannerViewDelegate.hpp beside the banner's delegate, so that is the header to
// include before deriving from it.
class ADNInterstitialDelegate;
class ADNIntrinsicImages;
class ADNLocation;
class ADNMacros;
class ADNNetworkChecker;
class ADNNetworkUtilities;
class ADNNotification;
class ADNNotificationCenter;
class ADNNumberUtilities;
class ADNObjectPrivate;
class ADNOpener;
class ADNPrivateUtilities;
class ADNRequest;
class ADNRequestError;
// ADNBannerView::loadRequest casts an ADNRequest to this type with dynamic_cast, which needs the
// complete class; this declaration alone would not compile there.
class ADNRequestPrivate;
class ADNSignals;
class ADNStatistics;
class ADNStatisticsCore;
class ADNStringEncoding;
class ADNTiming;
class ADNTimingManager;
struct ADNURLComponents;
class ADNViewController;
class ADNWebAppViewController;
class ADNWebAppWebViewDelegate;
class ADNWebViewDelegate;
class ADN_PJSON;
struct ADN_PJSONError;

}

namespace ads::bountix {

class BTXAdDelegate;
class BTXAdRequestHandler;
class BTXAdResponseDelegate;
class BTXAdView;
class BTXAutoOrientView;
class BTXCallsWrapper;
struct BTXConfiguration;
class BTXCoreFetcher;
class BTXCoreFetcherHandler;
class BTXFeaturedAppDBManager;
class BTXFeaturedAppManager;
class BTXFeaturedAppModel;
class BTXFeaturedAppRequestHandler;
class BTXFeaturedAppView;
class BTXFeaturedAppViewHandler;
class BTXFetchResponseDelegate;
class BTXHardware;
class BTXLoadingViewController;
class BTXLog;
class BTXNetReachability;
class BTXOffersViewHandler;
class BTXOffersWebView;
class BTXParameters;
struct BTXReply;
class BTXUINavigationBarView;
class BTXUIWebPageView;
class BTXUserAccountManager;
class BTXUserAccountModel;
class BTXUserAccountRequestHandler;
class BTXUtil;
class BTXVideoAdDelegate;
class BTXVideoLayer;
struct BTXVideoLink;
class BTXVideoManager;
class BTXVideoObject;
class BTXVideoRequestHandler;
class BTXVideoView;
class BTXVideoViewHandler;
class BTXViewCommons;
class BountixConnect;
// A general name like this one stays apart from others of the same spelling only through its
// namespace, so a using-directive for the namespace in a header would undo that.
struct HTMLEntity;

}

namespace ads::howdy {

class HZCheckinButton;
class HZExplainScreenView;
struct HowdyConfiguration;
class HowdyDelegate;
class HowdyDirector;
class HowdySDK;
class HowdySceneSDK;

}

namespace ads::kestrel {

class KestrelAd;
class KestrelAdAppStoreConnectionDelegate;
class KestrelAdAssignment;
class KestrelAdBlock;
class KestrelAdCanvasView;
class KestrelAdCanvasViewController;
class KestrelAdDelegate;
class KestrelAdDimension;
class KestrelAdHook;
class KestrelAdImage;
class KestrelAdImpression;
class KestrelAdListView;
class KestrelAdLocation;
class KestrelAdLoop;
class KestrelAdNavigationDelegate;
class KestrelAdParser;
class KestrelAdProperties;
struct KestrelAdSpotAdInfo;
class KestrelAdState;
class KestrelAdStateCallback;
class KestrelAdStateCallbackSet;
class KestrelAdTakeOverViewController;
class KestrelAdTextStyle;
class KestrelAdTheme;
class KestrelAdView;
class KestrelBlockReader;
class KestrelOffer;
class KestrelParser;
struct KestrelVideoAdInfo;
class VerticalUILabel;

}

namespace ads::marquee {

class MQAPIConnection;
class MQAPIConnectionDelegate;
class MQAPIRequest;
struct MQConfiguration;
class MQDefaultBackgroundView;
class MQDefaultViewController;
struct MQDeviceInfo;
class MQLoadingView;
class MQParams;
class MQTaggedURLConnection;
// Names are case-sensitive: MQURLOpener and MQUrlOpenerDelegate write the middle part differently,
// and a use has to copy each exactly.
class MQURLOpener;
class MQUnderfinedProgressBar;
class MQUrlOpenerDelegate;
class MQView;
class MQViewDelegate;
class Marquee;
class MarqueeDelegate;

}

namespace ads::meridian {

class MERActionView;
class MERAdDelegate;
struct MERAdReplyHeaders;
struct MERAdTypeConfiguration;
class MERAdView;
class MERAnalytics;
class MERBannerAdView;
class MERBasicAd;
class MERBasicAdView;
struct MERConfiguration;
class MERGenericAdView;
class MERHTMLAd;
class MERHTMLAdView;
class MERHTMLAdViewDelegate;
class MERHandshake;
class MERIntersticialAdView;
class MERJSONAd;
class MERJSONAdView;
class MERJSONAdViewDelegate;
class MERJSONBasicAdView;
class MERJSONImageAdView;
class MERJSONImageAdViewDelegate;
class MERJSONVideoAdView;
class MERJSONVideoAdViewDelegate;
class MERJSONVideoButton;
class MERJSONVideoButtonDelegate;
class MERJSONVideoOverlayControlView;
class MERJSONVideoOverlayControlViewDelegate;
class MERLog;
class MEROverlayDelegate;
struct MEROverlayHosts;
struct MEROverlayLink;
class MEROverlayView;
class MEROverlayViewController;
class MERProgress;
struct MERTargeting;
class MERURLDownload;
class MERURLDownloadDelegate;
class MERVideoCache;
class MERWebView;
class MERWebViewDelegate;

}

namespace ads::mosaic {

class MXAdBrowserController;
class MXAdBrowserControllerDelegate;
class MXAdConversionTracker;
class MXAdManager;
struct MXAdResponseHeaders;
class MXAdView;
class MXAdViewDelegate;
class MXAdapterDelegate;
class MXAdapterMap;
// This name lives in ads::mosaic, not in ads::adnoria; code in another namespace has to qualify
// it.
class MXAdnoriaAdapter;
class MXBaseAdapter;
class MXBaseInterstitialAdapter;
class MXBaseInterstitialAdapterDelegate;
struct MXConfiguration;
class MXCustomEventAdapter;
class MXIAdAdapter;
class MXInterstitialAdController;
class MXInterstitialAdControllerDelegate;
class MXInterstitialAdManager;
class MXInterstitialAdView;
class MXInterstitialAdapter;
struct MXLocation;
class MXMeridianAdapter;
struct MXNativeParams;
class MXStore;
class MXTimer;
class MXTimerTarget;

}
