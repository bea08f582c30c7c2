// The controller-pak manager of the front-end flow over the real pak file
// routines and the in-memory pak file system of the pak tests: the notes
// are listed, one is deleted through its prompt and the list is read again.
#include "saves/pak_fixture.hpp"

// Walks the pak manager through its states one frame at a time: 70 reads the notes, 71 draws them,
// 72 moves the cursor and 73 asks before a deletion. The state, cursor and choice words live in
// guest memory and carry over between frames, so the button sequence has to be played in order.
// Text drawing is replaced by a fake that records the text addresses, which is how the test sees
// what is listed.
GAME_DECL(80102D14);
GAME_DECL(800F60E8);

namespace {

using namespace pak_test;

constexpr uint32_t kState = 0x800A33B4;
constexpr uint32_t kCounter = 0x8009B0C8;
constexpr uint32_t kArgument = 0x800A3FCC;
constexpr uint32_t kMode = 0x800A4020;
constexpr uint32_t kChoice = 0x80118130;
constexpr uint32_t kPakStatus = 0x80118134;
constexpr uint32_t kPressed = 0x80119286, kRepeat = 0x80119288;
constexpr uint16_t kA = 0x8000, kUp = 0x0800, kDown = 0x0400;

class PakManager : public PakSave {
protected:
    std::vector<uint32_t> texts;

    void SetUp() override {
        PakSave::SetUp();
        fake(0x800E9B68, [this](uint8_t*, zarnet_context* c) {
            texts.push_back(U32(c->r4));
            c->r2 = zarnet_sext32(0xFFFFFFFF);
        });
        fake(0x800E9D80, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0xFFFFFFFF); });
        fake(0x80015DC0);
        // Empty text lists.
        for (uint32_t w = 0x8010C0B8; w <= 0x8010C118; w += 4) w32(w, 0x80108800);
        w16(0x80108800, 0);
    }
    int32_t state() const { return int32_t(w32(kState)); }
    void frame(uint16_t pressed = 0, uint16_t repeat = 0) {
        w32(kCounter, w32(kCounter) + 1);
        w16(kPressed, pressed);
        w16(kRepeat, repeat);
        // Cleared before the call, so drawn answers for the latest frame only.
        texts.clear();
        call(func_80102D14, {w32(kState)});
        EXPECT_EQ(w32(kPauseWord), 0u) << "polling resumed";
    }
    bool drawn(uint32_t key) const { return std::find(texts.begin(), texts.end(), key) != texts.end(); }
};

TEST_F(PakManager, ListDeleteAndListAgain) {
    add_file(0, kCompany, kGameCode, kOurName, kOurExtension, kFileSize);
    const Name other = {0x21, 0x22, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    add_file(2, 0x1234, 0x41424344, other, {0, 9, 9, 9}, 0x200);
    add_file(5, 0x2222, 2, kOurName, {2, 0, 0, 0}, 0x100);
    w32(kState, 70);
    w32(kCounter, 0);
    w32(kMode, 0);
    frame();
    EXPECT_EQ(state(), 71);
    EXPECT_EQ(w32(kPakStatus), 0u) << "the game's file is on the pak";
    EXPECT_EQ(w32(kArgument), 0u);
    frame();
    const uint32_t list = w32(kNoteList);
    // Notes are 80 bytes apart in the list, each with its drawn text at +32.
    for (uint32_t n = 0; n < 3; ++n) EXPECT_TRUE(drawn(list + 80 * n + 32)) << "note " << n;
    EXPECT_EQ(state(), 72);

    // The cursor moves on the repeat mask, while the confirmations below use the pressed mask.
    frame(0, kDown);
    EXPECT_EQ(w32(kArgument), 1u);
    frame(kA);
    EXPECT_EQ(state(), 73);
    // Choice 0 is the one that deletes, so it has to be selected before A is pressed.
    frame(kUp);
    EXPECT_EQ(w32(kChoice), 0u);
    frame(kA);
    EXPECT_EQ(state(), 72);
    EXPECT_FALSE(pak.files[2].has_value()) << "note 1 was the file in directory slot 2";
    EXPECT_TRUE(pak.files[0].has_value());
    EXPECT_TRUE(pak.files[5].has_value());
    EXPECT_EQ(call(func_800F60E8, {}), 2);
    EXPECT_EQ(w32(kArgument), 0u);

    frame();
    // The list address is read again, because the second reading may place the list elsewhere.
    const uint32_t relisted = w32(kNoteList);
    EXPECT_TRUE(drawn(relisted + 32));
    EXPECT_TRUE(drawn(relisted + 80 + 32));
    EXPECT_FALSE(drawn(relisted + 160 + 32));
}

} // namespace
