// Test kit of the pre-match overlay's drawing (ovl_c): the frame's
// display-list halves and vertex areas as the scene's per-frame step sets
// them, scene objects with their model and layout records, and stand-ins
// for everything the drawing reaches outside its own Parts:
//
// - the resource cache (records made by the test, by key; the calls are
//   recorded with their option words) and the text lookup (texts by id, the
//   default text for any other value);
// - the main segment's text slots over guest memory, the number writer, the
//   digit table, the text width (scripted), the spacing codes and the fixed
//   seven-command block (its 14 words at 0x80009650, made by the kit);
// - the front-end loaders and drawers, each appending one marker command
//   and keeping its arguments (stack words included);
// - the fan edition's three name trampolines, which set v0 from the hook
//   word 0x80089038 and continue through the function lookup;
// - dispatch(): an object drawn through the scene logic's draw dispatcher.
//
// The direction steps of the front-end overlay are the real ones, over a
// direction table made by the kit.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_code/prematch.hpp"
#include "game_test_kit.hpp"

GAME_DECL(800F1F30);
GAME_DECL(8012CB84);
GAME_DECL(801197D8);
// The draw routines of the kind table.
GAME_DECL(801351EC);
GAME_DECL(8013EC84);
GAME_DECL(8012E8DC);
GAME_DECL(8012EF90);
GAME_DECL(80142848);
GAME_DECL(8012E280);
GAME_DECL(80136B90);
GAME_DECL(80138288);
GAME_DECL(80137E64);
GAME_DECL(80136540);
GAME_DECL(80137174);
GAME_DECL(8013772C);
GAME_DECL(8012FB1C);
GAME_DECL(8012FBE4);
GAME_DECL(8012D93C);
GAME_DECL(80132B24);
GAME_DECL(8012F51C);
GAME_DECL(80132B68);
GAME_DECL(80132C78);
GAME_DECL(8013A278);
GAME_DECL(8013B540);
GAME_DECL(8013B9B4);
GAME_DECL(8013BE18);
GAME_DECL(8013D0CC);
GAME_DECL(8013DBA8);
GAME_DECL(80135694);
GAME_DECL(801344E8);
GAME_DECL(80135CFC);
GAME_DECL(80138D28);
GAME_DECL(80138ED0);
GAME_DECL(8013FE10);
GAME_DECL(801414E4);
GAME_DECL(8013F368);
GAME_DECL(80142654);
GAME_DECL(80142544);
GAME_DECL(80130128);
GAME_DECL(801308E8);
GAME_DECL(80130BF4);
GAME_DECL(801318C0);
GAME_DECL(80131030);
GAME_DECL(801318FC);
GAME_DECL(80132308);
GAME_DECL(80132D9C);
GAME_DECL(8013394C);
GAME_DECL(8012E500);
GAME_DECL(8013DEC8);
GAME_DECL(8013242C);
GAME_DECL(801325C0);
GAME_DECL(80134E94);

namespace prematch_test {

using namespace game_test;
namespace pm = game_code::prematch;

// Buffers of the frame: two list halves and two vertex areas.
constexpr uint32_t kListBuffer = 0x80400000;
constexpr uint32_t kPoolBuffer = 0x80440000;
constexpr uint32_t kCell = pm::kListCell;
constexpr uint8_t kPoolFill = 0xA5; // vertex fields that no routine writes keep it

// Guest data made by the kit.
constexpr uint32_t kDirections = 0x80105B48;
constexpr uint32_t kBlockWords = 0x80009650;
constexpr uint32_t kDigits = 0x8003EF9C;
constexpr uint32_t kRelocatedBase = 0x80089038;
constexpr uint32_t kRecordTable = 0x80380000; // the far image's relocated tables
constexpr uint32_t kSlots = 0x80230000;       // 40 text slots of 88 bytes
constexpr uint32_t kDefaultText = 0x80105568;
constexpr uint32_t kFallback = 0x8016ACA8;
constexpr uint32_t kStrings = 0x80260000; // texts made by the test
constexpr uint32_t kRecords = 0x80280000; // resource records made by the test
constexpr uint32_t kObjects = 0x802C0000; // scene objects, models and layouts
constexpr uint32_t kLowStack = 0x80700000;

// The seven marked commands of the fixed block.
inline std::vector<DlCommand> fixed_block() {
    std::vector<DlCommand> out;
    for (uint32_t i = 0; i < 7; ++i) out.push_back({0xBB000000 | i, 0x9628});
    return out;
}

// The text the kit gives text id n: "{F0FB}" for 0xF0FB.
inline std::string id_name(uint32_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "{%04X}", n & 0xFFFF);
    return text;
}

