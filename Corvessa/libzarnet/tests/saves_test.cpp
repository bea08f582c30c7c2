// The save images: loading them, writing them, the fall-back to the ".bak"
// copy, damaged and unreadable files, the saving thread and kills during
// writes. The backups are in save_backups_test.cpp, the restores in
// save_restores_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "saves_test_support.hpp"
#include "velmoor/error_handling.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"

namespace {

using namespace zarnet_test::saves_support;

TEST(SaveSeam, WritesReadBackAndNothingLeavesTheImage) {
    struct Case {
        const char* what;
        std::size_t (*write)(std::uint32_t, std::span<const std::uint8_t>);
        std::size_t (*read)(std::uint32_t, std::span<std::uint8_t>);
    };
    const Case cases[] = {
        {"sram", zarnet::saves::sram_written, zarnet::saves::read_sram},
        {"pak", zarnet::saves::pak_written, zarnet::saves::read_pak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
        EXPECT_EQ(c.write(100, data), 5u);
        std::array<std::uint8_t, 5> back{};
        EXPECT_EQ(c.read(100, back), 5u);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));

        // The game's image read runs 32 bytes past the end: the tail reads as zero.
        const std::vector<std::uint8_t> tail(64, 0xAB);
        EXPECT_EQ(c.write(sram_size - 32, tail), 32u);
        std::array<std::uint8_t, 64> out;
        out.fill(0xEE);
        EXPECT_EQ(c.read(sram_size - 32, out), 32u);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], i < 32 ? 0xAB : 0x00) << i;
        }
        EXPECT_EQ(c.write(sram_size, data), 0u);
        EXPECT_EQ(c.write(0xFFFFFFFFu, data), 0u);
        EXPECT_EQ(c.read(0xFFFFFFFFu, out), 0u);
    }
}

// The counter an image holds when every word carries it, else nothing (a torn image).
std::optional<std::uint32_t> counter_of(const std::vector<std::uint8_t>& image) {
    std::uint32_t first;
    std::memcpy(&first, image.data(), 4);
    return image == filled(first) ? std::optional(first) : std::nullopt;
}

TEST_F(SavesTest, WritesReachTheFilesAndTheNextStartLoadsThem) {
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(velmoor::get_save_file_path(), save);
    EXPECT_EQ(zarnet::save_backups::main_save_file(), save);
    EXPECT_EQ(current_sram(), filled(0)); // a new save is all zero
    zarnet::saves::sram_written(0, filled(0x11111111));
    zarnet::saves::pak_written(0, filled(0x22222222));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_EQ(slurp(save), filled(0x11111111));
    EXPECT_EQ(slurp(dir / "save" / "game.pak.bin"), filled(0x22222222));

    zarnet::saves::sram_written(0, filled(0x33333333));
    zarnet::saves::stop_saving(); // flushes
    EXPECT_EQ(slurp(save), filled(0x33333333));

    zarnet::saves::sram_written(0, filled(0x44444444)); // not persisted: replaced by the file at start
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(0x33333333));
}

// A save file that is a link (kept on another disk, say) stays one: the file
// it leads to receives the image, and a link placed at the name the writer
// once used for its temporary file sends nothing elsewhere.
TEST_F(SavesTest, ASaveFileThatIsALinkStaysOne) {
    const fs::path real = dir / "elsewhere" / "game.bin";
    put(real, filled(5));
    put(dir / "victim", filled(9));
    fs::create_directories(save.parent_path());
    fs::create_symlink(real, save);
    fs::create_symlink(dir / "victim", zarnet::path_with_suffix(save, ".temp"));
    fs::create_symlink(dir / "victim", zarnet::path_with_suffix(real, ".temp"));
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(5));
    zarnet::saves::sram_written(0, filled(6));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_EQ(slurp(real), filled(6));
    EXPECT_EQ(slurp(zarnet::path_with_suffix(save, ".bak")), filled(5));
    EXPECT_EQ(slurp(dir / "victim"), filled(9));
}

