// Texture packs as a whole on a cache without a GPU: loading lists of folder
// and zip packs (which one is editable, packs that cannot be opened,
// databases that replace nothing), editing the one loose folder pack and
// saving it with its backup, and loading and clearing packs while upload
// batches run on the upload thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lumir/lumir_texture_cache.h"
#include "child_process.hpp"
#include "lumir_safe_file.h"
#include "lumir_temp_folder.h"
#include "lumir_texture_packs.h"
#include "zip_writer.hpp"

using namespace Lumir;
using namespace LumirTest;
namespace fs = std::filesystem;

namespace {

// HashShared is numerically the smallest of the three, yet the killed-save test adds it last and
// expects it last in the file, so a database keeps its entries in the order they were added, not
// sorted.
constexpr uint64_t HashA = 0x1111222233334444ull, HashB = 0x5555666677778888ull, HashShared = 0x0123456789abcdefull;

// A folder pack replacing each hash with a 4x4 PNG named after it.
fs::path folderPack(const fs::path &root, const std::string &name, const std::vector<uint64_t> &hashes,
                    uint32_t hashVersion = 5) {
    // Images and database share one folder. An existing folder of the same name is written into,
    // not emptied, so a test that needs a fresh pack removes the old one first.
    const fs::path folder = root / name;
    std::vector<PackEntry> entries;
    for (uint64_t hash : hashes) {
        // The entry's path has no extension while the file on disk ends in ".png", so a
        // replacement is found only if loading matches the file by its path without the extension.
        const std::string path = "tex/" + ReplacementDatabase::hashToString(hash);
        writeFile(folder / (path + ".png"), pngImage(4, 4));
        entries.push_back({hash, path});
    }
    writeFile(folder / ReplacementDatabaseFilename, packDatabase(entries, hashVersion));
    return folder;
}

// The zip counterpart of folderPack with a single hash: the entry's path "a" stands for "a.png"
// next to the database at the archive's root.
fs::path zipPack(const fs::path &root, const std::string &name, uint64_t hash) {
    const fs::path zip = root / (name + ReplacementPackExtension);
    const std::vector<uint8_t> png = pngImage(4, 4);
    zarnet_test::ZipWriter()
        .add(ReplacementDatabaseFilename, packDatabase({{hash, "a"}}))
        .add("a.png", std::string(png.begin(), png.end()))
        .write(zip);
    return zip;
}

ReplacementDirectory directory(const fs::path &path) { return {path.string(), std::string()}; }

// The new databases of saves left in a folder (links planted there aside).
std::string newFiles(const fs::path &folder) {
    // The names are joined into one string so that a failed comparison with "" prints which files
    // were left behind. ".new" is looked for anywhere in the name, which also catches temporary
    // names with something after it.
    std::string found;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".new") != std::string::npos && !entry.is_symlink()) {
            found += entry.path().filename().string() + " ";
        }
    }
    return found;
}

// Takes textureMapMutex itself, as do databaseText and resolved. Tests therefore call these
// helpers before taking their own lock or after letting go of it.
bool editable(TextureCache &cache) {
    std::lock_guard lock(cache.textureMapMutex);
    return cache.textureMap.replacementMap.databaseEditable;
}

// Gives the whole database as JSON text, so comparing two results catches a change in any field
// that is written out, without listing the fields.
std::string databaseText(TextureCache &cache) {
    std::lock_guard lock(cache.textureMapMutex);
    return nlohmann::json(cache.textureMap.replacementMap.database).dump();
}

// Looks only in the first resolved map and returns a default-made value for a hash it does not
// hold. Callers recognise that case by an empty relativePath.
ReplacementResolvedPath resolved(TextureCache &cache, uint64_t hash) {
    std::lock_guard lock(cache.textureMapMutex);
    const auto &maps = cache.textureMap.replacementMap.resolvedPathMaps;
    // Indexing maps[0] is valid only when a map exists, so emptiness is tested before the count.
    if (maps.empty() || maps[0].count(hash) == 0) return {};
    return maps[0].at(hash);
}

