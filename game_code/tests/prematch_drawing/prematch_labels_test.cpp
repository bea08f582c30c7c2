// Label texts of the pre-match overlay: cached labels, numbered labels and
// record lines, code texts with the record names the trampolines fetch;
// byte-exact texts, the slot keys they are kept under, and the bound that
// keeps a long label inside its slot.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_kit.hpp"

// Calls the routines declared below on guest memory that the fixture fills, then compares the
// strings they build byte for byte. SetUp empties the label slots and writes the constant texts
// the routines paste together. Each test sets the state words its routine reads, runs it, and
// checks the string at the returned address or in a caller's buffer. Cached labels are also
// checked for the two key words kept behind their text, so a case that expects slot 0 needs the
// slots cleared first. Two tests enter a routine in the middle, with registers and frame laid out
// by hand.
GAME_DECL(801265B0);
GAME_DECL(80126670);
GAME_DECL(801266F4);
GAME_DECL(8012676C);
GAME_DECL(80126800);
GAME_DECL(80126A90);
GAME_DECL(80126B3C);
GAME_DECL(80126BE4);
GAME_DECL(80126C20);
GAME_DECL(80126C64);
GAME_DECL(80126D8C);
GAME_DECL(80126E68);
GAME_DECL(80126F34);
GAME_DECL(8012704C);
GAME_DECL(801270A0);
GAME_DECL(80127144);
GAME_DECL(80127258);
GAME_DECL(8012732C);
GAME_DECL(801273C0);
GAME_DECL(80127678);
GAME_DECL(80127710);
GAME_DECL(801277AC);
GAME_DECL(801278A8);
GAME_DECL(80127920);
GAME_DECL(80129ED4);