TEST_F(SavesTest, ReaderFallsBackToTheBackupCopy) {
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"truncated", [&] { put(save, std::vector<std::uint8_t>(100, 0x55)); }},
        {"too long", [&] { put(save, std::vector<std::uint8_t>(sram_size + 1, 0x55)); }},
        {"missing", [&] { fs::remove(save); }},
        {"a folder", [&] { fs::remove(save); fs::create_directories(save); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(save);
        put(save, filled(1));
        put(zarnet::path_with_suffix(save, ".bak"), filled(2));
        c.damage();
        testing::internal::CaptureStderr();
        auto image = zarnet::saves::read_image_file(save, sram_size);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(*image, filled(2));
    }
    fs::remove_all(save);
    fs::remove(zarnet::path_with_suffix(save, ".bak"));
    EXPECT_FALSE(zarnet::saves::read_image_file(save, sram_size).has_value());
}

TEST_F(SavesTest, AnUnreadableSaveIsMovedAsideBeforeTheGameWritesOverIt) {
    const fs::path pak = dir / "save" / "game.pak.bin";
    const fs::path bak = zarnet::path_with_suffix(save, ".bak");
    const std::vector<std::uint8_t> odd(sram_size / 2, 0x5A);
    put(save, odd);
    put(bak, std::vector<std::uint8_t>(7, 0x6B));
    put(zarnet::path_with_suffix(save, ".damaged"), {1, 2, 3}); // from an earlier start: kept too
    put(pak, filled(0x22222222));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot be used (it holds 16384 bytes, not 32768)"), std::string::npos) << log;
    EXPECT_EQ(current_sram(), filled(0));

    zarnet::saves::sram_written(0, filled(0x11111111));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_EQ(slurp(save), filled(0x11111111));
    EXPECT_EQ(slurp(zarnet::path_with_suffix(save, ".damaged")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(slurp(zarnet::path_with_suffix(save, ".damaged-2")), odd);
    EXPECT_EQ(slurp(zarnet::path_with_suffix(bak, ".damaged")), std::vector<std::uint8_t>(7, 0x6B));
    EXPECT_EQ(slurp(pak), filled(0x22222222)); // the readable pak image is left where it is
    EXPECT_FALSE(fs::exists(zarnet::path_with_suffix(pak, ".damaged")));
}

// The move fails either because the file system refuses it, or (for any
// user, root included) because the rename itself fails while the folder
// would still take a new file.
TEST_F(SavesTest, AnUnreadableSaveThatCannotBeMovedIsNeverWritten) {
    for (const bool read_only_folder : {false, true}) {
        SCOPED_TRACE(read_only_folder ? "folder without write permission" : "the rename fails");
        const std::vector<std::uint8_t> odd(100, 0x5A);
        fs::remove_all(save.parent_path());
        put(save, odd);
        if (read_only_folder) {
            fs::permissions(save.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
            if (::access(save.parent_path().c_str(), W_OK) == 0) { // root ignores folder permissions
                fs::permissions(save.parent_path(), fs::perms::owner_all);
                std::printf("folder permissions are not enforced for this user: that case is left out\n");
                continue;
            }
        } else {
            zarnet::saves::detail::set_rename_call([](const fs::path&, const fs::path&, std::error_code& ec) {
                ec = std::make_error_code(std::errc::operation_not_permitted);
            });
        }
        testing::internal::CaptureStderr();
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        zarnet::saves::sram_written(0, filled(0x11111111));
        EXPECT_FALSE(zarnet::saves::flush_saves()); // the failure is reported, not hidden
        zarnet::saves::stop_saving();
        const std::string log = testing::internal::GetCapturedStderr();
        zarnet::saves::detail::set_rename_call(nullptr);
        EXPECT_NE(log.find("will not be written over"), std::string::npos) << log;
        fs::permissions(save.parent_path(), fs::perms::owner_all);
        EXPECT_EQ(slurp(save), odd);
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(save.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("game.bin", 0) == 0) beside.push_back(name);
        }
        EXPECT_EQ(beside, std::vector<std::string>{"game.bin"}) << "no backup copy, temporary file or moved file";
    }
}

// The same save left by a switch of save file and switched back to once it
// reads again (mended by hand meanwhile): the session's progress, begun
// without it, is still never written over it.
TEST_F(SavesTest, AnUnreadableSaveSwitchedBackToOnceItReadsIsStillNeverWritten) {
    const std::vector<std::uint8_t> odd(100, 0x5A);
    put(save, odd);
    put(dir / "save" / "mymod" / "slot.bin", filled(5));
    zarnet::saves::detail::set_rename_call([](const fs::path&, const fs::path&, std::error_code& ec) {
        ec = std::make_error_code(std::errc::operation_not_permitted);
    });
    struct ClearRename {
        ~ClearRename() { zarnet::saves::detail::set_rename_call(nullptr); }
    } clear_rename;
    CapturedStderr captured;
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    zarnet::saves::sram_written(0, filled(0x11111111));
    ASSERT_TRUE(velmoor::change_save_file(u8"mymod", u8"slot"));
    put(save, filled(9));
    ASSERT_TRUE(velmoor::change_save_file(u8"", u8"game"));
    zarnet::saves::flush_saves();
    zarnet::saves::stop_saving();
    EXPECT_EQ(slurp(save), filled(9)) << captured.text();
}

// A save kept elsewhere behind a link keeps its link: a damaged file at its
// end is moved aside there and the game's next write goes through the link;
// a link that leads nowhere is a save not yet written, not a damaged one.
TEST_F(SavesTest, ALinkedDamagedSaveIsSetAsideBehindItsLinkAndADanglingLinkIsAFreshSave) {
    const fs::path elsewhere = dir / "elsewhere";
    const std::vector<std::uint8_t> odd(100, 0x5A);
    put(elsewhere / "game.bin", odd);
    fs::create_directories(save.parent_path());
    fs::create_symlink(elsewhere / "game.bin", save);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kept as " + (elsewhere / "game.bin.damaged").string()), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_EQ(slurp(elsewhere / "game.bin.damaged"), odd);
    zarnet::saves::sram_written(0, filled(0x11111111));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_EQ(slurp(elsewhere / "game.bin"), filled(0x11111111));
    zarnet::saves::stop_saving();

    fs::remove_all(dir);
    fs::create_directories(elsewhere);
    fs::create_directories(save.parent_path());
    fs::create_symlink(elsewhere / "none-yet.bin", save);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("cannot be used"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(fs::symlink_status(zarnet::path_with_suffix(save, ".damaged"))));
    zarnet::saves::sram_written(0, filled(0x22222222));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_EQ(slurp(elsewhere / "none-yet.bin"), filled(0x22222222));
}

// One damaged file of a save beside a good one. A damaged save beside a good
// ".bak" copy: the game runs from the copy, and the damaged file is kept
// aside before the game's first write could copy it over that copy or make
// it a timestamped backup (the game start backs up the copy it runs from). A
// damaged copy beside a good save: the save loads and the game's first write
// puts it in the copy's place.
TEST_F(SavesTest, ADamagedSaveOrBackupCopyNeverTakesTheGoodOnesPlace) {
    for (const SaveLoad& load : save_loads) {
        for (const ImageKind& kind : image_kinds) {
            for (const DamagedFile& damaged : damaged_files) {
                for (const bool in_copy : {false, true}) {
                    if (in_copy && damaged.folder) continue; // a folder there fails every write, told to the user
                    SCOPED_TRACE(std::string(kind.what) + (in_copy ? " copy " : " ") + damaged.what + " " + load.what);
                    zarnet::saves::stop_saving();
                    fs::remove_all(dir / "save");
                    const fs::path saved = load.save_file(dir);
                    const fs::path file = kind.pak ? sb::pak_file_for(saved) : saved;
                    const fs::path bak = zarnet::path_with_suffix(file, ".bak");
                    const fs::path aside = zarnet::path_with_suffix(file, ".damaged");
                    const std::vector<std::uint8_t> good = filled(in_copy ? 1 : 2);
                    put_damaged(in_copy ? bak : file, damaged);
                    put(in_copy ? file : bak, good);

                    testing::internal::CaptureStderr();
                    load.load();
                    std::vector<std::uint8_t> image(sram_size);
                    kind.read(0, image);
                    EXPECT_EQ(image, good);
                    kind.write(0, filled(3));
                    EXPECT_TRUE(zarnet::saves::flush_saves());
                    zarnet::saves::stop_saving();
                    const std::string log = testing::internal::GetCapturedStderr();

                    EXPECT_EQ(slurp(bak), good) << "the good one is the .bak";
                    EXPECT_EQ(slurp(file), filled(3));
                    for (const std::vector<std::uint8_t>& held : contents_of_folder(file.parent_path() / "backups")) {
                        EXPECT_TRUE(held == good || held == filled(3)) << "a timestamped backup of " << held.size()
                                                                       << " bytes";
                    }
                    if (in_copy) {
                        EXPECT_EQ(log.find("cannot be used"), std::string::npos) << log;
                        continue;
                    }
                    EXPECT_NE(log.find("[saves] " + file.string() + " cannot be used (" + damaged.problem +
                                       "); it is kept as " + aside.string() +
                                       " and the game runs from its backup copy\n"),
                              std::string::npos)
                        << log;
                    if (damaged.folder) {
                        EXPECT_TRUE(fs::is_directory(aside / "inside"));
                    } else {
                        EXPECT_EQ(slurp(aside), damaged.bytes);
                    }
                    // The backup the game start or the switch makes is of
                    // what the game went on from; the write follows within
                    // the periodic wait, so it makes none.
                    EXPECT_EQ(contents_of_folder(file.parent_path() / "backups"),
                              std::vector<std::vector<std::uint8_t>>{good});
                }
            }
        }
    }
}

// When the damaged save cannot be moved aside, the game still runs from the
// good copy, but nothing is written: a write would copy the damaged file over
// that copy. The user is told once.
TEST_F(SavesTest, ADamagedSaveBesideAGoodBackupThatCannotBeMovedIsNeverWritten) {
    const fs::path bak = zarnet::path_with_suffix(save, ".bak");
    const std::vector<std::uint8_t> odd(100, 0x5A);
    put(save, odd);
    put(bak, filled(2));
    listen_for_messages();
    zarnet::saves::detail::set_rename_call([](const fs::path&, const fs::path&, std::error_code& ec) {
        ec = std::make_error_code(std::errc::operation_not_permitted);
    });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(2));
    zarnet::saves::sram_written(0, filled(3));
    EXPECT_FALSE(zarnet::saves::flush_saves());
    zarnet::saves::stop_saving();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(save.string() + " cannot be used (it holds 100 bytes, not 32768) nor moved aside (Operation not "
                                       "permitted); the game runs from its backup copy and will not write over it"),
              std::string::npos)
        << log;
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("\"" + save.string() + "\" could not be used"), std::string::npos) << shown()[0];
    EXPECT_EQ(slurp(save), odd);
    EXPECT_EQ(slurp(bak), filled(2));
    EXPECT_EQ(contents_of_folder(dir / "save" / "backups"), std::vector<std::vector<std::uint8_t>>{filled(2)})
        << "what the game ran from, never the damaged file";
}