TEST(TexturePackLoading, OnlyOneLooseFolderAloneIsEditable) {
    TempFolder temp("lumir-packs");
    const fs::path a = folderPack(temp.path, "a", {HashA});
    const fs::path b = folderPack(temp.path, "b", {HashB});
    const fs::path zip = zipPack(temp.path, "z", HashShared);
    const struct {
        const char *name;
        std::vector<ReplacementDirectory> packs;
        bool editable;
    } rows[] = {
        {"one folder", {directory(a)}, true},
        {"two folders", {directory(a), directory(b)}, false},
        {"one zip", {directory(zip)}, false},
        {"a folder and a zip", {directory(a), directory(zip)}, false},
    };
    // One cache serves all rows, so each load has to replace the previous one. The first row makes
    // the database editable and the others must take that back; a flag left over from an earlier
    // row would show here.
    TextureCache cache(nullptr, nullptr, nullptr);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(cache.loadReplacementDirectories(row.packs));
        EXPECT_EQ(editable(cache), row.editable);
        for (const ReplacementDirectory &pack : row.packs) {
            // The row does not say which hash its pack holds, so it is worked out from the path:
            // folder a gives HashA, folder b HashB, and what remains is the zip with HashShared.
            const uint64_t hash = pack.dirOrZipPath == a.string()   ? HashA
                                  : pack.dirOrZipPath == b.string() ? HashB
                                                                    : HashShared;
            EXPECT_TRUE(cache.hasReplacement(hash)) << pack.dirOrZipPath;
        }
    }
    // The last row left folder a and the zip loaded, so HashA was replaced until this call.
    // Clearing has to drop the replacement, not just the editable flag.
    cache.clearReplacementDirectories();
    EXPECT_FALSE(editable(cache));
    EXPECT_FALSE(cache.hasReplacement(HashA));
}

TEST(TexturePackLoading, APackThatCannotBeOpenedStopsTheLoadAndLeavesNoPack) {
    TempFolder temp("lumir-packs");
    const fs::path a = folderPack(temp.path, "a", {HashA});
    writeFile(temp.path / "broken.lmz", std::string("not a zip archive at all"));
    const struct {
        const char *name;
        // The faulty pack comes second in the list, behind one that opens, so the load fails when
        // part of its work is already done.
        fs::path second;
        std::string message;
    } rows[] = {
        {"missing", temp.path / "missing", "Failed to identify what type of filesystem the path is.\n"},
        {"not a zip", temp.path / "broken.lmz", "Failed to load file system as a pack for replacements.\n"},
    };
    TextureCache cache(nullptr, nullptr, nullptr);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The good pack is loaded alone first. The checks after the failure then show that the
        // earlier pack is gone as well, and not only that the new list was not taken.
        ASSERT_TRUE(cache.loadReplacementDirectory(directory(a)));
        ASSERT_TRUE(cache.hasReplacement(HashA));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache.loadReplacementDirectories({directory(a), directory(row.second)}));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(row.message), std::string::npos) << printed;
        EXPECT_FALSE(cache.hasReplacement(HashA));
        EXPECT_FALSE(editable(cache));
        // Locked only now because editable() above takes the same mutex.
        std::lock_guard lock(cache.textureMapMutex);
        EXPECT_TRUE(cache.textureMap.replacementMap.fileSystems.empty());
        EXPECT_TRUE(cache.textureMap.replacementMap.replacementDirectories.empty());
    }
}

