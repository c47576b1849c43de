#include <game/salon/ShopSupport.hpp>
#include <game/server/GameServerConnection.hpp>
#include <game/shell/AdClients.hpp>

#include <support/GameServerStandIn.hpp>
#include <support/TempDir.hpp>

#include <engine/StaticFileCache.hpp>
#include <foundation/Digest.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <serverkit/CheckDirectives.hpp>
#include <serverkit/FetchArchive.hpp>
#include <serverkit/HowdyDirectiveHandler.hpp>
#include <serverkit/NotifyDirectiveHandler.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>
#include <serverkit/QBYConnect.hpp>
#include <serverkit/TransferCoinsDirectiveHandler.hpp>
#include <toolkit/zip/ZipFile.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a record in the form the installed list holds. Its keys have no "dlc_" prefix, unlike
// those of the description packed in an archive.
base::Ref<base::Dictionary> installedEntry(std::string const& uid, std::string const& type) {
    auto entry = base::Dictionary::create();
    entry->setObject("uid", uid);
    entry->setObject("cost", 10);
    entry->setObject("cost_type", "pp");
    entry->setObject("data", base::Dictionary::create());
    entry->setObject("desc", "d");
    entry->setObject("name", "n");
    entry->setObject("type", type);
    entry->setObject("ver", "1");
    return entry;
}

std::string readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game's connection to the stand-in game server, in a sandbox of its own whose
// data folder is the one the salon reads.
class GameServerConnectionTest : public ::testing::Test {
protected:
    // The order matters: the sandbox root must be set before devicePath maps the device folder
    // into it, and the folder must exist before a test writes its lists there. WiFi is forced so
    // that the machine's own network state does not decide the outcome.
    GameServerConnectionTest() {
        foundation::Sandbox::setRoot(home.path().string());
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        dataFolder = *foundation::Sandbox::devicePath("/var/mobile/Library/Marrowby");
        fs::create_directories(dataFolder);
        connection.setUp({gameServer.host(), "udid", dataFolder, "", ""});
    }
    // The root is shared by the whole process, so it is given back here. The body runs before the
    // members are destroyed, so the root no longer names the home folder when that goes.
    ~GameServerConnectionTest() override { foundation::Sandbox::setRoot({}); }

    test::TempDir home;
    test::TempDir work;
    test::GameServerStandIn gameServer;
    std::string dataFolder;
    game::GameServerConnection connection;
};

}