fs::path g_unopenable;
int fail_to_open(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_unopenable && step == zarnet::detail::FileStep::Open ? EMFILE : 0;
}

// A save that cannot be opened for now (a full descriptor table, another
// owner's file) is no damaged save: it stays where it is, and the game runs
// on an empty image that is never written over it.
TEST_F(SavesTest, ASaveThatCannotBeOpenedIsLeftAndNeverWrittenOver) {
    put(save, filled(7));
    g_unopenable = save;
    listen_for_messages();
    zarnet::detail::set_file_fault_call(fail_to_open);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    zarnet::detail::set_file_fault_call(nullptr);
    EXPECT_EQ(current_sram(), filled(0));
    zarnet::saves::sram_written(0, filled(0x11111111));
    EXPECT_FALSE(zarnet::saves::flush_saves());
    zarnet::saves::sram_written(0, filled(0x22222222));
    EXPECT_FALSE(zarnet::saves::flush_saves());
    zarnet::saves::stop_saving();
    // The user is told in the program, once.
    const std::vector<std::string> told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("\"" + save.string() + "\" could not be used"), std::string::npos) << told[0];
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(save.string() + " cannot be used (it cannot be opened: Too many open files); it is left as it "
                                       "is and will not be written over"),
              std::string::npos)
        << log;
    EXPECT_EQ(slurp(save), filled(7));
    EXPECT_FALSE(fs::exists(zarnet::path_with_suffix(save, ".damaged")));

    // The next start reads it again.
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(7));
}

