/*
 * Runs server directives through their handlers and checks what they leave behind. A reply is a
 * list of records, each with a uid and its settings as JSON text, and a handler acts on the
 * records whose type it knows. The effects show in three places: alerts in the key window, values
 * in the user defaults such as run counts and coin settings, and the entry that is merged into the
 * connection's data store. User defaults last from one reply to the next within a test, so table
 * rows often build on earlier rows, whereas a good reply replaces the entry as a whole.
 */
#include "ServerKitFixture.hpp"

#include <serverkit/CheckDirectives.hpp>
#include <serverkit/HowdyDirectiveHandler.hpp>
#include <serverkit/NotifyDirectiveHandler.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>
#include <serverkit/TransferCoinsDirectiveHandler.hpp>

#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <support/LogCapture.hpp>
#include <toolkit/json/JSONDecoder.hpp>
#include <ui/AlertView.hpp>
#include <ui/Window.hpp>

#include <optional>

namespace QBYKeys = serverkit::QBYKeys;
using serverkit::PonyDayDirectiveHandler;
using test::GameServerStandIn;
using test::HttpResponse;

namespace {

// What the tests compare of an alert. The defaulted comparison lets whole lists be checked at
// once, order and number included.
struct Alert {
    std::string title;
    std::string message;
    bool operator==(Alert const&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as Alert. Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, Alert const& alert) {
    return out << "[" << alert.title << " / " << alert.message << "]";
}

using Alerts = std::vector<Alert>;

// The directives call with the four handlers the game gives it, against the stand-in,
// with user defaults of its own and a key window for the alerts.
class DirectivesTest : public test::ServerKitTest {
protected:
    // The sandbox root is set first, so that the standard user defaults made after the reset
    // belong to this test's folder and hold no run counts from another test.
    DirectivesTest() {
        foundation::Sandbox::setRoot(folder.path().string());
        foundation::UserDefaults::resetStandardUserDefaults();
        window = ui::Window::create(graphics::makeRect(0, 0, 480, 320));
        window->makeKeyAndVisible();
    }
    // Undoes the set-up in reverse: the window goes first, then the user defaults, while the root
    // still points to this test's folder.
    ~DirectivesTest() override {
        window = nullptr;
        foundation::UserDefaults::resetStandardUserDefaults();
        foundation::Sandbox::setRoot({});
    }

    static serverkit::CheckDirectives::Handlers gameHandlers() {
        return {serverkit::NotifyDirectiveHandler::init(), PonyDayDirectiveHandler::init(),
            serverkit::HowdyDirectiveHandler::init(),
            serverkit::TransferCoinsDirectiveHandler::init()};
    }

    // Sends the directives call once with reply as the server's answer; the alerts it
    // showed, which are then taken away.
    Alerts check(std::optional<std::string> const& reply) {
        // With no reply given, whatever the test has set on the server stands. That is how a reply
        // with an error status gets through this helper.
        if (reply)
            server.setDirectives(*reply);
        connect().callAPIMethod(
            serverkit::CheckDirectives::apicallWithDirectiveHandlers(gameHandlers()));
        EXPECT_TRUE(runUntilIdle());
        Alerts shown;
        // The loop walks a list of its own, so dismissing an alert inside it cannot upset the
        // iteration.
        auto subviews = window->subviews();
        for (auto const& view : subviews) {
            if (auto* alert = dynamic_cast<ui::AlertView*>(view.get())) {
                EXPECT_EQ(alert->numberOfButtons(), 1);
                EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
                // With no delegate set, pressing OK reports to nobody: these alerts only inform.
                EXPECT_EQ(alert->delegate(), nullptr);
                shown.push_back({alert->title(), alert->message()});
                // Dismissed at once and without animation, so that the next check does not count
                // this alert again.
                alert->dismissWithClickedButtonIndex(0, false);
            }
        }
        return shown;
    }

    // The result merged from the last reply. It is nil when that reply failed or could not be
    // used, and an empty dictionary when it was good but gave nothing to merge.
    static base::Value entry() { return connect().objectForKey(QBYKeys::CheckDirectivesDataStore); }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    // Reads from the user defaults, which unlike the entry above are not replaced by each reply.
    static base::Value stored(std::string const& key) { return defaults().objectForKey(key); }