TEST(TexturePackLoading, DatabasesThatReplaceNothingStillLoad) {
    TempFolder temp("lumir-packs");
    const struct {
        const char *name;
        std::string database; // empty: no file
        // The message is compared as a prefix, since the parser's own words follow it. An empty
        // one demands that nothing at all is printed, which covers an unsupported hash version and
        // a folder without a database.
        std::string message;  // empty: none
    } rows[] = {
        {"hash version 6", packDatabase({{HashA, "tex/a"}}, 6), ""},
        {"no database", "", ""},
        {"broken JSON", "{\"textures\": [", "JSON parsing error: "},
        {"comments", "// a note\n" + packDatabase({{HashA, "tex/a"}}), "JSON parsing error: "},
        {"wrong type", R"({"textures": 5})", "JSON parsing error: "},
    };
    TextureCache cache(nullptr, nullptr, nullptr);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name doubles as its folder name, so the rows cannot see each other's files.
        const fs::path pack = temp.path / row.name;
        // The image that HashA would use is there in every row. If HashA is not replaced, the
        // reason lies in the database and not in a missing file.
        writeFile(pack / "tex/a.png", pngImage(4, 4));
        if (!row.database.empty()) writeFile(pack / ReplacementDatabaseFilename, row.database);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(cache.loadReplacementDirectory(directory(pack)));
        const std::string printed = testing::internal::GetCapturedStderr();
        if (row.message.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            // rfind with start position 0 can match only at the very beginning, so this tests that
            // the output starts with the message.
            EXPECT_EQ(printed.rfind(row.message, 0), 0u) << printed;
        }
        EXPECT_FALSE(cache.hasReplacement(HashA));
    }
}