namespace {

using namespace prematch_test;
namespace frames = game_code::ovl_c_frames;

// Output buffer for the routines that write where the caller says. The header label test uses the
// same address for input: two halfwords holding text ids.
constexpr uint32_t kBuffer = 0x80310000;

// Every id expected below is in the list SetUp gives to name_texts; a new expectation should add
// its id there.
std::string id(uint32_t n) { return id_name(n); }

class PrematchLabels : public PrematchTest {
protected:
    void SetUp() override {
        PrematchTest::SetUp();
        // With empty slots the first label a test builds lands in slot 0, which the keys_of(0)
        // checks rely on.
        clear_slots();
        name_texts({0xF0D5, 0xF0D6, 0xF0FB, 0xF0FC, 0xF0FD, 0xF0FE, 0xF0FF, 0xF17D, 0xF17E, 0xF17F, 0xF180,
                    0xF181, 0xF182, 0xF183, 0xF1AB, 0xF1AC, 0xF1AD, 0xF1AE, 0xF1AF, 0xF1C1, 0xF1C4, 0xF1C5,
                    0xF1C9, 0xF1D7, 0xF1D8, 0xF1D9, 0xF1DA, 0xF1DB, 0xF1DC, 0xF1DD, 0xF1DF, 0xF1E0, 0xF1E4,
                    0xF1F0, 0xF1B0, 0xF633, 0xF640, 0xF641, 0xF650});
        // The two fallback texts live at different addresses, so comparing the returned address
        // shows which one a routine chose.
        put_string(kFallback, "fallback");
        put_string(0x8016B1DC, "packed fallback");
        put_string(0x80174C70, " (");
        put_string(0x80174C74, ")");
        put_string(0x8016AF70, "lot");
        put_string(0x8016AF74, "to ");
        put_string(0x8016AF7C, "by ");
        put_string(0x80174C94, "1st");
        put_string(0x80174C98, "no.");
        put_string(0x80174C9C, " rd");
        put_string(0x80174CA0, " pairs");
        put_string(0x80174CAC, " singles");
        put_string(0x80174CD0, " up");
        put_string(0x80174CD8, "[");
        put_string(0x80174CE0, "]");
        put_string(0x800A3410, "cup ");
        put_string(0x8004A9B0, "s");
        record_names();
    }
    // The slot that holds `label`, or -1.
    int slot_of(uint32_t label) const {
        // The subtraction is unsigned: an address below kSlots wraps to a huge offset and fails
        // the 3520-byte bound. kSlots + 176 gives slot 2, while kSlots + 90 points inside slot 1
        // and gives -1.
        const uint32_t offset = label - kSlots;
        return offset < 40 * 88 && offset % 88 == 0 ? int(offset / 88) : -1;
    }
    // A slot is 88 bytes: 80 of text, then the two key words at 0x50 and 0x54.
    std::pair<uint32_t, uint32_t> keys_of(int slot) const {
        const uint32_t at = kSlots + 88 * uint32_t(slot);
        return {w32(at + 0x50), w32(at + 0x54)};
    }
    // A slot counts as taken when its first key word is nonzero; the second word is not looked at.
    int slots_taken() const {
        int n = 0;
        for (uint32_t i = 0; i < 40; ++i) n += w32(kSlots + 88 * i + 0x50) != 0;
        return n;
    }
};

// ---- cached labels -----------------------------------------------------------------

struct LabelCase {
    const char* name;
    TranslatedFunc* func;
    // Passed in a0. The name pair routine also needs a second text, which the test loop supplies.
    uint32_t argument;
    std::string expected;
    std::pair<uint32_t, uint32_t> key; // {0, 0}: not kept in a slot
};

TEST_F(PrematchLabels, CachedLabelsAreBuiltByteForByte) {
    const uint32_t ann = text("Ann"), bo = text("Bo");
    // Entry 3 of the word table, read by the "text of a table word" case, whose argument is 3.
    w32(0x80105A80 + 4 * 3, 0x30);
    // The second key word differs per routine, so equal arguments to two routines cannot share a
    // slot. Several routines also set 0x10000 in the first word: round 7 is kept as 0x10007. Some
    // numbers are zero-based in the argument: 0x103 prints 3 + 1 as "4 singles", and 0x204 prints
    // "no.5 up". For 0x5003 the low bits give 3 and bits 12-17 give 5.
    const LabelCase cases[] = {
        {"name pair", func_801265B0, ann, "Ann (Bo)", {ann, bo}},
        {"prefixed name", func_80126670, ann, "by Ann", {ann, 6}},
        {"other prefix", func_801266F4, ann, "to Ann", {ann, 28}},
        {"number and bracketed number", func_80126B3C, 0x5003u, "3(5)", {0x5003, 7}},
        // Bits 10-14 decide; the number in brackets is bits 12-17.
        {"bracket of bits 10-11 only", func_80126B3C, 0x0C03u, "3(0)", {0x0C03, 7}},
        {"number alone", func_80126B3C, 0x0003u, "3", {0x0003, 7}},
        {"first round", func_80126E68, 1u, "1st rd", {0x10001, 16}},
        {"numbered round", func_80126E68, 7u, "no.7 rd", {0x10007, 16}},
        {"100 and more", func_80126E68, 100u, "lot", {0, 0}},
        {"letter and number", func_80126F34, 0x0205u, "B5", {0x10205, 24}},
        {"letter alone", func_80126F34, 0x0200u, "B", {0x10200, 24}},
        {"number alone, no letter", func_80126F34, 0x0009u, "9", {0x10009, 24}},
        {"entry count, singles", func_801270A0, 0x103u, "4 singles", {0x10103, 18}},
        {"cup of round 17", func_80127144, 17u, "cup " + id(0xF1C1) + id(0xF1C9) + id(0xF1C4),
         {0x10011, 19}},
        {"cup outside 16-21", func_80127144, 22u, "cup " + id(0xF1C1), {0x10016, 19}},
        {"pairing 0x21", func_80127258, 0x21u, id(0xF1DA) + id(0xF1D7), {0x10021, 27}},
        {"pairing 0x43", func_80127258, 0x43u, id(0xF1DC), {0x10043, 27}},
        {"numbered up", func_8012732C, 0x204u, "no.5 up", {0x10204, 22}},
        {"text of a table word", func_8012704C, 3, id(0xF1E4), {0, 0}},
        {"text id of a resource-105 number", func_80126BE4, 0xF0u, id(0xF1B0), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the label would take the next free slot and the slot 0 check below would
        // fail from the second cached case on.
        clear_slots();
        const uint32_t a0 = c.argument;
        const uint32_t label = uint32_t(call(c.func, {a0, c.func == func_801265B0 ? bo : 0}));
        EXPECT_EQ(string_at(label), c.expected);
        // A zero first key marks the cases that return a text without taking a slot.
        if (c.key.first == 0) {
            EXPECT_EQ(slots_taken(), 0);
        } else {
            ASSERT_EQ(slot_of(label), 0);
            EXPECT_EQ(keys_of(0), c.key);
        }
    }
}

TEST_F(PrematchLabels, FallbacksTakeNoSlot) {
    const uint32_t ann = text("Ann"), empty = text("");
    struct Case {
        const char* name;
        TranslatedFunc* func;
        uint32_t a0, a1;
        uint32_t expected;
    };
    // Expected values are addresses, not strings. Packed 0 would need a first key of zero, the
    // value that marks a free slot, and it answers with the second fallback address.
    const Case cases[] = {
        {"pair without second text", func_801265B0, ann, 0, kFallback},
        {"pair with empty first text", func_801265B0, empty, ann, kFallback},
        {"prefixed empty text", func_80126670, empty, 0, kFallback},
        {"round 0", func_80126E68, 0, 0, kFallback},
        {"letter 0", func_80126F34, 0, 0, kFallback},
        {"table word 0", func_8012704C, 0, 0, kFallback},
        {"table word 45", func_8012704C, 45, 0, kFallback},
        {"no character", func_801278A8, 0, 0, kFallback},
        {"packed 0 (zero key)", func_80126B3C, 0, 0, 0x8016B1DC},
        {"series name without resource 12", func_801277AC, 0, 0, kFallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uint32_t(call(c.func, {c.a0, c.a1})), c.expected);
        // Slots are not cleared between cases, so the count has to stay at zero through the whole
        // loop.
        EXPECT_EQ(slots_taken(), 0);
    }
    // Not built: the text of that resource number.
    fake(0x800FDF54, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80290000 + U32(c->r4)); });
    EXPECT_EQ(uint32_t(call(func_80126BE4, {0x20})), 0x80290020u);
}