    base::Ref<ui::Window> window;
};

// The fields must begin with a comma, since they follow the type: a freq of 0 is passed as
// ,"freq":0 and gives {"type":"notify","freq":0}. An empty string gives a record with the type
// alone.
std::string notify(std::string const& fields) {
    return "{\"type\":\"notify\"" + fields + "}";
}

std::string reply(std::vector<std::string> const& records) {
    return GameServerStandIn::directives(records);
}

std::string record(int uid, std::string const& settings) {
    return GameServerStandIn::directive(uid, settings);
}

}

// One installation answering a run of replies, each row one activation of the
// application: the alerts it shows and the run counts it leaves.
TEST_F(DirectivesTest, NotifyRunsAsOftenAsItsFreqAllowsPerUid) {
    struct Case {
        char const* name;
        std::string reply;
        Alerts alerts;
        // A key without a number must be absent from the user defaults, which is not the same as a
        // stored 0.
        std::vector<std::pair<std::string, std::optional<int>>> counts;
    };
    auto const welcome = notify(R"(,"title":"Hi","msg":"Welcome")");
    // The rows depend on their order. A missing freq acts as 1, so uid 17 shows its alert once and
    // the repeat shows nothing. With freq 3, uid 22 counts 1, 2, 3, and the fourth reply leaves
    // the count at 3. For uid 24 both records come in one reply: the first has no message but uses
    // up the single run, so "late" is not shown.
    Case const cases[] = {
        {"no freq: once", reply({record(17, welcome)}), {{"Hi", "Welcome"}},
            {{"notify_runcount_key17", 1}}},
        {"the same uid again", reply({record(17, welcome)}), {}, {{"notify_runcount_key17", 1}}},
        {"a new uid with the same text", reply({record(18, welcome)}), {{"Hi", "Welcome"}},
            {{"notify_runcount_key18", 1}}},
        {"freq 0 never runs", reply({record(20, notify(R"(,"freq":0,"msg":"zero")"))}), {},
            {{"notify_runcount_key20", std::nullopt}}},
        {"freq -1 runs uncounted", reply({record(21, notify(R"(,"freq":-1,"msg":"always")"))}),
            {{"", "always"}}, {{"notify_runcount_key21", std::nullopt}}},
        {"freq -1 runs again", reply({record(21, notify(R"(,"freq":-1,"msg":"always")"))}),
            {{"", "always"}}, {{"notify_runcount_key21", std::nullopt}}},
        {"freq 3, first", reply({record(22, notify(R"(,"freq":3,"msg":"three")"))}),
            {{"", "three"}}, {{"notify_runcount_key22", 1}}},
        {"freq 3, second", reply({record(22, notify(R"(,"freq":3,"msg":"three")"))}),
            {{"", "three"}}, {{"notify_runcount_key22", 2}}},
        {"freq 3, third", reply({record(22, notify(R"(,"freq":3,"msg":"three")"))}),
            {{"", "three"}}, {{"notify_runcount_key22", 3}}},
        {"freq 3, spent", reply({record(22, notify(R"(,"freq":3,"msg":"three")"))}), {},
            {{"notify_runcount_key22", 3}}},
        {"no title: an empty one", reply({record(23, notify(R"(,"msg":"untitled")"))}),
            {{"", "untitled"}}, {{"notify_runcount_key23", 1}}},
        {"no msg: nothing shown, the run used",
            reply({record(24, notify(R"(,"title":"T")")), record(24, notify(R"(,"msg":"late")"))}),
            {}, {{"notify_runcount_key24", 1}}},
        {"non-ASCII text is whole",
            reply({record(25, notify(R"(,"title":"Grüße","msg":"Poney 🐴 — ça va")"))}),
            {{"Grüße", "Poney 🐴 — ça va"}}, {{"notify_runcount_key25", 1}}},
        {"uid as numeric text", R"([{"uid":"26","data":"{\"type\":\"notify\",\"msg\":\"t\"}"}])",
            {{"", "t"}}, {{"notify_runcount_key26", 1}}},
        {"two records run in order",
            reply({record(27, notify(R"(,"msg":"first")")),
                record(28, notify(R"(,"msg":"second")"))}),
            {{"", "first"}, {"", "second"}}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.reply), c.alerts);
        // Looked at after check() has returned, because the counts are written while the reply is
        // being handled. A row with an empty list tests its alerts alone.
        for (auto const& [key, count] : c.counts) {
            if (count)
                EXPECT_EQ(stored(key), base::Value(*count)) << key;
            else
                EXPECT_TRUE(stored(key).isNil()) << key;
        }
    }
}