// Marker commands of the front-end stand-ins.
inline DlCommand image_load(uint32_t key) { return {0xF1F30000, key}; }
inline DlCommand band_load(uint32_t key, int32_t row) { return {0xF2298000 | key, uint32_t(row)}; }
inline DlCommand tile_load(int32_t uls, int32_t lrs) { return {0xF2C58000, uint32_t(uls) << 16 | uint32_t(lrs)}; }
inline DlCommand rectangles() { return {0xE7768000, 0}; }
inline DlCommand scaled_quads() { return {0xE7D34000, 0}; }
inline DlCommand drawn_text(uint32_t key) { return {0xE8E9C000, key}; }
inline DlCommand drawn_picture(uint32_t key) { return {0xE8B6C000, key}; }

// Words of the display list: G_VTX, G_QUAD and friends.
inline DlCommand vtx(uint32_t n, uint32_t slot, uint32_t at) {
    return {0x01000000 | n << 12 | ((slot + n) & 0x7F) << 1, at & 0x1FFFFFFF};
}
inline DlCommand quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return {0x07000000 | (2 * a) << 16 | (2 * b) << 8 | 2 * c, (2 * a) << 16 | (2 * c) << 8 | 2 * d};
}
inline DlCommand slot_quad(uint32_t b) { return quad(b, b + 1, b + 3, b + 2); }
inline DlCommand dl(uint32_t list) { return {0xDE000000, list & 0x7FFFFFFF}; }
inline DlCommand prim(uint32_t colour) { return {0xFA000000, colour}; }
constexpr DlCommand kEndDl{0xDF000000, 0};
constexpr DlCommand kPipeSync{0xE7000000, 0};
constexpr DlCommand kCombineTexture{0xFC5196A3, 0x112CFE7F};
constexpr DlCommand kCombineShade{0xFC51FEA3, 0x44FE773B};

// One vertex as the pool holds it.
struct Vertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint32_t rgba;
    bool operator==(const Vertex&) const = default;
};
inline void PrintTo(const Vertex& v, std::ostream* os) {
    char text[96];
    std::snprintf(text, sizeof text, "{x %d y %d z %d flag %04X s %d t %d rgba %08X}", v.x, v.y, v.z, v.flag, v.s,
                  v.t, v.rgba);
    *os << text;
}
constexpr uint16_t kUnwritten16 = 0xA5A5;
constexpr uint32_t kUnwritten32 = 0xA5A5A5A5;
// A vertex with position and texels written, colour left alone.
inline Vertex textured(int16_t x, int16_t y, int16_t s, int16_t t) {
    return {x, y, 0, kUnwritten16, s, t, kUnwritten32};
}
// A vertex with position and colour written, texels left alone.
inline Vertex shaded(int16_t x, int16_t y, uint32_t rgba) {
    return {x, y, 0, kUnwritten16, int16_t(kUnwritten16), int16_t(kUnwritten16), rgba};
}

// A call of a front-end stand-in: a0-a3 and the stack words.
struct Spied {
    uint32_t a[4];
    std::vector<int32_t> stack;
};

class PrematchTest : public GameCodeTest {
protected:
    std::map<uint32_t, uint32_t> records; // resource cache: key -> record
    std::map<uint32_t, uint32_t> texts;   // text lookup: id -> text
    std::map<uint32_t, int32_t> widths;   // text width by text address
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> entries; // entry records by (id, companion)
    std::map<uint32_t, std::vector<Spied>> spied;
    uint32_t participant_texts[4] = {}, participant_names[4] = {};
    uint32_t next_string = kStrings, next_record = kRecords, next_object = kObjects;

