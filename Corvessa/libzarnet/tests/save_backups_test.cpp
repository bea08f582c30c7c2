// The timestamped backups and the restores: backups made, pruned and
// listed, "restore.txt" and the restore requests, and what a start or a
// switch of save file tells. The save images are in saves_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "failing_file_step.hpp"
#include "saves_test_support.hpp"
#include "zarnet/files.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"

namespace {

using namespace zarnet_test::saves_support;

sb::Timestamp at(int minute, int second = 0) { return {2026, 12, 16, 4, minute, second}; }

TEST_F(SavesTest, BackupsKeepTheNewestTenAndPeriodicOnesWaitSixHundredSeconds) {
    for (int i = 0; i < 12; ++i) {
        put(save, filled(100 + i));
        ASSERT_TRUE(sb::back_up(save, at(i)));
    }
    auto list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front().timestamp, at(11));
    EXPECT_EQ(list.back().timestamp, at(2));
    EXPECT_EQ(list.front().backup, dir / "save" / "backups" / "game-2026-12-16-041100.bin");
    EXPECT_EQ(slurp(list.front().backup), filled(111));

    // Newest is 04:11:00.
    put(save, filled(200));
    EXPECT_FALSE(sb::back_up_if_due(save, at(20, 59))); // 599 s
    EXPECT_EQ(sb::list_backups(save).front().timestamp, at(11));
    EXPECT_TRUE(sb::back_up_if_due(save, at(21, 0))); // 600 s
    EXPECT_EQ(sb::list_backups(save).front().timestamp, at(21, 0));
    EXPECT_EQ(sb::seconds_between({2026, 12, 31, 23, 59, 0}, {2027, 1, 1, 0, 9, 0}), 600);
}

// A process killed while it copies a file into a backup (here by the file
// size limit, so the kill lands inside the copy) leaves the earlier backup
// whole: backups are replaced atomically like the files themselves.
TEST_F(SavesTest, AKillDuringABackupCopyLeavesThePreviousBackupWhole) {
    const fs::path settings = dir / "general.json";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> copy;  // runs in the child, under the size limit
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the .bak of a safe write",
         [&] {
             put(settings, filled(1));                                     // the current file, sram_size bytes
             put(zarnet::path_with_suffix(settings, ".bak"), filled(2));  // the backup from the write before
         },
         [&] { zarnet::write_file_with_backup(settings, "{}"); },
         [&] {
             EXPECT_EQ(slurp(zarnet::path_with_suffix(settings, ".bak")), filled(2));
             EXPECT_EQ(slurp(settings), filled(1));
         }},
        {"a timestamped backup of the save",
         [&] {
             put(save, filled(3));
             ASSERT_TRUE(sb::back_up(save, at(0)));
             put(save, filled(4));
         },
         [&] { sb::back_up(save, at(1)); },
         [&] {
             auto list = sb::list_backups(save);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().timestamp, at(0));
             EXPECT_EQ(slurp(list.front().backup), filled(3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto child = zarnet_test::run_in_child([&] {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            const rlimit half{sram_size / 2, sram_size / 2};
            ::setrlimit(RLIMIT_FSIZE, &half);
            c.copy();
        });
        EXPECT_EQ(child.signal, SIGXFSZ) << "the copy must be cut off";
        c.check();
    }
}

TEST_F(SavesTest, ListingPutsSaveBeforePakAtEqualTimesAndIgnoresOtherFiles) {
    const fs::path pak = sb::pak_file_for(save);
    EXPECT_EQ(pak, dir / "save" / "game.pak.bin");
    put(save, filled(4));
    sb::back_up(save, at(0));
    put(save, filled(1));
    put(pak, filled(2));
    sb::back_up(save, at(1)); // as a load backs them up: the save, then its pak image
    sb::back_up(pak, at(1));
    put(pak, filled(3));
    sb::back_up(pak, at(2));
    put(dir / "save" / "backups" / "game-2026-13-16-040000.bin", filled(0)); // month 13
    put(dir / "save" / "backups" / "game-2026-12-16-0400.bin", filled(0));
    put(dir / "save" / "backups" / "other-2026-12-16-040000.bin", filled(0));
    auto list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].is_pak);
    EXPECT_EQ(list[0].timestamp, at(2));
    EXPECT_FALSE(list[1].is_pak);
    EXPECT_TRUE(list[2].is_pak);
    EXPECT_EQ(list[2].timestamp, at(1));
    EXPECT_EQ(list[3].timestamp, at(0));
    EXPECT_EQ(list[2].file, pak);
    EXPECT_TRUE(sb::list_backups({}).empty());
}

TEST_F(SavesTest, RestoreHappensAtTheNextStartAfterBackingUpTheCurrentSave) {
    put(save, filled(1));
    sb::back_up(save, at(0));
    put(save, filled(2));
    const sb::BackupEntry chosen = sb::list_backups(save).front();

    testing::internal::CaptureStderr();
    ASSERT_TRUE(sb::request_restore(chosen));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[saves] restore of game-2026-12-16-040000.bin scheduled for the next start"),
              std::string::npos);
    EXPECT_EQ(slurp(dir / "save" / "backups" / "restore.txt"),
              std::vector<std::uint8_t>({'g', 'a', 'm', 'e', '.', 'b', 'i', 'n', '\n', 'g', 'a', 'm', 'e', '-', '2', '0',
                                         '2', '6', '-', '1', '2', '-', '1', '6', '-', '0', '4', '0', '0', '0', '0', '.',
                                         'b', 'i', 'n', '\n'}));
    auto pending = sb::pending_restore(save);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->backup, chosen.backup);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(current_sram(), filled(1));
    EXPECT_FALSE(fs::exists(dir / "save" / "backups" / "restore.txt"));
    // The chosen backup counts as made after the save it replaced was backed
    // up: it holds the state the session starts from, and is not copied.
    auto list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].backup, chosen.backup);
    EXPECT_EQ(slurp(list[0].backup), filled(1));
    EXPECT_EQ(slurp(list[1].backup), filled(2));
}

TEST_F(SavesTest, RestoreRequestsOutsideTheBackupsFolderAreIgnored) {
    put(save, filled(1));
    sb::back_up(save, at(0));
    put(dir / "save" / "x", filled(66));
    put(dir / "x", filled(66));
    const std::pair<std::string, std::string> requests[] = {
        {"game.bin", "../x"},
        {"game.bin", "../../x"},
        {"game.bin", "/etc/passwd"},
        {"../x", "game-2026-12-16-040000.bin"},
        {"game.pak.bin", "game-2026-12-16-040000.bin"}, // a save backup is not a pak backup
        {"game.bin", ""},
    };
    for (const auto& [target, backup] : requests) {
        SCOPED_TRACE(target + " / " + backup);
        const std::string text = target + "\n" + backup + "\n";
        put(dir / "save" / "backups" / "restore.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sb::pending_restore(save).has_value());
        EXPECT_FALSE(sb::apply_pending_restore(save, at(5)).requested);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[saves] ignoring restore.txt"), std::string::npos);
        EXPECT_EQ(slurp(save), filled(1));
    }
}

// Timestamped backups hold images only: a damaged file is never backed up,
// and damaged backups (an earlier version made them) take none of the ten
// kept places; they are kept aside and no longer listed.
TEST_F(SavesTest, ADamagedFileTakesNoPlaceAmongTheTimestampedBackups) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path pak = sb::pak_file_for(save);
    for (const fs::path& file : {save, pak}) {
        for (int i = 0; i < 10; ++i) {
            put(file, filled(100 + i));
            ASSERT_TRUE(sb::back_up(file, at(i)));
        }
    }
    for (const DamagedFile& damaged : damaged_files) {
        for (const fs::path& file : {save, pak}) {
            SCOPED_TRACE(file.filename().string() + " " + damaged.what);
            fs::remove_all(file);
            put_damaged(file, damaged);
            EXPECT_FALSE(sb::back_up(file, at(30)));
            EXPECT_FALSE(sb::back_up_if_due(file, at(59)));
        }
    }
    ASSERT_EQ(sb::list_backups(save).size(), 20u);
    EXPECT_EQ(sb::list_backups(save).front().timestamp, at(9));

    const std::vector<std::uint8_t> short_one(100, 0x5A), long_one(sram_size + 1, 0x5A);
    put(backups / "game-2026-12-16-041000.bin", short_one);
    put(backups / "game-2026-12-16-041100.bin", {});
    put(backups / "game.pak-2026-12-16-041100.bin", long_one);
    testing::internal::CaptureStderr();
    for (const fs::path& file : {save, pak}) {
        fs::remove_all(file);
        put(file, filled(2));
        ASSERT_TRUE(sb::back_up(file, at(12)));
    }
    const std::string log = testing::internal::GetCapturedStderr();

    const std::vector<sb::BackupEntry> list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 20u);
    for (const bool is_pak : {false, true}) {
        SCOPED_TRACE(is_pak ? "pak" : "save");
        std::vector<sb::Timestamp> kept;
        for (const sb::BackupEntry& entry : list) {
            if (entry.is_pak != is_pak) continue;
            kept.push_back(entry.timestamp);
            EXPECT_EQ(slurp(entry.backup), filled(entry.timestamp == at(12) ? 2 : 100 + entry.timestamp.minute));
        }
        // The newest good one in, only the oldest good one out.
        const std::vector<sb::Timestamp> expected = {at(12), at(9), at(8), at(7), at(6),
                                                     at(5),  at(4), at(3), at(2), at(1)};
        EXPECT_EQ(kept, expected);
    }
    EXPECT_EQ(slurp(backups / "game-2026-12-16-041000.bin.damaged"), short_one);
    EXPECT_TRUE(fs::exists(backups / "game-2026-12-16-041100.bin.damaged"));
    EXPECT_EQ(slurp(backups / "game.pak-2026-12-16-041100.bin.damaged"), long_one);
    EXPECT_NE(log.find("[saves] " + (backups / "game-2026-12-16-041000.bin").string() +
                       " cannot be used (it holds 100 bytes, not 32768); it is kept as " +
                       (backups / "game-2026-12-16-041000.bin.damaged").string()),
              std::string::npos)
        << log;
}

