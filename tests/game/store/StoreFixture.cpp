/*
 * Gives each store test its own sandbox, application bundle and package archives, and turns the
 * disk and database state left behind into values that can be compared. The constructor points the
 * process-wide sandbox root and main bundle at temporary folders before it creates the manager,
 * and the destructor resets both. Tests describe a package as a spec, which becomes a manifest and
 * then an archive.
 */
#include "StoreFixture.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/Digest.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <toolkit/zip/ZipFile.hpp>

#include <fstream>

namespace fs = std::filesystem;

namespace test {

StoreFixture::StoreFixture()
    : previousBundle_(foundation::Bundle::mainBundle().bundlePath()) {
    foundation::Sandbox::setRoot(home.path().string());
    fs::create_directories(bundlePath());
    write(bundlePath() / "a.png", "bundle a");
    write(bundlePath() / "b.png", "bundle b");
    setAppVersion("1.0");
    manager = game::BFPackageManager::create();
}

StoreFixture::~StoreFixture() {
    // Released here because members are destroyed after this body, when the sandbox root and main
    // bundle would already have been reset.
    manager = nullptr;
    foundation::Bundle::setMainBundlePath(previousBundle_);
    foundation::Sandbox::setRoot({});
}

void StoreFixture::setAppVersion(std::string const& version) {
    auto info
        = base::Dictionary::create({{"CFBundleIdentifier", AppID}, {"CFBundleVersion", version}});
    ASSERT_TRUE(
        foundation::PropertyList::writeToFile(info, (bundlePath() / "Info.plist").string()));
    // Reached only once Info.plist is on disk: a failed ASSERT_TRUE returns from this function,
    // leaving the main bundle path as it was.
    foundation::Bundle::setMainBundlePath(bundlePath().string());
}

fs::path StoreFixture::caches() const {
    return foundation::Sandbox::cachesPath();
}

fs::path StoreFixture::documents() const {
    return foundation::Sandbox::documentsPath();
}

std::string StoreFixture::md5(std::string const& content) {
    return foundation::Digest::hashHex(foundation::Digest::Algorithm::MD5,
        foundation::ByteView(
            reinterpret_cast<std::uint8_t const*>(content.data()), content.size()));
}

// A file that can't be opened reads as an empty string, so the result alone doesn't tell a missing
// file from an empty one.
std::string StoreFixture::read(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void StoreFixture::write(fs::path const& path, std::string const& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content can be read back at
    // once. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

// Lists files with inArchive false too, which is how a test gets a manifest naming a file its
// archive lacks. An explicit hash is used unchecked, so it can deliberately mismatch the content.
base::Ref<base::Dictionary> StoreFixture::manifestOf(UPKSpec const& spec) {
    auto info = base::Dictionary::create({{"package_id", spec.id}, {"version_code", spec.version},
        {"version_name", "v" + std::to_string(spec.version)}, {"target_appid", spec.appID},
        {"target_minver", spec.minVer}, {"target_maxver", spec.maxVer}});
    if (spec.priority)
        info->setObject("priority", *spec.priority);
    auto files = base::Dictionary::create();
    for (auto const& file : spec.files)
        files->setObject(file.key,
            base::Dictionary::create({{"file", file.file},
                {"hash", file.hash.empty() ? md5(file.content) : file.hash}}));
    return base::Dictionary::create({{"package_info", info}, {"package_manifest", files}});
}

std::string StoreFixture::makeUPK(UPKSpec const& spec) {
    auto folder = work / ("src" + std::to_string(archives_));
    // The counter moves on only here, so both paths share a number: the first call uses src0 and
    // package0.upk, the second src1 and package1.upk.
    auto archive = work / ("package" + std::to_string(archives_++) + ".upk");
    fs::create_directories(folder);
    auto zip = toolkit::zip::ZipFile::create();
    EXPECT_TRUE(zip->CreateZipFile2(archive.string()));
    int n = 0;
    auto add = [&](std::string const& name, std::string const& content) {
        // Sources get numbers as names, so an entry name containing folders or repeated in the
        // spec needs no matching path on disk. The manifest is source 0.
        auto source = folder / std::to_string(n++);
        write(source, content);
        EXPECT_TRUE(zip->addFileToZip(source.string(), name));
    };
    auto manifest = folder / "manifest";
    EXPECT_TRUE(foundation::PropertyList::writeToFile(manifestOf(spec), manifest.string()));
    add("manifest.plist", read(manifest));
    for (auto const& file : spec.files)
        if (file.inArchive)
            add(file.file, file.content);
    for (auto const& [name, content] : spec.extra)
        add(name, content);
    // Closed before the path is handed out. The checks here are EXPECT because ASSERT can't be
    // used in a function that returns a value.
    EXPECT_TRUE(zip->CloseZipFile2());
    return archive.string();
}

std::map<std::string, std::string> StoreFixture::cachesSnapshot() const {
    std::map<std::string, std::string> result;
    for (auto const& entry : fs::recursive_directory_iterator(caches())) {
        auto relative = fs::relative(entry.path(), caches()).string();
        // Matches by prefix on the path relative to Caches, so names that extend the database's
        // name are skipped as well, but only from the top level.
        if (relative.starts_with(game::BFPackageManager::DatabaseFileName))
            continue;
        // The trailing slash keeps an empty folder distinct from an empty file, as both map to an
        // empty string.
        if (entry.is_directory())
            result[relative + "/"] = "";
        else
            result[relative] = read(entry.path());
    }
    return result;
}

// An active pkg.one at version 1 with one record gives "pkg.one v1 on: key=fileOnDisk#hash". A
// null package list gives "(no database)", while an empty one gives an empty string.
std::string StoreFixture::databaseSnapshot(game::BFPackageManager& manager) {
    std::string text;
    auto packages = manager.getAllUPKPackages();
    if (!packages)
        return "(no database)";
    for (auto const& package : *packages) {
        text += package->packageID + " v" + std::to_string(package->versionCode)
            + (package->active ? " on" : " off") + ":";
        auto records = manager.fileRecordsOfPackage(*package);
        if (!records) {
            text += " (no records)";
            continue;
        }
        for (auto const& record : *records)
            text += " " + record->fileKey + "=" + record->fileOnDisk + "#" + record->fileHash;
        text += "\n";
    }
    return text;
}

}