TEST(TexturePackLoading, EveryLoadedPackIsAskedWhateverItsHashVersion) {
    TempFolder temp("lumir-packs");
    // Version 4 here and the default 5 for pack b, with HashShared in both, so that the packs
    // differ in version and overlap in one hash.
    const fs::path a = folderPack(temp.path, "a", {HashA, HashShared}, 4);
    const fs::path b = folderPack(temp.path, "b", {HashB, HashShared});
    TextureCache cache(nullptr, nullptr, nullptr);
    ASSERT_TRUE(cache.loadReplacementDirectories({directory(a), directory(b)}));
    for (uint64_t hash : {HashA, HashB, HashShared}) EXPECT_TRUE(cache.hasReplacement(hash));
    EXPECT_FALSE(cache.hasReplacement(0x42));
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap &map = cache.textureMap.replacementMap;
    EXPECT_EQ(map.hashVersionsInUse, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(map.resolvedHashVersions, (std::vector<uint32_t>{4, 5}));
    // Both packs hold HashShared. The second map, the one for version 5, must lead to file system
    // 1, so pack a's entry has not taken the place of pack b's.
    EXPECT_EQ(map.resolvedPathMaps.at(1).at(HashShared).fileSystemIndex, 1u);
    EXPECT_EQ(map.streamWaitingMaps.size(), 2u);
}

// --- Editing ---------------------------------------------------------------------

class TexturePackEditing : public testing::Test {
protected:
    // Besides one good image to add, the pack gets a text file and a zero-length PNG for the
    // refusals. A failed ASSERT here keeps the test body from running, so the tests can rely on an
    // editable pack.
    void SetUp() override {
        pack = folderPack(temp.path, "pack", {HashA});
        writeFile(pack / "textures/x.png", pngImage(8, 8));
        writeFile(pack / "notes.txt", std::string("not an image"));
        writeFile(pack / "empty.png", std::string());
        ASSERT_TRUE(cache.loadReplacementDirectory(directory(pack)));
        ASSERT_TRUE(editable(cache));
    }

    // Members are destroyed in reverse order of declaration: the cache goes first, while the
    // folder it loaded from still exists.
    TempFolder temp{"lumir-packs"};
    fs::path pack;
    TextureCache cache{nullptr, nullptr, nullptr};
};

TEST_F(TexturePackEditing, AddingAnImageRecordsItsPathWithForwardSlashesAndWithoutExtension) {
    EXPECT_TRUE(cache.addReplacement(HashB, "textures\\x.png", ReplacementShift::None));
    {
        // The inner scope releases the mutex before resolved() below takes it again.
        std::lock_guard lock(cache.textureMapMutex);
        const ReplacementTexture entry = cache.textureMap.replacementMap.database.getReplacement(HashB);
        EXPECT_EQ(entry.path, "textures/x");
        // Hashes are stored as text of sixteen hex digits without a prefix; smaller ones are
        // padded with zeros, as in "00000000000000cc" further down.
        EXPECT_EQ(entry.hashes.lumir, "5555666677778888");
        // The stored entry stays on Auto. Only the resolved copy checked below carries a concrete
        // operation, so a later change of the pack's default can still reach this entry.
        EXPECT_EQ(entry.operation, ReplacementOperation::Auto);
        EXPECT_EQ(entry.shift, ReplacementShift::None);
    }
    const ReplacementResolvedPath r = resolved(cache, HashB);
    EXPECT_EQ(r.relativePath, "textures/x.png");
    EXPECT_EQ(r.operation, ReplacementOperation::Stall); // the pack's default
    EXPECT_EQ(r.shift, ReplacementShift::None);
    EXPECT_TRUE(cache.hasReplacement(HashB));

    const std::string before = databaseText(cache);
    testing::internal::CaptureStderr();
    // Each path must be refused: no such file, a file without bytes, a file that is no image, and
    // a path leading out of the pack. Hash 0x77 has no entry, so a wrongly accepted path would
    // show up as a new one.
    for (const char *path : {"missing.png", "empty.png", "notes.txt", "../outside.png"}) {
        EXPECT_FALSE(cache.addReplacement(0x77, path, ReplacementShift::Auto)) << path;
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("notes.txt: the file is not an image"), std::string::npos) << printed;
    EXPECT_EQ(databaseText(cache), before);
    EXPECT_FALSE(cache.hasReplacement(0x77));
}

TEST_F(TexturePackEditing, EntriesAndDefaultsChangeOnlyWhileEditableAndOnlyForKnownHashes) {
    const std::string before = databaseText(cache);
    // The setters change entries but must not create them: for an unknown hash the database text
    // stays the same and nothing resolves.
    cache.setReplacementOperation(0x77, ReplacementOperation::Preload);
    cache.setReplacementShift(0x77, ReplacementShift::None);
    EXPECT_EQ(databaseText(cache), before);
    EXPECT_EQ(resolved(cache, 0x77).relativePath, "");

    cache.setReplacementOperation(HashA, ReplacementOperation::Preload);
    cache.setReplacementShift(HashA, ReplacementShift::None);
    ReplacementResolvedPath r = resolved(cache, HashA);
    EXPECT_EQ(r.operation, ReplacementOperation::Preload);
    // entryOperation and entryShift hold the entry's own setting, operation and shift the one in
    // effect. They agree here because the entry names concrete values; on Auto the effective ones
    // come from the defaults.
    EXPECT_EQ(r.entryOperation, ReplacementOperation::Preload);
    EXPECT_EQ(r.shift, ReplacementShift::None);
    EXPECT_EQ(r.entryShift, ReplacementShift::None);

    // An entry left on auto follows the pack's defaults.
    cache.setReplacementOperation(HashA, ReplacementOperation::Auto);
    cache.setReplacementShift(HashA, ReplacementShift::Auto);
    // A changed default has to reach entries that are already resolved: HashA becomes Stream
    // without a reload.
    cache.setReplacementDefaultOperation(ReplacementOperation::Stream);
    cache.setReplacementDefaultShift(ReplacementShift::None);
    r = resolved(cache, HashA);
    EXPECT_EQ(r.operation, ReplacementOperation::Stream);
    EXPECT_EQ(r.shift, ReplacementShift::None);

    // Two packs: nothing is editable.
    const fs::path other = folderPack(temp.path, "other", {HashB});
    // Loading reads the databases from disk again, so the unsaved edits above are gone. That is
    // why HashA resolves to Stall further down and not to Stream.
    ASSERT_TRUE(cache.loadReplacementDirectories({directory(pack), directory(other)}));
    const std::string loaded = databaseText(cache);
    cache.setReplacementOperation(HashA, ReplacementOperation::Preload);
    cache.setReplacementDefaultShift(ReplacementShift::Half);
    EXPECT_EQ(databaseText(cache), loaded);
    EXPECT_EQ(resolved(cache, HashA).operation, ReplacementOperation::Stall);
    EXPECT_FALSE(cache.addReplacement(HashB, "textures/x.png", ReplacementShift::Auto));
    EXPECT_FALSE(cache.saveReplacementDatabase());
    // A refused save must not leave its half-done file in the pack.
    EXPECT_FALSE(fs::exists(pack / "lumir.json.new"));
}

TEST_F(TexturePackEditing, PruningKeepsEntriesWithAPathAndThoseThePackResolved) {
    const fs::path pruned = temp.path / "pruned";
    // The file is named after hash 0xcc and that entry has no path, so loading has to find the
    // image by its name. 0xbb and 0xdd have neither path nor file, while 0xaa has a path whose
    // file does not exist.
    writeFile(pruned / "auto" / "00000000000000cc.png", pngImage(4, 4));
    writeFile(pruned / ReplacementDatabaseFilename,
              packDatabase({{0xaa, "gone/but/named"}, {0xbb, ""}, {0xcc, ""}, {0xdd, ""}}));
    ASSERT_TRUE(cache.loadReplacementDirectory(directory(pruned)));
    // Of the four entries two remain: 0xaa for its path, although nothing is there, and 0xcc
    // because it resolved.
    cache.removeUnusedEntriesFromDatabase();
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementDatabase &database = cache.textureMap.replacementMap.database;
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.textures[0].path, "gone/but/named");
    EXPECT_EQ(database.textures[1].hashes.lumir, "00000000000000cc");
    // Pruning moves 0xcc from index 2 to index 1, and the lookup by hash must follow the move. A
    // hash without an entry gives one with empty hashes, as for the removed 0xbb.
    EXPECT_EQ(database.getReplacement(uint64_t(0xcc)).hashes.lumir, "00000000000000cc");
    EXPECT_TRUE(database.getReplacement(uint64_t(0xbb)).hashes.lumir.empty());
}

