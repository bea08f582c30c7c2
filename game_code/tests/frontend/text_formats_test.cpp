// Text lookup by id through the fan edition's hook, the texts copied, built
// and loaded by id, and the number formats with their cached forms.
#include <string>

#include "drawing_fixture.hpp"

GAME_DECL(800E9E64);
GAME_DECL(800E9EB8);
GAME_DECL(800E9EE8);
GAME_DECL(800E9FB0);
GAME_DECL(800E9FE4);
GAME_DECL(800EA11C);
GAME_DECL(800EA1B4);
GAME_DECL(800EA304);
GAME_DECL(800EA394);
GAME_DECL(800EA4A4);
GAME_DECL(800EA614);
GAME_DECL(800EA744);

namespace {

using namespace drawing_test;

constexpr uint32_t kTrampoline = 0x800A00A0;
constexpr uint32_t kSlotStore = 0x80006E20;
constexpr uint32_t kCopy = 0x80006C78;
constexpr uint32_t kNumber = 0x80008424;
constexpr uint32_t kIdTable = 0x80105090;
constexpr uint32_t kRanges = 0x80105820;
// The lookups and cached formats return this address when they have no text to give, so tests
// compare the address and not the string.
constexpr uint32_t kNoText = 0x80105568;
constexpr uint32_t kFanTexts = 0x8002BF50;
constexpr uint32_t kStrings = 0x80270000; // texts of the id table, 16 bytes each
constexpr uint32_t kSlots = 0x80230000;   // 40 text slots of 88 bytes
constexpr uint32_t kBuffer = 0x80240000;

class TextFormats : public DrawingTest {
protected:
    uint32_t lookup_sp = 0, lookup_id = 0;
    // Limits which slots can be newly taken. Slots already keyed are still found, so 0 acts as a
    // full store.
    uint32_t free_slots = 40;

    void SetUp() override {
        DrawingTest::SetUp();
        load_section(game_code::Section::ovl_a);
        // The fan edition's routine behind the trampoline: its own ids, else
        // the overlay's lookup with a1 = id and 24 bytes of stack reserved.
        fake(kTrampoline, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t id = U32(c->r4);
            // The subtraction is unsigned, so ids below 0xFE00 wrap to large values and one
            // comparison accepts exactly 0xFE00 to 0xFE43.
            if (id - 0xFE00 < 0x44) {
                c->r2 = guest(kFanTexts + 16 * (id - 0xFE00 + 13));
                return;
            }
            c->r29 = guest(U32(c->r29) - 24);
            c->r5 = c->r4;
            // Enters the lookup eight bytes past func_800E9EE8, so the stack reservation and the
            // copy of the id to a1 have to be done first. The lookup gives the 24 bytes back,
            // which text() checks.
            get_function(int32_t(0x800E9EF0))(r, c);
        });
        fake(kSlotStore, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(slot_for(U32(c->r4), U32(c->r5))); });
        fake(kCopy, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t to = U32(c->r4), from = U32(c->r5);; ++to, ++from) {
                const uint8_t ch = w8(from);
                w8(to, ch);
                if (ch == 0) {
                    c->r2 = guest(to);
                    return;
                }
            }
        });
        fake(kNumber, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(put_string(U32(c->r4), std::to_string(int32_t(U32(c->r5)))));
        });
        // Entry i belongs to id 0xF0BF + i, so the 310 entries end at 0xF1F4. Each text has 16
        // bytes, zero byte included; a longer one would run into its neighbour.
        for (uint32_t i = 0; i < 310; ++i) {
            w32(kIdTable + 4 * i, kStrings + 16 * i);
            put_string(kStrings + 16 * i, "id" + std::to_string(i));
        }
        // These four replace the "idN" texts written by the loop and must come after it. The
        // formats fetch their punctuation by id.
        id_text(0xF1A7, ":");
        id_text(0xF1A8, ".");
        id_text(0xF1A9, "'");
        id_text(0xF1AA, "\"");
        put_string(kNoText, "?");
        put_string(0x80105864, "--/--");
        put_string(0x80105870, "-.-");
        put_string(0x8010587C, "---");
        put_string(0x8010C158, "/");
        put_string(0x8010C15C, "#");
        put_string(0x8010C160, "pts");
    }

    // Writes `s` with its zero byte; the address of the zero byte.
    uint32_t put_string(uint32_t at, const std::string& s) {
        for (char ch : s) w8(at++, uint8_t(ch));
        w8(at, 0);
        return at;
    }
    std::string string_at(uint32_t at) const {
        std::string s;
        for (uint8_t ch; (ch = w8(at)) != 0; ++at) s += char(ch);
        return s;
    }
    // Takes ids of the table, 0xF0BF to 0xF1F4; the id less 0xF0BF is the index of its 16-byte
    // text.
    void id_text(uint32_t id, const std::string& s) { put_string(kStrings + 16 * (id - 0xF0BF), s); }

    // The text slot store: 40 slots keyed by two words; a fresh slot starts
    // with the byte 255.
    uint32_t slot_for(uint32_t k0, uint32_t k1) {
        // A zero first key marks a free slot, so a zero key could not be stored and is refused.
        if (k0 == 0 || k1 == 0) return 0;
        // The search for an existing key covers all 40 slots before a new one is taken, so a pair
        // of keys never gets two slots.
        for (uint32_t i = 0; i < 40; ++i) {
            const uint32_t s = kSlots + 88 * i;
            if (w32(s + 80) == k0 && w32(s + 84) == k1) return s;
        }
        for (uint32_t i = 0; i < free_slots; ++i) {
            const uint32_t s = kSlots + 88 * i;
            if (w32(s + 80) != 0) continue;
            w32(s + 80, k0);
            w32(s + 84, k1);
            for (uint32_t b = 0; b < 80; ++b) w8(s + b, 0);
            // The formats take this byte as the sign that the text must still be built; a slot
            // that starts with anything else is returned as it is.
            w8(s, 255);
            return s;
        }
        return 0;
    }

    uint32_t text(uint32_t id) {
        call(func_800E9EE8, {id});
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the lookup's frame is released";
        return v0();
    }
};

