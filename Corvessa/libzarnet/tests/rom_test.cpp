/*
 * Checks how a game image is chosen, normalised to big-endian order, stored and loaded again,
 * using seeded synthetic images in place of real ones. For each test the fixture makes a temporary
 * folder, registers it as the config path and registers one game with the hash of its image. The
 * tests write dumps into that same folder, pass them to select_rom and compare the result code,
 * the stored file and the game's validity. Because stored images land there too, a test can damage
 * or delete them directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zarnet/game.hpp"
#include "zarnet/paths.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// A synthetic big-endian image: the byte-order mark, a header name at 0x20
// and seeded noise.
std::vector<std::uint8_t> make_image(const std::string& name, std::uint32_t seed, std::size_t size = 0x2000) {
    std::vector<std::uint8_t> image(size);
    std::mt19937 rng(seed);
    // The noise fills the whole image first, then the mark and the name overwrite their places.
    // Equal seeds give equal noise, so two images with the same seed and size differ only in the
    // 20 name bytes.
    std::generate(image.begin(), image.end(), [&] { return static_cast<std::uint8_t>(rng()); });
    const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(mark), std::end(mark), image.begin());
    std::string padded = name;
    padded.resize(20, ' ');
    std::copy(padded.begin(), padded.end(), image.begin() + 0x20);
    return image;
}

// Turns the mark 80 37 12 40 into 37 80 40 12. The length must be even, or the last swap would
// reach past the end.
std::vector<std::uint8_t> byte_swapped(std::vector<std::uint8_t> image) {
    for (std::size_t i = 0; i < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

// Turns the mark into 40 12 37 80; the length must be a multiple of four.
std::vector<std::uint8_t> little_endian(std::vector<std::uint8_t> image) {
    for (std::size_t i = 0; i < image.size(); i += 4) std::reverse(image.begin() + i, image.begin() + i + 4);
    return image;
}

class RomTest : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<std::uint8_t> good = make_image("BRAWLCREST VARELLE", 1);
    std::u8string game_id;

    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = zarnet_test::make_temp_folder("zarnet-rom");
        zarnet::register_config_path(dir);
        // TearDown does not take the game out of the registry, so an id built from the test's name
        // keeps the tests' entries apart.
        game_id = u8"game_" + std::u8string(test.begin(), test.end());
        zarnet::GameEntry entry;
        // The hash is that of the big-endian image, so a swapped dump can match only once it is
        // normalised.
        entry.rom_hash = zarnet::rom_hash(good);
        entry.internal_name = "BRAWLCREST VARELLE";
        entry.game_id = game_id;
        zarnet::register_game(entry);
    }
    void TearDown() override {
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
    fs::path put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is used.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    static std::vector<std::uint8_t> slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(RomTest, AllThreeByteOrdersStoreTheSameNormalisedImage) {
    const std::vector<std::uint8_t> dumps[] = {good, byte_swapped(good), little_endian(good)};
    for (const auto& dump : dumps) {
        // Without this, the file left by the dump before could satisfy the comparison.
        fs::remove(zarnet::stored_rom_path(game_id));
        ASSERT_EQ(zarnet::select_rom(put("dump.bin", dump), game_id), zarnet::RomCheckResult::Good);
        EXPECT_EQ(slurp(zarnet::stored_rom_path(game_id)), good);
        EXPECT_TRUE(zarnet::is_rom_valid(game_id));
    }
    EXPECT_EQ(zarnet::stored_rom_path(game_id), dir / (std::string(game_id.begin(), game_id.end()) + ".z64"));
}

TEST_F(RomTest, EachRuleGivesItsCode) {
    using R = zarnet::RomCheckResult;
    zarnet::GameEntry not_yet;
    not_yet.internal_name = "BRAWLCREST VARELLE";
    not_yet.game_id = game_id + u8"_not_yet";
    zarnet::register_game(not_yet); // no hash yet

    std::vector<std::uint8_t> odd_swapped = byte_swapped(good);
    odd_swapped.push_back(0);
    std::vector<std::uint8_t> other_version = good;
    // Offset 0x1000 is far past the header name, so the name still matches and only the hash
    // differs.
    other_version[0x1000] ^= 1;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(0x2000);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(rng()); });

    struct Case {
        const char* what;
        fs::path file;
        std::u8string game;
        R expected;
    };
    const Case cases[] = {
        {"missing file", dir / "nothing.z64", game_id, R::FailedToOpen},
        {"empty file", put("empty.z64", {}), game_id, R::FailedToOpen},
        {"a folder", dir, game_id, R::FailedToOpen},
        {"random bytes", put("noise.z64", noise), game_id, R::NotARom},
        {"only a mark", put("short.z64", {0x80, 0x37, 0x12, 0x40}), game_id, R::NotARom},
        {"swapped with odd length", put("odd.v64", odd_swapped), game_id, R::NotARom},
        {"another header name", put("other.z64", make_image("SOME OTHER GAME", 1)), game_id, R::IncorrectRom},
        {"entry without hash", put("good.z64", good), not_yet.game_id, R::NotYet},
        {"same name, other hash", put("v2.z64", other_version), game_id, R::IncorrectVersion},
        {"unregistered game", put("good.z64", good), u8"no_such_game", R::OtherError},
        {"the expected image", put("good.z64", good), game_id, R::Good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The accepted image comes last in the table, so each refusal is tried while the game has
        // no valid image, and must not give it one.
        const bool valid_before = zarnet::is_rom_valid(game_id);
        EXPECT_EQ(zarnet::select_rom(c.file, c.game), c.expected);
        if (c.expected != R::Good) {
            EXPECT_EQ(zarnet::is_rom_valid(game_id), valid_before);
        }
    }
    EXPECT_TRUE(zarnet::is_rom_valid(game_id));
    EXPECT_FALSE(zarnet::is_rom_valid(not_yet.game_id));
}

TEST_F(RomTest, StoredImageIsRecheckedAtEveryStart) {
    ASSERT_EQ(zarnet::select_rom(put("a.z64", good), game_id), zarnet::RomCheckResult::Good);
    // The second choice stores over the first, so that a ".bak" is there for the steps below. The
    // little-endian dump normalises to the same bytes, so both copies equal the expected image.
    ASSERT_EQ(zarnet::select_rom(put("b.n64", little_endian(good)), game_id), zarnet::RomCheckResult::Good);
    const fs::path stored = zarnet::stored_rom_path(game_id);

    // A damaged copy with a good ".bak" still counts; the image comes from the backup.
    auto damaged = good;
    damaged.resize(damaged.size() / 2);
    // The stored image lies directly in the fixture's folder, so writing under its file name
    // replaces it with the half-length copy.
    put(stored.filename().string(), damaged);
    zarnet::check_stored_roms();
    EXPECT_TRUE(zarnet::is_rom_valid(game_id));
    ASSERT_TRUE(zarnet::load_stored_rom(game_id));
    EXPECT_TRUE(std::equal(zarnet::get_rom().begin(), zarnet::get_rom().end(), good.begin(), good.end()));

    fs::remove(zarnet::stored_rom_path(game_id).string() + ".bak");
    zarnet::check_stored_roms();
    EXPECT_FALSE(zarnet::is_rom_valid(game_id));
    EXPECT_FALSE(zarnet::load_stored_rom(game_id));
    EXPECT_EQ(zarnet::get_rom().size(), good.size()); // the current image stays
}

TEST_F(RomTest, GameIdsThatAreNotFileNamesStoreNothing) {
    zarnet::GameEntry entry;
    // Hash and header name both match the image, which leaves the id as the one reason to refuse
    // it. Joined to the config folder, the id would name escape.z64 one level up, the path checked
    // at the end.
    entry.rom_hash = zarnet::rom_hash(good);
    entry.internal_name = "BRAWLCREST VARELLE";
    entry.game_id = u8"../escape";
    zarnet::register_game(entry);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zarnet::select_rom(put("good.z64", good), entry.game_id), zarnet::RomCheckResult::OtherError);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.z64"));
}

} // namespace