TEST_F(TexturePackEditing, SavingTwiceKeepsThePreviousDatabaseAsOld) {
    const std::string original = readFile(pack / "lumir.json");
    ASSERT_TRUE(cache.addReplacement(HashB, "textures/x.png", ReplacementShift::Auto));
    ASSERT_TRUE(cache.saveReplacementDatabase());
    const std::string first = readFile(pack / "lumir.json");
    EXPECT_NE(first, original);
    // The backup is the file byte for byte as it was before the save, not a rewritten copy.
    EXPECT_EQ(readFile(pack / "lumir.json.old"), original);
    EXPECT_NE(first.find("\"path\": \"textures/x\""), std::string::npos) << first;
    EXPECT_EQ(first.back(), '\n');

    // Some change is needed between the saves; otherwise both files would have the same text and
    // the checks could not tell the database from its backup.
    cache.setReplacementShift(HashB, ReplacementShift::None);
    ASSERT_TRUE(cache.saveReplacementDatabase());
    EXPECT_EQ(readFile(pack / "lumir.json.old"), first);
    EXPECT_NE(readFile(pack / "lumir.json"), first);
    EXPECT_EQ(newFiles(pack), "");

    // The saved file loads back to the same database.
    const std::string saved = databaseText(cache);
    // Reloading drops what the cache held in memory, so equal text proves that the file alone
    // carries the whole database.
    ASSERT_TRUE(cache.loadReplacementDirectory(directory(pack)));
    EXPECT_EQ(databaseText(cache), saved);
}

TEST_F(TexturePackEditing, ASaveThatCannotMoveTheOldFileLeavesTheDatabaseAndSaysWhy) {
    const std::string original = readFile(pack / "lumir.json");
    // A folder in the way of the backup cannot be removed as a file.
    writeFile(pack / "lumir.json.old" / "keep", std::string("x"));
    // The edit exists only in memory, so the file on disk must still equal the original after the
    // failed save.
    ASSERT_TRUE(cache.addReplacement(HashB, "textures/x.png", ReplacementShift::Auto));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache.saveReplacementDatabase());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(readFile(pack / "lumir.json"), original);
    EXPECT_EQ(newFiles(pack), "") << "the new database is removed when the database stays";
}