TEST_F(TextFormats, IdsResolveThroughTheHookTheTableAndTheRanges) {
    // Ranges: 0xF000-0xF0BE in file 900; 0xF1F5 in file 901 and (later in
    // the table) in file 902.
    const uint16_t ranges[][3] = {{0xF000, 0xF0BE, 900}, {0xF1F5, 0xF200, 901}, {0xF1F5, 0xF1F5, 902}};
    // Each range holds its first id, its last id and a file. The file opens with 16-bit offsets,
    // one per id from the first: id 0xF0BE is entry 0xBE, whose value 0x400 is where the text
    // starts in the file.
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) w16(kRanges + 6 * i + 2 * j, ranges[i][j]);
    }
    // With a first id of 0xFFFF and a last id of 0, the other seven ranges hold no id.
    for (uint32_t i = 3; i < 10; ++i) {
        w16(kRanges + 6 * i, 0xFFFF);
        w16(kRanges + 6 * i + 2, 0);
    }
    constexpr uint32_t kFile900 = 0x80280000, kFile901 = 0x80290000;
    w16(kFile900 + 2 * 0xBE, 0x400);
    put_string(kFile900 + 0x400, "from 900");
    w16(kFile901, 0x10);
    put_string(kFile901 + 0x10, "from 901");
    ready_file(901, kFile901);

    EXPECT_EQ(string_at(text(0xF0BF)), "id0");
    EXPECT_EQ(string_at(text(0xF1F4)), "id309");
    // Asking also reserves a cache entry for file 900, which the loop below looks for.
    EXPECT_EQ(text(0xF0BE), kNoText) << "its file is still loading";
    EXPECT_EQ(string_at(text(0xF1F5)), "from 901") << "the first range that holds it";
    EXPECT_EQ(text(0x1234), kNoText) << "in no range";
    EXPECT_EQ(text(0xFE05), kFanTexts + 16 * 18) << "the fan edition's own id";

    // The file arrives: the same id now gives its text.
    for (uint32_t e = kCache; e < kCache + 16 * 128; e += 16) {
        // Does the loader's part by hand: stores the block's address and clears the pending flag.
        if (w32(e) == 900) {
            w32(e + 4, kFile900);
            w32(e + 12, 0);
        }
    }
    EXPECT_EQ(string_at(text(0xF0BE)), "from 900");
}