TEST_F(PrematchLabels, SeriesNameByTheSeriesWord) {
    // Resource 12 has to be present: without it the routine returns the fallback, as the fallback
    // test checks.
    image(12, 8, 8);
    // Three halfword tables of text ids. The bytes set below select entry 2 of the first and entry
    // 1 of the second; the third is indexed by the case's extra value, so 3 appends the text of
    // 0xF650.
    w16(0x8016B108 + 2 * 2, 0xF640);
    w16(0x8016B128 + 2 * 1, 0xF641);
    w16(0x8016B138 + 2 * 3, 0xF650);
    w8(0x8009C1C0, 2);
    w8(0x800A1B91, 1);
    struct Case {
        uint32_t word;
        int8_t extra;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, "<" + id(0xF640) + id(0xF633) + ">"},
        {0x10000, 0, "<" + id(0xF641) + ">"},
        {0x10000, 3, "<" + id(0xF641) + id(0xF650) + ">"},
    };
    for (const auto& c : cases) {
        // All three cases are kept under the same keys, {0x10000, 21}. Without clearing, the
        // second case would get the first case's string back.
        clear_slots();
        w32(0x800A44D8, c.word);
        w8(0x8009FDC4, uint8_t(c.extra));
        EXPECT_EQ(string_at(uint32_t(call(func_801277AC, {}))), c.expected);
        EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{0x10000, 21}));
    }
}