TEST_F(TexturePackEditing, ALinkedDatabaseStaysALinkAndAPlantedNewNameIsNotWrittenThrough) {
    // The database lives in a folder of the pack (packs read no file that
    // links outside them); "lumir.json" is a link to it.
    const fs::path elsewhere = pack / "store";
    fs::create_directories(elsewhere);
    const std::string original = readFile(pack / "lumir.json");
    // The real file is moved before the link is made under its name, and the link's target is
    // given as a full path.
    fs::rename(pack / "lumir.json", elsewhere / "database.json");
    fs::create_symlink(elsewhere / "database.json", pack / "lumir.json");
    writeFile(temp.path / "victim", std::string("victim"));
    // The new file could be written next to the link or next to the link's target, so both names
    // are planted. Writing through either one would change the victim's text.
    for (const fs::path &name : {pack / "lumir.json.new", elsewhere / "database.json.new"}) {
        fs::create_symlink(temp.path / "victim", name);
    }

    ASSERT_TRUE(cache.addReplacement(HashB, "textures/x.png", ReplacementShift::Auto));
    ASSERT_TRUE(cache.saveReplacementDatabase());
    // Renaming a new file over "lumir.json" would replace the link with a plain file. The save
    // must work on the link's target instead, which is also why the backup is expected beside
    // "database.json".
    EXPECT_TRUE(fs::is_symlink(pack / "lumir.json"));
    EXPECT_NE(readFile(elsewhere / "database.json").find("\"path\": \"textures/x\""), std::string::npos);
    EXPECT_EQ(readFile(elsewhere / "database.json.old"), original);
    EXPECT_EQ(readFile(temp.path / "victim"), "victim");
    EXPECT_FALSE(fs::exists(pack / "lumir.json.old"));
    EXPECT_EQ(newFiles(elsewhere), "") << "only the planted link has that name";

    const std::string saved = databaseText(cache);
    ASSERT_TRUE(cache.loadReplacementDirectory(directory(pack)));
    EXPECT_EQ(databaseText(cache), saved);
}

// The save's steps, counted through its seam: the one numbered
// `saveKillAt` ends the process as a SIGKILL would.
int saveSteps = 0;
// Zero never matches, since the counter is raised before the comparison and is at least 1. A save
// run with 0 therefore goes through to its end.
int saveKillAt = 0;
// SIGKILL cannot be caught, so no destructor or clean-up handler runs and the folder stays exactly
// as the last finished step left it.
void killAtSaveStep(const char *, bool) {
    if (++saveSteps == saveKillAt) {
        ::kill(::getpid(), SIGKILL);
    }
}

// The entries' hashes of a database file as loading reads it; "none" when
// it reads no database.
std::string hashesIn(const fs::path &file) {
    const std::string text = readFile(file);
    ReplacementDatabase database;
    std::string error;
    if (!ReplacementDatabase::parsePackDatabase(reinterpret_cast<const uint8_t *>(text.data()), text.size(), database,
                                                error)) {
        return "none (" + error + ")";
    }
    std::string hashes;
    for (const ReplacementTexture &texture : database.textures) hashes += texture.hashes.lumir + " ";
    return hashes;
}