// Times split as value / 6000, the rest / 60, and the last rest: 7385 is 1, 23 and 5. Dates hold
// the day in bits 0 to 4, the month in bits 5 to 8 and the year above them, counted from 1950
// modulo 100, so 40 is 1990 and 100 is 1950 again. Eighths show the whole part, then the remainder
// and a 0: 95 = 11 * 8 + 7 is 11.70. Numbers get a comma before the last two digits once they
// reach 100.
TEST_F(TextFormats, NumberFormats) {
    const struct {
        const char* name;
        TranslatedFunc* f;
        uint32_t value, flag;
        std::string text;
    } cases[] = {
        {"time", func_800E9FE4, 7385, 0, "1:23'05\""},
        {"time under 100 seconds", func_800E9FE4, 59, 0, "00'59\""},
        {"time of exactly 100 seconds", func_800E9FE4, 6000, 0, "1:00'00\""},
        {"date padded", func_800EA1B4, (40 << 9) | (3 << 5) | 7, 1, "1990/ 3/ 7"},
        {"date", func_800EA1B4, (40 << 9) | (3 << 5) | 7, 0, "1990/3/7"},
        {"date of two-digit fields", func_800EA1B4, (49 << 9) | (12 << 5) | 31, 1, "1999/12/31"},
        {"date a century on", func_800EA1B4, (100 << 9) | (1 << 5) | 2, 0, "1950/1/2"},
        {"eighths", func_800EA394, 20, 0, "2.40'"},
        {"whole eighths", func_800EA394, 16, 0, "2.00'"},
        {"eighths padded", func_800EA394, 20, 1, " 2.40'"},
        {"eighths of ten and more", func_800EA394, 95, 1, "11.70'"},
        {"number", func_800EA614, 12345, 0, "123,45pts"},
        {"number with its prefix", func_800EA614, 12345, 1, "#123,45pts"},
        {"hundred", func_800EA614, 100, 0, "1,00pts"},
        {"under a hundred", func_800EA614, 99, 0, "99pts"},
        {"zero", func_800EA614, 0, 0, "pts"},
        {"six digits", func_800EA614, 100005, 0, ":00,05pts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Old text in the buffer shows up in the result if a format appends before it has started
        // a new string.
        put_string(kBuffer, "stale text");
        call(c.f, {kBuffer, c.value, c.flag});
        EXPECT_EQ(string_at(kBuffer), c.text);
        // The date and eighths formats return the address of the closing zero byte; for times and
        // numbers the return value is not checked.
        if (c.f != func_800E9FE4 && c.f != func_800EA614) EXPECT_EQ(v0(), kBuffer + c.text.size());
    }
}

// The first key carries the value and the second keeps the formats apart. The flag of eighths
// joins the first key at bit 16 and that of numbers at bit 18, while dates put it in the second
// key, 1 or 2. A time's three parts are first joined: 1 * 6000 + 23 * 60 + 5 = 7385. A date's key
// keeps bit 16 although the text ignores it, so such a date gets its own slot.
TEST_F(TextFormats, CachedFormatsBuildOncePerKey) {
    const struct {
        const char* name;
        TranslatedFunc* f;
        uint32_t a0, a1, a2;
        uint32_t key0, key1;
        std::string text;
    } cases[] = {
        {"time", func_800EA11C, 1, 23, 5, 7385 | 0x10000, 12, "1:23'05\""},
        {"date", func_800EA304, (40 << 9) | (3 << 5) | 7, 0, 0, (40 << 9) | (3 << 5) | 7, 1, "1990/3/7"},
        {"date padded", func_800EA304, (40 << 9) | (3 << 5) | 7, 1, 0, (40 << 9) | (3 << 5) | 7, 2, "1990/ 3/ 7"},
        {"date with bits above 16", func_800EA304, 0x10000 | (40 << 9) | 7, 0, 0, 0x10000 | (40 << 9) | 7, 1,
         "1990/0/7"},
        {"eighths", func_800EA4A4, 20, 1, 0, 20 | 0x10000, 3, " 2.40'"},
        {"number", func_800EA744, 12345, 1, 0, 12345 | 0x40000, 15, "#123,45pts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t slot = uint32_t(call(c.f, {c.a0, c.a1, c.a2}));
        ASSERT_NE(slot, kNoText);
        EXPECT_EQ(w32(slot + 80), c.key0);
        EXPECT_EQ(w32(slot + 84), c.key1);
        EXPECT_EQ(string_at(slot), c.text);
        // The second call must give the same slot without another call to the number writer, which
        // shows that the text was not built again.
        const size_t numbers = calls_to(kNumber).size();
        EXPECT_EQ(uint32_t(call(c.f, {c.a0, c.a1, c.a2})), slot);
        EXPECT_EQ(calls_to(kNumber).size(), numbers) << "formatted once";
    }
    // A slot found again is returned as it is.
    const uint32_t slot = uint32_t(call(func_800EA744, {77, 0}));
    put_string(slot, "kept");
    EXPECT_EQ(uint32_t(call(func_800EA744, {77, 0})), slot);
    EXPECT_EQ(string_at(slot), "kept");
}

TEST_F(TextFormats, CachedFormatsFixedTextsAndAFullStore) {
    EXPECT_EQ(uint32_t(call(func_800EA304, {0, 1})), 0x80105864u);
    EXPECT_EQ(uint32_t(call(func_800EA4A4, {255, 0})), 0x80105870u);
    EXPECT_EQ(uint32_t(call(func_800EA744, {0, 1})), 0x8010587Cu);
    // Date 0, eighths 255 and number 0 have fixed texts, returned before the slot store is asked.
    EXPECT_TRUE(calls_to(kSlotStore).empty());
    // No slot has been taken in this test, so the search finds nothing and the store answers 0,
    // which each format turns into the fallback text.
    free_slots = 0;
    EXPECT_EQ(uint32_t(call(func_800EA11C, {0, 0, 1})), kNoText);
    EXPECT_EQ(uint32_t(call(func_800EA304, {5, 0})), kNoText);
    EXPECT_EQ(uint32_t(call(func_800EA4A4, {5, 0})), kNoText);
    EXPECT_EQ(uint32_t(call(func_800EA744, {5, 0})), kNoText);
}

TEST_F(TextFormats, TextsCopiedBuiltAndLoadedById) {
    id_text(0xF100, "copy me");
    // The copy returns the address of its closing zero byte, 7 characters on, and not the start of
    // the buffer.
    EXPECT_EQ(uint32_t(call(func_800E9FB0, {kBuffer, 0xF100})), kBuffer + 7);
    EXPECT_EQ(string_at(kBuffer), "copy me");

    // The text object of an id: the text's address is the cache key.
    const uint32_t address = kStrings + 16 * (0xF101 - 0xF0BF);
    make_text(address, 0x80410000, 0x80450000, 40, 16, 36);
    EXPECT_EQ(uint32_t(call(func_800E9EB8, {0xF101, 0x1234})), 0x80410000u);
    EXPECT_EQ(calls_to(kTextBuilder).back().a0, address);
    EXPECT_EQ(calls_to(kTextBuilder).back().a1, 0x1234u);

    // Its image loaded into the caller's list, after the text block.
    call(func_800E9E64, {kCell, 0xF101, 0});
    const auto dl = list();
    // Seven commands of the text block, then seven that load the image. The first of these names
    // the image by its physical address, 0x00450000 for 0x80450000.
    ASSERT_EQ(dl.size(), 14u);
    EXPECT_EQ(std::vector<DlCommand>(dl.begin(), dl.begin() + 7), text_block());
    EXPECT_EQ(dl[7], (DlCommand{0xFD500000, 0x00450000}));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

} // namespace
