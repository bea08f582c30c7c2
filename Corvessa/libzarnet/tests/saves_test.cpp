#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "child_process.hpp"
#include "failing_file_step.hpp"
#include "velmoor/error_handling.hpp"
#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"

namespace {

using zarnet::saves::sram_size;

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

} // namespace

namespace {

namespace fs = std::filesystem;
namespace sb = zarnet::save_backups;

std::vector<std::uint8_t> filled(std::uint32_t word) {
    std::vector<std::uint8_t> image(sram_size);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        std::memcpy(&image[i], &word, 4);
    }
    return image;
}

// The counter an image holds when every word carries it, else nothing (a torn image).
std::optional<std::uint32_t> counter_of(const std::vector<std::uint8_t>& image) {
    std::uint32_t first;
    std::memcpy(&first, image.data(), 4);
    return image == filled(first) ? std::optional(first) : std::nullopt;
}

// What the program showed the user (the saving thread shows it).
std::mutex g_shown_mutex;
std::vector<std::string> g_shown;
void record_shown(const char* text) {
    std::lock_guard lock(g_shown_mutex);
    g_shown.emplace_back(text);
}
std::vector<std::string> shown() {
    std::lock_guard lock(g_shown_mutex);
    return g_shown;
}
void listen_for_messages() {
    {
        std::lock_guard lock(g_shown_mutex);
        g_shown.clear();
    }
    velmoor::error_handling::set_callbacks({record_shown});
}

class SavesTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path save;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zarnet-saves-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        zarnet::register_config_path(dir);
        save = dir / "save" / "game.bin";
    }
    void TearDown() override {
        velmoor::error_handling::set_callbacks({});
        zarnet::saves::detail::set_rename_call(nullptr);
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::saves::stop_saving();
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
    static void put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<std::uint8_t> slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::uint8_t> current_sram() {
        std::vector<std::uint8_t> out(sram_size);
        zarnet::saves::read_sram(0, out);
        return out;
    }
};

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

// For the damaged-file tests: the ways a file is no image, the two images a
// save has, and the two ways a save file is loaded (the game start, a mod's
// switch of save file).
struct DamagedFile {
    const char* what;
    std::vector<std::uint8_t> bytes; // unless `folder`
    bool folder;
    std::string problem;
};
const DamagedFile damaged_files[] = {
    {"too short", std::vector<std::uint8_t>(100, 0x5A), false, "it holds 100 bytes, not 32768"},
    {"empty", {}, false, "it holds 0 bytes, not 32768"},
    {"one byte too long", std::vector<std::uint8_t>(sram_size + 1, 0x5A), false, "it is too large (32769 bytes)"},
    {"twice as long", std::vector<std::uint8_t>(2 * sram_size, 0x5A), false, "it is too large (65536 bytes)"},
    {"a folder", {}, true, "it is not a regular file"},
};

struct ImageKind {
    const char* what;
    bool pak;
    std::size_t (*write)(std::uint32_t, std::span<const std::uint8_t>);
    std::size_t (*read)(std::uint32_t, std::span<std::uint8_t>);
};
const ImageKind image_kinds[] = {
    {"save", false, zarnet::saves::sram_written, zarnet::saves::read_sram},
    {"pak image", true, zarnet::saves::pak_written, zarnet::saves::read_pak},
};

struct SaveLoad {
    const char* what;
    fs::path (*save_file)(const fs::path& dir);
    void (*load)();
};
const SaveLoad save_loads[] = {
    {"at the game start", [](const fs::path& dir) { return dir / "save" / "game.bin"; },
     [] { ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game")); }},
    {"after a switch of save file", [](const fs::path& dir) { return dir / "save" / "my_mod" / "slot.bin"; },
     [] {
         ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
         ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
     }},
};

// What every entry of `folder` holds (nothing for a folder; none when it does not exist).
std::vector<std::vector<std::uint8_t>> contents_of_folder(const fs::path& folder) {
    std::vector<std::vector<std::uint8_t>> held;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        held.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return held;
}

void put_damaged(const fs::path& p, const DamagedFile& damaged) {
    fs::create_directories(p.parent_path());
    if (damaged.folder) {
        fs::create_directories(p / "inside");
        return;
    }
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.bytes.data()), static_cast<std::streamsize>(damaged.bytes.size()));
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

fs::path g_unreadable;
int refuse_to_open(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_unreadable && step == zarnet::detail::FileStep::Open ? EACCES : 0;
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
    put(save, filled(1));
    put(pak, filled(2));
    sb::back_up(pak, at(1));
    sb::back_up(save, at(1));
    put(pak, filled(3));
    sb::back_up(pak, at(2));
    put(save, filled(4));
    sb::back_up(save, at(0));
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
    // The save that was replaced is among the backups.
    auto list = sb::list_backups(save);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(slurp(list.front().backup), filled(2));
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

} // namespace

namespace {

fs::path g_faulty_file;

// The oldest of ten backups is chosen. The game's own backups while the
// request waits prune everything but it; a start whose write of it fails
// (a full disk, a folder the user cannot write) keeps it and its request and
// tells the user at that start; the next start restores it, and only then
// is it pruned.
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
        EXPECT_FALSE(fs::exists(chosen.backup));
        EXPECT_EQ(slurp(list.front().backup), filled(50)) << "the file it replaced";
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
        ++files;
        EXPECT_FALSE(zarnet::is_unique_temporary_name(entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(files, 2u);
}

} // namespace

namespace {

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

// The local clock goes back three hours (a time-zone change west) after ten
// starts with a write each. The start's backup after the change is not the
// one pruned, nor is the save a restore then replaces; and a backup named in
// the future does not keep the periodic backup from being made.
TEST_F(SavesTest, AClockSetBackPrunesNothingJustMade) {
    const char* const saved = std::getenv("TZ");
    const std::string saved_tz = saved != nullptr ? saved : "";
    // Set only while no saving thread runs: the local time is read there.
    const auto set_zone = [](const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    };
    const auto start_and_write = [&](std::uint32_t state) {
        ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
        zarnet::saves::sram_written(0, filled(state));
        ASSERT_TRUE(zarnet::saves::flush_saves());
        zarnet::saves::stop_saving();
    };
    put(save, filled(1000));
    testing::internal::CaptureStderr();
    set_zone("<+03>-3");
    for (std::uint32_t k = 1; k <= 10; ++k) start_and_write(1000 + k); // the starts back up 1000 … 1009
    set_zone("UTC0");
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
    if (saved != nullptr) {
        set_zone(saved_tz.c_str());
    } else {
        ::unsetenv("TZ");
        ::tzset();
    }
    const std::string log = testing::internal::GetCapturedStderr();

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

} // namespace