// The merged entry, shouldShowHowdy and the coin-transfer settings after each reply.
TEST_F(DirectivesTest, RepliesSetReplaceAndClearTheDirectivesEntry) {
    // The argument goes into the JSON as it is, so the caller decides whether it is a number or,
    // with its own quotes, a text.
    auto howdy = [](std::string const& on) { return R"({"type":"howdy","howdy_on":)" + on + "}"; };
    struct Case {
        char const* name;
        std::string reply;
        // The entry's JSON, or none when it must be absent.
        std::optional<std::string> entry;
        bool showHowdy;
    };
    // howdy_on is stored as a boolean that is true for 1 or "1" and false for 0 or 2. Replies that
    // are no JSON array remove the entry, while an array without anything to merge leaves {}. In
    // the last row uid 1 would switch howdy on if its data, an object instead of text, were
    // accepted. It comes after uid 6, so the false in the result shows that it was passed over.
    Case const cases[] = {
        {"an empty list leaves an empty entry", "[]", "{}", false},
        {"howdy on", reply({record(1, howdy("1"))}), R"({"howdy_on":true})", true},
        {"the later of two howdy records decides (off)",
            reply({record(1, howdy("1")), record(2, howdy("0"))}), R"({"howdy_on":false})", false},
        {"the later of two howdy records decides (on)",
            reply({record(1, howdy("0")), record(2, howdy("1"))}), R"({"howdy_on":true})", true},
        {"the text \"1\" counts as 1", reply({record(1, howdy("\"1\""))}), R"({"howdy_on":true})",
            true},
        {"2 is not on", reply({record(1, howdy("2"))}), R"({"howdy_on":false})", false},
        {"a good reply replaces the whole entry", reply({record(3, notify(R"(,"freq":0)"))}), "{}",
            false},
        {"not JSON clears it", "[{\"uid\":1,", std::nullopt, false},
        {"an object clears it", R"({"uid":1,"data":"{\"type\":\"howdy\",\"howdy_on\":1}"})",
            std::nullopt, false},
        {"an empty reply clears it", "", std::nullopt, false},
        {"records that are not objects, data that is not text, unknown kinds and bad JSON "
         "are passed over",
            R"([7,"x",null,{"uid":6,"data":"{\"type\":\"howdy\",\"howdy_on\":0}"},)"
            R"({"uid":1,"data":{"type":"howdy","howdy_on":1}},{"uid":2,"data":"{\"type\":\"weather\"}"},)"
            R"({"uid":3,"data":"{\"type\":"},{"uid":4},{"uid":5,"data":"[1]"}])",
            R"({"howdy_on":false})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // No row may show an alert. The one notify record here has freq 0 for that reason.
        EXPECT_TRUE(check(c.reply).empty());
        if (c.entry)
            EXPECT_EQ(entry(), toolkit::json::objectFromJSONString(*c.entry));
        else
            EXPECT_TRUE(entry().isNil());
        // Must answer false for an absent entry as well as for an entry without the key, not just
        // for a stored false.
        EXPECT_EQ(serverkit::HowdyDirectiveHandler::shouldShowHowdy(), c.showHowdy);
    }

    // A failed call clears the entry as well.
    check(reply({record(1, howdy("1"))}));
    // Makes sure that howdy is on before the failing call. Otherwise the checks after it would
    // pass without anything having been cleared.
    ASSERT_TRUE(serverkit::HowdyDirectiveHandler::shouldShowHowdy());
    // The body alone would switch howdy on, so the entry can only end up absent if the status 500
    // keeps the body from being used.
    server.reply("checkdirectives", HttpResponse::text(reply({record(1, howdy("1"))}), 500));
    check(std::nullopt);
    EXPECT_TRUE(entry().isNil());
    EXPECT_FALSE(serverkit::HowdyDirectiveHandler::shouldShowHowdy());
}