// A save that cannot be read (mode 0000 for an ordinary user; the seam
// stands in for root) beside a good backup: the game runs from the backup,
// its writes reach the save file, and the next start loads them. The file
// that could not be read is kept beside it, the backup as it was.
TEST_F(SavesTest, AnUnreadableSaveBesideAGoodBackupTakesTheGamesWrites) {
    const fs::path bak = zarnet::path_with_suffix(save, ".bak");
    const fs::path kept = zarnet::path_with_suffix(save, ".unreadable");
    put(save, filled(1));
    put(bak, filled(2));
    ASSERT_EQ(::chmod(save.c_str(), 0), 0);
    g_unreadable = save;
    if (::geteuid() == 0) zarnet::detail::set_file_fault_call(refuse_to_open); // root reads it regardless
    listen_for_messages();

    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(2));
    zarnet::saves::sram_written(0, filled(3));
    const bool flushed = zarnet::saves::flush_saves();
    zarnet::detail::set_file_fault_call(nullptr);
    zarnet::saves::sram_written(0, filled(4));
    zarnet::saves::stop_saving(); // the flush at quit
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(flushed) << log;
    EXPECT_NE(log.find(save.string() + " cannot be read (it cannot be opened: Permission denied)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("it is kept as " + kept.string()), std::string::npos) << log;
    EXPECT_EQ(log.find("missing or damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed to write"), std::string::npos) << log;
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(slurp(save), filled(4));
    EXPECT_EQ(slurp(bak), filled(3)) << "the write after the first one backs the new file up";
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    EXPECT_EQ(slurp(kept), filled(1));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(current_sram(), filled(4));
    EXPECT_TRUE(fs::exists(kept));
}

// A write that truly fails (here the backup's place is taken by a folder) is
// told to the user in the program once, not at every retry; after a write
// that succeeds, the next failure is told again.
TEST_F(SavesTest, AWriteThatFailsIsToldToTheUserOncePerFailure) {
    const fs::path bak = zarnet::path_with_suffix(save, ".bak");
    put(save, filled(1));
    listen_for_messages();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    fs::create_directories(bak);
    for (std::uint32_t round = 2; round < 4; ++round) {
        zarnet::saves::sram_written(0, filled(round));
        EXPECT_FALSE(zarnet::saves::flush_saves());
    }
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("could not be saved to \"" + save.string() + "\""), std::string::npos) << shown()[0];

    fs::remove(bak);
    zarnet::saves::sram_written(0, filled(4));
    EXPECT_TRUE(zarnet::saves::flush_saves());
    fs::remove(bak);
    fs::create_directories(bak);
    zarnet::saves::sram_written(0, filled(5));
    EXPECT_FALSE(zarnet::saves::flush_saves());
    zarnet::saves::stop_saving();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(slurp(save), filled(4));
}