TEST_F(PrematchLabels, CharacterAndEntryNames) {
    // The two bytes of the character form the key, first byte high: 0x83 0x41 becomes 0x8341.
    const uint32_t p = text("\x83\x41");
    const uint32_t label = uint32_t(call(func_801278A8, {p}));
    EXPECT_EQ(string_at(label), "\x83\x41");
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{0x8341, 11}));

    // Screen 11 names slot record n; other screens the entry's unpacked name,
    // written into the routine's frame.
    put_string(0x80176400 + 34 * 2, "slot two");
    fake(0x800F94F8, [this](uint8_t*, zarnet_context* c) { put_string(U32(c->r5), "entry" + std::to_string(U32(c->r4))); });
    w16(pm::kGameState, 11);
    EXPECT_EQ(string_at(uint32_t(call(func_80127920, {2}))), "[slot two]");
    // Slot 1, because the character label above still holds slot 0.
    EXPECT_EQ(keys_of(1), (std::pair<uint32_t, uint32_t>{0x1002, 17}));
    w16(pm::kGameState, 3);
    EXPECT_EQ(string_at(uint32_t(call(func_80127920, {3}))), "[entry3]");
    // One call in total: the name on screen 11 was read from the slot record without unpacking an
    // entry.
    ASSERT_EQ(calls_to(0x800F94F8).size(), 1u);
    // The name is unpacked at offset 0x10 of a 64-byte frame, and the next check shows that the
    // frame was released again.
    EXPECT_EQ(calls_to(0x800F94F8)[0].a1, kStackTop - 64 + 0x10);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(PrematchLabels, HeaderLabelOfTheSidesNames) {
    w32(0x8003EFB4, 1);
    w32(0x800A0734, 0x40), w32(0x800A35BC, 1);
    w32(0x800A0738, 0x41), w32(0x800A35C0, 2);
    // The names follow 25 leading bytes in each entry text, so "Ann" and "Bo" are what the label
    // may show of them.
    entries[{0x40, 1}] = text("0123456789012345678901234Ann");
    entries[{0x41, 2}] = text("0123456789012345678901234Bo");
    w16(kBuffer, 0xF0FB), w16(kBuffer + 2, 0xF0FC);
    w16(pm::kGameState, 0x20);
    EXPECT_EQ(string_at(uint32_t(call(func_80129ED4, {kBuffer}))),
              id(0xF0FB) + "??" + "Ann (Bo)" + id(0xF0FC));
    // The first key is the sum of both header ids moved into the high half, cut to 32 bits: 0xF0FB
    // + 0xF0FC = 0x1E1F7, which leaves 0xE1F70000.
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{(0xF0FBu + 0xF0FCu) << 16, 29}));
    // One side, no header text.
    w16(pm::kGameState, 0);
    // Clearing the first id also changes the key sum, so the label built above does not answer
    // this call even though the slots were not cleared.
    w16(kBuffer, 0);
    EXPECT_EQ(string_at(uint32_t(call(func_80129ED4, {kBuffer}))), "Ann" + id(0xF0FC));
}

TEST_F(PrematchLabels, ALabelIsBuiltOnceWhateverTheStateReadsLater) {
    const uint32_t first = uint32_t(call(func_801270A0, {4}));
    EXPECT_EQ(string_at(first), "5 singles");
    // The state word is not part of the key. A label built under one state is returned under
    // another until its slot is cleared.
    w16(pm::kGameState, 0x20);
    EXPECT_EQ(uint32_t(call(func_801270A0, {4})), first);
    EXPECT_EQ(string_at(first), "5 singles");
    EXPECT_EQ(slots_taken(), 1);
}

TEST_F(PrematchLabels, AFullCacheGivesTheFallbackText) {
    // Each slot gets a nonzero first key and a second key of 99, which none of the calls below
    // uses. The lookup therefore finds neither a match nor a free slot.
    for (uint32_t i = 0; i < 40; ++i) w32(kSlots + 88 * i + 0x50, 0x7000 + i), w32(kSlots + 88 * i + 0x54, 99);
    EXPECT_EQ(uint32_t(call(func_80126E68, {7})), kFallback);
    EXPECT_EQ(uint32_t(call(func_80126B3C, {3})), 0x8016B1DCu);
    EXPECT_EQ(uint32_t(call(func_80127678, {0x0101})), kFallback);
}

