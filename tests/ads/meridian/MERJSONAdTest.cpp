/*
 * Checks how the text of an ad reply becomes an ad object, and how that object survives archiving
 * and an update from another ad. The tests pass text through parse() and read the result through
 * its accessors. Malformed input is expected to give an object of type Other or one with empty
 * fields, not a missing object, so the tests use the result without a null check. Buttons have two
 * stages: parsing fills the list, and downloadButtons() then builds what each entry shows, a stage
 * that a decoded ad has to go through again.
 */
#include <ads/meridian/MERJSONAd.hpp>

#include "MeridianTestSupport.hpp"

#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>

#include <string>
#include <string_view>

using ads::meridian::MERJSONAd;

namespace {

// The two flags have opposite values, so reading one in place of the other would show.
constexpr std::string_view imageAd = R"({"type":"image","meta-data":{"campaign":"c1"},
    "image":{"content-url":"http://img.test/a.png","tap-through":"http://shop.test/",
    "will-open":"safari","expands":true,"interstitial":false}})";

// Building a button starts its image download: the image lies on a closed loopback
// port, so the download fails at once without looking up any name.
constexpr std::string_view videoAd = R"({"type":"video","meta-data":{"campaign":"v9"},
    "video":{"id":"vid-42","content-url":"http://cdn.test/v/42.mp4",
    "expiration":"2027-03-01 12:30:00 +0100",
    "buttons":[{"image":"http://127.0.0.1:9/close.png","url":"http://t.test/close",
                "component":"close","activity":["http://p.test/close"]},
               {"title":"More","url":"http://t.test/more","fontSize":12}],
    "showVideoPlayerControls":true,"showCountdownHUD":true,"height":320,"width":480,
    "duration":15.5,"startActivity":["http://p.test/start"],"endActivity":["http://p.test/end"],
    "log":[{"time":5,"url":"http://p.test/5s"}],"onCompletion":{"action":"replay"}}})";

// The length comes from the view and not from a terminator, so the empty text reaches the parser
// as zero bytes.
base::Ref<MERJSONAd> parse(std::string_view json) {
    return MERJSONAd::initWithJSONAd(
        foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
        nullptr);
}

using MERJSONAdTest = test::MeridianTest;

}

TEST_F(MERJSONAdTest, AnImageAdGivesItsURLsAndFlags) {
    auto ad = parse(imageAd);
    EXPECT_EQ(ad->adType(), MERJSONAd::Image);
    EXPECT_EQ(ad->imageContentURL(), "http://img.test/a.png");
    EXPECT_EQ(ad->imageTapThroughURL(), "http://shop.test/");
    EXPECT_EQ(ad->imageWillOpenApp(), "safari");
    EXPECT_TRUE(ad->doesImageExpand());
    EXPECT_FALSE(ad->isImageInterstitial());
    // The reply's meta-data object is handed out as parsed JSON, so its keys are looked up by the
    // caller.
    EXPECT_EQ(ad->logMetaData().dictionary()->objectForKey("campaign"), base::Value("c1"));
    // The fixed answers of a JSON ad.
    EXPECT_EQ(ad->overlayTitle(), "Advertisement");
    EXPECT_FALSE(ad->showTitlebar());
    EXPECT_TRUE(ad->shouldAccelerate());
    EXPECT_EQ(ad->overlayTransition(), "SlideUp");
    EXPECT_FLOAT_EQ(ad->transitionDuration(), 0.6f);
    EXPECT_EQ(ad->titlebarColor(), ui::Color::blackColor());
    // Stays empty although this ad has a tap-through URL, which has its own accessor.
    EXPECT_EQ(ad->openURL(), std::nullopt);
}

TEST_F(MERJSONAdTest, AVideoAdGivesItsFieldsButtonsAndExpiry) {
    auto ad = parse(videoAd);
    EXPECT_EQ(ad->adType(), MERJSONAd::Video);
    EXPECT_EQ(ad->videoId(), "vid-42");
    EXPECT_EQ(ad->videoContentURL(), "http://cdn.test/v/42.mp4");
    // The reply says 12:30 at +0100, and the comparison below uses 11:30 at +0000, so the offset
    // must have been applied. The assertion guards the dereference that follows.
    ASSERT_TRUE(ad->videoExpirationDate());
    // 2027-03-01 11:30:00 UTC.
    EXPECT_EQ(ad->videoExpirationDate()->seconds,
        MERJSONAd::expirationDateFromString("2027-03-01 11:30:00 +0000")->seconds);
    // Stops the test here if the list is short, since the next lines index it.
    ASSERT_EQ(ad->videoButtons().size(), 2u);
    EXPECT_EQ(ad->videoButtons()[0]->component(), "close");
    EXPECT_EQ(ad->videoButtons()[1]->title(), "More");
    EXPECT_TRUE(ad->showControls());
    EXPECT_TRUE(ad->showCountdownHUD());
    EXPECT_EQ(ad->videoHeight(), 320);
    EXPECT_EQ(ad->videoWidth(), 480);
    EXPECT_FLOAT_EQ(ad->videoDuration(), 15.5f);
    // The tracking fields keep their JSON form; the tests look at their kind and leave the entries
    // alone.
    EXPECT_TRUE(ad->startActivity().isArray());
    EXPECT_TRUE(ad->endActivity().isArray());
    EXPECT_TRUE(ad->logs().isArray());
    EXPECT_EQ(ad->onCompletion().dictionary()->objectForKey("action"), base::Value("replay"));
}

