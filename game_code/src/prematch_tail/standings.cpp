// All-play-all standings of the pre-match tail (ovl_c): every pair of the n
// entries meets once. The points of each entry, which entries have made sure
// of first place or can no longer reach it while matches remain, the ranking
// list, and what one pending match would change.
//
// The result tables are 120 halfwords (one per pair) on the routines' guest
// frames. n comes from a halfword nothing checks, so the table routines take
// at most 16 entries (the 120 pairs the tables hold), and every variable
// shift uses its amount & 31 as the console does.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(80032220);
GAME_DECL(800F6474);
GAME_DECL(8011CA24);
GAME_DECL(801681EC);

namespace {

constexpr uint32_t kEntryCount = 0x800A4170; // halfword
constexpr uint32_t kPairResults = 0x800A3180; // 8-byte records, result byte +3
constexpr uint32_t kPoints = 0x800A43DC;      // bytes
constexpr int32_t kPairs = 120, kMaxEntries = 16;
constexpr uint32_t kTableBytes = 2 * kPairs;

enum Code : uint16_t { kUnplayed = 0, kLowerWon = 1, kHigherWon = 2, kDraw = 3 };

int32_t entries(const uint8_t* rdram) { return s16(rdram, kEntryCount); }
int32_t table_entries(const uint8_t* rdram) { return std::min(entries(rdram), kMaxEntries); }
uint32_t shl(uint32_t v, int32_t amount) { return v << (uint32_t(amount) & 31); }

int32_t pair(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t j) {
    return PM_CALL(800F6474, uint32_t(i), uint32_t(j));
}
bool in_table(int32_t p) { return p >= 0 && p < kPairs; }
uint16_t get(const uint8_t* rdram, uint32_t t, int32_t p) { return in_table(p) ? u16(rdram, t + 2 * uint32_t(p)) : 0; }
void set(uint8_t* rdram, uint32_t t, int32_t p, uint16_t code) {
    if (in_table(p)) put16(rdram, t + 2 * uint32_t(p), code);
}

// The code that makes entry `winner` of the pair (winner, other) win.
uint16_t win_for(int32_t winner, int32_t other) { return winner < other ? kLowerWon : kHigherWon; }

// Fills the unplayed pairs of entry k in table t: k wins them or loses them.
// The number filled.
int32_t fill(uint8_t* rdram, zarnet_context* ctx, uint32_t t, int32_t n, int32_t k, bool wins) {
    int32_t filled = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (j == k) continue;
        const int32_t p = pair(rdram, ctx, k, j);
        if (get(rdram, t, p) != kUnplayed) continue;
        set(rdram, t, p, wins ? win_for(k, j) : win_for(j, k));
        ++filled;
    }
    return filled;
}

void points_of(uint8_t* rdram, zarnet_context* ctx, uint32_t t, int32_t n, int32_t* points) {
    for (int32_t i = 0; i < n; ++i) {
        points[i] = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const uint16_t r = get(rdram, t, pair(rdram, ctx, i, j));
            if ((r == kLowerWon && i < j) || (r == kHigherWon && i > j)) points[i] += 2;
            else if (r == kDraw) points[i] += 1;
        }
    }
}

// True when some pair of the first n entries has not been played.
bool pending(uint8_t* rdram, zarnet_context* ctx, int32_t n) {
    for (int32_t i = 0; i < n - 1; ++i)
        for (int32_t j = i; j < n; ++j)
            if (PM_CALL(8011CA24, uint32_t(i), uint32_t(j)) == 0) return true;
    return false;
}

// The results as a table at t.
void results_table(uint8_t* rdram, uint32_t t) {
    for (int32_t k = 0; k < kPairs; ++k) put16(rdram, t + 2 * uint32_t(k), u8(rdram, kPairResults + 8 * uint32_t(k) + 3));
}

struct Ranked {
    int32_t points[kMaxEntries];
    int32_t entry[kMaxEntries];
};

// Points and entry numbers sorted together, most points first.
Ranked ranked(const uint8_t* rdram, int32_t n) {
    Ranked r{};
    for (int32_t i = 0; i < n; ++i) {
        r.points[i] = u8(rdram, kPoints + uint32_t(i));
        r.entry[i] = i;
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (r.points[j] > r.points[i]) {
                std::swap(r.points[i], r.points[j]);
                std::swap(r.entry[i], r.entry[j]);
            }
    return r;
}

int32_t test_table(uint8_t* rdram, zarnet_context* ctx, uint32_t t, uint32_t mode) {
    return PM_CALL(801681EC, t, mode);
}

// Frames of the routines that keep a result table; the what-if routine's
// table sits at +16.
constexpr uint32_t kTestFrame = 1008, kFirstCopy = 0x18, kSecondCopy = 0x108;
constexpr uint32_t kTableFrame = 0x118, kOwnTable = 0x10;

} // namespace

// Recounts every entry's points from the recorded results.
GAME_FUNC(ovl_c, 80168110, 0xDC) {
    const auto f = enter(rdram, ctx, 0x28);
    const int32_t n = entries(rdram);
    for (int32_t i = 0; i < n; ++i) {
        int32_t points = 0;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t r = PM_CALL(8011CA24, uint32_t(j), uint32_t(i));
            if (r == 1) points += 2;
            else if (r == 3) points += 1;
        }
        put8(rdram, kPoints + uint32_t(i), uint8_t(points));
    }
    leave(rdram, ctx, f);
}