// A label longer than a slot's 80 text bytes stops at its 79th byte, on a
// character boundary, leaving the slot's keys and the next slot alone.
TEST_F(PrematchLabels, ALongLabelStaysInItsSlot) {
    std::string long_a(60, 'a');
    std::string long_b(17, 'b');
    long_b += "\x88\x9F"; // a two-byte character over the 79th byte
    // Neither these letters nor the closing bracket may follow once the two-byte character has
    // been dropped.
    long_b += "cc";
    const uint32_t a = text(long_a), b = text(long_b);
    // Slot 1 is filled by hand so that an overrun from slot 0 would show in its text or keys. It
    // is also why two slots count as taken at the end.
    w32(kSlots + 88 + 0x50, 0x1234), w32(kSlots + 88 + 0x54, 5);
    put_string(kSlots + 88, "next");
    const uint32_t label = uint32_t(call(func_801265B0, {a, b}));
    ASSERT_EQ(slot_of(label), 0);
    // "aaa...a (" is 62 bytes, then 17 b's: 79; the two-byte character
    // does not fit and ends the label.
    EXPECT_EQ(string_at(label), long_a + " (" + std::string(17, 'b'));
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{a, b}));
    EXPECT_EQ(string_at(kSlots + 88), "next");
    // Asked again, the same slot answers (its keys were kept).
    EXPECT_EQ(uint32_t(call(func_801265B0, {a, b})), label);
    EXPECT_EQ(slots_taken(), 2);
}

// ---- numbered labels and record lines --------------------------------------------------

struct NumberedCase {
    const char* name;
    uint32_t code;
    int32_t value;
    std::string expected;
};

TEST_F(PrematchLabels, NumberedLabels) {
    // Name records are 24 bytes apart. With 4 at 0x800A4170 they are reached in two steps: the
    // first halfword at 0x800A4174 is 1, byte 1 of 0x800A43EC is 6, and record 6 is "Seat six".
    // The second halfword leads through 9 to "Seat nine".
    put_string(0x800A342A + 24 * 6, "Seat six");
    put_string(0x800A342A + 24 * 9, "Seat nine");
    w16(0x800A4170, 4);
    w16(0x800A4174, 1), w16(0x800A4176, 2);
    w8(0x800A43EC + 1, 6), w8(0x800A43EC + 2, 9);
    // Printed numbers are value + 1. Halving 5 gives 2 remainder 1, printed as 3 and 2. Modulo
    // five keeps the sign, so -1 prints as 0. The fraction takes its low byte plus one over its
    // high byte: 0x0C02 is "3/12". For 100 the tens digit is 10, which the table shows as A.
    const NumberedCase cases[] = {
        {"label word and number", 0x01, 0, id(0xF17E) + " 1"},
        {"two digits", 0x01, 9, id(0xF17E) + " 10"},
        {"other label words", 0x06, 3, id(0xF183) + " 4"},
        {"halving", 0x11, 5, id(0xF17E) + " 3\xA5" "2"},
        {"modulo five of -1", 0x21, -1, id(0xF17E) + " 0"},
        {"fraction", 0x81, 0x0C02, "3/12"},
        {"first name record", 0x07, 0, "Seat six"},
        {"second name record", 0x07, 4, "Seat nine"},
        // The tens digit goes through the 16-entry digit table.
        {"number 100", 0x01, 99, id(0xF17E) + " A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_string(kBuffer, "untouched");
        call(func_8012676C, {kBuffer, c.code, uint32_t(c.value)});
        EXPECT_EQ(string_at(kBuffer), c.expected);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
    // These codes select neither a label word nor a name record, so the buffer is not written at
    // all, not even with a terminator.
    for (const uint32_t code : {0x00u, 0x08u, 0x1Fu}) {
        put_string(kBuffer, "untouched");
        call(func_8012676C, {kBuffer, code, 3});
        EXPECT_EQ(string_at(kBuffer), "untouched") << code;
    }
    // Direct name records when 0x800A4170 holds 2.
    put_string(0x800A342A + 24 * 2, "Seat two");
    w16(0x800A4170, 2);
    // Here the value selects the record without the two lookup steps: value 1 gives record 2.
    call(func_8012676C, {kBuffer, 0x07, 1});
    EXPECT_EQ(string_at(kBuffer), "Seat two");
}

TEST_F(PrematchLabels, NumberedLabelEntryAtTheKindSwitch) {
    call(func_8012676C, {kBuffer, 0x11, 5});
    const std::string whole = string_at(kBuffer);
    // Emptied so that the text compared below must come from the second run, not from the full
    // call.
    put_string(kBuffer, "");
    reset_context();
    // Entering past the prologue means the routine's frame must already exist. Its saved s0-s4 and
    // return address are filled with marker values, since the epilogue loads them back.
    const uint32_t frame = push_frame(frames::numbered_label::kSize);
    for (uint32_t i = 0; i < 5; ++i) frame_word(int(frames::numbered_label::kS0 + 4 * i), 0x5000 + i);
    frame_word(frames::numbered_label::kRa, 0x80123456);
    // The registers as the full call would have them here: kind 1 from code 0x11, the buffer, 5
    // halved to 2, the value 5 and the halving bit.
    reg(2, 1), reg(17, kBuffer), reg(18, 2), reg(19, 5), reg(20, frames::numbered_label::kHalving);
    ASSERT_TRUE(run(func_80126800));
    EXPECT_EQ(string_at(kBuffer), whole);
    // The epilogue releases the frame pushed by hand, so the stack pointer ends just above it.
    EXPECT_EQ(U32(ctx.r29), frame + frames::numbered_label::kSize);
    EXPECT_EQ(reg(31), 0x80123456u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + int(i)), 0x5000 + i);
}

TEST_F(PrematchLabels, CachedNumberedLabels) {
    // With code 0 the text is returned directly and no slot is taken.
    EXPECT_EQ(string_at(uint32_t(call(func_80126A90, {0, 0}))), id(0xF17E));
    EXPECT_EQ(string_at(uint32_t(call(func_80126A90, {0, 3}))), id(0xF17F));
    EXPECT_EQ(slots_taken(), 0);
    const uint32_t label = uint32_t(call(func_80126A90, {0x10002, 0x30004}));
    EXPECT_EQ(string_at(label), id(0xF180) + " 5");
    // The key packs the low halves of both arguments, code above value: 0x10002 and 0x30004 give
    // 0x20004. The upper halves are dropped.
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{0x20004, 8}));
    // A kind that is no label leaves the slot as it was taken.
    const uint32_t none = uint32_t(call(func_80126A90, {0x08, 1}));
    // 0xFF is not a terminator, so the returned slot does not read as an empty string.
    EXPECT_EQ(w8(none), 0xFF);
}

