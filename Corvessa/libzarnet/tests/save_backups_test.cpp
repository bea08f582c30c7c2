// The timestamped backups: made, pruned and listed, and the record of the
// order they were made in (clocks set wrong, a record spoilt or locked by
// another process). The restores are in save_restores_test.cpp, the save
// images in saves_test.cpp.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "failing_file_step.hpp"
#include "saves_test_support.hpp"
#include "zarnet/files.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"

namespace {

using namespace zarnet_test::saves_support;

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

fs::path g_faulty_file;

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

// Another copy of the game: a fork of this process that carries out each
// request it is sent over a pipe, a byte, and answers it with a byte. Asked
// to, it stops in a step of its next write of a backups folder's record,
// says 'P' and goes on when it is sent a byte. It ends when this process
// closes the pipe.
class OtherCopy {
public:
    explicit OtherCopy(const std::function<char(char)>& serve) {
        int ask[2], answer[2];
        if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            asked() = ask[0];
            answering() = answer[1];
            char request;
            while (::read(ask[0], &request, 1) == 1) {
                const char reply = serve(request);
                if (::write(answer[1], &reply, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~OtherCopy() {
        ::close(ask_);
        ::close(answer_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    void send(char what) { (void)!::write(ask_, &what, 1); }
    char receive() {
        char reply = 0;
        return ::read(answer_, &reply, 1) == 1 ? reply : 0;
    }
    char ask(char what) {
        send(what);
        return receive();
    }
    // In the copy: its next `step` of a write of "order.txt" stops there.
    static void stop_at(zarnet::detail::FileStep step) {
        stop_step() = step;
        stops_left() = 1;
        zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep at) {
            if (stops_left() == 0 || at != stop_step() || path.filename() != "order.txt") return 0;
            stops_left() = 0;
            const char stopped = 'P';
            char go;
            if (::write(answering(), &stopped, 1) != 1 || ::read(asked(), &go, 1) != 1) ::_exit(3);
            return 0;
        });
    }
    static bool stopped() { return stops_left() == 0; }

private:
    static int& asked() {
        static int fd = -1;
        return fd;
    }
    static int& answering() {
        static int fd = -1;
        return fd;
    }
    static zarnet::detail::FileStep& stop_step() {
        static zarnet::detail::FileStep step{};
        return step;
    }
    static int& stops_left() {
        static int left = -1;
        return left;
    }
    pid_t pid_ = -1;
    int ask_ = -1, answer_ = -1;
};

// Another process that takes the lock on a folder when asked and keeps it
// until asked to let go. It ends with this process, whose end closes the
// pipe it waits on.
class FolderLockHolder {
public:
    explicit FolderLockHolder(const fs::path& folder)
        : process_([path = folder.string(), fd = -1](char request) mutable {
              if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              return ::flock(fd, request == 'L' ? LOCK_EX : LOCK_UN) == 0 ? 'y' : 'n';
          }) {}
    // True once the other process holds the lock, or has let go of it.
    bool take() { return process_.ask('L') == 'y'; }
    bool let_go() { return process_.ask('U') == 'y'; }

private:
    OtherCopy process_;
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
        sb::detail::wait_for_folder_lock_tries();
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

// The descriptors this process has open (its entries in /proc/self/fd, but
// the one the listing reads).
std::set<int> open_descriptors() {
    std::set<int> open;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return open;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(fds)) open.insert(std::atoi(entry->d_name));
    }
    ::closedir(fds);
    return open;
}

// The descriptor limit that leaves this process `spare` descriptors to open.
rlim_t limit_leaving(int spare) {
    const std::set<int> open = open_descriptors();
    int limit = 0;
    for (int free = 0; free < spare; ++limit) {
        if (!open.contains(limit)) ++free;
    }
    return rlim_t(limit);
}

// While another process holds the lock on a backups folder for as long as
// it likes, the one try of it that waits in its call is all it costs: the
// records made meanwhile go on at once, none waiting for a try nor starting
// one (a wait would not end here). Forty writes of the game, each with a
// backup due, add no thread nor descriptor but the saving thread and the
// try, and each reaches its file with ten descriptors to spare; the
// program's end does not wait for the try. Once the other process lets go,
// the try takes the lock and lets go of it at once, and records are made
// under it again.
TEST_F(SavesTest, WhileALockTryWaitsTheRecordsGoOnWithoutAnother) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path record = backups / "order.txt";
    fs::create_directories(backups);
    put(save, filled(0));
    FolderLockHolder other(backups);
    ASSERT_TRUE(other.take());
    sb::detail::wait_for_folder_lock_tries(); // the fork below copies no thread
    const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
        const std::size_t descriptors = open_descriptors().size();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit_leaving(10);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::fprintf(stderr, "no descriptor limit set\n");
            ::_exit(1);
        }
        sb::detail::set_folder_lock_wait(std::chrono::milliseconds(0));
        sb::detail::set_clock_call([] { return g_clock.load(); });
        g_clock = utc(2026, 12, 17, 0, 0);
        std::string failures;
        const int threads = zarnet_test::running_threads();
        if (!zarnet::saves::start_saving(u8"", u8"game")) failures += "the start failed\n";
        sb::detail::set_folder_lock_wait(std::chrono::hours(24));
        for (std::uint32_t i = 1; i <= 40; ++i) {
            g_clock += 700;
            zarnet::saves::sram_written(0, filled(i));
            if (!zarnet::saves::flush_saves() || slurp(save) != filled(i)) {
                failures += "write " + std::to_string(i) + " did not reach the file\n";
            }
        }
        std::printf("threads %d %d descriptors %zu %zu\n", threads, zarnet_test::running_threads(), descriptors,
                    open_descriptors().size());
        zarnet::saves::stop_saving();
        std::fprintf(stderr, "%s", failures.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(failures.empty() ? 0 : 1);
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    int threads_before = 0, threads_after = 0, descriptors_before = 0, descriptors_after = 0;
    ASSERT_EQ(std::sscanf(child.out.c_str(), "threads %d %d descriptors %d %d", &threads_before, &threads_after,
                          &descriptors_before, &descriptors_after),
              4)
        << child.out << child.err;
    // The saving thread and the one try, with its descriptor.
    EXPECT_LE(threads_after, threads_before + 2) << child.out;
    EXPECT_LE(descriptors_after, descriptors_before + 2) << child.out;
    EXPECT_NE(child.err.find("[saves] " + backups.string() + " is locked by another process"), std::string::npos)
        << child.err;
    std::vector<std::vector<std::uint8_t>> last_ten;
    for (std::uint32_t i = 40; i > 30; --i) last_ten.push_back(filled(i));
    EXPECT_TRUE(backed_up_states(save) == last_ten);

    // A try of this process gives up, and gets the lock once it is let go.
    sb::detail::set_folder_lock_wait(std::chrono::milliseconds(0));
    put(save, filled(41));
    {
        CapturedStderr captured;
        ASSERT_TRUE(sb::back_up(save, at(41)));
        EXPECT_NE(captured.text().find("is locked by another process"), std::string::npos);
    }
    ASSERT_TRUE(other.let_go());
    sb::detail::wait_for_folder_lock_tries();
    const int probe = ::open(backups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the try kept the lock";
    ::close(probe);
    static fs::path locked_folder;
    static std::atomic<int> writes_unlocked{0};
    locked_folder = backups;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        if (step != zarnet::detail::FileStep::Write || path.filename() != "order.txt") return 0;
        const int other_open = ::open(locked_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::flock(other_open, LOCK_EX | LOCK_NB) == 0) writes_unlocked++;
        ::close(other_open);
        return 0;
    });
    sb::detail::set_folder_lock_wait(std::chrono::hours(24));
    put(save, filled(42));
    CapturedStderr captured;
    ASSERT_TRUE(sb::back_up(save, at(42)));
    const std::string log = captured.text();
    zarnet::detail::set_file_fault_call(nullptr);
    EXPECT_EQ(writes_unlocked.load(), 0) << "written without the lock";
    EXPECT_EQ(log.find("is locked by another process"), std::string::npos) << log;
    const std::vector<std::uint8_t> text = slurp(record);
    EXPECT_TRUE(std::string(text.begin(), text.end()).ends_with("game-2026-12-16-044200.bin\n"));
}

// The backups in `folder` whose names "order.txt" there does not hold.
std::vector<std::string> unrecorded_backups(const fs::path& folder) {
    std::ifstream in(folder / "order.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> missing;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".bin") && std::find(lines.begin(), lines.end(), name) == lines.end()) {
            missing.push_back(name);
        }
    }
    return missing;
}

// A copy's backups of `file`: the states `first`, `first` + 1, … named a
// second apart from `named`, until it stopped in a write of the record and
// went on (or `count` of them).
char back_up_states(const fs::path& file, std::uint32_t first, int count, sb::Timestamp named) {
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> state = filled(first + std::uint32_t(i));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(state.data()), state.size());
        named.second = i % 60;
        named.minute = i / 60;
        if (!sb::back_up(file, named)) return 'x';
        if (OtherCopy::stopped()) break;
    }
    return 'D';
}