// A restore over a damaged save keeps the good ".bak" copy and stores the
// damaged file as no backup (the copy the game would have run from is
// backed up); a backup damaged once it was chosen is not restored at all,
// and the user is told.
TEST_F(SavesTest, ARestoreStoresNoDamagedFileAndRestoresNoDamagedBackup) {
    const std::vector<std::uint8_t> odd(100, 0x5A);
    const fs::path backups = dir / "save" / "backups";
    for (const ImageKind& kind : image_kinds) {
        SCOPED_TRACE(kind.what);
        const fs::path file = kind.pak ? sb::pak_file_for(save) : save;
        const fs::path bak = zarnet::path_with_suffix(file, ".bak");
        const auto chosen_backup = [&] {
            for (const sb::BackupEntry& entry : sb::list_backups(save)) {
                if (entry.is_pak == kind.pak) return entry;
            }
            ADD_FAILURE() << "no backup";
            return sb::BackupEntry{};
        };
        std::vector<std::uint8_t> image(sram_size);

        // The current file is damaged beside a good copy.
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        put(file, filled(1));
        ASSERT_TRUE(sb::back_up(file, at(0)));
        put(file, odd);
        put(bak, filled(2));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sb::request_restore(chosen_backup()));
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        std::string log = testing::internal::GetCapturedStderr();
        kind.read(0, image);
        EXPECT_EQ(image, filled(1));
        EXPECT_NE(log.find(file.string() + " cannot be used (it holds 100 bytes, not 32768); it is kept as " +
                           zarnet::path_with_suffix(file, ".damaged").string() + " and the restore takes its place"),
                  std::string::npos)
            << log;
        EXPECT_EQ(slurp(zarnet::path_with_suffix(file, ".damaged")), odd);
        EXPECT_EQ(slurp(bak), filled(2));
        std::vector<std::vector<std::uint8_t>> held = contents_of_folder(backups);
        std::sort(held.begin(), held.end());
        // The chosen backup (the state the session starts from) and the copy.
        EXPECT_EQ(held, (std::vector<std::vector<std::uint8_t>>{filled(1), filled(2)}));

        // The chosen backup is damaged by the next start: the save stays as it is.
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        put(file, filled(5));
        ASSERT_TRUE(sb::back_up(file, at(0)));
        const fs::path bad = backups / (kind.pak ? "game.pak-2026-12-16-040000.bin" : "game-2026-12-16-040000.bin");
        listen_for_messages();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sb::request_restore(chosen_backup()));
        put(bad, odd);
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_NE(shown()[0].find("The backup \"" + bad.string() + "\" was not restored to \"" + file.string() +
                                  "\": the backup cannot be used (it holds 100 bytes, not 32768)"),
                  std::string::npos)
            << shown()[0];
        kind.read(0, image);
        EXPECT_EQ(image, filled(5));
        EXPECT_NE(log.find("[saves] restore of " + bad.filename().string() +
                           " is not carried out: it cannot be used (it holds 100 bytes, not 32768); it is kept as " +
                           zarnet::path_with_suffix(bad, ".damaged").string()),
                  std::string::npos)
            << log;
        EXPECT_EQ(slurp(file), filled(5));
        EXPECT_EQ(slurp(zarnet::path_with_suffix(bad, ".damaged")), odd);
        EXPECT_FALSE(fs::exists(backups / "restore.txt"));
        for (const sb::BackupEntry& entry : sb::list_backups(save)) {
            EXPECT_EQ(slurp(entry.backup), filled(5)) << entry.backup;
        }
    }
}

fs::path g_faulty_file;

// The oldest of ten backups is chosen. The game's own backups while the
// request waits prune everything but it; a start whose write of it fails
// (a full disk, a folder the user cannot write) keeps it and its request and
// tells the user at that start; the next start restores it, and from then on
// it is the newest of the ten.
TEST_F(SavesTest, ARestoreThatCannotBeWrittenKeepsItsBackupAndIsToldAtThatStart) {
    struct Fault {
        const char* what;
        zarnet::detail::FileStep step;
        int error;
        const char* reason;
    };
    const Fault full_disk{"a full disk", zarnet::detail::FileStep::Write, ENOSPC, "No space left on device"};
    const Fault no_write{"a folder the user cannot write", zarnet::detail::FileStep::Create, EACCES,
                         "Permission denied"};
    struct Case {
        const ImageKind& kind;
        const Fault& fault;
        bool backups_while_waiting;
    };
    const Case cases[] = {
        {image_kinds[0], full_disk, false},
        {image_kinds[0], no_write, false},
        {image_kinds[0], full_disk, true},
        {image_kinds[1], full_disk, false},
        {image_kinds[1], full_disk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.what) + ", " + c.fault.what +
                     (c.backups_while_waiting ? ", backed up while waiting" : ""));
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        const fs::path file = c.kind.pak ? sb::pak_file_for(save) : save;
        const auto backups_of_file = [&] {
            std::vector<sb::BackupEntry> list = sb::list_backups(save);
            std::erase_if(list, [&](const sb::BackupEntry& entry) { return entry.is_pak != c.kind.pak; });
            return list;
        };
        for (int i = 0; i < 10; ++i) {
            put(file, filled(100 + i));
            ASSERT_TRUE(sb::back_up(file, at(i)));
        }
        put(file, filled(50));
        const sb::BackupEntry chosen = backups_of_file().back();
        ASSERT_EQ(chosen.timestamp, at(0));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sb::request_restore(chosen));
        if (c.backups_while_waiting) {
            EXPECT_TRUE(sb::back_up(file, at(20)));
            EXPECT_TRUE(sb::back_up_if_due(file, at(40)));
            EXPECT_EQ(slurp(chosen.backup), filled(100)) << "pruned while it is asked for";
        }

        listen_for_messages();
        {
            const zarnet_test::FailingFileStep failing(file, c.fault.step, c.fault.error);
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        }
        zarnet::saves::stop_saving();
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::uint8_t> image(sram_size);
        c.kind.read(0, image);
        EXPECT_EQ(image, filled(50));
        EXPECT_EQ(slurp(file), filled(50));
        EXPECT_EQ(slurp(chosen.backup), filled(100)) << log;
        const std::optional<sb::BackupEntry> pending = sb::pending_restore(save);
        ASSERT_TRUE(pending.has_value()) << log;
        EXPECT_EQ(pending->backup, chosen.backup);
        ASSERT_EQ(shown().size(), 1u) << log;
        EXPECT_EQ(shown()[0], "The backup \"" + chosen.backup.string() + "\" was not restored to \"" + file.string() +
                                  "\": \"" + file.string() + "\" could not be written (" + c.fault.reason +
                                  "). The backup is kept and the restore is tried again the next time the game "
                                  "starts; until then the game uses the save as it is.");

        testing::internal::CaptureStderr();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        log = testing::internal::GetCapturedStderr();
        c.kind.read(0, image);
        EXPECT_EQ(image, filled(100)) << log;
        EXPECT_EQ(shown().size(), 1u) << "a restore that happened is not told";
        EXPECT_FALSE(fs::exists(dir / "save" / "backups" / "restore.txt"));
        const std::vector<sb::BackupEntry> list = backups_of_file();
        EXPECT_EQ(list.size(), sb::max_backups) << "pruned once restored";
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].backup, chosen.backup) << "the state the session starts from";
        EXPECT_EQ(slurp(list[1].backup), filled(50)) << "the file it replaced";
    }
}