TEST_F(PrematchLabels, RecordLines) {
    const uint32_t record = 0x80320000;
    const int16_t values[5] = {5, 12, 7, 100, 3}; // +0 +2 +4 +6 +8
    for (uint32_t i = 0; i < 5; ++i) w16(record + 2 * i, uint16_t(values[i]));
    // Three fields of 20 pixels: "5" and "7" are 6 wide, "12" 12.
    call(func_80126C20, {kBuffer, record, 0});
    // The character after # is the free space of the cell as one digit, with letters from A = 10:
    // 20 - 6 = 14 is E, and 20 - 12 = 8 is 8. In the long line, 30 - 18 = 12 is C and 52 - 24 = 28
    // is S.
    EXPECT_EQ(string_at(kBuffer), "#E5" + id(0xF1AC) + "#812" + id(0xF1AD) + "#E7" + id(0xF1AE));
    // The routine returns the address of the terminator, where a caller can go on appending.
    EXPECT_EQ(v0(), kBuffer + uint32_t(string_at(kBuffer).size()));
    // All five: "100" in 30 pixels, then the seconds field "0.3s" (24 wide)
    // in 52 after its text.
    call(func_80126C20, {kBuffer, record, 1});
    // The long form starts with the value at +6, then prints +0, +2 and +4 as before, and ends
    // with +8 as tenths of a second.
    EXPECT_EQ(string_at(kBuffer), "#C100" + id(0xF1AB) + "#E5" + id(0xF1AC) + "#812" + id(0xF1AD) + "#E7" +
                                      id(0xF1AE) + id(0xF1AF) + "#S0.3s");
    // A value wider than its cell gets no spacing codes.
    fake(0x800086D0, [](uint8_t*, zarnet_context* c) { c->r2 = 0x00070000 | 25; });
    call(func_80126C20, {kBuffer, record, 0});
    EXPECT_EQ(string_at(kBuffer), "5" + id(0xF1AC) + "12" + id(0xF1AD) + "7" + id(0xF1AE));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(PrematchLabels, RecordLineLoopBodyEntryContinuesTheLine) {
    const uint32_t record = 0x80320000;
    const int16_t values[5] = {5, 12, 7, 100, 3};
    for (uint32_t i = 0; i < 5; ++i) w16(record + 2 * i, uint16_t(values[i]));
    call(func_80126C20, {kBuffer, record, 0});
    const std::string whole = string_at(kBuffer);
    // Entered after field 1 was written.
    const std::string head = "#E5" + id(0xF1AC);
    // Just the first field is in place, so the run has to append the others after it to match the
    // whole line.
    put_string(kBuffer, head);
    reset_context();
    push_frame(frames::record_line::kSize);
    frame_word(frames::record_line::kRa, 0x80111111);
    // Register 18 is the write position just past the head, 19 the number of the next field, 21
    // twice that number, and 20 the short form the full call used. A write position off by one
    // byte would break the comparison.
    reg(16, record), reg(18, kBuffer + uint32_t(head.size())), reg(19, 2), reg(20, 0), reg(21, 4), reg(2, 2);
    ASSERT_TRUE(run(func_80126C64));
    EXPECT_EQ(string_at(kBuffer), whole);
    EXPECT_EQ(v0(), kBuffer + uint32_t(whole.size()));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(reg(31), 0x80111111u);
}

TEST_F(PrematchLabels, CachedRecordLineKeyIgnoresTheLastTwoFields) {
    const uint32_t r1 = 0x80320000, r2 = 0x80320020;
    const int16_t a[5] = {5, 12, 7, 100, 3}, b[5] = {5, 12, 7, 44, 9};
    for (uint32_t i = 0; i < 5; ++i) w16(r1 + 2 * i, uint16_t(a[i])), w16(r2 + 2 * i, uint16_t(b[i]));
    const uint32_t line = uint32_t(call(func_80126D8C, {r1, 0}));
    // 1000000 + 70000 + 1200 + 5 = 1071205.
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{1000000 + 7 * 10000 + 12 * 100 + 5, 14}));
    // The records differ in the values at +6 and +8, which the short form does not print, so
    // sharing one label is correct here.
    EXPECT_EQ(uint32_t(call(func_80126D8C, {r2, 0})), line);
    // The short and long forms must not share a slot, as their texts differ.
    EXPECT_NE(uint32_t(call(func_80126D8C, {r2, 1})), line);
}