// A pack saved once (A and B), then saved again with a third entry and
// killed before and after each step of that save (the new file written and
// flushed, the database linked under a temporary name, that name renamed
// over ".old", the new file renamed over the database), then loaded: the
// database holds the old or the new entries, never none, and ".old" a
// database the pack had. A save after that keeps what was loaded as ".old".
TEST(TexturePackSaving, ASaveKilledAtAnyStepLeavesTheOldOrTheNewDatabase) {
    struct Folder {
        fs::path path;
        // The error_code overload is used because an exception thrown out of a destructor would
        // end the program.
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } temp;
    std::string pattern = (fs::temp_directory_path() / "lumir-save-killed-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs the string's writable buffer, and the
    // pattern then holds the real folder name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp.path = pattern;
    const std::string a = ReplacementDatabase::hashToString(HashA), b = ReplacementDatabase::hashToString(HashB),
                      shared = ReplacementDatabase::hashToString(HashShared);
    // The pack's three states in order: A as first written, A and B after the first save, and all
    // three after the second.
    const std::string original = a + " ", saved = a + " " + b + " ", newer = saved + shared + " ";
    // Meant for a child process, as it never returns. Exit code 2 means that loading or adding
    // failed, 3 that the save was refused, 0 that it succeeded; _exit also keeps the child from
    // running the parent's exit handlers.
    const auto save = [](const fs::path &pack, uint64_t hash, int killAt) {
        TextureCache cache{nullptr, nullptr, nullptr};
        if (!cache.loadReplacementDirectory(directory(pack)) ||
            !cache.addReplacement(hash, "textures/x.png", ReplacementShift::Auto)) {
            ::_exit(2);
        }
        // The counter and the step call are set only after loading and adding, so step 1 is the
        // first one of the save itself.
        saveSteps = 0;
        saveKillAt = killAt;
        SafeFile::detail::setStepCall(&killAtSaveStep);
        ::_exit(cache.saveReplacementDatabase() ? 0 : 3);
    };
    int killed = 0;
    // There is no upper bound because the loop finds the number of steps itself: once the number
    // exceeds what the save has, the child ends without the signal and the loop breaks. With 8
    // steps, the ninth round would be the one that completes.
    for (int step = 1;; step++) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        fs::remove_all(temp.path / "pack");
        const fs::path pack = folderPack(temp.path, "pack", {HashA});
        writeFile(pack / "textures/x.png", pngImage(8, 8));
        // The first save runs undisturbed and leaves A and B in the database and A alone in
        // ".old", the state that the killed save starts from.
        ASSERT_EQ(zarnet_test::run_in_child([&] { save(pack, HashB, 0); }).exit_status, 0);
        const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] { save(pack, HashShared, step); });
        const std::string loaded = hashesIn(pack / "lumir.json");
        if (child.signal != SIGKILL) {
            EXPECT_EQ(child.exit_status, 0) << child.err;
            EXPECT_EQ(loaded, newer);
            EXPECT_EQ(hashesIn(pack / "lumir.json.old"), saved);
            break;
        }
        killed++;
        // Which of the two it is depends on whether the last rename had happened. A missing or
        // half-written file would give a "none" text and fail.
        EXPECT_TRUE(loaded == saved || loaded == newer) << loaded;
        const std::string old = hashesIn(pack / "lumir.json.old");
        // The backup is the original until the previous database is renamed over it, and the saved
        // one from then on.
        EXPECT_TRUE(old == original || old == saved) << old;
        // The next save starts from what was loaded.
        ASSERT_EQ(zarnet_test::run_in_child([&] { save(pack, HashShared, 0); }).exit_status, 0);
        // If the killed save had already put its file in place, HashShared is now added a second
        // time. The result must still list it once, so adding a known hash replaces its entry.
        EXPECT_EQ(hashesIn(pack / "lumir.json"), newer);
        EXPECT_EQ(hashesIn(pack / "lumir.json.old"), loaded);
    }
    // Four steps with a call before and after each make 8. Fewer would mean that some steps were
    // never interrupted.
    EXPECT_GE(killed, 8);
}

// --- Packs changing while batches run ------------------------------------------------