// a0 a result table, a1 the mode. Mode 0: bit k when k stays ahead of every
// other entry even losing all its remaining matches (ties count against k
// unless both are finished). Mode 1: bit k when k ends below some entry
// even winning all its remaining matches. Entries 0-7 only.
GAME_FUNC(ovl_c, 801681EC, 0x530) {
    const uint32_t table = U32(ctx->r4), mode = U32(ctx->r5);
    const auto f = enter(rdram, ctx, kTestFrame);
    const uint32_t t1 = f.sp + kFirstCopy, t2 = f.sp + kSecondCopy;
    const int32_t n = table_entries(rdram);
    uint32_t mask = 0;
    int32_t points[kMaxEntries];
    for (int32_t k = 0; k < n; ++k) {
        PM_CALL(80032220, table, t1, kTableBytes);
        const int32_t ck = fill(rdram, ctx, t1, n, k, mode == 1);
        if (mode == 0) mask |= shl(1, k);
        for (int32_t m = 0; m < n; ++m) {
            if (m == k) continue;
            PM_CALL(80032220, t1, t2, kTableBytes);
            const int32_t cm = fill(rdram, ctx, t2, n, m, mode == 0);
            points_of(rdram, ctx, t2, n, points);
            if (mode == 1) {
                if (points[k] < points[m]) mask |= shl(1, k);
            } else if (((ck != 0 || cm != 0) && points[m] >= points[k]) || (ck == 0 && cm == 0 && points[m] > points[k])) {
                mask &= ~shl(1, k);
            }
        }
    }
    leave(rdram, ctx, f);
    ctx->r2 = S32(mask & 0xFF);
}

// v0 = 1 while some pair has not been played.
GAME_FUNC(ovl_c, 8016871C, 0xA0) {
    const auto f = enter(rdram, ctx, 0x28);
    const bool open = pending(rdram, ctx, entries(rdram));
    leave(rdram, ctx, f);
    ctx->r2 = open ? 1 : 0;
}

// The standings word. While matches remain: the entries sure of first place
// in the low half with the complement over entries 0-n in the high half, or,
// when none is sure, the entries out of reach in the high half. Once all are
// played: the leaders in the low half, the runners-up in the high half.
GAME_FUNC(ovl_c, 801687BC, 0x290) {
    const auto f = enter(rdram, ctx, kTableFrame);
    const int32_t n = table_entries(rdram);
    uint32_t word = 0;
    if (n > 1 && pending(rdram, ctx, n)) {
        const uint32_t t = f.sp + kOwnTable;
        results_table(rdram, t);
        const uint32_t m = uint32_t(test_table(rdram, ctx, t, 0));
        if (m != 0) word = m | (~(m | shl(0xFFFFFFFF, n + 1)) << 16);
        else word = uint32_t(test_table(rdram, ctx, t, 1)) << 16;
    } else if (n > 0) {
        const Ranked r = ranked(rdram, n);
        const int32_t top = r.points[0];
        int32_t second = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (r.points[i] == top) word |= shl(1, r.entry[i]);
            else if (second < 0 || r.points[i] == second) {
                second = r.points[i];
                word |= shl(1, 16 + r.entry[i]);
            }
        }
    }
    leave(rdram, ctx, f);
    ctx->r2 = S32(word);
}

// v0 = the number of bits set among bits 0 .. n-1 of a0.
GAME_FUNC(ovl_c, 80168A4C, 0x44) {
    const uint32_t mask = U32(ctx->r4);
    const int32_t n = std::min(entries(rdram), 32);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) count += (mask >> i) & 1;
    ctx->r2 = count;
}

// The ranking list at a0: n (rank, entry) byte pairs, equal points sharing
// a rank (1, 1, 3, ...).
GAME_FUNC(ovl_c, 80168A90, 0x144) {
    const uint32_t out = U32(ctx->r4);
    const int32_t n = table_entries(rdram);
    const Ranked r = ranked(rdram, n);
    int32_t rank = 1;
    for (int32_t h = 0; h < n; ++h) {
        if (h > 0 && r.points[h] < r.points[h - 1]) rank = h + 1;
        put8(rdram, out + 2 * uint32_t(h), uint8_t(rank));
        put8(rdram, out + 2 * uint32_t(h) + 1, uint8_t(r.entry[h]));
    }
}

// What the pending match of a0 and a1 would decide: the clinch and
// elimination masks when a0 wins (bytes 0, 1) and when a1 wins (bytes 2, 3).
// 0 when the match is played or the pair is not in the table.
GAME_FUNC(ovl_c, 80168BD4, 0x16C) {
    const int32_t a = int32_t(U32(ctx->r4)), b = int32_t(U32(ctx->r5));
    const auto f = enter(rdram, ctx, kTableFrame);
    const int32_t p = pair(rdram, ctx, a, b);
    uint32_t word = 0;
    if (in_table(p) && u8(rdram, kPairResults + 8 * uint32_t(p) + 3) == 0) {
        const uint32_t t = f.sp + kOwnTable;
        results_table(rdram, t);
        set(rdram, t, p, win_for(a, b));
        const uint32_t c0 = uint32_t(test_table(rdram, ctx, t, 0)), e0 = uint32_t(test_table(rdram, ctx, t, 1));
        set(rdram, t, p, win_for(b, a));
        const uint32_t c1 = uint32_t(test_table(rdram, ctx, t, 0)), e1 = uint32_t(test_table(rdram, ctx, t, 1));
        word = (c0 & 0xFF) | (e0 & 0xFF) << 8 | (c1 & 0xFF) << 16 | e1 << 24;
    }
    leave(rdram, ctx, f);
    ctx->r2 = S32(word);
}