// A record line written into a slot stops at the slot's end, and nothing
// after the cut is appended (the loop carries the cut across fields).
TEST_F(PrematchLabels, RecordLineInASlotStopsAtTheSlotsEnd) {
    const uint32_t record = 0x80320000;
    const int16_t values[5] = {5, 12, 7, 100, 3};
    for (uint32_t i = 0; i < 5; ++i) w16(record + 2 * i, uint16_t(values[i]));
    // The low two bits of the id choose the letter, so each text can be told apart in the result:
    // 0xF1AB gives d, 0xF1AC gives a and 0xF1AD gives b.
    for (const uint32_t n : {0xF1ABu, 0xF1ACu, 0xF1ADu}) id_text(n, std::string(24, char('a' + (n & 3))));
    // The call passes no length, just an address inside the slot array.
    const uint32_t slot = kSlots + 88 * 3;
    // The keys lie directly behind the 80 text bytes, so these markers would be the first thing an
    // overlong line overwrites.
    w32(slot + 0x50, 77), w32(slot + 0x54, 78);
    call(func_80126C20, {slot, record, 1});
    const std::string line = string_at(slot);
    EXPECT_EQ(line.size(), 79u);
    // 29 bytes for the first field, 27 for the second and 4 for "#812" make 60, which leaves room
    // for 19 of the 24 b's.
    EXPECT_EQ(line, "#C100" + std::string(24, 'd') + "#E5" + std::string(24, 'a') + "#812" + std::string(19, 'b'));
    EXPECT_EQ(w32(slot + 0x50), 77u);
    EXPECT_EQ(w32(slot + 0x54), 78u);
}

// ---- code texts ------------------------------------------------------------------------------

struct CodeCase {
    uint32_t code;
    std::string expected;
    // Guest address of the routine expected to fetch the record name.
    uint32_t trampoline; // 0: none
};