// The salon reads "unpacked.plist" through the engine's cache: after a fetch it sees
// the new entries, not the list it read before.
TEST_F(GameServerConnectionTest, AfterAFetchTheSalonSeesTheNewContent) {
    auto before = base::Array::create();
    before->add(installedEntry("dlc_1", "level"));
    ASSERT_TRUE(foundation::PropertyList::writeToFile(before, dataFolder + "/unpacked.plist"));
    // This read is more than a check: it puts the one-entry list in the cache, without which the
    // test could not show that a fetch replaces a stale copy.
    ASSERT_EQ(game::shop_support::unpackedEntries()->size(), 1u);

    auto descriptions = base::Array::create();
    auto description = base::Dictionary::create();
    for (auto const& [key, value] :
        std::vector<std::pair<std::string, base::Value>> {{"dlc_id", "2"}, {"dlc_cost", 5},
            {"dlc_cost_type", "coins"}, {"dlc_data", base::Dictionary::create()}, {"dlc_desc", "d"},
            {"dlc_name", "n"}, {"dlc_type", "vip"}, {"dlc_ver", "1"}})
        description->setObject(key, value);
    descriptions->add(description);
    ASSERT_TRUE(foundation::PropertyList::writeToFile(descriptions, (work / "dlc.plist").string()));
    auto zip = toolkit::zip::ZipFile::create();
    ASSERT_TRUE(zip->CreateZipFile2((work / "a.zip").string()));
    ASSERT_TRUE(zip->addFileToZip((work / "dlc.plist").string(), "dlc.plist"));
    // The archive must be closed before its bytes are read, since a zip's central directory is
    // written at the end.
    ASSERT_TRUE(zip->CloseZipFile2());
    auto bytes = readFile(work / "a.zip");
    gameServer.http().route("GET", "/dlc/2.zip", test::HttpResponse::text(bytes));

    auto list = base::Array::create();
    auto entry = base::Dictionary::create();
    entry->setObject("uid", "2");
    entry->setObject("ver", "1");
    entry->setObject("type", "vip");
    entry->setObject("link", gameServer.http().url("/dlc/2.zip"));
    // The checksum is taken over the very bytes the route serves, so the two must be built from
    // the same variable.
    entry->setObject("md5",
        foundation::Digest::hashHex(
            foundation::Digest::Algorithm::MD5, base::Bytes(bytes.begin(), bytes.end())));
    list->add(entry);
    ASSERT_TRUE(foundation::PropertyList::writeToFile(list, dataFolder + "/dlclist.plist"));

    serverkit::QBYConnect::sharedManager().callAPIMethod(serverkit::FetchArchive::apicall());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [] {
            // Both conditions are needed: between two calls nothing may be loading while another
            // still waits in the queue.
            auto& connect = serverkit::QBYConnect::sharedManager();
            return !connect.isLoading() && connect.queuedCallCount() == 0;
        },
        20));

    auto seen = game::shop_support::unpackedEntries();
    ASSERT_EQ(seen->size(), 2u);
    // The installed entry stays first and the new one follows it. The archive's dlc_id "2" is
    // listed as "dlc_2".
    EXPECT_EQ(seen->at(1).dictionary()->objectForKey("uid").stringValue(), "dlc_2");
}

// The shell names the directive handlers; the connection makes them, in order, and the
// directives call runs them over the stand-in's reply.
TEST_F(GameServerConnectionTest, TheDirectivesCallGetsTheNamedHandlersInOrder) {
    // This call is only inspected, never sent. Five names give four handlers, so those after the
    // unknown name move up: "HowdyDirectiveHandler", fourth in the list, is at index 2.
    auto made = connection.makeCall({"CheckDirectives",
        {"NotifyDirectiveHandler", "PonyDayDirectiveHandler", "NoSuchHandler",
            "HowdyDirectiveHandler", "TransferCoinsDirectiveHandler"}});
    // made keeps the call alive; call and handlers merely point into it.
    auto* call = dynamic_cast<serverkit::CheckDirectives*>(made.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->apiMethod(), "checkdirectives");
    auto const& handlers = call->handlers();
    ASSERT_EQ(handlers.size(), 4u) << "an unknown name is left out";
    EXPECT_NE(dynamic_cast<serverkit::NotifyDirectiveHandler*>(handlers[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<serverkit::PonyDayDirectiveHandler*>(handlers[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<serverkit::HowdyDirectiveHandler*>(handlers[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<serverkit::TransferCoinsDirectiveHandler*>(handlers[3].get()), nullptr);

    gameServer.setDirectives(test::GameServerStandIn::directives(
        {test::GameServerStandIn::directive(3, R"({"type":"howdy","howdy_on":1})")}));
    connection.callAPIMethod({"CheckDirectives", {"HowdyDirectiveHandler"}});
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [] {
            return !serverkit::QBYConnect::sharedManager().isLoading()
                && serverkit::QBYConnect::sharedManager().queuedCallCount() == 0;
        },
        20));
    // The reply's numeric howdy_on of 1 is read back as true from the connection's store, and the
    // handler's effect shows in AdClients too.
    auto entry = connection.objectForKey(serverkit::QBYKeys::CheckDirectivesDataStore);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->objectForKey("howdy_on").boolValue());
    EXPECT_TRUE(game::AdClients::shared().shouldShowHowdy());
}
