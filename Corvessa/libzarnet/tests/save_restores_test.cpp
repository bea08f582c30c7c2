// The restores: "restore.txt" and the restore requests, carried out by a
// start or a switch of save file, and what those tell. The backups are in
// save_backups_test.cpp, the save images in saves_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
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