TEST_F(PrematchLabels, CodeTexts) {
    // The low five bits number the record: 0x0105 and 0x0225 both give "rec5". A low byte of 0xFF
    // mostly selects a fixed text, but 0x04FF still fetches record 31. 0x0703 prints 3 + 1. Codes
    // without a text must still write an empty string over the old buffer content.
    const CodeCase cases[] = {
        {0x0000, "", 0},
        {0x0004, "", 0},
        {0x0009, id(0xF1DD) + id(0xF1F0), 0},
        {0x0030, id(0xF1DB) + id(0xF0FB), 0},
        {0x0010, id(0xF1D9) + id(0xF0FB), 0},
        {0x0041, id(0xF1E0), 0},
        {0x0051, id(0xF1DD), 0},
        {0x01FF, id(0xF0D5), 0},
        {0x0105, "rec5" + id(0xF0FB), 0x8009FE48},
        {0x02FF, id(0xF0D5) + id(0xF0FD), 0},
        {0x0225, "rec5" + id(0xF0FB) + id(0xF0FD), 0x8009FE48},
        {0x03FF, id(0xF0D5), 0},
        {0x0305, "rec5" + id(0xF0FC), 0x8009FE48},
        {0x04FF, "rec31" + id(0xF0FB), 0x8009FE5C},
        {0x05FF, id(0xF0D6), 0},
        {0x0507, "rec7" + id(0xF0D6), 0x8009FE34},
        {0x06FF, id(0xF0D6) + id(0xF0FD), 0},
        {0x0607, "rec7" + id(0xF0D6) + id(0xF0FD), 0x8009FE34},
        {0x0703, id(0xF0FE) + "4" + id(0xF0FF), 0},
        {0x08FF, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        // Earlier cases' calls would otherwise be counted among this case's trampolines.
        calls.clear();
        put_string(kBuffer, "untouched");
        reset_context();
        // Register 16 is callee-saved, so this marker has to survive the call.
        reg(16, 0x5E5E5E5E);
        arg(0, kBuffer), arg(1, c.code);
        ASSERT_TRUE(run(func_801273C0));
        EXPECT_EQ(string_at(kBuffer), c.expected);
        EXPECT_EQ(v0(), kBuffer + uint32_t(c.expected.size()));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(16), 0x5E5E5E5Eu);
        EXPECT_EQ(reg(31), kReturnAddress);
        size_t trampolines = 0;
        for (const auto& call : calls) {
            // The range spans the three trampoline addresses used in the cases, so a call to the
            // wrong one is also caught.
            if (call.vram >= 0x8009FE34 && call.vram <= 0x8009FE5C) {
                ++trampolines;
                EXPECT_EQ(call.vram, c.trampoline);
                // The second argument is a byte offset into records of 148 bytes: code 0x0225
                // gives 5 * 148 = 740.
                EXPECT_EQ(call.a1, 148 * (c.code & 0x1F));
            }
        }
        EXPECT_EQ(trampolines, c.trampoline != 0 ? 1u : 0u);
    }
}

TEST_F(PrematchLabels, CachedCodeTexts) {
    // Code 0x83 is answered from entry 3 of this id table, and its text is returned without taking
    // a slot.
    w16(0x8016AF84 + 2 * 3, 0xF1D8);
    id_text(0xF1D8, "short");
    EXPECT_EQ(string_at(uint32_t(call(func_80127678, {0x83}))), "short");
    EXPECT_EQ(slots_taken(), 0);
    const uint32_t text = uint32_t(call(func_80127678, {0x0101}));
    EXPECT_EQ(string_at(text), "rec1" + id(0xF0FB));
    // The code with 0x10000 added: 0x0101 is kept as 0x10101.
    EXPECT_EQ(keys_of(0), (std::pair<uint32_t, uint32_t>{0x10101, 23}));
    // 0x80127710 writes the text of code | 0x300 under the same keys.
    const uint32_t shared = uint32_t(call(func_80127678, {0x0302}));
    EXPECT_EQ(uint32_t(call(func_80127710, {0x0002})), shared);
    EXPECT_EQ(string_at(shared), "rec2" + id(0xF0FC));
}

} // namespace
