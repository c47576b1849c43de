#include "ServerKitFixture.hpp"

#include <serverkit/CheckRestore.hpp>
#include <serverkit/ConfirmRestore.hpp>
#include <serverkit/PushSaveData.hpp>
#include <serverkit/SignedReply.hpp>

#include <toolkit/json/JSONDecoder.hpp>

namespace QBYKeys = serverkit::QBYKeys;
using test::GameServerStandIn;
using test::HttpResponse;

namespace {

class SaveCallsTest : public test::ServerKitTest { };

constexpr char const* token = "c0ffee";

// Builds a new dictionary on each call, so a change to a stored entry cannot leak into the value
// it is compared with.
base::Value oldEntry() {
    return base::Dictionary::create({{"DATA_old", "1"}});
}

}

TEST_F(SaveCallsTest, CheckRestoreRepliesGiveTheDataStoreEntry) {
    std::string save = R"({"DATA_money":"500","DATA_day":"10"})";
    auto genuine = GameServerStandIn::signedReply(save, token);
    auto offByOne = genuine;
    // Points at the first signature digit, just past the 7 character marker.
    auto sigAt = offByOne.find("\"sig\":\"") + 7;
    // A '0' becomes '1' and anything else becomes '0', so the signature differs in exactly one
    // digit.
    offByOne[sigAt] = offByOne[sigAt] == '0' ? '1' : '0';
    struct Case {
        char const* name;
        std::string reply;
        std::optional<base::Value> entry; // nullopt: removed
    };
    // Only "-1" keeps the old entry. A signed "none", a wrong signature and anything that is not a
    // JSON object remove it, even when the signature over the data is right, as with "{nope" and
    // "42".
    Case const cases[] = {
        {"-1", "-1", oldEntry()},
        {"none", GameServerStandIn::signedReply("none", token), std::nullopt},
        {"genuine", genuine, toolkit::json::objectFromJSONString(save)},
        {"one digit off", offByOne, std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"genuine but data not JSON", GameServerStandIn::signedReply("{nope", token), std::nullopt},
        {"data a number", GameServerStandIn::signedReply("42", token), std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        holdToken(token);
        connect().setObject(oldEntry(), QBYKeys::CheckRestoreDataStore);
        server.reply("checkrestore", c.reply);
        connect().callAPIMethod(serverkit::CheckRestore::apicall());
        ASSERT_TRUE(runUntilIdle());
        auto entry = connect().objectForKey(QBYKeys::CheckRestoreDataStore);
        if (c.entry)
            EXPECT_EQ(entry, *c.entry);
        else
            EXPECT_TRUE(entry.isNull()) << entry.description();
        ASSERT_EQ(seenNames(), std::vector<std::string>({"qbykit_checkrestore_notification"}));
        // The notification carries the entry as it stands after the reply: the new save, the
        // untouched old one for "-1", or null after a removal.
        EXPECT_EQ(seen[0].userInfo, entry);
    }
}

TEST_F(SaveCallsTest, ANumberInDataIsSignedAsItsDecimalText) {
    // Here data is a bare JSON number, not a string, so the signature has to be made over its text
    // form "42".
    auto reply = toolkit::json::objectFromJSONString(
        R"({"data":42,"sig":")" + GameServerStandIn::hmacHex(token, "42") + "\"}");
    EXPECT_EQ(serverkit::SignedReply::dataText(reply), "42");
    EXPECT_TRUE(serverkit::SignedReply::isGenuine(reply, token));
    EXPECT_FALSE(serverkit::SignedReply::isGenuine(reply, "other"));
    // A reply that lacks either the signature or the data is not genuine.
    auto noSig = toolkit::json::objectFromJSONString(R"({"data":"42"})");
    EXPECT_FALSE(serverkit::SignedReply::isGenuine(noSig, token));
    auto noData = toolkit::json::objectFromJSONString(R"({"sig":"00"})");
    EXPECT_FALSE(serverkit::SignedReply::isGenuine(noData, token));
}

TEST_F(SaveCallsTest, SignaturesCompareWholeAndExactly) {
    struct Case {
        char const* a;
        char const* b;
        bool equal;
    };
    // A shorter text does not match by being a prefix, letter case counts, and two empty texts are
    // equal.
    Case const cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
        {"", "", true}, {"ABC", "abc", false}};
    for (auto const& c : cases)
        EXPECT_EQ(serverkit::SignedReply::constantTimeEquals(c.a, c.b), c.equal) << c.a << c.b;
}