// A session run from the ".bak" copy (the file missing, damaged, or not
// readable) has a timestamped backup of that copy, as one run from a good
// file has of the file, also when the start restores a backup; two writes
// of the game later no other file holds it.
TEST_F(SavesTest, ASessionRunFromTheBackupCopyHasATimestampedBackupOfIt) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> damage;
        bool unreadable;
        bool restore;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, false, false},
        {"damaged", [](const fs::path& file) { put(file, std::vector<std::uint8_t>(100, 0x5A)); }, false, false},
        {"not readable", [](const fs::path& file) { put(file, filled(9)); }, true, false},
        {"missing, with a restore", [](const fs::path&) {}, false, true},
    };
    for (const ImageKind& kind : image_kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.what) + " " + c.what);
            zarnet::saves::stop_saving();
            fs::remove_all(dir / "save");
            const fs::path file = kind.pak ? sb::pak_file_for(save) : save;
            const fs::path backups = dir / "save" / "backups";
            testing::internal::CaptureStderr();
            if (c.restore) {
                put(file, filled(1));
                ASSERT_TRUE(sb::back_up(file, at(0)));
                fs::remove(file);
                for (const sb::BackupEntry& entry : sb::list_backups(save)) {
                    if (entry.is_pak == kind.pak) ASSERT_TRUE(sb::request_restore(entry));
                }
            }
            put(zarnet::path_with_suffix(file, ".bak"), filled(2));
            c.damage(file);
            g_unreadable = file;
            if (c.unreadable) zarnet::detail::set_file_fault_call(refuse_to_open);
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
            zarnet::detail::set_file_fault_call(nullptr);
            std::vector<std::uint8_t> image(sram_size);
            kind.read(0, image);
            EXPECT_EQ(image, filled(c.restore ? 1 : 2));
            for (std::uint32_t round = 3; round < 5; ++round) {
                kind.write(0, filled(round));
                EXPECT_TRUE(zarnet::saves::flush_saves());
            }
            zarnet::saves::stop_saving();
            const std::string log = testing::internal::GetCapturedStderr();
            const std::vector<std::vector<std::uint8_t>> held = contents_of_folder(backups);
            EXPECT_EQ(std::count(held.begin(), held.end(), filled(2)), 1) << log;
            for (const std::vector<std::uint8_t>& bytes : held) {
                EXPECT_EQ(bytes.size(), sram_size) << "a damaged file among the backups";
            }
        }
    }
}

// Only images are offered and accepted for a restore: a damaged backup (a
// 1000-byte one among them) is neither listed, even as the newest, nor
// recorded when asked for; nor is anything outside the backups folder.
TEST_F(SavesTest, ADamagedBackupIsNeitherOfferedNorAccepted) {
    const fs::path backups = dir / "save" / "backups";
    std::vector<DamagedFile> damaged(std::begin(damaged_files), std::end(damaged_files));
    damaged.push_back({"1000 bytes", std::vector<std::uint8_t>(1000, 0x5A), false, "it holds 1000 bytes, not 32768"});
    for (const ImageKind& kind : image_kinds) {
        const fs::path file = kind.pak ? sb::pak_file_for(save) : save;
        fs::remove_all(dir / "save");
        put(file, filled(1));
        ASSERT_TRUE(sb::back_up(file, at(0)));
        put(file, filled(2));
        ASSERT_TRUE(sb::back_up(file, at(1)));
        for (const DamagedFile& d : damaged) {
            SCOPED_TRACE(std::string(kind.what) + " " + d.what);
            const fs::path bad = backups / (kind.pak ? "game.pak-2026-12-16-040500.bin" : "game-2026-12-16-040500.bin");
            fs::remove_all(bad);
            put_damaged(bad, d);
            const std::vector<sb::BackupEntry> list = sb::list_backups(save);
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list.front().timestamp, at(1));
            testing::internal::CaptureStderr();
            EXPECT_FALSE(sb::request_restore({file, bad, at(5), kind.pak}));
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_NE(log.find("[saves] " + bad.string() + " cannot be restored (" + d.problem + ")"),
                      std::string::npos)
                << log;
            EXPECT_FALSE(fs::exists(backups / "restore.txt"));
        }
    }
    put(dir / "save" / "game-2026-12-16-040000.bin", filled(1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sb::request_restore({save, dir / "save" / "game-2026-12-16-040000.bin", at(0), false}));
    EXPECT_FALSE(sb::request_restore({save, backups / "game-2026-12-16-050000.bin", at(0), false}));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(backups / "restore.txt"));
}