TEST_F(SavesTest, ProcessKilledBeforeTheRenameKeepsTheOldContent) {
    put(save, filled(7));
    auto child = zarnet_test::run_in_child([&] {
        std::ofstream out = zarnet::open_output_file_with_backup(save, std::ios::binary);
        auto next = filled(8);
        out.write(reinterpret_cast<const char*>(next.data()), next.size() / 2);
        out.flush();
        ::raise(SIGKILL);
    });
    EXPECT_EQ(child.signal, SIGKILL);
    EXPECT_EQ(*zarnet::saves::read_image_file(save, sram_size), filled(7));
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    EXPECT_EQ(current_sram(), filled(7));
}

// Children keep writing and acknowledging; each is killed at a random moment.
// Whatever the file holds afterwards is a whole image at least as new as the
// last acknowledged write.
TEST_F(SavesTest, RandomKillsLoseNothingAcknowledged) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uint32_t acknowledged = 0;
    int rounds = 0;
    while (acknowledged < 1000) {
        ++rounds;
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            if (!zarnet::saves::start_saving(u8"", u8"game")) ::_exit(2);
            std::vector<std::uint8_t> image(sram_size);
            zarnet::saves::read_sram(0, image);
            std::uint32_t counter = counter_of(image).value_or(0xFFFFFFFF);
            if (counter == 0xFFFFFFFF) ::_exit(3);
            for (;;) {
                ++counter;
                zarnet::saves::sram_written(0, filled(counter));
                if (!zarnet::saves::flush_saves()) ::_exit(4);
                if (::write(pipe_fds[1], &counter, 4) != 4) ::_exit(5);
            }
        }
        ::close(pipe_fds[1]);
        const int acks_before_kill = std::uniform_int_distribution<int>(1, 120)(rng);
        std::uint32_t value;
        for (int i = 0; i < acks_before_kill && ::read(pipe_fds[0], &value, 4) == 4; ++i) {
            acknowledged = value;
        }
        ::kill(pid, SIGKILL);
        while (::read(pipe_fds[0], &value, 4) == 4) {
            acknowledged = value; // written before the kill: acknowledged too
        }
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);

        testing::internal::CaptureStderr();
        auto image = zarnet::saves::read_image_file(save, sram_size);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(image.has_value()) << "round " << rounds;
        auto counter = counter_of(*image);
        ASSERT_TRUE(counter.has_value()) << "torn image after round " << rounds;
        ASSERT_GE(*counter, acknowledged) << "round " << rounds;
    }
}