TEST_F(MERJSONAdTest, ExpiryDatesNeedTheInternationalForm) {
    // A negative offset with a half hour is accepted too.
    EXPECT_TRUE(MERJSONAd::expirationDateFromString("2027-03-01 12:30:00 -0930"));
    // These lack a time or an offset, use the T and Z form, or are no date at all. The one with
    // month 13 has the right shape, so the numbers are checked as well as the pattern.
    for (auto text : {"2027-03-01", "2027-03-01T12:30:00Z", "2027-03-01 12:30:00", "tomorrow",
             "2027-13-01 12:30:00 +0000", ""})
        EXPECT_EQ(MERJSONAd::expirationDateFromString(text), std::nullopt) << text;
}

TEST_F(MERJSONAdTest, MalformedRepliesGiveTypeFourOrEmptyFieldsAndNeverCrash) {
    // The expected type stands beside the text; the other expectations are the same for the whole
    // table.
    struct Case {
        char const* json;
        int type;
    };
    // The first six have no usable type and give Other. The remaining six keep the type they name
    // although their content is missing or of the wrong kind, so a type of Image or Video does not
    // promise a URL.
    for (auto const& c : std::initializer_list<Case> {
             {"", MERJSONAd::Other},
             {"not json", MERJSONAd::Other},
             {"[1,2]", MERJSONAd::Other},
             {"{}", MERJSONAd::Other},
             {R"({"type":5})", MERJSONAd::Other},
             {R"({"type":"banner"})", MERJSONAd::Other},
             {R"({"type":"image"})", MERJSONAd::Image},
             {R"({"type":"image","image":"x"})", MERJSONAd::Image},
             {R"({"type":"image","image":{"content-url":5,"expands":"yes"}})", MERJSONAd::Image},
             {R"({"type":"video","video":[]})", MERJSONAd::Video},
             {R"({"type":"video","video":{"id":1,"buttons":{"a":1},"startActivity":"x",
                 "expiration":7,"onCompletion":"x","height":"tall"}})",
                 MERJSONAd::Video},
             {R"({"type":"video","meta-data":[1],"video":{"buttons":[1,"x",null]}})",
                 MERJSONAd::Video},
         }) {
        auto ad = parse(c.json);
        EXPECT_EQ(ad->adType(), c.type) << c.json;
        // One set of checks fits all cases because none holds a field of the right kind. Values
        // are not converted: an id of 1 does not become the text "1", nor an expiration of 7 a
        // date.
        EXPECT_EQ(ad->imageContentURL(), std::nullopt) << c.json;
        EXPECT_EQ(ad->videoId(), std::nullopt) << c.json;
        EXPECT_EQ(ad->videoExpirationDate(), std::nullopt) << c.json;
        EXPECT_FALSE(ad->startActivity().isArray()) << c.json;
        EXPECT_TRUE(ad->onCompletion().isNull()) << c.json;
    }
    // Entries of a buttons array that are not objects still make (empty) buttons.
    EXPECT_EQ(
        parse(R"({"type":"video","video":{"buttons":[1,"x",null]}})")->videoButtons().size(), 3u);
}

TEST_F(MERJSONAdTest, AnArchivedVideoAdDecodesEqualAndBuildsItsButtonsAgain) {
    auto ad = parse(videoAd);
    // Built before archiving, so that the false at the end of the test comes from decoding and not
    // from buttons that were never built.
    ad->downloadButtons();
    ASSERT_TRUE(ad->buttonsHaveBeenDownloaded());
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(ad);
    ASSERT_TRUE(data);
    auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData<MERJSONAd>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->adType(), MERJSONAd::Video);
    EXPECT_EQ(back->videoId(), ad->videoId());
    EXPECT_EQ(back->videoContentURL(), ad->videoContentURL());
    EXPECT_EQ(back->videoExpirationDate(), ad->videoExpirationDate());
    EXPECT_EQ(back->videoButtons().size(), 2u);
    // Compares content, since decoding makes new button objects.
    EXPECT_TRUE(back->videoButtons()[0]->isEqualToVideoButton(*ad->videoButtons()[0]));
    EXPECT_EQ(back->showControls(), ad->showControls());
    EXPECT_EQ(back->showCountdownHUD(), ad->showCountdownHUD());
    EXPECT_EQ(back->videoWidth(), ad->videoWidth());
    EXPECT_EQ(back->videoHeight(), ad->videoHeight());
    EXPECT_EQ(back->videoDuration(), ad->videoDuration());
    EXPECT_EQ(back->onCompletion(), ad->onCompletion());
    EXPECT_EQ(back->logMetaData(), ad->logMetaData());
    EXPECT_EQ(back->startActivity(), ad->startActivity());
    EXPECT_EQ(back->endActivity(), ad->endActivity());
    EXPECT_EQ(back->logs(), ad->logs());
    EXPECT_FALSE(back->buttonsHaveBeenDownloaded());
}

