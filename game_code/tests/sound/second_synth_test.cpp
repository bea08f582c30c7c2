// The unused filter-chain synthesis library: the routines the live library
// reaches work; the rest resolve and report once that they were entered.
#include "game_test_kit.hpp"

GAME_DECL(8002E930);
GAME_DECL(8002F0E4);
GAME_DECL(8002F9E0);
GAME_DECL(8002FA0C);
GAME_DECL(8002FE2C);

namespace {

using namespace game_test;

constexpr uint32_t kLibraryRecord = 0x80048630;
constexpr uint32_t kFilter = 0x80200000;

class SecondSynthTest : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::main_1050);
    }
};

TEST_F(SecondSynthTest, OneWordParameterRoutineSetsOnlyTheSource) {
    struct Case {
        uint32_t op, value, source;
    };
    // Op 1 stores the value as the filter's first word; ops 0, 2 and 6 must leave the 0x5A5A5A5A
    // in place. The word is refilled per case, so the store from op 1 cannot leak into a later
    // row.
    for (const Case& c : {Case{1, 0x80210000, 0x80210000}, Case{2, 0x80220000, 0x5A5A5A5A},
                          Case{0, 0x80230000, 0x5A5A5A5A}, Case{6, 0x80240000, 0x5A5A5A5A}}) {
        w32(kFilter, 0x5A5A5A5A);
        EXPECT_EQ(call(func_8002F0E4, {kFilter, c.op, c.value}), 0) << c.op;
        EXPECT_EQ(w32(kFilter), c.source) << c.op;
    }
}

TEST_F(SecondSynthTest, FilterHeaderAndSetUpOnceThenTearDown) {
    // Ones in the five words make the expected zeros at +0x00 and +0x0C proof of a store by the
    // call; in cleared memory they would pass unwritten.
    for (uint32_t o = 0; o < 20; o += 4) w32(kFilter + o, 0xFFFFFFFF);
    call(func_8002E930, {kFilter, 0x8002EAC0, 0x8002ECAC, 1});
    EXPECT_EQ(w32(kFilter + 0x00), 0u);
    EXPECT_EQ(w32(kFilter + 0x04), 0x8002EAC0u);
    EXPECT_EQ(w32(kFilter + 0x08), 0x8002ECACu);
    EXPECT_EQ(w32(kFilter + 0x0C), 0u);
    EXPECT_EQ(w32(kFilter + 0x10), 1u);

    // The routine that does the set-up proper is faked so its calls can be counted; the second
    // set-up finds the library word taken and must not reach it.
    fake(0x8002FB60);
    w32(kLibraryRecord, 0);
    call(func_8002F9E0, {0x80300000, 0x80310000});
    call(func_8002F9E0, {0x80320000, 0x80330000});
    EXPECT_EQ(w32(kLibraryRecord), 0x80300000u) << "the first record stays";
    ASSERT_EQ(calls_to(0x8002FB60).size(), 1u);
    EXPECT_EQ(calls_to(0x8002FB60)[0].a0, 0x80310000u);

    w32(0x80300000, 0x80340000); // its player-node list
    call(func_8002FA0C, {0x80300000});
    EXPECT_EQ(w32(0x80300000), 0u);
    EXPECT_EQ(w32(kLibraryRecord), 0u);
    // The library word is zero by now, so this second tear-down must leave the record it is given
    // untouched.
    w32(0x80300000, 0x80340000);
    call(func_8002FA0C, {0x80300000});
    EXPECT_EQ(w32(0x80300000), 0x80340000u) << "nothing set up: nothing torn down";
}

TEST_F(SecondSynthTest, AnUnreachedRoutineResolvesAndSaysSoOnce) {
    call(func_8002FE2C, {0x80300000});
    EXPECT_NE(run_stderr().find("func_8002FE2C"), std::string::npos);
    call(func_8002FE2C, {0x80300000});
    // This holds because run_stderr hands over only the text since its previous read; the name
    // from the first call was consumed above.
    EXPECT_EQ(run_stderr().find("func_8002FE2C"), std::string::npos) << "said once";
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x8002D060)), nullptr);
}

} // namespace