// Two starts in one second (two copies of the program): the first backed up
// the save, the game wrote it twice, the second backs it up again. Each copy
// takes a free name; the later one of a second is listed first.
TEST_F(SavesTest, ABackupNeverReplacesAnother) {
    const fs::path backups = dir / "save" / "backups";
    put(save, filled(1));
    ASSERT_TRUE(sb::back_up(save, at(0)));
    for (std::uint32_t round = 2; round < 4; ++round) {
        const std::vector<std::uint8_t> bytes = filled(round);
        ASSERT_TRUE(zarnet::write_file_with_backup(
            save, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    ASSERT_TRUE(sb::back_up(save, at(0)));
    std::vector<sb::BackupEntry> list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].backup, backups / "game-2026-12-16-040000-2.bin");
    EXPECT_EQ(slurp(list[0].backup), filled(3));
    EXPECT_EQ(list[1].backup, backups / "game-2026-12-16-040000.bin");
    EXPECT_EQ(slurp(list[1].backup), filled(1));

    // Up to eleven in that second: the ten newest stay, "-10" and "-11" listed first.
    for (std::uint32_t round = 3; round <= 11; ++round) {
        put(save, filled(round + 10));
        ASSERT_TRUE(sb::back_up(save, at(0)));
    }
    list = sb::list_backups(save);
    ASSERT_EQ(list.size(), sb::max_backups);
    EXPECT_EQ(list.front().backup, backups / "game-2026-12-16-040000-11.bin");
    EXPECT_EQ(slurp(list.front().backup), filled(21));
    EXPECT_EQ(list[1].backup, backups / "game-2026-12-16-040000-10.bin");
    EXPECT_EQ(list.back().backup, backups / "game-2026-12-16-040000-2.bin");
    EXPECT_FALSE(fs::exists(backups / "game-2026-12-16-040000.bin"));

    // A name of that form that backup_name never writes is no backup.
    for (const char* name : {"game-2026-12-16-040000-1.bin", "game-2026-12-16-040000-02.bin",
                             "game-2026-12-16-040000-.bin", "game-2026-12-16-040000-x.bin"}) {
        put(backups / name, filled(1));
    }
    EXPECT_EQ(sb::list_backups(save).size(), sb::max_backups);

    // Another copy of the program takes the name while this copy writes it.
    fs::remove_all(backups);
    put(save, filled(30));
    g_faulty_file = backups / "game-2026-12-16-040100.bin";
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        if (path == g_faulty_file && step == zarnet::detail::FileStep::Rename && !fs::exists(path)) {
            put(path, filled(31));
        }
        return 0;
    });
    const bool backed_up = bool(sb::back_up(save, at(1)));
    zarnet::detail::set_file_fault_call(nullptr);
    EXPECT_TRUE(backed_up);
    EXPECT_EQ(slurp(g_faulty_file), filled(31));
    EXPECT_EQ(slurp(backups / "game-2026-12-16-040100-2.bin"), filled(30));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(backups)) {
        if (entry.path().filename() == "order.txt") continue;
        ++files;
        EXPECT_FALSE(zarnet::is_unique_temporary_name(entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(files, 2u);
}

// The contents of the backups of `file`, newest name first.
std::vector<std::vector<std::uint8_t>> backed_up_states(const fs::path& save_file, bool pak = false) {
    std::vector<std::vector<std::uint8_t>> states;
    for (const sb::BackupEntry& entry : sb::list_backups(save_file)) {
        if (entry.is_pak != pak) continue;
        std::ifstream in(entry.backup, std::ios::binary);
        states.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return states;
}

bool holds(const std::vector<std::vector<std::uint8_t>>& states, const std::vector<std::uint8_t>& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Ten loads of one unchanged save file (a mod that picks its slot at each
// boot, starts without play, a restore that keeps failing) make no copies
// of one state: the nine states before it are still there, and so is it.
TEST_F(SavesTest, CopiesOfOneStatePushNoOtherStateOut) {
    struct Case {
        const char* what;
        std::function<void()> load;
        bool failing_restore;
    };
    const fs::path slot = dir / "save" / "my_mod" / "slot.bin";
    const Case cases[] = {
        {"switches", [] { ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot")); }, false},
        {"starts without a write", [] {
             zarnet::saves::stop_saving();
             ASSERT_TRUE(zarnet::saves::start_saving(u8"my_mod", u8"slot"));
         }, false},
        {"starts whose restore fails", [] {
             zarnet::saves::stop_saving();
             ASSERT_TRUE(zarnet::saves::start_saving(u8"my_mod", u8"slot"));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        for (int i = 0; i < 10; ++i) {
            put(slot, filled(100 + i));
            ASSERT_TRUE(sb::back_up(slot, at(i)));
        }
        put(slot, filled(50));
        listen_for_messages();
        testing::internal::CaptureStderr();
        if (c.failing_restore) {
            ASSERT_TRUE(sb::request_restore(sb::list_backups(slot)[5]));
        }
        {
            const zarnet_test::FailingFileStep failing(c.failing_restore ? slot : fs::path(),
                                                       zarnet::detail::FileStep::Write, ENOSPC);
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
            ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
            for (int i = 0; i < 10; ++i) c.load();
            EXPECT_EQ(sb::back_up_if_due(slot, {2099, 1, 1, 0, 0, 0}).kind, sb::BackupResult::Kind::Unchanged);
        }
        zarnet::saves::stop_saving();
        const std::string log = testing::internal::GetCapturedStderr();
        const std::vector<std::vector<std::uint8_t>> states = backed_up_states(slot);
        // The backup asked for takes no place.
        EXPECT_EQ(states.size(), sb::max_backups + (c.failing_restore ? 1 : 0)) << log;
        EXPECT_EQ(std::count(states.begin(), states.end(), filled(50)), 1) << log;
        for (int i = 1; i < 10; ++i) {
            EXPECT_TRUE(holds(states, filled(100 + i))) << "state " << i << " pushed out\n" << log;
        }
        EXPECT_EQ(slurp(slot), filled(50));
    }
}

// The local time zone for a scope, the earlier one back whatever happens.
// Changed only while no saving thread runs, since the local time is read
// there: a test that ends early may leave one running.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        set(zone);
    }
    void set(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        zarnet::saves::stop_saving();
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> old_;
};

// The local clock goes back three hours (a time-zone change west) after ten
// starts with a write each. The start's backup after the change is not the
// one pruned, nor is the save a restore then replaces; and a backup named in
// the future does not keep the periodic backup from being made.
TEST_F(SavesTest, AClockSetBackPrunesNothingJustMade) {
    const auto start_and_write = [&](std::uint32_t state) {
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        zarnet::saves::sram_written(0, filled(state));
        ASSERT_TRUE(zarnet::saves::flush_saves());
        zarnet::saves::stop_saving();
    };
    put(save, filled(1000));
    CapturedStderr captured;
    ScopedZone zone("<+03>-3");
    for (std::uint32_t k = 1; k <= 10; ++k) start_and_write(1000 + k); // the starts back up 1000 … 1009
    zone.set("UTC0");
    start_and_write(1011); // backs up 1010
    const std::vector<sb::BackupEntry> listed = sb::list_backups(save);
    ASSERT_FALSE(listed.empty());
    ASSERT_TRUE(sb::request_restore(listed.back()));
    const std::vector<std::uint8_t> chosen = slurp(listed.back().backup);
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game")); // backs up 1011, restores
    EXPECT_EQ(current_sram(), chosen);
    zarnet::saves::stop_saving();

    // A backup named later than now: the periodic one is still made.
    const fs::path other = dir / "save" / "other.bin";
    put(other, filled(1));
    ASSERT_TRUE(sb::back_up(other, at(30)));
    put(other, filled(2));
    const sb::BackupResult periodic = sb::back_up_if_due(other, at(0));
    const std::string log = captured.text();

    const std::vector<std::vector<std::uint8_t>> states = backed_up_states(save);
    EXPECT_EQ(states.size(), sb::max_backups) << log;
    EXPECT_TRUE(holds(states, filled(1010))) << "the start's backup after the clock went back\n" << log;
    EXPECT_TRUE(holds(states, filled(1011))) << "the save the restore replaced\n" << log;
    EXPECT_EQ(periodic.kind, sb::BackupResult::Kind::Made);
    EXPECT_EQ(backed_up_states(other).size(), 2u);
    // And it is never pruned for being named earlier than the future one.
    EXPECT_TRUE(holds(backed_up_states(other), filled(2)));
}

// An ordinary user chose a restore, then the backups folder became one they
// cannot write (or the file system takes no backup by a new name). The
// restore is not carried out while the save it replaces cannot be backed up,
// nor while its request cannot be used up; each start says so, and the
// second start loads the first one's progress.
TEST_F(SavesTest, ARestoreWaitsForTheBackupOfTheSaveAndForItsRequestToBeUsedUp) {
    struct Case {
        const char* what;
        bool save_is_newest_backup; // nothing new to back up: only the request's removal fails
        bool read_only_backups;
        std::vector<std::string> told; // in the first start's message
    };
    const fs::path backups = dir / "save" / "backups";
    const Case cases[] = {
        {"the backups folder made 0555", false, true,
         {"could not be backed up first (\"" + backups.string() + "/game-", "Permission denied",
          "The backup is kept and the restore is tried again"}},
        {"the backups folder made 0555, the save backed up already", true, true,
         {"its request \"" + (backups / "restore.txt").string() + "\" could not be removed (Permission denied)"}},
        {"no rename without replacing", false, false,
         {"could not be backed up first (\"" + backups.string() + "/game-", "Invalid argument"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "save");
        put(save, filled(1));
        ASSERT_TRUE(sb::back_up(save, at(0)));
        put(save, filled(2));
        ASSERT_TRUE(sb::back_up(save, at(1)));
        if (!c.save_is_newest_backup) put(save, filled(3));
        const std::vector<std::uint8_t> replaced = slurp(save);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sb::request_restore(sb::list_backups(save).back()));
        testing::internal::GetCapturedStderr();
        if (::geteuid() == 0) {
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id),
                          0);
            }
            ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
        }
        if (c.read_only_backups) ASSERT_EQ(::chmod(backups.c_str(), 0555), 0);
        const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
            if (!c.read_only_backups) {
                zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
                    return step == zarnet::detail::FileStep::Rename && path.parent_path().filename() == "backups" &&
                                   path.filename() != "restore.txt"
                               ? EINVAL
                               : 0;
                });
            }
            listen_for_messages();
            std::string failures;
            std::vector<std::uint8_t> loaded[2];
            for (std::uint32_t k = 0; k < 2; ++k) {
                if (!zarnet::saves::start_saving(u8"", u8"game")) return "no start";
                loaded[k] = current_sram();
                zarnet::saves::sram_written(0, filled(10 + k));
                if (!zarnet::saves::flush_saves()) failures += "write " + std::to_string(k) + " failed\n";
                zarnet::saves::stop_saving();
            }
            if (loaded[0] != replaced) failures += "the first start restored the backup\n";
            if (loaded[1] != filled(10)) failures += "the second start lost the first one's progress\n";
            const std::vector<std::string> told = shown();
            std::size_t restores_told = 0;
            for (const std::string& text : told) {
                if (text.find("was not restored to \"" + save.string() + "\"") == std::string::npos) continue;
                if (++restores_told > 1) continue;
                for (const std::string& part : c.told) {
                    if (text.find(part) == std::string::npos) failures += "not told \"" + part + "\" in: " + text + "\n";
                }
            }
            if (restores_told != 2) failures += "told " + std::to_string(restores_told) + " times, not at each start\n";
            return failures;
        });
        ::chmod(backups.c_str(), 0755);
        EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
        EXPECT_TRUE(sb::pending_restore(save).has_value()) << "the request stays for a start that can carry it out";
    }
}

// A restore chosen for a mod's save file, after the mod switched to it, is
// carried out by the next switch to it: the start does not open that file.
// A switch whose restore fails tells it, as a start does, and keeps it.
TEST_F(SavesTest, ARestoreChosenForAModsSaveFileIsCarriedOutByTheSwitchToIt) {
    const fs::path slot = dir / "save" / "my_mod" / "slot.bin";
    for (const bool write_fails : {false, true}) {
        SCOPED_TRACE(write_fails ? "the restore's write fails" : "restored");
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        put(slot, filled(1));
        ASSERT_TRUE(sb::back_up(slot, at(0)));
        put(slot, filled(2));
        listen_for_messages();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
        // What the settings' dialog lists and schedules in the game.
        ASSERT_EQ(sb::main_save_file(), slot);
        ASSERT_TRUE(sb::restore_target().next_start_restores);
        const std::vector<sb::BackupEntry> listed = sb::list_backups(sb::main_save_file());
        ASSERT_EQ(listed.size(), 2u);
        ASSERT_TRUE(sb::request_restore(listed.back()));
        zarnet::saves::sram_written(0, filled(3));
        ASSERT_TRUE(zarnet::saves::flush_saves());
        zarnet::saves::stop_saving();

        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        {
            const zarnet_test::FailingFileStep failing(write_fails ? slot : fs::path(), zarnet::detail::FileStep::Write,
                                                       ENOSPC);
            ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(current_sram(), filled(write_fails ? 3 : 1)) << log;
        EXPECT_TRUE(holds(backed_up_states(slot), filled(3))) << "the save the restore replaced";
        EXPECT_EQ(sb::pending_restore(slot).has_value(), write_fails);
        if (write_fails) {
            ASSERT_EQ(shown().size(), 1u) << log;
            EXPECT_NE(shown()[0].find("was not restored to \"" + slot.string() + "\": \"" + slot.string() +
                                      "\" could not be written (No space left on device)"),
                      std::string::npos)
                << shown()[0];
        } else {
            EXPECT_TRUE(shown().empty()) << shown()[0];
        }
    }
}

fs::path g_backups_of_other_copy;

// What a start tells is what happened, with the path at fault, once.
TEST_F(SavesTest, WhatAStartSaysIsWhatHappened) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path chosen = backups / "game-2026-12-16-040000.bin";
    const fs::path bak = zarnet::path_with_suffix(save, ".bak");
    struct Case {
        const char* what;
        bool restore;                   // the backup at 04:00 was chosen
        std::function<void()> arrange;  // before the start
        std::vector<std::string> told;  // in the one message (none when empty)
        std::vector<std::uint8_t> loaded;
        bool request_stays;
    };
    const Case cases[] = {
        {"the chosen backup deleted by hand", true, [&] { fs::remove(chosen); },
         {"The backup \"" + chosen.string() + "\" was not restored to \"" + save.string() +
          "\": the backup no longer exists. The restore is not tried again; the game uses the save as it is."},
         filled(2), false},
        {"another copy of the game carried the restore out and pruned the backup", true,
         [&] {
             g_backups_of_other_copy = backups;
             zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
                 if (step == zarnet::detail::FileStep::Rename && path.parent_path() == g_backups_of_other_copy) {
                     std::error_code ec;
                     fs::remove(g_backups_of_other_copy / "restore.txt", ec);
                     fs::remove(g_backups_of_other_copy / "game-2026-12-16-040000.bin", ec);
                 }
                 return 0;
             });
         },
         {}, filled(2), false},
        {"a damaged save that cannot be moved aside", true,
         [&] {
             put(save, std::vector<std::uint8_t>(100, 0x5A));
             put(bak, filled(4));
             zarnet::saves::detail::set_rename_call([](const fs::path&, const fs::path&, std::error_code& ec) {
                 ec = std::make_error_code(std::errc::operation_not_permitted);
             });
         },
         {"nor moved aside (Operation not permitted)",
          "until then the game runs from its backup copy \"" + bak.string() + "\"."},
         filled(4), true},
        {"a folder where the restore keeps the replaced save", true, [&] { fs::create_directories(bak); },
         {"was not restored to \"" + save.string() + "\": \"" + bak.string() +
          "\" could not be written (Is a directory)"},
         filled(2), true},
        {"a file named backups where the folder goes", false,
         [&] {
             fs::remove_all(backups);
             put(backups, {1, 2, 3});
         },
         {"The save file \"" + save.string() + "\" could not be backed up: \"" + backups.string() +
          "\" is not a folder."},
         filled(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        put(save, filled(1));
        ASSERT_TRUE(sb::back_up(save, at(0)));
        put(save, filled(2));
        testing::internal::CaptureStderr();
        if (c.restore) ASSERT_TRUE(sb::request_restore(sb::list_backups(save).back()));
        listen_for_messages();
        c.arrange();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::saves::detail::set_rename_call(nullptr);
        EXPECT_EQ(current_sram(), c.loaded);
        zarnet::saves::stop_saving();
        const std::string log = testing::internal::GetCapturedStderr();
        const std::vector<std::string> told = shown();
        if (c.told.empty()) {
            EXPECT_TRUE(told.empty()) << told[0];
        } else {
            ASSERT_EQ(told.size(), 1u) << log;
            for (const std::string& part : c.told) {
                EXPECT_NE(told[0].find(part), std::string::npos) << part << "\nin: " << told[0];
            }
            EXPECT_EQ(told[0].find("()"), std::string::npos) << told[0];
        }
        EXPECT_EQ(fs::exists(backups / "restore.txt"), c.request_stays) << log;
    }
    // The dialog hears what keeps the backups from being made.
    EXPECT_EQ(sb::backups_folder_problem(save), "\"" + backups.string() + "\" is not a folder");
}

// A restoring start keeps the state it puts into use, as every start keeps
// what its session starts from: the oldest of ten backups chosen before the
// start, or a middle one chosen in play that the periodic backups made the
// oldest by the next start. After that start and the game's next two writes
// (the ".bak" copy rotates), the state is still in a backup, the newest one.
TEST_F(SavesTest, ARestoringStartKeepsTheStateItRestores) {
    for (const bool chosen_in_play : {false, true}) {
        SCOPED_TRACE(chosen_in_play ? "a middle one chosen in play" : "the oldest, chosen before the start");
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        for (int i = 0; i < 10; ++i) {
            put(save, filled(100 + i));
            ASSERT_TRUE(sb::back_up(save, at(i)));
        }
        put(save, filled(50));
        CapturedStderr captured;
        const std::vector<sb::BackupEntry> listed = sb::list_backups(save);
        ASSERT_EQ(listed.size(), sb::max_backups);
        const sb::BackupEntry chosen = chosen_in_play ? listed[5] : listed.back();
        if (chosen_in_play) {
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
            ASSERT_TRUE(sb::request_restore(chosen));
            for (std::uint32_t i = 0; i < 10; ++i) { // a long session's periodic backups
                zarnet::saves::sram_written(0, filled(200 + i));
                ASSERT_TRUE(zarnet::saves::flush_saves());
                ASSERT_TRUE(sb::back_up(save, at(20 + int(i))));
            }
            zarnet::saves::stop_saving();
        } else {
            ASSERT_TRUE(sb::request_restore(chosen));
        }
        const std::vector<std::uint8_t> restored = slurp(chosen.backup);
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        EXPECT_EQ(current_sram(), restored);
        for (std::uint32_t round = 0; round < 2; ++round) {
            zarnet::saves::sram_written(0, filled(300 + round));
            ASSERT_TRUE(zarnet::saves::flush_saves());
        }
        zarnet::saves::stop_saving();
        const std::string log = captured.text();
        const std::vector<std::vector<std::uint8_t>> states = backed_up_states(save);
        EXPECT_EQ(states.size(), sb::max_backups) << log;
        EXPECT_TRUE(holds(states, restored)) << log;
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), restored) << "the state the session started from is not the newest\n" << log;
    }
}