TEST_F(DirectivesTest, TransferCoinsKeepsOnlyNumbersAndItsDefaults) {
    struct Case {
        char const* name;
        std::string settings;
        std::string stored;
    };
    // Fields that are missing or not numbers fall back to freq 0, step 0, base 2147483647 and
    // scale 1. The active field is more lenient and takes the text "1" too, but 2 counts as off.
    // In the last row base and scale are 0 and stay 0, so a zero is a value and not a missing one.
    Case const cases[] = {
        {"numbers are taken",
            R"({"type":"xfercoins","active":1,"freq":4,"step":20,"base":5000,"scale":1.5})",
            R"({"active":true,"freq":4,"step":20,"base":5000,"scale":1.5,"uid":40})"},
        {"text takes the defaults, no active switches the offer off",
            R"({"type":"xfercoins","freq":"4","step":"10","base":"10","scale":"2"})",
            R"({"active":false,"freq":0,"step":0,"base":2147483647,"scale":1,"uid":40})"},
        {"nothing but the type", R"({"type":"xfercoins"})",
            R"({"active":false,"freq":0,"step":0,"base":2147483647,"scale":1,"uid":40})"},
        {"active as text \"1\", booleans and nulls are not numbers",
            R"({"type":"xfercoins","active":"1","freq":true,"step":null,"base":[1],"scale":{}})",
            R"({"active":true,"freq":0,"step":0,"base":2147483647,"scale":1,"uid":40})"},
        {"active 2 is off", R"({"type":"xfercoins","active":2,"base":0,"scale":0})",
            R"({"active":false,"freq":0,"step":0,"base":0,"scale":0,"uid":40})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share uid 40 and one key in the user defaults, so each reply has to replace the
        // settings of the row before in full. The second row would otherwise still show the 5000
        // and 1.5 of the first.
        EXPECT_TRUE(check(reply({record(40, c.settings)})).empty());
        EXPECT_EQ(stored(serverkit::TransferCoinsDirectiveHandler::DataStoreKey),
            toolkit::json::objectFromJSONString(c.stored));
        EXPECT_EQ(entry(), toolkit::json::objectFromJSONString("{}")) << "nothing merged";
    }

    // The settings stay when later replies carry none, or carry broken ones.
    auto before = stored(serverkit::TransferCoinsDirectiveHandler::DataStoreKey);
    // Set up before the broken record is sent, so that the line logged for it is caught.
    test::LogCapture lines;
    // Three replies that must leave the settings alone: settings cut off in mid-object, an empty
    // list, and a type that merely contains part of the right name.
    check(reply({record(41, "{\"type\":\"xfercoins\",")}));
    check("[]");
    check(reply({record(42, R"({"type":"notxfer","active":1})")}));
    EXPECT_EQ(stored(serverkit::TransferCoinsDirectiveHandler::DataStoreKey), before);
    EXPECT_TRUE(lines.contains("TransferCoinsDirectiveHandler::processDirective:withData: :: "));
}

TEST_F(DirectivesTest, SuccessIsAnnouncedWithTheCallAsSender) {
    auto call = serverkit::CheckDirectives::apicallWithDirectiveHandlers(gameHandlers());
    connect().callAPIMethod(call);
    ASSERT_TRUE(runUntilIdle());
    // Compares the whole list, so exactly one notification may be posted.
    ASSERT_EQ(seenNames(), std::vector<std::string>({"QBYKIT_CHECKDIRECTIVES_NOTIFICTAION"}));
    // Compares addresses: an observer can tell which call has finished. The local reference keeps
    // the call alive until this check.
    EXPECT_EQ(seen[0].sender, call.get());
    // The notification brings no data along, so a listener has to read the result from the data
    // store.
    EXPECT_TRUE(seen[0].userInfo.isNil());
    // Stops the test here if nothing was sent, since the next lines index the first call.
    ASSERT_FALSE(server.calls().empty());
    EXPECT_EQ(server.calls()[0].body,
        R"(method=checkdirectives&data={"appid":"net.quillaby.salon","ver":"1.0","udid":"udid-1"})");
    EXPECT_FALSE(server.calls()[0].sig);

    // A call made without handlers still merges an entry, an empty one.
    server.setDirectives(reply({record(1, R"({"type":"howdy","howdy_on":1})")}));
    // The reply holds a howdy record, but with no handler to take it the merged entry stays empty.
    connect().callAPIMethod(serverkit::CheckDirectives::apicall());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(entry(), toolkit::json::objectFromJSONString("{}"));
}

// The pony-day handler on its own: the pending flag, the settings it keeps and what it
// merges, against the run counts that days leave.
TEST_F(DirectivesTest, PonyDayDirectivesSetThePendingFlagWhileTheUidMayStartADay) {
    auto handler = PonyDayDirectiveHandler::init();
    // Turns a null result, which means that the handler did not take the record, into a nil value
    // that can be compared like the others.
    auto process = [&](int uid, std::string const& settings) {
        auto result = handler->processDirective(uid, settings);
        return result ? base::Value(result) : base::Value();
    };
    auto json = [](std::string const& text) { return toolkit::json::objectFromJSONString(text); };

    // No freq: one day per uid.
    auto const first = R"({"type":"ponyday","msg":"Ponies!","feemult":2.5})";
    // No day has been started for uid 7, so its run count is missing and the directive may set
    // ponymode to 1. The result repeats the settings under the names they have in the entry.
    EXPECT_EQ(process(7, first),
        json(
            R"({"ponymode_uid":7,"ponymode":1,"ponymode_fee_mult":2.5,"ponymode_msg":"Ponies!"})"));
    // Handles the same directive a second time and still gets all four keys in this order.
    // Receiving a directive uses nothing up, and only starting a day counts.
    EXPECT_EQ(process(7, first).dictionary()->keys(),
        (std::vector<std::string> {
            "ponymode_uid", "ponymode", "ponymode_fee_mult", "ponymode_msg"}));
    // Enabled means that a day is waiting to start, active that one is running. A directive sets
    // the first and leaves the second alone.
    EXPECT_TRUE(PonyDayDirectiveHandler::isPonyModeEnabled());
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeActive());
    EXPECT_FLOAT_EQ(PonyDayDirectiveHandler::getFeeMult(), 2.5f);
    EXPECT_EQ(PonyDayDirectiveHandler::getMessage(), "Ponies!");
    EXPECT_EQ(stored("ponymode_uid"), base::Value(7));
    EXPECT_TRUE(stored("ponymode_runcount_key7").isNil()) << "the handler only compares";

    // Starting a day does three things: it clears the pending flag, marks the day as running and
    // adds one to the run count of the stored uid.
    PonyDayDirectiveHandler::setPonyModeActive(true);
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeEnabled());
    EXPECT_TRUE(PonyDayDirectiveHandler::isPonyModeActive());
    EXPECT_EQ(stored("ponymode_runcount_key7"), base::Value(1));
    // Ending the day neither brings the pending flag back nor changes the count.
    PonyDayDirectiveHandler::setPonyModeActive(false);
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeEnabled());
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeActive());
    EXPECT_EQ(stored("ponymode_runcount_key7"), base::Value(1));

    // The count of 1 has reached the default limit of one day, so the same directive now gives 0
    // and leaves nothing pending.
    EXPECT_EQ(process(7, first).dictionary()->objectForKey("ponymode"), base::Value(0));
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeEnabled());

    // freq 3: three days of uid 8, one per reply once the previous day has started.
    auto const three = R"({"type":"ponyday","freq":3,"feemult":2})";
    // The counts met on arrival are 0, 1 and 2, all below 3. Each round must start its day, since
    // the count would not move otherwise. After the loop the count is 3 and the next directive is
    // refused.
    for (int day = 1; day <= 3; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(process(8, three).dictionary()->objectForKey("ponymode"), base::Value(1));
        EXPECT_TRUE(PonyDayDirectiveHandler::isPonyModeEnabled());
        PonyDayDirectiveHandler::setPonyModeActive(true);
        PonyDayDirectiveHandler::setPonyModeActive(false);
    }
    EXPECT_EQ(stored("ponymode_runcount_key8"), base::Value(3));
    EXPECT_EQ(process(8, three).dictionary()->objectForKey("ponymode"), base::Value(0));
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeEnabled());
    EXPECT_EQ(PonyDayDirectiveHandler::getMessage(), "Ponies!") << "kept without a msg";

    // A negative freq always allows a day, and the pending flag follows.
    auto const unlimited = R"({"type":"ponyday","freq":-1,"feemult":3})";
    // Two rounds are enough to show the difference from the default: with a limit of one, the
    // second round would give 0.
    for (int day = 1; day <= 2; ++day) {
        EXPECT_EQ(process(9, unlimited).dictionary()->objectForKey("ponymode"), base::Value(1));
        EXPECT_TRUE(PonyDayDirectiveHandler::isPonyModeEnabled());
        PonyDayDirectiveHandler::setPonyModeActive(true);
        PonyDayDirectiveHandler::setPonyModeActive(false);
    }

    // freq 0 never starts one; without feemult the multiplier is 0 and the merged list
    // stops before the multiplier, message or not.
    EXPECT_EQ(process(10, R"({"type":"ponyday","freq":0,"msg":"Zero"})"),
        json(R"({"ponymode_uid":10,"ponymode":0})"));
    EXPECT_FALSE(PonyDayDirectiveHandler::isPonyModeEnabled());
    EXPECT_FLOAT_EQ(PonyDayDirectiveHandler::getFeeMult(), 0);
    // The message is stored even though the merged result above left it out, so the two have to be
    // looked at separately.
    EXPECT_EQ(PonyDayDirectiveHandler::getMessage(), "Zero");
    EXPECT_EQ(process(11, R"({"type":"ponyday","feemult":2})"),
        json(R"({"ponymode_uid":11,"ponymode":1,"ponymode_fee_mult":2})"));
    // The directive for uid 11 has no msg, so the text from uid 10 is still there.
    EXPECT_EQ(PonyDayDirectiveHandler::getMessage(), "Zero");

    // Other kinds and bad JSON change nothing.
    for (auto const* other :
        {R"({"type":"notify","msg":"x"})", "{\"type\":", "[]", "{}", R"({"type":1})", ""}) {
        // Covers another kind, JSON that is cut off, an array, an object without a type, a type
        // that is not text, and empty input. In none of them may the handler claim the record.
        EXPECT_TRUE(process(12, other).isNil()) << other;
    }
    // Still the uid of the last valid directive: a refused record must not replace it with 12, or
    // a later start would be counted under the wrong uid.
    EXPECT_EQ(stored("ponymode_uid"), base::Value(11));
}

