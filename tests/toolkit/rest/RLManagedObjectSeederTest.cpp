/*
 * Builds seed databases from JSON files in a test bundle and checks the log, the delegate's calls
 * and the rows that end up in the database. The fixture points the process-wide sandbox root and
 * main bundle path at places of the test's own, then makes a manager that knows the dog class.
 * Tests either seed in a single call or go step by step: make a seeder, set its delegate, seed
 * from files and finalize. The finished file is then read through a separate store. Malformed
 * input is expected to raise an exception, whereas a missing file is only logged.
 */
#include "ManagedModels.hpp"
#include "RestFixture.hpp"

#include <toolkit/rest/RLManagedObjectSeeder.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Sandbox.hpp>

#include <base/Exception.hpp>

#include <support/BuildPaths.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using namespace toolkit::rest;
using namespace test::managed;

namespace {

class SeedLog : public RLManagedObjectSeederDelegate {
public:
    void didSeedObject(RLObject& object, std::string const& fileName) override {
        // Each entry joins the file and the dog's name, such as "nested-dogs.json:Seven", so a
        // single comparison checks both arguments.
        seeded.push_back(
            fileName + ":" + *stored(base::Ref<RLObject>(&object)).value("name").string());
    }
    std::vector<std::string> seeded;
};

// Seeds from the fixture files as the main bundle, into a sandbox of the test's own.
class RLManagedObjectSeederTest : public test::RestTest {
protected:
    RLManagedObjectSeederTest() {
        describeModels();
        // The old root is read before it is replaced, so that the destructor can put it back.
        previousRoot = foundation::Sandbox::root();
        foundation::Sandbox::setRoot(home.path().string());
        foundation::Bundle::setMainBundlePath(std::string(build_paths::testData()) + "/seed");
        RLObjectManager::setSharedManager(nullptr);
        // The tests seed from files only, so nothing has to listen at this address.
        manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
        // Seeding in a single call passes file names but no class, so the manager has to know the
        // dog class beforehand.
        manager->registerClass(dogClass(), "dog");
    }
    ~RLManagedObjectSeederTest() override {
        // These settings belong to the whole process and would carry over into later tests. The
        // sandbox leaves the temporary folder here, before that folder is destroyed with the
        // members.
        RLObjectManager::setSharedManager(nullptr);
        foundation::Bundle::setMainBundlePath({});
        foundation::Sandbox::setRoot(previousRoot);
    }

    std::vector<std::string> namesIn(std::string const& path) {
        // The full path is split into file name and folder, as the store takes them separately. No
        // seed file is named, so the rows come from the database itself.
        auto store = RLManagedObjectStore::objectStoreWithStoreFilename(
            std::filesystem::path(path).filename().string(),
            std::filesystem::path(path).parent_path().string(), std::nullopt, {"Kennel", "Dog"});
        std::string error;
        std::vector<std::string> names;
        for (auto const& object : store->managedObjectContext()
                                      .executeFetchRequest({"Dog"}, &error)
                                      .value_or(RLObjectList {}))
            names.push_back(*stored(object).value("name").string());
        return names;
    }

    test::TempDir home;
    std::string previousRoot;
    base::Ref<RLObjectManager> manager;
};

TEST_F(RLManagedObjectSeederTest,
    BuildsADatabaseFromTheBundlesFilesAndReportsWithoutEndingTheProgram) {
    test::LogCapture lines;
    auto outcome = RLManagedObjectSeeder::generateSeedDatabaseWithObjectManager(
        *manager, {"dogs.json", "missing.json"});
    // An empty outcome means no error: the unreadable missing.json is logged, and the two dogs of
    // the other file are still seeded.
    EXPECT_FALSE(outcome);
    ASSERT_TRUE(manager->objectStore());
    auto path = manager->objectStore()->pathToStoreFile();
    EXPECT_EQ(path,
        (std::filesystem::path(foundation::Sandbox::documentsPath()) / "RLSeedDatabase.sqlite")
            .string());
    EXPECT_TRUE(
        lines.contains("[RestLink] RLManagedObjectSeeder: Seeded 2 objects from dogs.json..."));
    EXPECT_TRUE(lines.contains("Unable to read file missing.json"));
    EXPECT_TRUE(
        lines.contains("[RestLink] RLManagedObjectSeeder: A seeded database has been generated at '"
            + path + "'."));
    EXPECT_EQ(namesIn(path), (std::vector<std::string> {"Rex", "Bo"}));

    // Seeding again starts from an empty database.
    EXPECT_FALSE(
        RLManagedObjectSeeder::generateSeedDatabaseWithObjectManager(*manager, {"dogs.json"}));
    // Had the second run added to the first, there would be 4 dogs instead of 2.
    EXPECT_EQ(namesIn(path).size(), 2u);
}

TEST_F(RLManagedObjectSeederTest, SeedsAClassAtAKeyPathAndTellsTheDelegate) {
    auto seeder = RLManagedObjectSeeder::objectSeederWithObjectManager(manager);
    SeedLog log;
    seeder->setDelegate(&log);
    // The class is given outright, and the key path leads to the dogs through the nested
    // dictionaries "data" and "dogs".
    seeder->seedObjectsFromFile("nested-dogs.json", &dogClass(), std::string("data.dogs"));
    EXPECT_EQ(log.seeded, (std::vector<std::string> {"nested-dogs.json:Seven"}));
    // Seeding is finalized before the file is opened by another store to read the names.
    EXPECT_FALSE(seeder->finalizeSeeding());
    EXPECT_EQ(namesIn(seeder->pathToSeedDatabase()), (std::vector<std::string> {"Seven"}));
}

TEST_F(RLManagedObjectSeederTest, DataThatIsNotAnArrayOfDictionariesIsADevelopersMistake) {
    auto seeder = RLManagedObjectSeeder::objectSeederWithObjectManager(manager);
    struct Case {
        char const* file;
        char const* reason;
    };
    // One seeder serves all four cases, so an exception from one file must not keep it from
    // reporting on the next.
    for (auto const& [file, reason] :
        {Case {"broken.json", "Unable to parse data from file broken.json"},
            Case {"single.json", "Expected an NSArray of objects, got "},
            Case {"empty.json", "Expected an array of NSDictionaries, got "},
            Case {"numbers.json", "Expected an array of NSDictionaries, got "}}) {
        try {
            seeder->seedObjectsFromFile(file, nullptr, std::nullopt);
            ADD_FAILURE() << file;
        } catch (base::Exception const& failure) {
            EXPECT_EQ(failure.name(), base::InternalInconsistencyException) << file;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. What follows "got " is left unchecked.
            EXPECT_EQ(failure.reason().rfind(reason, 0), 0u) << file << ": " << failure.reason();
        }
    }
}

}