// A restore of the save and one of its pak image, chosen in turn in the
// dialog, are both carried out at the next start: one request for each file,
// a later one for the same file replacing the earlier. When one of them
// cannot be carried out, the other is, and the one left waits alone.
TEST_F(SavesTest, ASaveRestoreAndAPakRestoreChosenInTurnAreBothCarriedOut) {
    const fs::path pak = sb::pak_file_for(save);
    const fs::path backups = dir / "save" / "backups";
    for (const bool pak_write_fails : {false, true}) {
        SCOPED_TRACE(pak_write_fails ? "the pak image's restore cannot be written" : "both written");
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        for (int i = 0; i < 2; ++i) {
            put(save, filled(10 + i));
            put(pak, filled(20 + i));
            ASSERT_TRUE(sb::back_up(save, at(i)));
            ASSERT_TRUE(sb::back_up(pak, at(i)));
        }
        put(save, filled(19));
        put(pak, filled(29));
        const auto backup_of = [&](const fs::path& file, int minute) {
            for (const sb::BackupEntry& entry : sb::list_backups(save)) {
                if (entry.file == file && entry.timestamp == at(minute)) return entry;
            }
            ADD_FAILURE() << "no backup of " << file << " at minute " << minute;
            return sb::BackupEntry{};
        };
        CapturedStderr captured;
        ASSERT_TRUE(sb::request_restore(backup_of(save, 1)));
        ASSERT_TRUE(sb::request_restore(backup_of(pak, 0)));
        ASSERT_TRUE(sb::request_restore(backup_of(save, 0))); // the save's earlier choice is replaced
        const std::vector<sb::BackupEntry> pending = sb::pending_restores(save);
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[0].backup, backup_of(pak, 0).backup);
        EXPECT_EQ(pending[1].backup, backup_of(save, 0).backup);
        EXPECT_EQ(sb::pending_restore(save)->backup, pending[1].backup) << "the one chosen last";

        listen_for_messages();
        {
            const zarnet_test::FailingFileStep failing(pak_write_fails ? pak : fs::path(),
                                                       zarnet::detail::FileStep::Write, ENOSPC);
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        }
        std::vector<std::uint8_t> pak_image(sram_size);
        zarnet::saves::read_pak(0, pak_image);
        zarnet::saves::stop_saving();
        const std::string log = captured.text();
        EXPECT_EQ(current_sram(), filled(10)) << log;
        EXPECT_EQ(pak_image, filled(pak_write_fails ? 29 : 20)) << log;
        const std::vector<sb::BackupEntry> left = sb::pending_restores(save);
        if (pak_write_fails) {
            ASSERT_EQ(left.size(), 1u) << log;
            EXPECT_EQ(left[0].backup, backup_of(pak, 0).backup);
            ASSERT_EQ(shown().size(), 1u) << log;
            EXPECT_NE(shown()[0].find("was not restored to \"" + pak.string() + "\""), std::string::npos)
                << shown()[0];
            EXPECT_EQ(shown()[0].find("was not restored to \"" + save.string() + "\""), std::string::npos)
                << shown()[0];
        } else {
            EXPECT_TRUE(left.empty());
            EXPECT_FALSE(fs::exists(backups / "restore.txt"));
            EXPECT_TRUE(shown().empty()) << shown()[0];
        }
    }
}