// The start of a pony day counts against the uid that the last directive left in the
// user defaults, so it holds across restarts that empty the data store.
TEST_F(DirectivesTest, APonyDayStartCountsAgainstTheStoredUid) {
    server.setDirectives(reply({record(31, R"({"type":"ponyday","msg":"Hi","feemult":2})")}));
    check(std::nullopt);
    EXPECT_EQ(entry().dictionary()->objectForKey("ponymode"), base::Value(1));
    // Stands in for a restart. The new connection has an empty data store, and the user defaults
    // are written out before the object in memory is dropped, so that the uid can be read back.
    serverkit::QBYConnect::resetSharedManager();
    defaults().synchronize();
    foundation::UserDefaults::resetStandardUserDefaults();

    PonyDayDirectiveHandler::setPonyModeActive(true);
    EXPECT_EQ(stored("ponymode_runcount_key31"), base::Value(1));
    // A uid looked up in the emptied data store would come out as 0 and be counted under this key.
    EXPECT_EQ(stored("ponymode_runcount_key0"), base::Value());
}

// Every handler acts on its own kind only, in the order of the records.
TEST_F(DirectivesTest, EachHandlerTakesItsOwnKind) {
    // One record of each kind in a single reply. The pony-day message "P" goes into the entry and
    // not into an alert, so "N" from the notify record is the one alert expected.
    auto alerts = check(reply({record(1, R"({"type":"ponyday","msg":"P","feemult":2})"),
        record(2, notify(R"(,"msg":"N")")), record(3, R"({"type":"howdy","howdy_on":1})"),
        record(4, R"({"type":"xfercoins","active":1})")}));
    EXPECT_EQ(alerts, (Alerts {{"", "N"}}));
    // The entry joins what the pony-day and howdy handlers return. The notify and coin handlers
    // add no keys to it, as their results live in the user defaults.
    EXPECT_EQ(entry(),
        toolkit::json::objectFromJSONString(
            R"({"ponymode_uid":1,"ponymode":1,"ponymode_fee_mult":2,"ponymode_msg":"P","howdy_on":true})"));
    // The settings carry the uid of their own record, 4, and not that of the first or a
    // neighbouring record.
    EXPECT_EQ(stored("xfercoins_datastore").dictionary()->objectForKey("uid"), base::Value(4));
    // The run is counted for uid 2, whose record is the notify one. Uid 1 belongs to a pony day
    // and must have no notify count.
    EXPECT_EQ(stored("notify_runcount_key2"), base::Value(1));
    EXPECT_TRUE(stored("notify_runcount_key1").isNil());
}