    void SetUp() override {
        GameCodeTest::SetUp();
        game_code::prematch::reset_frame_room();
        load_section(game_code::Section::ovl_a);
        load_section(game_code::Section::hack_ovl_a);
        load_section(game_code::Section::ovl_c);
        w32(pm::kListBase, kListBuffer);
        w32(pm::kPoolBase, kPoolBuffer);
        w32(pm::kParity, 1);
        begin_frame();
        for (uint32_t k = 0; k < 16; ++k) w32(kDirections + 4 * k, k + 1);
        const auto block = fixed_block();
        for (uint32_t i = 0; i < 7; ++i) {
            w32(kBlockWords + 8 * i, block[i].w0);
            w32(kBlockWords + 8 * i + 4, block[i].w1);
        }
        put_string(kDigits, "0123456789ABCDEF.");
        put_string(kDefaultText, "??");
        w32(pm::kTextSlots, kSlots);
        w32(kRelocatedBase, kRecordTable + 560);
        install_fakes();
    }
    void TearDown() override {
        game_code::prematch::reset_frame_room();
        GameCodeTest::TearDown();
    }

    // ---- the frame ------------------------------------------------------------

    // What the scene's per-frame step does before the objects: the other
    // half of the list and of the vertex area.
    void begin_frame() {
        const uint32_t parity = w32(pm::kParity) ^ 1;
        w32(pm::kParity, parity);
        w32(pm::kPool, w32(pm::kPoolBase) + pm::kPoolHalf * parity);
        w32(kCell, w32(pm::kListBase) + pm::kListHalf * parity);
        for (uint32_t a = pool_start(); a < pool_start() + 0x400; a += 4) w32(a, kUnwritten32);
    }
    uint32_t list_start() const { return w32(pm::kListBase) + pm::kListHalf * (w32(pm::kParity) & 1); }
    uint32_t pool_start() const { return w32(pm::kPoolBase) + pm::kPoolHalf * (w32(pm::kParity) & 1); }
    // The commands appended since the frame began, and the vertices taken.
    std::vector<DlCommand> list() const { return read_display_list(rdram, list_start(), w32(kCell)); }
    uint32_t vertices_taken() const { return (w32(pm::kPool) - pool_start()) / 16; }
    Vertex vertex(uint32_t i) const {
        const uint32_t v = pool_start() + 16 * i;
        return {int16_t(w16(v)), int16_t(w16(v + 2)), int16_t(w16(v + 4)), w16(v + 6),
                int16_t(w16(v + 8)), int16_t(w16(v + 10)), w32(v + 12)};
    }
    std::vector<Vertex> vertices() const {
        std::vector<Vertex> out;
        for (uint32_t i = 0; i < vertices_taken(); ++i) out.push_back(vertex(i));
        return out;
    }
    // The G_VTX second word of vertex i of this frame.
    uint32_t vertex_at(uint32_t i) const { return (pool_start() + 16 * i) & 0x1FFFFFFF; }

    // call() with the guest stack at 0x80700000, clear of buffers placed at
    // the top of RDRAM.
    int32_t call_low(TranslatedFunc* func, std::initializer_list<uint32_t> args,
                     std::initializer_list<uint32_t> stack = {}) {
        return call(func, args, stack, kLowStack);
    }

    // ---- guest data -----------------------------------------------------------