// Saves of one folder (a mod's slots) share its "restore.txt": a restore
// chosen for one leaves the one chosen for another waiting, and carrying
// out one leaves the other.
TEST_F(SavesTest, RestoresChosenForTwoSavesOfOneFolderBothWait) {
    const fs::path slot1 = dir / "save" / "my_mod" / "slot1.bin";
    const fs::path slot2 = dir / "save" / "my_mod" / "slot2.bin";
    for (const fs::path& slot : {slot1, slot2}) {
        put(slot, filled(1));
        ASSERT_TRUE(sb::back_up(slot, at(0)));
        put(slot, filled(2));
    }
    CapturedStderr captured;
    ASSERT_TRUE(sb::request_restore(sb::list_backups(slot1).front()));
    ASSERT_TRUE(sb::request_restore(sb::list_backups(slot2).front()));
    EXPECT_TRUE(sb::pending_restore(slot1).has_value()) << "the first one chosen";
    EXPECT_TRUE(sb::pending_restore(slot2).has_value());

    ASSERT_TRUE(zarnet::saves::start_saving(u8"my_mod", u8"slot2"));
    EXPECT_EQ(current_sram(), filled(1));
    zarnet::saves::stop_saving();
    EXPECT_FALSE(sb::pending_restore(slot2).has_value());
    EXPECT_TRUE(sb::pending_restore(slot1).has_value()) << captured.text();
}

std::atomic<std::time_t> g_clock{0};

std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return ::timegm(&tm);
}

// `count` times an hour apart from `from`.
std::vector<std::time_t> hourly(std::time_t from, int count) {
    std::vector<std::time_t> times;
    for (int i = 0; i < count; ++i) times.push_back(from + 3600 * i);
    return times;
}

std::vector<std::time_t> joined(std::initializer_list<std::vector<std::time_t>> parts) {
    std::vector<std::time_t> all;
    for (const std::vector<std::time_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Starts under a clock that was wrong for a while: far ahead (2099) for two
// starts, set back a month for two, and the hour summer time ends (starts at
// 02:20 and 02:40 summer time, then at 02:10 and 02:30 winter time), each
// start followed by a write of a state of its own. Whatever their names say,
// the ten states backed up last are the ones kept, and the dialog's list
// has them in the order they were made.
TEST_F(SavesTest, BackupsMadeUnderAWrongClockGoByTheOrderTheyWereMadeIn) {
    struct Case {
        const char* what;
        const char* zone;
        std::vector<std::time_t> starts;
    };
    const Case cases[] = {
        {"a clock far ahead", "UTC0",
         joined({hourly(utc(2026, 6, 1, 0, 0), 12), hourly(utc(2099, 1, 1, 0, 0), 2),
                 hourly(utc(2026, 6, 1, 12, 0), 3)})},
        {"a clock set back a month", "UTC0",
         joined({hourly(utc(2026, 6, 1, 0, 0), 12), hourly(utc(2026, 5, 1, 0, 0), 2),
                 hourly(utc(2026, 6, 1, 12, 0), 3)})},
        {"the hour summer time ends", "CET-1CEST,M3.5.0,M10.5.0/3",
         joined({hourly(utc(2026, 10, 24, 8, 0), 12),
                 {utc(2026, 10, 25, 0, 20), utc(2026, 10, 25, 0, 40), // 02:20 and 02:40 summer time
                  utc(2026, 10, 25, 1, 10), utc(2026, 10, 25, 1, 30)}})}, // 02:10 and 02:30 winter time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        const ScopedZone zone(c.zone);
        sb::detail::set_clock_call([] { return g_clock.load(); });
        CapturedStderr captured;
        for (std::size_t k = 0; k < c.starts.size(); ++k) {
            g_clock = c.starts[k];
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
            zarnet::saves::sram_written(0, filled(std::uint32_t(1000 + k)));
            ASSERT_TRUE(zarnet::saves::flush_saves());
            zarnet::saves::stop_saving();
        }
        const std::string log = captured.text();
        std::vector<std::vector<std::uint8_t>> last_ten;
        for (std::size_t k = c.starts.size(); k-- > c.starts.size() - sb::max_backups;) {
            last_ten.push_back(filled(std::uint32_t(1000 + k)));
        }
        EXPECT_TRUE(backed_up_states(save) == last_ten) << log;
        sb::detail::set_clock_call(nullptr);
    }
}

// "order.txt" records the order the backups were made in, and nothing else
// depends on it: a record that is missing, damaged or cannot be written loses
// no backup and blocks none; the backups it does not name take their places
// among those it does by their names. A failed write of it leaves what it
// records (the backup made then goes by its name), a line an interrupted
// append left unended does not swallow the next one, and a record grown long
// with pruned backups is written anew in the same order.
TEST_F(SavesTest, TheRecordOfTheOrderOfMakingLosesNoBackup) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path record = backups / "order.txt";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::vector<int> listed; // the minutes of the backups, as listed
    };
    const std::string cut_off = "game-2026-12-16-043000.bin\ngame-2026-12-16-0410";
    const Case cases[] = {
        {"intact", [] {}, {20, 10, 30}},
        {"deleted", [&] { fs::remove(record); }, {30, 20, 10}},
        {"bytes that name no backup", [&] { put(record, {0x01, 0xFF, 'x', '\n', 0x00}); }, {30, 20, 10}},
        {"a folder in its place", [&] { fs::remove(record); fs::create_directories(record / "inside"); }, {30, 20, 10}},
        {"an append cut off in its line",
         [&] { put(record, std::vector<std::uint8_t>(cut_off.begin(), cut_off.end())); }, {20, 30, 10}},
        {"a write that fails (a full disk)", [] {}, {20, 10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "save");
        put(save, filled(30));
        ASSERT_TRUE(sb::back_up(save, at(30)));
        put(save, filled(10));
        ASSERT_TRUE(sb::back_up(save, at(10)));
        c.spoil();
        put(save, filled(20));
        CapturedStderr captured;
        sb::BackupResult made;
        {
            const bool fails = std::string_view(c.what).starts_with("a write that fails");
            const zarnet_test::FailingFileStep failing(fails ? record : fs::path(), zarnet::detail::FileStep::Write,
                                                       ENOSPC);
            made = sb::back_up(save, at(20));
        }
        const std::string log = captured.text();
        EXPECT_EQ(made.kind, sb::BackupResult::Kind::Made) << log;
        std::vector<int> listed;
        for (const sb::BackupEntry& entry : sb::list_backups(save)) {
            listed.push_back(entry.timestamp.minute);
            EXPECT_EQ(slurp(entry.backup), filled(std::uint32_t(entry.timestamp.minute)));
        }
        EXPECT_EQ(listed, c.listed) << log;
    }

    // Seventy backups, each named earlier than the one before: the ten made
    // last are kept and listed as made, and the pruned ones leave the record.
    // Each append and the rewrite are made while the folder is locked against
    // another copy of the game recording a backup there.
    fs::remove_all(dir / "save");
    static fs::path locked_folder;
    static int record_writes, writes_unlocked;
    locked_folder = backups;
    record_writes = writes_unlocked = 0;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        if (step != zarnet::detail::FileStep::Write || !path.filename().string().starts_with("order.txt")) return 0;
        record_writes++;
        const int other = ::open(locked_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::flock(other, LOCK_EX | LOCK_NB) == 0) writes_unlocked++;
        ::close(other);
        return 0;
    });
    struct ClearFaults {
        ~ClearFaults() { zarnet::detail::set_file_fault_call(nullptr); }
    } clear_faults;
    for (int i = 0; i < 70; ++i) {
        put(save, filled(std::uint32_t(i)));
        ASSERT_TRUE(sb::back_up(save, {2026, 12, 16, 23 - i / 60, 59 - i % 60, 0}));
    }
    EXPECT_GE(record_writes, 70);
    EXPECT_EQ(writes_unlocked, 0);
    std::vector<std::vector<std::uint8_t>> last_ten;
    for (int i = 69; i >= 60; --i) last_ten.push_back(filled(std::uint32_t(i)));
    EXPECT_TRUE(backed_up_states(save) == last_ten);
    const std::vector<std::uint8_t> text = slurp(record);
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 64);
}