TEST_F(MERJSONAdTest, ButtonsAreBuiltOnce) {
    auto ad = parse(videoAd);
    ad->downloadButtons();
    // The address identifies the built control. A second build would put another object in its
    // place, and the comparison below would fail.
    auto* first = &ad->videoButtons()[1]->button();
    ad->downloadButtons();
    EXPECT_EQ(&ad->videoButtons()[1]->button(), first);
}

TEST_F(MERJSONAdTest, AnUpdateTakesTheOtherAdsButtonsWithThisAdsTracking) {
    auto older = parse(videoAd);
    // The button matches the older ad's first one in image and url but differs in component and
    // activity, and the older ad's second button has no partner here.
    auto newer = parse(R"({"type":"video","video":{"id":"vid-42","buttons":[
        {"image":"http://127.0.0.1:9/close.png","url":"http://t.test/close","component":"x",
         "activity":["http://p.test/new"]}]}})");
    // Both are taken before the update, because afterwards the newer ad's list no longer holds its
    // own button.
    auto fresh = newer->videoButtons()[0];
    auto kept = older->videoButtons()[0];
    // newer takes older's (already built) buttons, with its own tracking on the equal one.
    newer->updateAdWithAd(*older);
    // Two and not one: the older list is taken whole, with the unmatched button too.
    ASSERT_EQ(newer->videoButtons().size(), 2u);
    EXPECT_EQ(newer->videoButtons()[0].get(), kept.get());
    // The older ad's object itself was changed: its component was "close" and is now the newer
    // ad's "x".
    EXPECT_EQ(kept->component(), "x");
    EXPECT_EQ(kept->activity(), fresh->activity());
}

// Bytes that are not UTF-8 are no reply (and so no text that an archive cannot hold).
TEST_F(MERJSONAdTest, AReplyThatIsNotUTF8IsNoReply) {
    // The byte d9 opens a two-byte sequence, but 31 is the digit 1 and cannot continue it. The
    // rest is well-formed JSON for a video, so the type Other shows that the whole reply was
    // refused and not just the id.
    auto ad = parse("{\"type\":\"video\",\"video\":{\"id\":\"\xd9\x31\"}}");
    EXPECT_EQ(ad->adType(), MERJSONAd::Other);
    EXPECT_EQ(ad->videoId(), std::nullopt);
}

// The replies fuzz target's crash input (fuzz/corpus/MeridianReplies/
// video-button-huge-font-size) without its reader byte: a button whose font size is
// a long run of digits was left without a font, and archiving the ad called through
// it. The ad now archives and decodes with every button at the default size.
TEST_F(MERJSONAdTest, AButtonWithAFontSizePastAFloatArchivesAndDecodes) {
    // The size is a 1, then 122 nines, then a 2: 124 digits, near 2e123. A float ends near 3.4e38,
    // while a double can still hold the number.
    std::string const reply
        = R"({"type":"video","video":{"id":"v1","content-url":"http://c/v.mp4",)"
          R"("expiration":"2027-02-01 12:30:00 +0100","buttons":[{"image":"http:p//t/",)"
          R"("op,acity":{"start":0.5},"buttonColor":"#ff<000"},{"titlor":"#ff<000"},)"
          R"({"title":"Go","fontSize":1)"
        + std::string(122, '9') + R"(2}],"startActivity":["a"],"ion":{"x":null}}})";
    auto ad = parse(reply);
    ASSERT_EQ(ad->adType(), MERJSONAd::Video);
    ASSERT_EQ(ad->videoButtons().size(), 3u);
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(ad);
    ASSERT_TRUE(data);
    auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData<MERJSONAd>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->videoId(), "v1");
    ASSERT_EQ(back->videoButtons().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // All three land on 10: two buttons give no fontSize, and the third gives one that is too
        // large.
        EXPECT_EQ(back->videoButtons()[i]->fontSize(), 10) << i;
        EXPECT_TRUE(back->videoButtons()[i]->isEqualToVideoButton(*ad->videoButtons()[i])) << i;
    }
    // The title next to the refused size is kept, so one bad field does not empty the button.
    EXPECT_EQ(back->videoButtons()[2]->title(), "Go");
}