    uint32_t put_string(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) w8(at + uint32_t(i), uint8_t(s[i]));
        w8(at + uint32_t(s.size()), 0);
        return at + uint32_t(s.size());
    }
    std::string string_at(uint32_t at) const {
        std::string s;
        for (uint8_t c; (c = w8(at)) != 0; ++at) s += char(c);
        return s;
    }
    // A text made by the test.
    uint32_t text(const std::string& s) {
        const uint32_t at = next_string;
        put_string(at, s);
        next_string += (uint32_t(s.size()) + 16) & ~7u;
        return at;
    }
    // The text of a text id.
    uint32_t id_text(uint32_t id, const std::string& s) { return texts[id] = text(s); }
    // Texts for text ids, each its id_name.
    void name_texts(std::initializer_list<uint32_t> ids) {
        for (const uint32_t n : ids) id_text(n, id_name(n));
    }
    // "rec<i>" as the name (+0x78) of each record of the far record table.
    void record_names() {
        for (uint32_t i = 0; i < 32; ++i) put_string(kRecordTable + 0x78 + 148 * i, "rec" + std::to_string(i));
    }
    void clear_slots() {
        for (uint32_t i = 0; i < 40 * 88; i += 4) w32(kSlots + i, 0);
    }

    // A texture descriptor (texels, row width W, height H, drawn width V,
    // flags) that the resource cache answers for `key`.
    uint32_t descriptor(uint32_t key, int16_t w, int16_t h, int16_t v, uint16_t flags = 0,
                        uint32_t texels = 0x80600000) {
        const uint32_t at = next_record;
        next_record += 0x20;
        w32(at + 4, texels);
        w16(at + 0x0C, uint16_t(w));
        w16(at + 0x0E, uint16_t(h));
        w16(at + 0x10, uint16_t(v));
        w16(at + 0x12, flags);
        records[key] = at;
        return at;
    }
    // An image resource (width, height) that the cache answers for `key`.
    uint32_t image(uint32_t key, uint16_t width, uint16_t height) {
        const uint32_t at = next_record;
        next_record += 0x20;
        w16(at + 4, width);
        w16(at + 6, height);
        w8(at + 8, 4);
        records[key] = at;
        return at;
    }

    // A scene object of `kind` whose model record names `prebuilt` and a
    // layout record of signed halfwords (offset -> value).
    uint32_t object(uint16_t kind, const std::map<uint32_t, int16_t>& layout = {}, uint32_t prebuilt = 0) {
        const uint32_t at = next_object, model = at + 0x100, box = at + 0x110;
        next_object += 0x200;
        for (uint32_t i = 0; i < 0x200; i += 4) w32(at + i, 0);
        w16(at + pm::object::kKind, kind);
        w32(at + pm::object::kModel, model);
        w32(model, prebuilt);
        w32(model + 4, box);
        for (const auto& [offset, value] : layout) w16(box + offset, uint16_t(value));
        return at;
    }
    uint32_t layout_of(uint32_t object) const { return w32(w32(object + pm::object::kModel) + 4); }

    // The direction offsets (left, right, top, bottom) of index d, from the
    // kit's table as the front-end overlay applies them.
    struct Offsets {
        int32_t left, right, top, bottom;
    };
    Offsets offsets(int32_t d) const {
        const auto t = [&](int32_t k) { return int32_t(w32(kDirections + 4 * uint32_t(k & 15))); };
        return {-t(d), t(d + 13), -t(d + 12), t(d + 9)};
    }

    // The stand-in calls of `vram`.
    const std::vector<Spied>& spied_calls(uint32_t vram) { return spied[vram]; }

    // ---- stand-ins ----------------------------------------------------------

    void marker(zarnet_context* c, DlCommand m) {
        const uint32_t cell = U32(c->r4);
        const uint32_t at = w32(cell);
        w32(at, m.w0);
        w32(at + 4, m.w1);
        w32(cell, at + 8);
    }
    // A fake that keeps a0-a3 and `stack` stack words of each call.
    void spy(uint32_t vram, int stack, std::function<void(const Spied&, zarnet_context*)> then = nullptr) {
        fake(vram, [this, vram, stack, then](uint8_t*, zarnet_context* c) {
            Spied s{{U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)}, {}};
            for (int i = 0; i < stack; ++i) s.stack.push_back(int32_t(w32(U32(c->r29) + 16 + 4 * uint32_t(i))));
            spied[vram].push_back(s);
            if (then) then(s, c);
        });
    }
    uint32_t record_of(uint32_t key) const {
        const auto it = records.find(key);
        return it == records.end() ? 0 : it->second;
    }

    void install_fakes() {
        fake(0x800F0C80, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(U32(c->r4))); });
        fake(0x800E9EE8, [this](uint8_t*, zarnet_context* c) {
            const auto it = texts.find(U32(c->r4));
            c->r2 = guest(it == texts.end() ? kDefaultText : it->second);
        });
        fake(0x80009628, [this](uint8_t*, zarnet_context* c) {
            for (const auto& m : fixed_block()) marker(c, m);
        });
        spy(0x800F1F30, 0, [this](const Spied& s, zarnet_context* c) {
            const uint32_t r = record_of(s.a[1]);
            if (r != 0) marker(c, image_load(s.a[1]));
            c->r2 = guest(r);
        });
        spy(0x800F2298, 0, [this](const Spied& s, zarnet_context* c) {
            const uint32_t r = record_of(s.a[3]);
            if (r != 0) marker(c, band_load(s.a[3], int32_t(s.a[1])));
            c->r2 = guest(r);
        });
        spy(0x800F2C58, 5, [this](const Spied& s, zarnet_context* c) { marker(c, tile_load(s.stack[1], s.stack[3])); });
        spy(0x800E7768, 5, [this](const Spied&, zarnet_context* c) { marker(c, rectangles()); });
        spy(0x800E7D34, 6, [this](const Spied&, zarnet_context* c) { marker(c, scaled_quads()); });
        spy(0x800E8E9C, 3, [this](const Spied& s, zarnet_context* c) { marker(c, drawn_text(s.a[1])); });
        spy(0x800E8B6C, 3, [this](const Spied& s, zarnet_context* c) { marker(c, drawn_picture(s.a[1])); });
        // The main segment's text slots.
        fake(0x80006E20, [this](uint8_t*, zarnet_context* c) {
            const uint32_t k0 = U32(c->r4), k1 = U32(c->r5);
            c->r2 = 0;
            if (k0 == 0 || k1 == 0) return;
            for (uint32_t i = 0; i < 40; ++i) {
                const uint32_t slot = w32(pm::kTextSlots) + 88 * i;
                if (w32(slot + 0x50) == k0 && w32(slot + 0x54) == k1) {
                    c->r2 = guest(slot);
                    return;
                }
            }
            for (uint32_t i = 0; i < 40; ++i) {
                const uint32_t slot = w32(pm::kTextSlots) + 88 * i;
                if (w32(slot + 0x50) != 0) continue;
                w32(slot + 0x50, k0);
                w32(slot + 0x54, k1);
                for (uint32_t b = 0; b < 80; ++b) w8(slot + b, 0);
                w8(slot, 0xFF);
                c->r2 = guest(slot);
                return;
            }
        });
        fake(0x80006C64, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kDigits + (U32(c->r4) & 15)); });
        fake(0x80008424, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(format_number(c)); });
        fake(0x800086D0, [this](uint8_t*, zarnet_context* c) {
            const auto it = widths.find(U32(c->r4));
            c->r2 = guest(uint32_t(it != widths.end() ? it->second : 6 * int32_t(string_at(U32(c->r4)).size())));
        });
        fake(0x80006DC8, [this](uint8_t*, zarnet_context* c) {
            uint32_t at = U32(c->r4);
            for (int32_t n = int32_t(U32(c->r5)); n > 0;) {
                const int32_t step = std::min(n, 35);
                w8(at++, 0x23);
                w8(at++, uint8_t(step < 10 ? '0' + step : 'A' + step - 10));
                n -= step;
            }
            w8(at, 0);
            c->r2 = guest(at);
        });
        const auto entry = [this](uint32_t offset) {
            return [this, offset](uint8_t*, zarnet_context* c) {
                const auto it = entries.find({U32(c->r4), U32(c->r5)});
                c->r2 = guest(it == entries.end() ? 0 : it->second + offset);
            };
        };
        fake(0x80009A7C, entry(0));
        fake(0x80009B10, entry(25));
        fake(0x8000A524, [](uint8_t*, zarnet_context* c) { c->r2 = (U32(c->r4) & 0xF00) != 0xC00 ? 1 : 0; });
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = w16(pm::kGameState) & 15; });
        fake(0x8011DBD4, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(participant_texts[U32(c->r4) & 3]); });
        fake(0x8011DC08, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(participant_names[U32(c->r4) & 3]); });
        fake(0x8015BF60, [this](uint8_t*, zarnet_context* c) { c->r2 = w8(0x80170994 + 4 * (U32(c->r4) & 0x7F)); });
        // The name trampolines: v0 = the record names, then the resume point.
        for (const auto& names : {std::pair{0x8009FE34u, 0x80127580u}, std::pair{0x8009FE48u, 0x801275DCu},
                                  std::pair{0x8009FE5Cu, 0x80127644u}}) {
            const uint32_t resume = names.second;
            fake(names.first, [this, resume](uint8_t* r, zarnet_context* c) {
                c->r2 = guest(w32(kRelocatedBase) - 440);
                get_function(int32_t(resume))(r, c);
            });
        }
    }

    // The number writer with format flags 0 and 0x80 (at least two digits,
    // the byte after the digit table before the last, the suffix at
    // 0x8004A9B0).
    uint32_t format_number(zarnet_context* c) {
        uint32_t at = U32(c->r4);
        uint32_t value = U32(c->r5);
        const uint32_t mode = U32(c->r6) & 0x8C0;
        if (value & 0x200000) {
            value = (0u - value) & 0x3FFFFF;
            w8(at++, 0x2D);
        }
        std::string digits = std::to_string(value);
        if (mode == 0x80 && digits.size() < 2) digits = "0" + digits;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (mode == 0x80 && i + 1 == digits.size()) w8(at++, w8(kDigits + 16));
            w8(at++, w8(kDigits + uint32_t(digits[i] - '0')));
        }
        if (mode == 0x80) {
            for (uint32_t s = 0x8004A9B0; w8(s) != 0; ++s) w8(at++, w8(s));
        }
        w8(at, 0);
        return at;
    }

    // ---- the draw harness ------------------------------------------------------

    struct KindRoutine {
        uint8_t high;
        uint32_t vram;
        TranslatedFunc* func;
    };
    static const std::vector<KindRoutine>& kind_table() {
        static const std::vector<KindRoutine> table = {
            {0x06, 0x801351EC, func_801351EC}, {0x07, 0x8013EC84, func_8013EC84}, {0x08, 0x8012E8DC, func_8012E8DC},
            {0x09, 0x8012EF90, func_8012EF90}, {0x0B, 0x80142848, func_80142848}, {0x0C, 0x8012E280, func_8012E280},
            {0x10, 0x80136B90, func_80136B90}, {0x11, 0x80138288, func_80138288}, {0x12, 0x80137E64, func_80137E64},
            {0x13, 0x80136540, func_80136540}, {0x14, 0x80137174, func_80137174}, {0x15, 0x8013772C, func_8013772C},
            {0x21, 0x8012FB1C, func_8012FB1C}, {0x24, 0x8012FBE4, func_8012FBE4}, {0x30, 0x8012D93C, func_8012D93C},
            {0x31, 0x80132B24, func_80132B24}, {0x32, 0x8012F51C, func_8012F51C}, {0x33, 0x80132B68, func_80132B68},
            {0x34, 0x80132C78, func_80132C78}, {0x51, 0x8013A278, func_8013A278}, {0x54, 0x8013B540, func_8013B540},
            {0x55, 0x8013B9B4, func_8013B9B4}, {0x57, 0x8013BE18, func_8013BE18}, {0x58, 0x8013D0CC, func_8013D0CC},
            {0x59, 0x8013D0CC, func_8013D0CC}, {0x5A, 0x8013D0CC, func_8013D0CC}, {0x5B, 0x8013D0CC, func_8013D0CC},
            {0x5C, 0x8013DBA8, func_8013DBA8}, {0x62, 0x80135694, func_80135694}, {0x64, 0x801344E8, func_801344E8},
            {0x65, 0x80135CFC, func_80135CFC}, {0x66, 0x80138D28, func_80138D28}, {0x67, 0x80138ED0, func_80138ED0},
            {0x68, 0x8013FE10, func_8013FE10}, {0x69, 0x801414E4, func_801414E4}, {0x6C, 0x801414E4, func_801414E4},
            {0x6A, 0x8013F368, func_8013F368}, {0x6B, 0x80142654, func_80142654}, {0x6D, 0x80142544, func_80142544},
            {0x73, 0x80130128, func_80130128}, {0x74, 0x801308E8, func_801308E8}, {0x75, 0x80130BF4, func_80130BF4},
            {0x78, 0x801318C0, func_801318C0}, {0x79, 0x80131030, func_80131030}, {0x7A, 0x801318FC, func_801318FC},
            {0x7B, 0x80132308, func_80132308}, {0x7C, 0x80132D9C, func_80132D9C}, {0x7D, 0x8013394C, func_8013394C},
            {0x81, 0x8012E500, func_8012E500}, {0x82, 0x8013DEC8, func_8013DEC8}, {0x83, 0x8013242C, func_8013242C},
            {0x84, 0x801325C0, func_801325C0}, {0xF0, 0x80134E94, func_80134E94}, {0xF1, 0x80134E94, func_80134E94},
            {0xF2, 0x80134E94, func_80134E94}, {0xF3, 0x80134E94, func_80134E94},
        };
        return table;
    }
    static const KindRoutine* routine_of(uint8_t high) {
        for (const auto& k : kind_table()) {
            if (k.high == high) return &k;
        }
        return nullptr;
    }

    // Draws `object` into the list of `cell` through the scene-object draw
    // dispatcher.
    void dispatch(uint32_t object, uint32_t cell = kCell) {
        reset_context();
        arg(0, cell), arg(1, object), arg(2, object);
        EXPECT_TRUE(run(func_801197D8));
    }
};