// A restore chosen in a game is carried out where the dialog said: at the
// next start for the file the start opened, and for a mod's file, which the
// next start does not open, at the first switch to it after that start. A
// switch to the file again in the game it was chosen in (a reload) carries
// out nothing: the game's next write, from what it holds, would replace the
// restored state.
TEST_F(SavesTest, ARestoreChosenInAGameIsCarriedOutWhereTheDialogSaid) {
    const fs::path slot = dir / "save" / "my_mod" / "slot.bin";
    for (const bool mods_file : {false, true}) {
        SCOPED_TRACE(mods_file ? "a mod's file" : "the file the start opened");
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        const fs::path file = mods_file ? slot : save;
        put(file, filled(1));
        ASSERT_TRUE(sb::back_up(file, at(0)));
        put(file, filled(2));
        const auto open_file = [&] {
            return mods_file ? velmoor::change_save_file(u8"my_mod", u8"slot")
                             : velmoor::change_save_file(u8"", u8"game");
        };
        CapturedStderr captured;
        listen_for_messages();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        if (mods_file) ASSERT_TRUE(open_file());
        const sb::RestoreTarget target = sb::restore_target();
        EXPECT_EQ(target.save_file, file);
        EXPECT_EQ(target.opened_by_mod, mods_file);
        ASSERT_TRUE(sb::request_restore(sb::list_backups(file).back()));
        if (mods_file) ASSERT_TRUE(velmoor::change_save_file(u8"", u8"game"));
        ASSERT_TRUE(open_file());
        EXPECT_EQ(current_sram(), filled(2)) << "restored in the game it was chosen in";
        zarnet::saves::sram_written(0, filled(3));
        ASSERT_TRUE(zarnet::saves::flush_saves());
        zarnet::saves::stop_saving();
        EXPECT_TRUE(sb::pending_restore(file).has_value());

        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        if (mods_file) {
            EXPECT_TRUE(sb::pending_restore(file).has_value()) << "carried out by a start that does not open it";
            ASSERT_TRUE(open_file());
        }
        EXPECT_EQ(current_sram(), filled(1));
        EXPECT_FALSE(sb::pending_restore(file).has_value());
        EXPECT_TRUE(holds(backed_up_states(file), filled(3))) << "the progress it replaced";
        zarnet::saves::stop_saving();
        const std::string log = captured.text();
        EXPECT_TRUE(shown().empty()) << shown()[0] << "\n" << log;
    }
}

// What the dialog lists after a load against what it listed before: every
// state is there once, and the states it no longer lists are as many of the
// oldest as the load made new ones.
void expect_only_the_oldest_pushed_out(const std::vector<std::vector<std::uint8_t>>& before,
                                       const std::vector<std::vector<std::uint8_t>>& after, const std::string& log) {
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(std::count(after.begin(), after.end(), after[i]), 1) << "a state listed twice\n" << log;
    }
    const std::size_t made = std::size_t(std::count_if(
        after.begin(), after.end(), [&](const std::vector<std::uint8_t>& state) { return !holds(before, state); }));
    EXPECT_EQ(after.size(), std::min(sb::max_backups, before.size() + made)) << log;
    const std::size_t pushed_out = before.size() + made - after.size();
    for (std::size_t i = 0; i + pushed_out < before.size(); ++i) {
        EXPECT_TRUE(holds(after, before[i])) << "listed state " << i << " of " << before.size() << " pushed out, "
                                             << made << " made\n"
                                             << log;
    }
}

// A user tries the backups one after another to find a good state, or goes
// back to one checkpoint again and again with play between: a restoring
// start keeps the state it restores as the backup made last, without a copy
// taking a second place, and only as many of the oldest states leave the
// list as new states were made.
TEST_F(SavesTest, RestoringStartsPushOutNoStateTheyDidNotReplace) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> restored; // the states chosen, one a start
        bool play;                           // a state of its own written after each start
    };
    const Case cases[] = {
        {"backups tried one after another", {0x05, 0x04}, false},
        {"one checkpoint five times with play between", {0x05, 0x05, 0x05, 0x05, 0x05}, true},
    };
    for (const ImageKind& kind : image_kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
            zarnet::saves::stop_saving();
            fs::remove_all(dir / "save");
            const fs::path file = kind.pak ? sb::pak_file_for(save) : save;
            for (std::uint32_t i = 1; i <= 10; ++i) {
                put(file, filled(i));
                ASSERT_TRUE(sb::back_up(file, at(int(i))));
            }
            put(file, filled(0x0b));
            sb::detail::set_clock_call([] { return g_clock.load(); });
            g_clock = utc(2026, 12, 17, 0, 0);
            std::uint32_t played = 0x31;
            for (const std::uint32_t state : c.restored) {
                CapturedStderr captured;
                const std::vector<std::vector<std::uint8_t>> before = backed_up_states(save, kind.pak);
                for (const sb::BackupEntry& entry : sb::list_backups(save)) {
                    if (entry.is_pak == kind.pak && slurp(entry.backup) == filled(state)) {
                        ASSERT_TRUE(sb::request_restore(entry));
                        break;
                    }
                }
                ASSERT_TRUE(sb::pending_restore(save).has_value()) << "state " << state << " is not listed";
                g_clock += 3600;
                ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
                std::vector<std::uint8_t> image(sram_size);
                kind.read(0, image);
                EXPECT_EQ(image, filled(state));
                if (c.play) {
                    kind.write(0, filled(played++));
                    ASSERT_TRUE(zarnet::saves::flush_saves());
                }
                zarnet::saves::stop_saving();
                const std::vector<std::vector<std::uint8_t>> after = backed_up_states(save, kind.pak);
                ASSERT_FALSE(after.empty());
                EXPECT_EQ(after.front(), filled(state)) << "the state the session started from is not the newest";
                expect_only_the_oldest_pushed_out(before, after, captured.text());
            }
            sb::detail::set_clock_call(nullptr);
        }
    }
}

// Copies of one state take one place between them, however they came: the
// copies an earlier version made of restored states (the issue's
// `04 04 05 05 06 … 0b`), and a save going back and forth between two
// states, each backup differing from the one before. The newest copy of a
// state keeps its place; none pushes another state out.
TEST_F(SavesTest, CopiesOfAStateTakeOnePlaceBetweenThem) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> made;   // the states backed up, in order
        std::vector<std::uint32_t> listed; // newest first
    };
    const Case cases[] = {
        {"copies an earlier version's restores made",
         {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x05, 0x04, 0x0c},
         {0x0c, 0x04, 0x05, 0x0b, 0x0a, 0x09, 0x08, 0x07, 0x06, 0x03}},
        {"a save going back and forth between two states",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0a, 0x0b, 0x0a, 0x0b, 0x0a, 0x0b, 0x0a, 0x0b},
         {0x0b, 0x0a, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "save");
        for (std::size_t i = 0; i < c.made.size(); ++i) {
            put(save, filled(c.made[i]));
            ASSERT_TRUE(sb::back_up(save, at(int(i))));
        }
        std::vector<std::vector<std::uint8_t>> listed;
        for (const std::uint32_t state : c.listed) listed.push_back(filled(state));
        EXPECT_TRUE(backed_up_states(save) == listed);
        EXPECT_EQ(sb::list_backups(save).front().timestamp, at(int(c.made.size()) - 1)) << "the newest copy";
    }
}

// An earlier version of the program, run once between two starts of this
// one, names its backup but does not record it; a record put back from an
// older copy of the data folder names only the first five backups. Each
// backup the record does not name takes its place among the recorded ones
// by its name: over the starts that follow, the ten kept are the ten made
// last.
TEST_F(SavesTest, BackupsTheRecordDoesNotNameTakeTheirPlacesByTheirNames) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path record = backups / "order.txt";
    std::uint32_t state = 0; // the next one a game writes
    struct Case {
        const char* what;
        std::function<void()> between; // after the tenth start
        int starts_after;
        std::uint32_t newest; // the state backed up last
    };
    const Case cases[] = {
        {"a backup an earlier version made between two starts",
         [&] {
             // It backs up the save as this version does, with no line in the
             // record, and its game writes a state of its own.
             const sb::Timestamp t = sb::now();
             char name[64];
             std::snprintf(name, sizeof name, "game-%04d-%02d-%02d-%02d%02d%02d.bin", t.year, t.month, t.day, t.hour,
                           t.minute, t.second);
             fs::copy_file(save, backups / name);
             put(save, filled(state++));
             g_clock += 24 * 3600;
         },
         2, 1012},
        {"a record put back with its first five lines",
         [&] {
             std::ifstream in(record);
             std::string text, line;
             for (int i = 0; i < 5 && std::getline(in, line); ++i) text += line + "\n";
             in.close();
             put(record, std::vector<std::uint8_t>(text.begin(), text.end()));
         },
         4, 1013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        put(save, filled(1000));
        CapturedStderr captured;
        sb::detail::set_clock_call([] { return g_clock.load(); });
        g_clock = utc(2026, 12, 1, 12, 0);
        state = 1001;
        // A start a day: it backs up the state the one before left.
        const auto start_and_play = [&] {
            ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
            zarnet::saves::sram_written(0, filled(state++));
            ASSERT_TRUE(zarnet::saves::flush_saves());
            zarnet::saves::stop_saving();
            g_clock += 24 * 3600;
        };
        for (int k = 0; k < 10; ++k) start_and_play(); // 1000 … 1009 backed up
        c.between();
        for (int k = 0; k < c.starts_after; ++k) start_and_play();
        const std::string log = captured.text();
        sb::detail::set_clock_call(nullptr);
        std::vector<std::vector<std::uint8_t>> last_ten;
        for (std::uint32_t k = c.newest; k + sb::max_backups > c.newest; --k) last_ten.push_back(filled(k));
        EXPECT_TRUE(backed_up_states(save) == last_ten) << log;
    }
}