TEST_F(SaveCallsTest, WithoutATokenTheRestoreReplyIsNotLookedAt) {
    connect().setObject(oldEntry(), QBYKeys::CheckRestoreDataStore);
    // The server does have a save to offer, so an unchanged entry below shows that the reply was
    // passed over and not that it was empty.
    server.offerRestore(R"({"DATA_money":"1"})");
    connect().callAPIMethod(serverkit::CheckRestore::apicall());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(connect().objectForKey(QBYKeys::CheckRestoreDataStore), oldEntry());
    ASSERT_EQ(server.calls().size(), 1u);
    // Without a token the sig parameter is still sent, with an empty value.
    EXPECT_TRUE(server.calls()[0].body.ends_with("&sig="));
}

TEST_F(SaveCallsTest, AFailedRestoreCheckPostsNothingAndDropsTheEntry) {
    holdToken(token);
    connect().setObject(oldEntry(), QBYKeys::CheckRestoreDataStore);
    // A 500 answer counts as a failure of the call, so its text is not treated as a reply: no
    // notification is posted and the old entry goes.
    server.reply("checkrestore", HttpResponse::text("oops", 500));
    connect().callAPIMethod(serverkit::CheckRestore::apicall());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(connect().objectForKey(QBYKeys::CheckRestoreDataStore).isNull());
}

TEST_F(SaveCallsTest, AnUploadCarriesTheSaveAsANestedObjectAndARequestNumber) {
    holdToken(token);
    server.setToken(token);
    auto save = base::Dictionary::create({{"DATA_money", "120"}, {"DATA_day", 10}});
    auto call = serverkit::PushSaveData::apicallWithSaveDataObject(base::Value(save));
    // Changed after the call was made but before it is sent. The upload must still hold "120", so
    // the save's contents are fixed when the call is created.
    save->setObject("DATA_money", "changed later");
    connect().callAPIMethod(call);
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(server.uploads().size(), 1u);
    auto request = toolkit::json::objectFromJSONString(server.uploads()[0]);
    ASSERT_TRUE(request.dictionary());
    auto const& object = *request.dictionary();
    // The save arrives as an object inside the request, not as a string of JSON, and the number 10
    // stays a number beside the text "120".
    EXPECT_EQ(object.objectForKey("savedata"),
        base::Value(base::Dictionary::create({{"DATA_money", "120"}, {"DATA_day", 10}})));
    // The request number comes from a random draw, so the test checks only that it is a number and
    // not negative.
    EXPECT_TRUE(object.objectForKey("sid").isNumber());
    EXPECT_GE(object.objectForKey("sid").longLongValue(), 0);
    EXPECT_EQ(object.objectForKey("udid"), base::Value("udid-1"));
    ASSERT_FALSE(server.calls().empty());
    EXPECT_TRUE(server.calls()[0].signatureValid);
    EXPECT_EQ(seenNames(), std::vector<std::string>({"qbykit_savedata_notification"}));
}

TEST_F(SaveCallsTest, TheRestoreRoundTripImportsAndConfirms) {
    holdToken(token);
    server.setToken(token);
    // The server keeps offering this save until a confirmation reaches it.
    server.offerRestore(R"({"DATA_money":"777"})");
    connect().callAPIMethod(serverkit::CheckRestore::apicall());
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].userInfo, base::Value(base::Dictionary::create({{"DATA_money", "777"}})));
    // Queued ahead of the second check, so the server has seen the confirmation by the time it is
    // asked again.
    connect().callAPIMethod(serverkit::ConfirmRestore::apicallWithStatus("COMPLETE"));
    connect().callAPIMethod(serverkit::CheckRestore::apicall());
    ASSERT_TRUE(runUntilIdle());
    auto calls = server.calls();
    // The recorded order is check, confirm, check, which makes index 1 the confirmation.
    ASSERT_EQ(calls.size(), 3u);
    auto confirm = toolkit::json::objectFromJSONString(calls[1].data);
    EXPECT_EQ(confirm.dictionary()->objectForKey("status"), base::Value("COMPLETE"));
    EXPECT_TRUE(calls[1].signatureValid);
    // Confirmed, the server holds nothing more: "-1" leaves the entry as it was.
    EXPECT_EQ(connect().objectForKey(QBYKeys::CheckRestoreDataStore),
        base::Value(base::Dictionary::create({{"DATA_money", "777"}})));
}