TEST_F(SavesTest, FatalExitFlushesPendingWrites) {
    auto child = zarnet_test::run_in_child([] {
        // Saving starts in the child, so no lock can be inherited from a
        // parent thread caught mid-write by the fork. The exit comes well
        // inside the saving thread's gathering window: only the hook writes.
        if (!zarnet::saves::start_saving(u8"", u8"game")) {
            std::_Exit(9);
        }
        zarnet::saves::sram_written(0, filled(0x5A5A5A5A));
        VELMOOR_QUICK_EXIT(3);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, 3);
    EXPECT_EQ(slurp(save), filled(0x5A5A5A5A));
}

// An ordinary user's save folder is read-only while a mod's sub-folder is
// writable: a write of the game's progress fails, and the game switches to
// the mod's file. The progress is not dropped: the saving thread keeps
// trying it in its file while the game runs on the mod's (the switch says
// so), and once the folder can be written the progress is in the file,
// whether the saving thread or a switch back gets there first; a switch
// back while it still cannot be written goes on from it.
TEST_F(SavesTest, ASwitchOfSaveFileKeepsTheProgressItCouldNotWrite) {
    enum class Then { WrittenWhileOnTheModsFile, SwitchBackOnceWritable, SwitchBackWhileReadOnly };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {
        {"written by the saving thread while the game runs on the mod's file", Then::WrittenWhileOnTheModsFile},
        {"a switch back once the folder can be written", Then::SwitchBackOnceWritable},
        {"a switch back while the folder is still read-only", Then::SwitchBackWhileReadOnly},
    };
    const fs::path folder = dir / "save";
    const fs::path slot = folder / "mymod" / "slot.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        put(save, filled(1));
        put(slot, filled(5));
        fs::create_directories(folder / "backups");
        if (::geteuid() == 0) {
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id),
                          0);
            }
            ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
            listen_for_messages();
            if (!zarnet::saves::start_saving(u8"", u8"game")) return "no start";
            zarnet::saves::sram_written(0, filled(2));
            if (zarnet::saves::flush_saves()) return "the read-only folder took the write";
            if (!velmoor::change_save_file(u8"mymod", u8"slot")) return "no switch";
            std::string failures;
            if (current_sram() != filled(5)) failures += "the switch did not load the mod's file\n";
            const std::vector<std::string> told = shown();
            const bool switch_told = std::any_of(told.begin(), told.end(), [&](const std::string& text) {
                return text.find("The game now uses the save file \"" + slot.string() + "\". The progress that could "
                                 "not be saved to \"" + save.string() + "\" is kept, and the game keeps trying") !=
                       std::string::npos;
            });
            if (!switch_told) {
                failures += "the switch did not say that the progress is kept; told:\n";
                for (const std::string& text : told) failures += text + "\n";
            }
            if (c.then == Then::SwitchBackWhileReadOnly) {
                if (!velmoor::change_save_file(u8"", u8"game")) return "no switch back";
                if (current_sram() != filled(2)) failures += "the switch back did not go on from the progress\n";
            }
            if (::chmod(folder.c_str(), 0755) != 0) return "chmod: " + std::string(std::strerror(errno));
            if (c.then == Then::SwitchBackOnceWritable) {
                if (!velmoor::change_save_file(u8"", u8"game")) return "no switch back";
                if (current_sram() != filled(2)) failures += "the switch back did not load the progress\n";
            } else if (!zarnet::saves::flush_saves()) {
                failures += "the kept progress was not written once it could be\n";
            }
            zarnet::saves::stop_saving();
            if (slurp(save) != filled(2)) failures += "the progress is in no file\n";
            if (slurp(slot) != filled(5)) failures += "the mod's file was written\n";
            return failures;
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    }
}