// One thread draws frames (queues uploads of the packs' hashes, waits for
// them, looks them up and evicts idle ones so they come back), another
// loads, edits and clears packs, a third asks about replacements and the
// pool. Run under the thread checker, any unguarded access fails it.
TEST(TexturePackRace, LoadingAndClearingPacksWhileUploadBatchesRun) {
    TempFolder temp("lumir-packs");
    std::vector<uint64_t> hashes;
    // Gives twelve distinct hashes, each one byte value repeated: 0x0101010101010101 for the
    // first, 0x0c0c0c0c0c0c0c0c for the last.
    for (uint64_t i = 1; i <= 12; i++) hashes.push_back(i * 0x0101010101010101ull);
    const fs::path a = folderPack(temp.path, "a", {hashes.begin(), hashes.begin() + 8});
    // The folder gets images for the last eight hashes, but its database is overwritten right
    // below with entries for hashes[4] to hashes[6] only. These are also in pack a, so the two
    // packs overlap there under different hash versions.
    const fs::path b = folderPack(temp.path, "b", {hashes.begin() + 4, hashes.end()}, 4);
    // Streamed and preloaded images next to the stalled ones.
    writeFile(b / ReplacementDatabaseFilename,
              packDatabase({{hashes[4], "tex/" + ReplacementDatabase::hashToString(hashes[4]),
                             ReplacementOperation::Preload},
                            {hashes[5], "tex/" + ReplacementDatabase::hashToString(hashes[5]),
                             ReplacementOperation::Stream},
                            {hashes[6], "tex/" + ReplacementDatabase::hashToString(hashes[6])}},
                           4, ReplacementOperation::Stream));
    TextureCache cache(nullptr, nullptr, nullptr, 2);
    cache.setReplacementPoolMaxSize(4096);

    constexpr int Frames = 60, Changes = 40;
    std::atomic<bool> changing{true};
    std::thread frames([&] {
        // Runs at least 60 frames, and longer if packs are still changing by then, so uploads
        // overlap with every change however slow the loading is.
        for (uint64_t frame = 1; frame <= Frames || changing; frame++) {
            // Frame 1 uses its textures at time 300 and evicts at 600, frame 2 starts at 600, and
            // so on.
            const uint64_t now = frame * 300; // every idle slot is evicted each frame
            for (uint64_t hash : hashes) {
                cache.queueGPUUploadTMEM(hash, now, nullptr, 0, 4, 4, 0, LoadTile{}, false);
            }
            // The uploads run on another thread, so the lookups wait until the queued ones are
            // done.
            cache.waitForGPUUploads();
            cache.incrementLock();
            for (uint64_t hash : hashes) {
                uint32_t index = 0;
                cache.useTexture(hash, now, index);
            }
            cache.decrementLock();
            // Evicting comes after decrementLock, when this frame's lookups are over.
            std::vector<uint64_t> evicted;
            cache.evict(now + 300, evicted);
        }
    });
    std::thread questions([&] {
        while (changing) {
            uint64_t used = 0, cached = 0, max = 0;
            cache.getReplacementPoolStats(used, cached, max);
            (void)cache.hasReplacement(hashes[5]);
        }
    });
    for (int i = 0; i < Changes; i++) {
        // The order of the cases matters: loading pack a alone makes it editable for the edits in
        // case 1, and loading both packs ends that again. In 40 rounds each case runs ten times,
        // and round 39 is a clear.
        switch (i % 4) {
        case 0: cache.loadReplacementDirectory(directory(a)); break;
        case 1:
            // hashes[10] has no entry in pack a, so this adds one, reusing the image of hashes[0].
            // The next call changes an entry that came from the file.
            cache.addReplacement(hashes[10], "tex/" + ReplacementDatabase::hashToString(hashes[0]) + ".png",
                                 ReplacementShift::None);
            cache.setReplacementOperation(hashes[0], ReplacementOperation::Stream);
            break;
        case 2: cache.loadReplacementDirectories({directory(a), directory(b)}); break;
        default: cache.clearReplacementDirectories(); break;
        }
    }
    // Both threads loop while this is set, so it has to be cleared before the joins or they would
    // never return.
    changing = false;
    frames.join();
    questions.join();

    // Frames may have gone on after the last change, so packs are cleared once more and pending
    // work is waited for before the state is read.
    cache.clearReplacementDirectories();
    cache.waitForReplacementsIdle();
    std::lock_guard lock(cache.textureMapMutex);
    // After the clear no slot may still point to a replacement, and the pool's byte counts must be
    // back at zero; anything else would be a texture that was lost or counted twice.
    for (const Texture *replacement : cache.textureMap.replacementTextures) EXPECT_EQ(replacement, nullptr);
    const ReplacementMap &map = cache.textureMap.replacementMap;
    EXPECT_TRUE(map.loadedTextureMap.empty());
    EXPECT_TRUE(map.fileSystems.empty());
    EXPECT_EQ(map.usedPoolBytes, 0u);
    EXPECT_EQ(map.cachedPoolBytes, 0u);
}

} // namespace