// Two copies of the game make backups of two saves of one folder while a
// third process holds its lock: one makes its backups, eighty, while the
// other starts with a restore of its oldest state, 01, and then plays. The
// restore's line is appended while the first copy is as far into the write
// of the record as it goes (before the rename that would write it anew). No
// backup loses its line: the state restored, in use, is kept as the one made
// before the play's, not pruned as the oldest.
TEST_F(SavesTest, TwoCopiesRecordingWhileTheLockIsHeldElsewhereLoseNoLine) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path other_save = dir / "save" / "other.bin";
    for (std::uint32_t i = 1; i <= 10; ++i) {
        put(save, filled(i));
        ASSERT_TRUE(sb::back_up(save, at(int(i))));
    }
    put(save, filled(0x0b));
    const std::vector<sb::BackupEntry> listed = sb::list_backups(save);
    ASSERT_EQ(listed.size(), 10u);
    ASSERT_TRUE(sb::request_restore(listed.back()));
    ASSERT_EQ(slurp(listed.back().backup), filled(0x01));
    FolderLockHolder holder(backups);
    ASSERT_TRUE(holder.take());
    sb::detail::wait_for_folder_lock_tries(); // the forks below copy no thread
    const zarnet_test::ChildResult run = zarnet_test::run_in_child([&] {
        OtherCopy restoring([&](char request) {
            sb::detail::set_folder_lock_wait(std::chrono::milliseconds(0));
            sb::detail::set_clock_call([] { return g_clock.load(); });
            if (request == 'r') {
                g_clock = utc(2026, 12, 17, 0, 0);
                return zarnet::saves::start_saving(u8"", u8"game") ? 'r' : 'x';
            }
            g_clock += 700;
            zarnet::saves::sram_written(0, filled(0x31));
            const bool written = zarnet::saves::flush_saves();
            zarnet::saves::stop_saving();
            return written ? 'p' : 'x';
        });
        OtherCopy backing_up([&](char) {
            sb::detail::set_folder_lock_wait(std::chrono::milliseconds(0));
            OtherCopy::stop_at(zarnet::detail::FileStep::Rename);
            for (int i = 0; i < 80; ++i) {
                put(other_save, filled(0x100 + std::uint32_t(i)));
                if (!sb::back_up(other_save, {2026, 12, 16, 5, i / 60, i % 60})) return 'x';
            }
            return 'D';
        });
        std::string failures;
        backing_up.send('m');
        bool restored = false;
        char reply;
        while ((reply = backing_up.receive()) == 'P') {
            if (restoring.ask('r') != 'r') failures += "the restoring start failed\n";
            restored = true;
            backing_up.send('g');
        }
        if (reply != 'D') failures += "the other copy's backups failed\n";
        if (!restored && restoring.ask('r') != 'r') failures += "the restoring start failed\n";
        if (restoring.ask('p') != 'p') failures += "the write after the restore failed\n";
        std::fprintf(stderr, "%s", failures.c_str());
        std::fflush(stderr);
        if (!failures.empty()) ::_exit(1);
    });
    EXPECT_TRUE(run.exited && run.exit_status == 0) << run.err;
    EXPECT_TRUE(holder.let_go());
    EXPECT_EQ(slurp(save), filled(0x31));
    std::vector<std::vector<std::uint8_t>> states;
    for (const std::uint32_t state : {0x31, 0x01, 0x0b, 0x0a, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04}) {
        states.push_back(filled(state));
    }
    std::string listed_states;
    for (const std::vector<std::uint8_t>& state : backed_up_states(save)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02x", state[0]);
        listed_states += hex;
    }
    EXPECT_TRUE(backed_up_states(save) == states) << "listed:" << listed_states << "\n" << run.err;
    std::vector<std::vector<std::uint8_t>> other_states;
    for (std::uint32_t i = 79; i >= 70; --i) other_states.push_back(filled(0x100 + i));
    EXPECT_TRUE(backed_up_states(other_save) == other_states);
    EXPECT_EQ(unrecorded_backups(backups), std::vector<std::string>());
}