TEST_F(SavesTest, ChangeSaveFileRefusesNamesThatLeaveTheSaveFolder) {
    ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
    const std::pair<std::u8string, std::u8string> refused[] = {
        {u8"", u8""},          {u8"", u8".."},       {u8"", u8"../x"},  {u8"", u8"a/b"},
        {u8"..", u8"x"},       {u8"a/b", u8"x"},     {u8"", u8"."},     {u8"", std::u8string(u8"a\0b", 3)},
        {u8"", u8"a\\b"},
    };
    testing::internal::CaptureStderr();
    for (const auto& [sub, name] : refused) {
        EXPECT_FALSE(velmoor::change_save_file(sub, name)) << std::string(name.begin(), name.end());
        EXPECT_FALSE(zarnet::saves::start_saving(sub, name));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(velmoor::get_save_file_path(), save);

    // A valid switch writes what is pending to the old file, then loads the new one.
    put(dir / "save" / "my_mod" / "slot.bin", filled(9));
    zarnet::saves::sram_written(0, filled(6));
    ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
    EXPECT_EQ(slurp(save), filled(6));
    EXPECT_EQ(velmoor::get_save_file_path(), dir / "save" / "my_mod" / "slot.bin");
    EXPECT_EQ(current_sram(), filled(9));
    zarnet::saves::sram_written(0, filled(10));
    ASSERT_TRUE(zarnet::saves::flush_saves());
    EXPECT_EQ(slurp(dir / "save" / "my_mod" / "slot.bin"), filled(10));
    EXPECT_EQ(slurp(save), filled(6));
}

} // namespace