// ---- draw routines over spied builders ------------------------------------------------

// A call of the texture builder: the image, the pairs as it was handed
// them, the first slot and the minimum width.
struct Handed {
    uint32_t image;
    int32_t x0, x1, y0, y1, slot, min;
    bool operator==(const Handed&) const = default;
};
inline void PrintTo(const Handed& h, std::ostream* os) {
    *os << std::hex << h.image << std::dec << " (" << h.x0 << ".." << h.x1 << ", " << h.y0 << ".." << h.y1
        << ") slot " << h.slot << " min " << h.min;
}
// A whole image over a box.
struct Whole {
    uint32_t key;
    int32_t x0, x1, y0, y1;
    bool operator==(const Whole&) const = default;
};
inline void PrintTo(const Whole& w, std::ostream* os) {
    *os << "image " << w.key << " (" << w.x0 << ".." << w.x1 << ", " << w.y0 << ".." << w.y1 << ")";
}
struct Rect {
    int32_t left, right, top, bottom;
};
// Marker commands of the spied builders.
inline DlCommand texture(uint32_t image) { return {0xCEB40000, image}; }
inline DlCommand whole(uint32_t key) { return {0x35090000, key}; }

// The kit with the texture builder and the whole-image routine spied: each
// keeps its arguments and appends one marker command. Text images by id
// and numbered images come from the resource cache's records (keys id and
// 0xC0000000 | n).
class PrematchDrawn : public PrematchTest {
protected:
    std::vector<Handed> textures;
    std::vector<Whole> wholes;