// Another process that takes the lock on a folder when asked and keeps it
// until asked to let go. It ends with this process, whose end closes the
// pipe it waits on.
class FolderLockHolder {
public:
    explicit FolderLockHolder(const fs::path& folder) {
        const std::string path = folder.string();
        int ask[2], answer[2];
        if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            char request;
            while (::read(ask[0], &request, 1) == 1) {
                const char done = ::flock(fd, request == 'L' ? LOCK_EX : LOCK_UN) == 0 ? 'y' : 'n';
                if (::write(answer[1], &done, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~FolderLockHolder() {
        ::close(ask_);
        ::close(answer_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    FolderLockHolder(const FolderLockHolder&) = delete;
    FolderLockHolder& operator=(const FolderLockHolder&) = delete;
    // True once the other process holds the lock, or has let go of it.
    bool take() { return request('L'); }
    bool let_go() { return request('U'); }

private:
    bool request(char what) {
        char done = 0;
        return ::write(ask_, &what, 1) == 1 && ::read(answer_, &done, 1) == 1 && done == 'y';
    }
    pid_t pid_ = -1;
    int ask_ = -1, answer_ = -1;
};

// Pipes the lock calls of the test below use, open for the life of the
// process: a try given up on may make its call at any time. A call that
// never returns waits on the gate until its write end is closed; a call
// that tells it starts writes a byte to `started`.
struct LockCallPipes {
    int gate[2] = {-1, -1};
    int started[2] = {-1, -1};
    LockCallPipes() {
        if (::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(started, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipes";
    }
};
LockCallPipes& lock_call_pipes() {
    static LockCallPipes pipes;
    return pipes;
}

// Holders of the lock on the backups folder that never let go: another
// process (of another user, a copy of the game stopped while it records a
// backup), and a lock call that never returns (a file system whose lock
// service hangs). The start's backup, the game's write and its periodic
// backup, the listing and the exit each go on once the lock has been tried
// for its bound, here made short, and the record holds every backup made.
// A holder that lets go within the bound is waited for: the record is then
// written under the lock.
TEST_F(SavesTest, ALockOnTheBackupsFolderHeldElsewhereHoldsNothingUp) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path record = backups / "order.txt";
    fs::create_directories(backups);
    FolderLockHolder other(backups);
    LockCallPipes& pipes = lock_call_pipes();
    struct ClearSeams {
        ~ClearSeams() {
            sb::detail::set_folder_lock_wait(std::chrono::milliseconds(-1));
            sb::detail::set_folder_lock_call(nullptr);
            sb::detail::set_clock_call(nullptr);
            zarnet::detail::set_file_fault_call(nullptr);
        }
    } clear_seams;
    for (const bool hung_lock_call : {false, true}) {
        SCOPED_TRACE(hung_lock_call ? "a lock call that never returns" : "another process holds the lock");
        zarnet::saves::stop_saving();
        for (const auto& entry : fs::directory_iterator(backups)) fs::remove_all(entry.path());
        put(save, filled(1));
        if (hung_lock_call) {
            sb::detail::set_folder_lock_call([](int fd) {
                char byte;
                while (::read(lock_call_pipes().gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                return ::flock(fd, LOCK_EX);
            });
        } else {
            ASSERT_TRUE(other.take());
        }
        sb::detail::set_folder_lock_wait(std::chrono::milliseconds(20));
        sb::detail::set_clock_call([] { return g_clock.load(); });
        g_clock = utc(2026, 12, 17, 0, 0);
        CapturedStderr captured;
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        g_clock += 700; // the game's write is due for a backup
        zarnet::saves::sram_written(0, filled(2));
        EXPECT_TRUE(zarnet::saves::flush_saves());
        EXPECT_EQ(slurp(save), filled(2)) << "the write is not in the file";
        const std::vector<sb::BackupEntry> listed = sb::list_backups(save);
        zarnet::saves::stop_saving();
        const std::string log = captured.text();
        ASSERT_EQ(listed.size(), 2u) << log;
        EXPECT_EQ(slurp(listed[0].backup), filled(2));
        EXPECT_EQ(slurp(listed[1].backup), filled(1));
        const std::vector<std::uint8_t> text = slurp(record);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  listed[1].backup.filename().string() + "\n" + listed[0].backup.filename().string() + "\n");
        EXPECT_NE(log.find("[saves] " + backups.string() + " is locked by another process; order.txt is written "
                           "without the lock"),
                  std::string::npos)
            << log;
        // The tries given up on end once the lock is free.
        if (hung_lock_call) {
            ::close(pipes.gate[1]);
        } else {
            ASSERT_TRUE(other.let_go());
        }
    }

    // The other process lets go while the lock is tried, for as long as it
    // takes: the record is written once this process holds it.
    static std::atomic<bool> let_go{false};
    static std::atomic<int> writes{0}, writes_unlocked{0}, writes_before_let_go{0};
    static fs::path locked_folder;
    locked_folder = backups;
    sb::detail::set_folder_lock_wait(std::chrono::hours(1));
    sb::detail::set_folder_lock_call([](int fd) {
        const char byte = 'x';
        (void)!::write(lock_call_pipes().started[1], &byte, 1);
        return ::flock(fd, LOCK_EX);
    });
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        if (step != zarnet::detail::FileStep::Write || !path.filename().string().starts_with("order.txt")) return 0;
        writes++;
        if (!let_go) writes_before_let_go++;
        const int probe = ::open(locked_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::flock(probe, LOCK_EX | LOCK_NB) == 0) writes_unlocked++;
        ::close(probe);
        return 0;
    });
    ASSERT_TRUE(other.take());
    put(save, filled(3));
    CapturedStderr captured;
    sb::BackupResult made;
    std::thread backing_up([&] { made = sb::back_up(save, at(50)); });
    char byte;
    const bool lock_tried = ::read(pipes.started[0], &byte, 1) == 1;
    let_go = true;
    const bool let_go_of = other.let_go();
    backing_up.join();
    const std::string log = captured.text();
    EXPECT_TRUE(lock_tried);
    EXPECT_TRUE(let_go_of);
    EXPECT_EQ(made.kind, sb::BackupResult::Kind::Made) << log;
    EXPECT_GE(writes.load(), 1);
    EXPECT_EQ(writes_before_let_go.load(), 0) << "written while the other process held the lock";
    EXPECT_EQ(writes_unlocked.load(), 0) << "written without the lock";
    EXPECT_EQ(log.find("is locked by another process"), std::string::npos) << log;
}

// A mod may name its save with any plain file name. One holding a line
// break still opens, saves and is backed up, but a restore request, pairs
// of lines, cannot hold its name: its restore is refused with the reason,
// and nothing is recorded that the next load would ignore. A carriage
// return and a space are held, and their restores are carried out by the
// switch to the save after the next start.
TEST_F(SavesTest, ARestoreIsRefusedForASaveNameTheRequestCannotHold) {
    struct Case {
        const char* what;
        std::u8string name;
        bool held;
    };
    const Case cases[] = {
        {"a line break", u8"a\nb", false},
        {"a carriage return", u8"a\rb", true},
        {"a space", u8"a b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarnet::saves::stop_saving();
        fs::remove_all(dir / "save");
        const fs::path slot = dir / "save" / "my_mod" / fs::path(c.name + u8".bin");
        put(slot, filled(1));
        CapturedStderr captured;
        listen_for_messages();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", c.name));
        EXPECT_EQ(current_sram(), filled(1));
        zarnet::saves::sram_written(0, filled(2));
        ASSERT_TRUE(zarnet::saves::flush_saves());
        EXPECT_EQ(slurp(slot), filled(2));
        ASSERT_EQ(sb::main_save_file(), slot);
        const std::vector<sb::BackupEntry> listed = sb::list_backups(slot);
        ASSERT_EQ(listed.size(), 1u); // the switch's, of the state it loaded
        sb::RestoreRequestFailure failure;
        EXPECT_EQ(sb::request_restore(listed[0], failure), c.held);
        EXPECT_EQ(failure.unrecordable_name.empty(), c.held) << failure.unrecordable_name;
        EXPECT_EQ(fs::exists(slot.parent_path() / "backups" / "restore.txt"), c.held);
        zarnet::saves::stop_saving();

        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", c.name));
        EXPECT_EQ(current_sram(), filled(c.held ? 1 : 2));
        zarnet::saves::stop_saving();
        const std::string log = captured.text();
        EXPECT_EQ(log.find("ignoring restore.txt"), std::string::npos) << log;
        EXPECT_TRUE(shown().empty()) << shown()[0];
        EXPECT_FALSE(fs::exists(slot.parent_path() / "backups" / "restore.txt"));
        if (!c.held) {
            EXPECT_NE(log.find("[saves] " + listed[0].backup.string() +
                               " cannot be restored (the save's file name holds a line break, which the restore "
                               "request cannot hold)"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_TRUE(holds(backed_up_states(slot), filled(2))) << "the save the restore replaced\n" << log;
        }
    }
}

} // namespace
