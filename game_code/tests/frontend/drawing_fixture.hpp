// Fixture of the front-end overlay's 2D drawing tests: a display-list cell
// over a list buffer, the real resource cache with image resources and text
// objects made by the test, and fakes of the main segment's text builder,
// text release and text set-up block.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL(800F0C40);
GAME_DECL(800F0C80);

namespace drawing_test {

using namespace game_test;

constexpr uint32_t kCell = 0x80200000;
constexpr uint32_t kList = 0x80210000;
constexpr uint32_t kCache = 0x801181E0;
constexpr uint32_t kBlockAppender = 0x80009628;
constexpr uint32_t kTextBuilder = 0x80008EBC;
constexpr uint32_t kTextRelease = 0x80009278;

// What the fake of the text set-up block appends: seven marked commands.
inline std::vector<DlCommand> text_block() {
    std::vector<DlCommand> out;
    for (uint32_t i = 0; i < 7; ++i) out.push_back({0xBB000000 | i, 0xB10C});
    return out;
}

// A textured rectangle, a vertex quad and a G_DL, read back from words.
struct Rect {
    int32_t ulx, uly, lrx, lry;
    bool operator==(const Rect&) const = default;
};
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.ulx << "," << r.uly << ")-(" << r.lrx << "," << r.lry << ")";
}
struct Quad {
    int32_t x0, y0, x1, y1; // corners of vertex slots v and v+3
    int32_t s0, t0, s1, t1;
    bool operator==(const Quad&) const = default;
};
inline void PrintTo(const Quad& q, std::ostream* os) {
    *os << "(" << q.x0 << "," << q.y0 << ")-(" << q.x1 << "," << q.y1 << ") texels (" << q.s0 << "," << q.t0
        << ")-(" << q.s1 << "," << q.t1 << ")";
}

inline std::vector<Rect> rects_of(const std::vector<DlCommand>& list) {
    std::vector<Rect> out;
    for (const auto& c : list) {
        if (c.w0 >> 24 != 0xE4) continue;
        out.push_back({int32_t((c.w1 >> 14) & 0x3FF), int32_t((c.w1 >> 2) & 0x3FF), int32_t((c.w0 >> 14) & 0x3FF),
                       int32_t((c.w0 >> 2) & 0x3FF)});
    }
    return out;
}

// Each G_QUAD with the corners and texels the G_MODIFYVTX commands before
// it gave its first and last vertex.
inline std::vector<Quad> quads_of(const std::vector<DlCommand>& list) {
    std::vector<Quad> out;
    for (size_t i = 8; i < list.size(); ++i) {
        if (list[i].w0 >> 24 != 0x07) continue;
        const auto x = [](uint32_t w) { return int32_t(w) >> 18; };
        const auto y = [](uint32_t w) { return int32_t(int16_t(uint16_t(w))) >> 2; };
        const auto s = [](uint32_t w) { return int32_t(w) >> 21; };
        const auto t = [](uint32_t w) { return int32_t(int16_t(uint16_t(w))) >> 5; };
        const DlCommand& p0 = list[i - 8];
        const DlCommand& p3 = list[i - 5];
        const DlCommand& t0 = list[i - 4];
        const DlCommand& t3 = list[i - 1];
        out.push_back({x(p0.w1), y(p0.w1), x(p3.w1), y(p3.w1), s(t0.w1), t(t0.w1), s(t3.w1), t(t3.w1)});
    }
    return out;
}

inline size_t count_of(const std::vector<DlCommand>& list, uint8_t opcode) {
    size_t n = 0;
    for (const auto& c : list) n += (c.w0 >> 24) == opcode;
    return n;
}

class DrawingTest : public GameCodeTest {
protected:
    // Text object records the text builder answers, by key.
    std::map<uint32_t, uint32_t> texts;
    uint32_t next_cache_entry = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kCell, kList);
        ASSERT_TRUE(run(func_800F0C40));
        fake(kBlockAppender, [](uint8_t* r, zarnet_context* c) {
            const uint32_t cell = U32(c->r4);
            uint32_t at = zarnet_mem::read_u32(r, c->r4);
            for (const auto& cmd : text_block()) {
                zarnet_mem::write_u32(r, guest(at), cmd.w0);
                zarnet_mem::write_u32(r, guest(at + 4), cmd.w1);
                at += 8;
            }
            zarnet_mem::write_u32(r, guest(cell), at);
        });
        fake(kTextBuilder, [this](uint8_t*, zarnet_context* c) {
            const auto it = texts.find(U32(c->r4));
            c->r2 = it == texts.end() ? 0 : guest(it->second);
        });
        fake(kTextRelease);
        fake(0x800092DC);
    }

    // The commands written behind the cell, and their size.
    std::vector<DlCommand> list() const { return read_display_list(rdram, kList, w32(kCell)); }
    uint32_t written() const { return w32(kCell) - kList; }

    // Every cache entry free again.
    void reset_cache() {
        ASSERT_TRUE(run(func_800F0C40));
        next_cache_entry = 0;
    }

    // A ROM file that the loader has brought in: its cache entry is ready.
    void ready_file(uint32_t number, uint32_t data) {
        const uint32_t e = kCache + 16 * next_cache_entry++;
        w32(e, number);
        w32(e + 4, data);
        w32(e + 8, 2);
        w32(e + 12, 0);
    }

    // An image resource at `at`: header, palette of n colours, texels.
    void make_image(uint32_t at, uint16_t width, uint16_t height, uint8_t depth, uint16_t colours) {
        w16(at + 4, width);
        w16(at + 6, height);
        w8(at + 8, depth);
        w16(at + 10, colours);
    }

    // A text object record at `record` that the text builder answers for
    // `key`: image address, row length, height, width.
    void make_text(uint32_t key, uint32_t record, uint32_t image, int16_t row_length, int16_t height,
                   int16_t width) {
        texts[key] = record;
        w32(record, key);
        w32(record + 4, image);
        w16(record + 0xC, uint16_t(row_length));
        w16(record + 0xE, uint16_t(height));
        w16(record + 0x10, uint16_t(width));
    }
};

} // namespace drawing_test