    void SetUp() override {
        PrematchTest::SetUp();
        spy(0x8012CEB4, 2, [this](const Spied& s, zarnet_context* c) {
            textures.push_back({s.a[1], int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                                int32_t(w32(s.a[3] + 4)), s.stack[0], s.stack[1]});
            marker(c, texture(s.a[1]));
            c->r2 = 4;
        });
        spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) {
            wholes.push_back({s.a[1], int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                              int32_t(w32(s.a[3] + 4))});
            marker(c, whole(s.a[1]));
        });
        fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(U32(c->r4))); });
        fake(0x800F0E44, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(0xC0000000 | U32(c->r4))); });
        w16(pm::kHighlightPhase, 5);
    }
    // A new frame with nothing recorded.
    void clear() {
        begin_frame();
        textures.clear();
        wholes.clear();
        calls.clear();
        spied.clear();
    }
    // A descriptor of drawn width v for `key`.
    uint32_t drawn(uint32_t key, int16_t v) { return descriptor(key, 128, 12, v); }
    // head, the fixed block, tail.
    static std::vector<DlCommand> with_block(std::vector<DlCommand> head, const std::vector<DlCommand>& tail) {
        for (const auto& c : fixed_block()) head.push_back(c);
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }
    // The box moved by direction index d.
    Rect moved(Rect b, int32_t d) const {
        const Offsets o = offsets(d);
        return {b.left + o.left, b.right + o.right, b.top + o.top, b.bottom + o.bottom};
    }
    static Whole whole_at(uint32_t key, Rect b) { return {key, b.left, b.right, b.top, b.bottom}; }
    static Handed handed(uint32_t image, Rect b, int32_t min) { return {image, b.left, b.right, b.top, b.bottom, 0, min}; }
};

} // namespace prematch_test