// One copy of the game writes the record anew under the lock while another,
// finding it locked, appends to it: between the first's read of the record
// and its rename of the new one, or once the new one is in place while the
// second still has the old one open. The line appended goes into the new
// record, and the one copy's backups go on under the lock, the other's
// without it.
TEST_F(SavesTest, ARecordWrittenAnewUnderTheLockKeepsTheLinesAppendedWithoutIt) {
    const fs::path backups = dir / "save" / "backups";
    const fs::path other_save = dir / "save" / "other.bin";
    struct Case {
        const char* what;
        bool appended_to_the_replaced_record;
    };
    const Case cases[] = {
        {"appended between the read and the rename", false},
        {"appended to the record just replaced", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "save");
        fs::create_directories(backups);
        sb::detail::wait_for_folder_lock_tries(); // the forks below copy no thread
        const zarnet_test::ChildResult run = zarnet_test::run_in_child([&] {
            OtherCopy locked([&](char) {
                sb::detail::set_folder_lock_wait(std::chrono::hours(24));
                OtherCopy::stop_at(zarnet::detail::FileStep::Rename);
                return back_up_states(save, 0x200, 200, {2026, 12, 16, 6, 0, 0});
            });
            OtherCopy unlocked([&](char) {
                sb::detail::set_folder_lock_wait(std::chrono::milliseconds(0));
                if (c.appended_to_the_replaced_record) OtherCopy::stop_at(zarnet::detail::FileStep::Write);
                put(other_save, filled(0x300));
                return sb::back_up(other_save, {2026, 12, 16, 7, 0, 0}) ? 'b' : 'x';
            });
            std::string failures;
            locked.send('m');
            if (locked.receive() != 'P') failures += "no rewrite of the record\n";
            if (c.appended_to_the_replaced_record) {
                unlocked.send('b');
                if (unlocked.receive() != 'P') failures += "no append to the record\n";
                if (locked.ask('g') != 'D') failures += "the rewrite failed\n";
                if (unlocked.ask('g') != 'b') failures += "the append failed\n";
            } else {
                if (unlocked.ask('b') != 'b') failures += "the append failed\n";
                if (locked.ask('g') != 'D') failures += "the rewrite failed\n";
            }
            std::fprintf(stderr, "%s", failures.c_str());
            std::fflush(stderr);
            if (!failures.empty()) ::_exit(1);
        });
        EXPECT_TRUE(run.exited && run.exit_status == 0) << run.err;
        EXPECT_EQ(unrecorded_backups(backups), std::vector<std::string>()) << run.err;
        EXPECT_TRUE(backed_up_states(other_save) == std::vector<std::vector<std::uint8_t>>{filled(0x300)});
        const std::vector<std::uint8_t> text = slurp(backups / "order.txt");
        EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40) << "the record was not written anew";
        EXPECT_NE(run.err.find("is locked by another process"), std::string::npos) << run.err;
    }
}

} // namespace
