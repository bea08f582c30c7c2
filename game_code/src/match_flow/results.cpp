// The end of a match: event bits turned into results, the decision at the
// time limit or after an elimination, the result record with its tallies and
// entrants, the drawn result of a match decided without play, and the slot
// queries of the on-screen routines.
#include <algorithm>
#include <cstdio>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
namespace result_frame = game_code::ovl_d_frames::result;
namespace pick_frame = game_code::ovl_d_frames::bucket_pick;

// Turns event bits in the wrestlers' records into results and can also draw a result without play.
// Event handling marks the loser out, tests whether the match ends and, for eliminations or the
// time limit, lets the decision routine sort the wrestlers into two sides. The drawn path picks
// slots by rating, then a result kind, a finishing move and a time. Both paths end in the same
// recorder, which fills the result table, marks winners and losers and brings waiting entrants
// into losers' slots. Arguments and results travel in the context registers, so r2 has to be set
// after the last call, and slot lists sit in stack memory padded with -1.
GAME_DECL_IN(8012B278, ovl_d);

namespace {

int32_t list_entry(const uint8_t* rdram, uint32_t list, int32_t k) { return s32(rdram, list + 4 * uint32_t(k)); }
// Writes one word per entry and no terminator of its own. The recorder reads two words of a
// winning list and three of a losing list, so callers pad with -1 up to those lengths.
void set_list(uint8_t* rdram, uint32_t list, std::initializer_list<int32_t> entries) {
    uint32_t a = list;
    for (int32_t e : entries) put32(rdram, a, uint32_t(e)), a += 4;
}
uint16_t events(const uint8_t* rdram, int32_t i) { return u16(rdram, record_of(i) + W::kFlags68); }
bool out(const uint8_t* rdram, int32_t i) { return (events(rdram, i) & 0x1) != 0; }
// The recorder can set this bit on a loser's slot, so the answer for a slot may change once a
// result has been recorded. The tallies use it to choose between two sets of counters.
bool planner_driven(const uint8_t* rdram, int32_t i) { return (u8(rdram, record_of(i) + W::kControl) & 0x4) != 0; }
bool takes_part(const uint8_t* rdram, int32_t i) { return (u8(rdram, record_of(i) + W::kControl) & 0x8) != 0; }
// Bit 0x1 is set when a new entrant has been given the slot, 0x4 when the slot has reached the
// last entrant of its own range, and 0x8 adds a per-slot bit to the result word.
uint8_t switches(const uint8_t* rdram, int32_t i) { return u8(rdram, record_of(i) + W::kSwitch); }
bool at_edge(const uint8_t* rdram, int32_t i) { return (u16(rdram, record_of(i) + W::kFlagsA) & 0x20) != 0; }
int16_t state_of(const uint8_t* rdram, int32_t i) { return s16(rdram, record_of(i) + W::kState); }
int32_t value_of(const uint8_t* rdram, int32_t i) { return s16(rdram, record_of(i) + W::kValue); }
uint32_t score_of(const uint8_t* rdram, int32_t i) { return u16(rdram, kScores + 2 * uint32_t(i)); }

// Takes the event bit and keeps a copy of the halfword from before.
void take_event(uint8_t* rdram, int32_t i, uint16_t bit) {
    const uint32_t r = record_of(i);
    // The copy has to come before the clear, so that kOut still shows the event bit that the
    // wrestler's flags lose on the next line.
    put16(rdram, r + kOut, u16(rdram, r + W::kFlags68));
    and16(rdram, r + W::kFlags68, uint16_t(~bit));
}

// This is more than a query: the called routine first marks wrestler i as out and then applies the
// option rules, so calling it changes the counts that later checks see.
bool match_over(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    args(ctx, uint32_t(i));
    GAME_CALL(80129428);
    return U32(ctx->r2) != 0;
}

void add_tallies(uint8_t* rdram, zarnet_context* ctx, uint32_t winners, uint32_t losers, uint32_t code) {
    args(ctx, winners, losers, code);
    GAME_CALL(8012B8C8);
}

} // namespace

// ---- end events and the decision ---------------------------------------------------------

// Turns event bit a0 of the wrestlers' +0x68 into results; v0 = 1 when a
// final result was recorded (in the elimination path the decision's result).
GAME_FUNC(ovl_d, 8012901C, 0x40C) {
    const uint16_t bit = uint16_t(arg_of(ctx, 0));
    Frame frame(ctx, 48);
    // The winning list takes the 8 bytes at 0x10 and ends where the losing list begins; a third
    // winner would overwrite the first loser.
    const uint32_t winners = frame.at(0x10), losers = frame.at(0x18);
    uint32_t code = 0;
    // Maps the event bit to the result code that the recorder and the tallies test. A bit outside
    // this table leaves code 0 and still runs through the general loop at the end.
    switch (bit) {
    case 0x8: code = 0x2000; break;
    case 0x40: code = 0x8000; break;
    case 0x20: code = 0x1000; break;
    case 0x10: code = 0x10000; break;
    case 0x100: code = 0x400; break;
    case 0x200: code = 0x800000; break;
    default: break;
    }
    ctx->r2 = 0;
    if (code == 0x400) {
        // Only the first slot in order with the bit is handled, as a sole winner without losers.
        // The code already carries 0x100000, the mark of a final result, and the tallies are left
        // alone.
        for (int32_t i = 0; i < 4; ++i) {
            if (!(events(rdram, i) & bit)) continue;
            and16(rdram, record_of(i) + W::kFlags68, uint16_t(~bit));
            set_list(rdram, winners, {i, -1});
            set_list(rdram, losers, {-1, -1, -1});
            record_result(rdram, ctx, winners, losers, 0x100400, 0);
            ctx->r2 = 1;
            return;
        }
        ctx->r2 = 0;
        return;
    }
    if (code == 0x10000) {
        bool any = false;
        for (int32_t i = 0; i < 4; ++i) any = any || (events(rdram, i) & bit);
        if (!any) return;
        // The elimination waits until no remaining wrestler blocks it. One at the edge blocks
        // unless a new entrant is pending, his state is 167 or he has the event himself; one not
        // at the edge blocks only with height class 2. Returning here leaves the event bits set
        // for a later call.
        for (int32_t i = 0; i < 4; ++i) {
            if (!takes_part(rdram, i) || out(rdram, i)) continue;
            const bool blocks = at_edge(rdram, i) ? !(switches(rdram, i) & 1) && state_of(rdram, i) != 167 &&
                                                        !(events(rdram, i) & 0x10)
                                                  : u8(rdram, record_of(i) + W::kHeightClass) == 2;
            if (blocks) {
                ctx->r2 = 0;
                return;
            }
        }
        // The tallies get their own pass before any loser is marked out. If slots 0 and 1 hold
        // each other and both have the event, each is still credited as a wrestler in the match;
        // recording slot 0 first would make him count as already out when his win over slot 1 is
        // added.
        for (int32_t i = 0; i < 4; ++i) {
            if (!(events(rdram, i) & bit)) continue;
            set_list(rdram, winners, {s32(rdram, record_of(i) + W::kHolder), -1});
            set_list(rdram, losers, {i, -1, -1});
            add_tallies(rdram, ctx, winners, losers, 0x10000);
        }
        int32_t last = -1;
        for (int32_t i = 0; i < 4; ++i) {
            if (!(events(rdram, i) & bit)) continue;
            take_event(rdram, i, bit);
            set_list(rdram, winners, {s32(rdram, record_of(i) + W::kHolder), -1});
            set_list(rdram, losers, {i, -1, -1});
            // The last argument is 0 because the pass above has already added these tallies; a 1
            // would count them twice.
            record_result(rdram, ctx, winners, losers, 0x10000, 0);
            last = i;
        }
        // At least one event was found above, so last names a real slot. The recorder has marked
        // the other losers out already, so one check after the loop covers them all.
        if (!match_over(rdram, ctx, last)) {
            ctx->r2 = 0;
            return;
        }
        const int32_t r = decide(rdram, ctx, 0x10000);
        if (r == 1) sound_effect(rdram, ctx, 1);
        // The result is written again because the sound call may have changed r2.
        ctx->r2 = S32(r);
        return;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (!(events(rdram, i) & bit)) continue;
        take_event(rdram, i, bit);
        const int32_t winner = s32(rdram, record_of(i) + W::kHolder);
        set_list(rdram, winners, {winner, -1});
        set_list(rdram, losers, {i, -1, -1});
        // The check comes before the recorder because recording may hand the slot to the next
        // entrant and advance the queue. With next 4 and count 5 the check sees an entrant waiting
        // and the match goes on; after recording, next would be 5 and the queue would look empty.
        if (match_over(rdram, ctx, i)) {
            // Adding 0x100000 makes the recorder fill the summary as well, so event 0x8 ends as
            // 0x102000. The call after it gets the code without that bit. Slots after this one
            // keep their event bits, as the loop stops here.
            record_result(rdram, ctx, winners, losers, code | 0x100000, 1);
            args(ctx, uint32_t(winner), uint32_t(i), code);
            GAME_CALL(80142340);
            ctx->r2 = 1;
            return;
        }
        record_result(rdram, ctx, winners, losers, code, 1);
    }
    ctx->r2 = 0;
}

// Marks wrestler a0 out; v0 = 1 when the match is over by the option rules.
GAME_FUNC(ovl_d, 80129428, 0x1B8) {
    const int32_t i = int32_t(arg_of(ctx, 0));
    // The mark is set first so that the counts below already treat this wrestler as out.
    or16(rdram, record_of(i) + W::kFlags68, 0x1);
    const uint32_t option = option_word(rdram);
    ctx->r2 = 1;
    // Any of the option bits 0x10000, 0x200 and 0x100 ends the match with the first wrestler out;
    // without them only the entrant-queue option 0x400 can end it here.
    if (option & 0x10300) return;
    ctx->r2 = 0;
    if (!(option & 0x400)) return;
    if (!(option & 0x40000)) {
        // With a shared queue the match goes on while an entrant waits. Once the queue is used up
        // it ends when fewer than two slots are without the out mark.
        if (s32(rdram, kQueueNext) < s32(rdram, kQueueCount)) return;
        int32_t standing = 0;
        for (int32_t j = 0; j < 4; ++j) standing += out(rdram, j) ? 0 : 1;
        ctx->r2 = standing < 2 ? 1 : 0;
        return;
    }
    // Here each slot has its own range of entrants. The match can end only when at least three
    // slots, this one among them, have reached their last entrant. A slot that is out still counts
    // as remaining while a new entrant is pending or its state is 167.
    int32_t last_records = 0, remaining = 0;
    for (int32_t j = 0; j < 4; ++j) {
        last_records += (switches(rdram, j) & 0x4) ? 1 : 0;
        remaining += (!out(rdram, j) || (switches(rdram, j) & 0x1) || state_of(rdram, j) == 167) ? 1 : 0;
    }
    if (last_records < 3 || !(switches(rdram, i) & 0x4)) return;
    ctx->r2 = remaining < 2 ? 1 : 0;
}

// The decision: code 0x10000 (second count, elimination) or 0x4000 (time
// limit) sorts the taking-part wrestlers into two sides and records who won;
// v0 = 1 for a final result, 0 when the decision is withheld.
GAME_FUNC(ovl_d, 801295E0, 0x694) {
    const uint32_t code = arg_of(ctx, 0);
    Frame frame(ctx, 72);
    // Each list has room for four slots. The third is never filled after this and stands for
    // nobody when a draw or a result without a winner is recorded.
    const uint32_t l1 = frame.at(0x10), l2 = frame.at(0x20), l3 = frame.at(0x30);
    for (uint32_t list : {l1, l2, l3}) set_list(rdram, list, {-1, -1, -1, -1});
    const uint32_t option = option_word(rdram), mode = mode_word(rdram);
    int32_t best = 0, worst = 1, top = value_of(rdram, 0), bottom = value_of(rdram, 1);
    uint32_t top_score = 0;
    int32_t c1 = 0, c2 = 0, v1 = 0, v2 = 0;
    uint64_t p1 = 0, p2 = 0;
    bool first = true;
    auto append = [&](uint32_t list, int32_t& count, int32_t i) { put32(rdram, list + 4 * uint32_t(count++), uint32_t(i)); };
    for (int32_t i = 0; i < 4; ++i) {
        if (!in_use(rdram, i) || !takes_part(rdram, i)) continue;
        const int32_t v = value_of(rdram, i);
        const uint32_t s = score_of(rdram, i);
        // With these options the first list takes the wrestlers still in and the second those at
        // the edge, and c1 and c2 are the list lengths. A wrestler at the edge with a new entrant
        // pending, or in state 167, withholds the decision before anything is recorded.
        if (option & 0x10400) {
            if (at_edge(rdram, i) && ((switches(rdram, i) & 1) || state_of(rdram, i) == 167)) {
                ctx->r2 = 0;
                return;
            }
            if (at_edge(rdram, i)) {
                append(l2, c2, i);
            } else {
                append(l1, c1, i);
            }
            if (option & 0x10000) {
                if (v == top && s > top_score) best = i, top_score = s;
                if (v > top) best = i, top = v;
                if (v < bottom) worst = i, bottom = v;
            }
        }
        // One against one: the first slot taking part is side one and the next is side two. From
        // here c1 and c2 count wrestlers at the edge instead of list entries, so a higher count
        // means the losing side.
        if (option & 0x100) {
            const int32_t edge = at_edge(rdram, i) ? 1 : 0;
            if (first) {
                put32(rdram, l1, uint32_t(i));
                v1 = v, p1 = s, c1 += edge;
                first = false;
            } else {
                put32(rdram, l2, uint32_t(i));
                v2 = v, p2 = s, c2 += edge;
            }
        }
        if (option & 0x200) {
            const int32_t edge = at_edge(rdram, i) ? 1 : 0;
            // A slot whose mark mask shares a bit with the option word joins side one, the others
            // side two. The end of the list is searched for because c1 and c2 count edge wrestlers
            // here; values and scores are summed over the side.
            if (u32(rdram, kMarkMasks + 4 * uint32_t(i)) & option) {
                int32_t n = 0;
                while (n < 4 && list_entry(rdram, l1, n) != -1) ++n;
                put32(rdram, l1 + 4 * uint32_t(n), uint32_t(i));
                v1 += v, p1 += s, c1 += edge;
            } else {
                int32_t n = 0;
                while (n < 4 && list_entry(rdram, l2, n) != -1) ++n;
                put32(rdram, l2 + 4 * uint32_t(n), uint32_t(i));
                v2 += v, p2 += s, c2 += edge;
            }
        }
    }
    auto record = [&](uint32_t w, uint32_t l, uint32_t c, uint32_t tallies) { record_result(rdram, ctx, w, l, c, tallies); };
    if (code == 0x10000) {
        if (option & 0x10400) {
            // One wrestler left means a final result in which he beats those in the second list,
            // at most three and thus within what the recorder reads. None left is a draw. With two
            // or more left, the losers are recorded without the final bit and 0 lets the match go
            // on.
            if (c1 == 1) {
                record(l1, l2, 0x110000, 0);
                ctx->r2 = 1;
            } else if (c1 == 0) {
                record(l3, l3, 0x110800, 0);
                ctx->r2 = 1;
            } else {
                record(l3, l2, 0x10000, 0);
                ctx->r2 = 0;
            }
            return;
        }
        if (option & 0x100) {
            // Equal counts mean both or neither is at the edge, which is recorded as a draw.
            // Otherwise the side with the higher count loses, so the lists are passed in reverse
            // when c1 is larger.
            if (c1 == c2) {
                record(l3, l3, 0x120800, 1);
            } else if (c1 > c2) {
                record(l2, l1, 0x110000, 1);
            } else {
                record(l1, l2, 0x110000, 1);
            }
        } else if (option & 0x200) {
            if (c1 != 0 && c2 != 0) {
                record(l3, l3, 0x120800, 1);
            } else {
                if (c1 == 0) record(l1, l2, 0x110000, 1);
                if (c2 == 0) record(l2, l1, 0x110000, 1);
            }
        }
        ctx->r2 = 1;
        return;
    }
    if (code != 0x4000) {
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 1;
    // At the time limit the entrant-queue option gives a draw, and so does a match where neither
    // option 0x800 nor rule 0x4000 asks for a winner. The code joins the final bit, the time limit
    // 0x4000 and the draw bit 0x800.
    if ((option & 0x400) || (!(option & 0x800) && !(mode & 0x4000))) {
        record(l3, l3, 0x104800, 1);
        ctx->r2 = 1;
        return;
    }
    // With the round rules and the counter switched on, the counters of slots 0 and 1 decide
    // first. Equal counters fall through to the comparison of values and scores.
    if ((mode & 0x10000) && s8(rdram, kCounterOn) != 0) {
        const int32_t w0 = s32(rdram, record_of(0) + W::kCounter), w1 = s32(rdram, record_of(1) + W::kCounter);
        if (w0 != w1) {
            if (w0 > w1) {
                record(l1, l2, 0x104400, 1);
            } else {
                record(l2, l1, 0x104400, 1);
            }
            ctx->r2 = 1;
            return;
        }
    }
    // In this mode the lists held everyone by position, so they are replaced by the wrestler with
    // the best value and the one with the worst, and only those two are compared.
    if (option & 0x10000) {
        set_list(rdram, l1, {best, -1, -1, -1});
        set_list(rdram, l2, {worst, -1, -1, -1});
        v1 = value_of(rdram, best), v2 = value_of(rdram, worst);
        p1 = score_of(rdram, best), p2 = score_of(rdram, worst);
    }
    bool second_wins;
    // Values decide first, scores break a tie and a random draw settles a double tie. With values
    // 120 and 120 and scores 30 and 45 the second side wins.
    if (v1 != v2) {
        second_wins = v2 > v1;
    } else if (p1 != p2) {
        second_wins = p2 > p1;
    } else {
        second_wins = chance(rdram, ctx, 500);
    }
    if (second_wins) {
        record(l2, l1, 0x104400, 1);
    } else {
        record(l1, l2, 0x104400, 1);
    }
    ctx->r2 = 1;
}

// ---- the result record and the tallies ---------------------------------------------------------

namespace {

void bring_in(uint8_t* rdram, int32_t e, int32_t k) {
    const uint32_t r = record_of(e);
    put8(rdram, r + kDataIndex, uint8_t(k));
    put16(rdram, r + kEntrant, u16(rdram, kEntrantIds + 2 * uint32_t(k)));
    put32(rdram, tally(e) + 0x18, uint32_t(k));
    // This bit tells the other checks that the slot has a new entrant pending: it withholds the
    // decision, keeps the slot among the remaining ones and stops it from blocking an elimination.
    or8(rdram, r + W::kSwitch, 0x1);
}

// The recorder from the store of the round halfword (v0) on, with s0 = the
// winning list, s1 = the losing list, s2 = the code; closes its frame.
void record_from_round(uint8_t* rdram, zarnet_context* ctx) {
    // The inputs come from saved registers because there are two entries to this code. Both must
    // arrive with the recorder's frame open, the lists and code in r16 to r18 and the round
    // halfword in r2.
    const uint32_t a = U32(ctx->r16), b = U32(ctx->r17), code = U32(ctx->r18);
    const uint32_t option = option_word(rdram);
    put16(rdram, kResultTable + 0x00, uint16_t(U32(ctx->r2)));
    // The clock holds minutes and seconds as big-endian words, so offsets 2 and 6 are their low
    // halves.
    put16(rdram, kResultTable + 0x02, u16(rdram, kMatchClock + 2));
    put16(rdram, kResultTable + 0x04, u16(rdram, kMatchClock + 6));
    const int32_t first_loser = list_entry(rdram, b, 0);
    // A finishing move is kept only for codes with 0x1000 or 0x2000 and a known first loser; other
    // results store 0xFFFF.
    const uint16_t finisher =
        (code & 0x3000) && first_loser != -1 ? u16(rdram, record_of(first_loser) + kFinisher) : uint16_t(0xFFFF);
    put16(rdram, kResultTable + 12 * uint32_t(int32_t(s16(rdram, kResultCount))) + 0x06, finisher);

    uint32_t result = code;
    put32(rdram, kFirstWinner, uint32_t(list_entry(rdram, a, 0)));
    if (code & 0x800000) result |= 0x8000;
    if ((option & 0x200) && list_entry(rdram, a, 0) != -1 && first_loser != -1) {
        result |= (u8(rdram, record_of(list_entry(rdram, a, 0)) + W::kControl) & 0x10) ? 0x100 : 0x200;
    }
    // The word must be stored before the loops, since they add the winner and loser bits to the
    // copy in memory. The local value is not used afterwards.
    put32(rdram, kResultWord, result);
    // Winner marks from an earlier result are cleared on all four slots first, so that only the
    // winners of this one carry 0x4.
    for (int32_t i = 0; i < 4; ++i) and16(rdram, record_of(i) + W::kFlags68, uint16_t(~0x4));
    int32_t winners = 0, winner_sum = 0;
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t e = list_entry(rdram, a, k);
        // An empty entry is skipped and does not end the list, so a slot in the second place still
        // counts when the first is -1.
        if (e == -1) continue;
        put32(rdram, kResultWord, u32(rdram, kResultWord) | u16(rdram, kWinnerBits + 2 * uint32_t(e)));
        or16(rdram, record_of(e) + W::kFlags68, 0x4);
        winner_sum += value_of(rdram, e);
        ++winners;
    }
    int32_t losers = 0, loser_sum = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t e = list_entry(rdram, b, k);
        if (e == -1) continue;
        const uint32_t r = record_of(e);
        put32(rdram, kResultWord, u32(rdram, kResultWord) | u16(rdram, kLoserBits + 2 * uint32_t(e)));
        or16(rdram, r + W::kFlags68, 0x1);
        // With options 0x400 and 0x800 both set, the loser's slot becomes planner-driven, and this
        // stays with the slot when the next entrant takes it.
        if ((option_word(rdram) & 0xC00) == 0xC00) or8(rdram, r + W::kControl, 0x4);
        args(ctx, uint32_t(e));
        GAME_CALL(8012C008);
        // The call tries to put the next entrant into the loser's slot. If none is left, the slot
        // stops taking part; otherwise it keeps taking part and is marked as having a new entrant
        // pending.
        if (U32(ctx->r2) == 0) {
            and8(rdram, r + W::kControl, uint8_t(~0x8));
        } else {
            or8(rdram, r + W::kSwitch, 0x1);
        }
        loser_sum += value_of(rdram, e);
        ++losers;
    }
    // The zero test avoids a division by zero when a draw has no winners or losers.
    const int32_t winner_average = winners == 0 ? 0 : winner_sum / winners;
    const int32_t loser_average = losers == 0 ? 0 : loser_sum / losers;
    if (option_word(rdram) & 0x100) {
        if (switches(rdram, 0) & 0x8) put32(rdram, kResultWord, u32(rdram, kResultWord) | 0x400000);
        if (switches(rdram, 1) & 0x8) put32(rdram, kResultWord, u32(rdram, kResultWord) | 0x200000);
    }
    // The table gets the word as it stands here. The recovery bits added further down reach only
    // kResultWord and the final call.
    put32(rdram, kResultTable + 0x08, u32(rdram, kResultWord));
    GAME_CALL(8012C1CC);
    // Winners at 80 and 60 average 70, and against a loser at 50 the difference is 20 before
    // scaling. A loser side with the higher average gives a margin of 0, not a negative one.
    const int32_t difference = std::max(winner_average - loser_average, 0);
    put32(rdram, kMargin, uint32_t(zarnet_arith::trunc_w_d(double(difference) * f64(rdram, kMarginFactor))));
    // Only a final result fills the summary. Its fields are single bytes, so each is read from the
    // low byte of its big-endian word or halfword.
    if (code & 0x100000) {
        put8(rdram, kSummary, (mode_word(rdram) & 0x10000) ? u8(rdram, kRound + 3) : 0);
        put8(rdram, kSummary + 2, u8(rdram, kMatchClock + 3));
        put8(rdram, kSummary + 3, u8(rdram, kMatchClock + 7));
        for (int32_t i = 0; i < 4; ++i) {
            if (!in_use(rdram, i)) continue;
            const uint32_t r = record_of(i);
            put8(rdram, kSummary + 4 + uint32_t(i), u8(rdram, r + W::kValue + 1));
            if (u8(rdram, r + W::kRecoveryFlags) & 0x2) {
                put32(rdram, kResultWord, u32(rdram, kResultWord) | u32(rdram, kRecoveryBits + 4 * uint32_t(i)));
            }
        }
    }
    put16(rdram, kResultCount, uint16_t(u16(rdram, kResultCount) + 1));
    args(ctx, u32(rdram, kResultWord));
    GAME_CALL(800EF294);
    // Closes the frame that the entry routine opened, so an entry has to return right after this
    // call without using the frame again.
    close_saved_frame(rdram, ctx, result_frame::kSize, result_frame::kS0, result_frame::kSaved, result_frame::kRa);
}

} // namespace

// Records a result: a0 = winning list (2 words), a1 = losing list (3
// words), a2 = result code, a3 = non-zero to add it to the tallies.
GAME_FUNC(ovl_d, 8012B1F8, 0x6D0) {
    open_saved_frame(rdram, ctx, result_frame::kSize, result_frame::kS0, result_frame::kSaved, result_frame::kRa);
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1), code = arg_of(ctx, 2), flag = arg_of(ctx, 3);
    // The shared part reads the lists and the code from these registers, so they must be set
    // before it runs.
    ctx->r16 = S32(a), ctx->r17 = S32(b), ctx->r18 = S32(code), ctx->r19 = S32(flag);
    // The tallies come first because recording marks the losers out and may make their slots
    // planner-driven, either of which would send the counts to other fields.
    if (flag != 0) add_tallies(rdram, ctx, a, b, code);
    put16(rdram, kResultCount, 0);
    // Set after the tally call, which may change r2. Without the round rules the stored round is
    // 0.
    ctx->r2 = (mode_word(rdram) & 0x10000) ? S32(uint32_t(u16(rdram, kRound + 2))) : 0;
    record_from_round(rdram, ctx);
}

// A second entry into the recorder at the store of the round halfword. It skips the tallies and
// the reset of kResultCount, and relies on the frame and registers being set up already.
GAME_FUNC_IN(ovl_d, 8012B278, 0x650) { record_from_round(rdram, ctx); }

// Adds a result to the wrestler tally records (entrant-queue rules only).
GAME_FUNC(ovl_d, 8012B8C8, 0x740) {
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1), code = arg_of(ctx, 2);
    // Without a first winner nothing is counted, not even for the losers, so draws leave the
    // tallies as they are.
    if (!(option_word(rdram) & 0x400) || list_entry(rdram, a, 0) == -1) return;
    // Counting stops at the first -1, unlike in the recorder, which skips gaps.
    int32_t n = 0;
    while (n < 3 && list_entry(rdram, b, n) != -1) ++n;
    // The counters are single bytes and wrap from 255 to 0.
    auto bump = [&](uint32_t at, int32_t by) { put8(rdram, at, uint8_t(u8(rdram, at) + by)); };
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t w = list_entry(rdram, a, k);
        if (w == -1) break;
        // Each count has two fields, one for a planner-driven wrestler and one for a pad-driven
        // one. A winner who is already out gets no win, but the losers are still added to his
        // count for the kind of result.
        const bool planner = planner_driven(rdram, w), w_out = out(rdram, w);
        const uint32_t t = tally(w);
        if (!w_out) bump(t + (planner ? 0x02 : 0x16), 1);
        // The first matching bit decides, and the count grows by the number of losers: code 0x1000
        // with two losers adds 2 to byte 0x0D of a pad-driven winner.
        if (code & 0x2000) {
            bump(t + (planner ? 0x10 : 0x0C), n);
        } else if (code & 0x1000) {
            bump(t + (planner ? 0x11 : 0x0D), n);
        } else if (code & 0x8000) {
            bump(t + (planner ? 0x12 : 0x0E), n);
        } else if (code & 0x10000) {
            bump(t + (planner ? 0x13 : 0x0F), n);
            if (w_out) bump(t + (planner ? 0x15 : 0x14), n);
        }
        if (!w_out && n > 0) {
            // One byte per beaten slot: a pad-driven winner who beats slot 2 adds 1 to byte 0x06,
            // a planner-driven one to byte 0x0A.
            for (int32_t j = 0; j < n; ++j) bump(t + (planner ? 0x08 : 0x04) + uint32_t(list_entry(rdram, b, j)), 1);
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        const int32_t l = list_entry(rdram, b, j);
        bump(tally(l) + (planner_driven(rdram, l) ? 0x03 : 0x17), 1);
    }
}

// Brings the next entrant into slot a0 under the entrant-queue rules; v0 = 1
// when one took the slot.
GAME_FUNC(ovl_d, 8012C008, 0x1C4) {
    const int32_t e = int32_t(arg_of(ctx, 0));
    const uint32_t r = record_of(e), option = option_word(rdram);
    if (option & 0x400) {
        if (!(option & 0x40000)) {
            // The shared queue hands its entrants to whichever slot loses next, and the rating
            // follows the entrant because the drawn result sorts by it.
            const int32_t k = s32(rdram, kQueueNext);
            if (k < s32(rdram, kQueueCount)) {
                bring_in(rdram, e, k);
                put16(rdram, kRatings + 2 * uint32_t(e), u8(rdram, kEntrantRatings + uint32_t(k)));
                put32(rdram, kQueueNext, uint32_t(k + 1));
                ctx->r2 = 1;
                return;
            }
        } else {
            // Here the slot steps through its own range, whose end is exclusive. With index 3 and
            // end 5 the next is 4, which is also the last, so bit 0x4 is set for the check that
            // ends the match.
            const int32_t c = u8(rdram, r + kDataIndex) + 1, end = u8(rdram, r + kDataEnd);
            if (c < end) {
                if (c == end - 1) or8(rdram, r + W::kSwitch, 0x4);
                bring_in(rdram, e, c);
                ctx->r2 = 1;
                return;
            }
        }
    }
    // Nobody is left for this slot, so its index and entrant are cleared; the recorder reads the 0
    // and takes the slot out of play.
    put8(rdram, r + kDataIndex, 0);
    put16(rdram, r + kEntrant, 0);
    ctx->r2 = 0;
}

// Does nothing; the recorder calls it right after copying the result word into the table.
GAME_FUNC(ovl_d, 8012C1CC, 0x8) {}

// ---- the drawn result -------------------------------------------------------------------------

namespace {

constexpr uint32_t kListBytes = 1168;
constexpr int32_t kListWords = int32_t(kListBytes / 4);
// Four slot words followed by the number in use at offset 16.
constexpr uint32_t kBucketSize = 20;

int32_t allowed(uint8_t* rdram, zarnet_context* ctx, uint32_t w, uint32_t kind) {
    args(ctx, w, kind);
    GAME_CALL(8012D024);
    return result_of(ctx);
}

int32_t pick(uint8_t* rdram, zarnet_context* ctx, uint32_t list, uint32_t work, uint32_t mask) {
    args(ctx, list, work, mask);
    GAME_CALL(8012D3B4);
    return result_of(ctx);
}

// A finishing move from the candidates: signature, listed, flagged, any.
int32_t cascade(uint8_t* rdram, zarnet_context* ctx, uint32_t list, uint32_t work) {
    // A -1 stands both for a step passed over by chance and for one without a match, so either
    // falls through to the next. The last step accepts the bit that each candidate carries, so it
    // fails only for an empty list.
    int32_t m = -1;
    if (chance(rdram, ctx, 600)) m = pick(rdram, ctx, list, work, 0x80000000u);
    if (m == -1) {
        if (chance(rdram, ctx, 500)) m = pick(rdram, ctx, list, work, 0x40000000u);
        if (m == -1) {
            if (chance(rdram, ctx, 500)) m = pick(rdram, ctx, list, work, 0x20000000u);
            if (m == -1) m = pick(rdram, ctx, list, work, 0x10000000u);
        }
    }
    return m;
}

int32_t candidates(uint8_t* rdram, zarnet_context* ctx, uint32_t w, uint32_t list, uint32_t mask) {
    args(ctx, w, list, mask);
    GAME_CALL(8012D118);
    return result_of(ctx);
}

uint32_t profile_flags(const uint8_t* rdram, uint32_t w) { return u32(rdram, param_row(rdram, w) + Param::kOptions); }

int32_t bucket_count(const uint8_t* rdram, uint32_t buckets, int32_t k) {
    return s32(rdram, buckets + kBucketSize * uint32_t(k) + 16);
}

// The caller must first check that the queue has an entrant left. Unlike bring_in this does not
// set the pending bit.
void bring_in_next(uint8_t* rdram, int32_t slot) {
    const int32_t next = s32(rdram, kQueueNext);
    put16(rdram, record_of(slot) + kEntrant, u16(rdram, kEntrantIds + 2 * uint32_t(next)));
    put16(rdram, kRatings + 2 * uint32_t(slot), u8(rdram, kEntrantRatings + uint32_t(next)));
    put32(rdram, tally(slot) + 0x18, uint32_t(next));
    put32(rdram, kQueueNext, uint32_t(next + 1));
}

bool queue_left(const uint8_t* rdram) { return s32(rdram, kQueueNext) < s32(rdram, kQueueCount); }

} // namespace

// Decides and records a result without play: the winning and losing slots,
// the kind, the loser's finishing move and the time that passes.
GAME_FUNC(ovl_d, 8012C36C, 0x3F0) {
    static bool said = false;
    Frame frame(ctx, 48);
    const uint32_t winners = frame.at(0x10), losers = frame.at(0x18), code_at = frame.at(0x24);
    const uint32_t l1 = uint32_t(heap_alloc(rdram, ctx, kListBytes));
    const uint32_t l2 = uint32_t(heap_alloc(rdram, ctx, kListBytes));
    // Without both lists the draw goes on without a finishing move.
    const bool lists = l1 != 0 && l2 != 0;
    if (!lists) {
        if (l1 != 0) heap_free(rdram, ctx, l1);
        if (l2 != 0) heap_free(rdram, ctx, l2);
        if (!said) {
            said = true;
            std::fprintf(stderr, "[gorm64vx] The game heap has no room for the finishing-move lists of a drawn result; "
                                 "it is drawn without a finishing move\n");
        }
    }
    args(ctx, winners, losers);
    GAME_CALL(8012C75C);
    const uint32_t w = record_of(list_entry(rdram, winners, 0));
    const uint32_t mode = mode_word(rdram);
    uint32_t kind = 0;
    // Each kind in turn is certain when none of the later ones is allowed and is otherwise left to
    // chance; what is passed over falls to the next test.
    if (allowed(rdram, ctx, w, 0x10000)) {
        if (!allowed(rdram, ctx, w, 0x2000) && !allowed(rdram, ctx, w, 0x1000) && !allowed(rdram, ctx, w, 0x8000)) {
            kind = 0x10000;
        } else if (chance(rdram, ctx, 50)) {
            kind = 0x10000;
        }
    }
    if (kind == 0) {
        const int32_t c = (mode & 0x10000) ? 500 : (profile_flags(rdram, w) & 0x4) ? 400 : 100;
        if (allowed(rdram, ctx, w, 0x8000)) {
            if (!allowed(rdram, ctx, w, 0x2000) && !allowed(rdram, ctx, w, 0x1000)) {
                kind = 0x8000;
            } else if (chance(rdram, ctx, c)) {
                kind = 0x8000;
            }
        }
    }
    if (kind == 0) {
        const int32_t c = (mode & 0x10000) ? 500 : 400;
        if (allowed(rdram, ctx, w, 0x1000)) {
            if (!allowed(rdram, ctx, w, 0x2000)) {
                kind = 0x1000;
            } else if (chance(rdram, ctx, c)) {
                kind = 0x1000;
            }
        }
    }
    // The last resort is taken without asking whether the rules allow it, so kind is set on all
    // paths.
    if (kind == 0) kind = 0x2000;
    const uint32_t loser = record_of(list_entry(rdram, losers, 0));
    // The recorder copies this field for kinds 0x1000 and 0x2000, so an old move has to be cleared
    // before the draw.
    put16(rdram, loser + kFinisher, 0xFFFF);
    if (lists && kind == 0x1000) {
        const int32_t n = candidates(rdram, ctx, w, l1, 0x80);
        // The number must be tested before picking, because an empty search leaves the first word
        // of the list unset. A result of -1 is stored as 0xFFFF, meaning no move.
        put16(rdram, loser + kFinisher, uint16_t(n > 0 ? cascade(rdram, ctx, l1, l2) : -1));
    } else if (lists && kind == 0x2000 && chance(rdram, ctx, 500)) {
        if (candidates(rdram, ctx, w, l1, 0x200) > 0) put16(rdram, loser + kFinisher, uint16_t(cascade(rdram, ctx, l1, l2)));
    }
    put32(rdram, code_at, kind);
    args(ctx, code_at);
    // The clock must move on before the result is recorded, as the recorder copies it. The call
    // may also add the short-time flag to the code, which is why the code is read back from
    // memory.
    GAME_CALL(8012CC2C);
    record_result(rdram, ctx, winners, losers, u32(rdram, code_at) | 0x1100000, 1);
    if (lists) {
        heap_free(rdram, ctx, l2);
        heap_free(rdram, ctx, l1);
    }
}

// The winning and losing slots of a drawn result (a0: 2 words, a1: 3
// words); under the entrant-queue rules the queue is brought in first.
GAME_FUNC(ovl_d, 8012C75C, 0x250) {
    const uint32_t winners = arg_of(ctx, 0), losers = arg_of(ctx, 1);
    Frame frame(ctx, 120);
    const uint32_t buckets = frame.at(0x10);
    set_list(rdram, winners, {-1, -1});
    set_list(rdram, losers, {-1, -1, -1});
    auto take = [&](int32_t mode) {
        args(ctx, buckets, uint32_t(mode));
        GAME_CALL(8012CB50);
        return result_of(ctx);
    };
    auto sort = [&] {
        args(ctx, buckets);
        GAME_CALL(8012C9AC);
    };
    if (option_word(rdram) & 0x400) {
        for (int32_t slot = 0; slot < 4; ++slot) {
            // A slot already out gets a fresh entrant and loses its out mark; with the mark left
            // on, the sort would pass over it.
            if ((events(rdram, slot) & 0x1) && queue_left(rdram)) {
                and16(rdram, record_of(slot) + W::kFlags68, 0xFFFE);
                bring_in_next(rdram, slot);
            }
        }
        // Plays the rest of the queue down: a slot from the lowest bucket gives way to the next
        // entrant until the queue is empty. The sort is repeated because each new entrant changes
        // a rating and each pick removes a slot from its bucket.
        while (queue_left(rdram)) {
            sort();
            bring_in_next(rdram, take(0));
        }
    }
    sort();
    if (option_word(rdram) & 0x200) {
        const int32_t r = take(1);
        // Slots 0 and 1 form one team and 2 and 3 the other. A pick of 2 gives winners 2 and 3 and
        // losers 0 and 1.
        set_list(rdram, winners, {r, r ^ 1});
        set_list(rdram, losers, {r ^ 2, r ^ 3});
        return;
    }
    // The pick removes the winner from his bucket, so the second pick cannot return the same slot.
    const int32_t winner = take(1);
    put32(rdram, winners, uint32_t(winner));
    put32(rdram, losers, uint32_t(take(0)));
}

// Sorts the slots that take part into five buckets by rating (shifted by
// -5..+4 half of the time); v0 = 1 when fewer than two take part (the
// buckets then offer slots 0 and 1), else 2.
GAME_FUNC(ovl_d, 8012C9AC, 0x1A4) {
    const uint32_t buckets = arg_of(ctx, 0);
    for (int32_t k = 0; k < 5; ++k) {
        const uint32_t b = buckets + kBucketSize * uint32_t(k);
        set_list(rdram, b, {-1, -1, -1, -1, 0});
    }
    int32_t taking_part = 0;
    for (int32_t slot = 0; slot < 4; ++slot) {
        if (!in_use(rdram, slot) || !takes_part(rdram, slot) || out(rdram, slot)) continue;
        int32_t v = s16(rdram, kRatings + 2 * uint32_t(slot));
        if (chance(rdram, ctx, 50)) v = v + draw(rdram, ctx) % 10 - 5;
        // Ratings index the buckets on the stack; the data keeps them in 0..4.
        v = std::clamp(v, 0, 4);
        const uint32_t b = buckets + kBucketSize * uint32_t(v);
        const int32_t n = s32(rdram, b + 16);
        put32(rdram, b + 4 * uint32_t(n), uint32_t(slot));
        put32(rdram, b + 16, uint32_t(n + 1));
        ++taking_part;
    }
    if (taking_part < 2) {
        // The pick searches until it finds a filled bucket, so this fallback guarantees two slots
        // for the winner and the loser. Only the counts of the other buckets are cleared, as
        // entries beyond the count are not read.
        set_list(rdram, buckets, {0, 1, -1, -1, 2});
        for (int32_t k = 1; k < 5; ++k) put32(rdram, buckets + kBucketSize * uint32_t(k) + 16, 0);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 2;
}

// Takes a random slot out of the highest (a1 non-zero) or lowest non-empty
// bucket; returns through func_8012CC14.
GAME_FUNC(ovl_d, 8012CB50, 0xC4) {
    open_saved_frame(rdram, ctx, pick_frame::kSize, pick_frame::kS0, pick_frame::kSaved, pick_frame::kRa);
    const uint32_t buckets = arg_of(ctx, 0);
    const int32_t mode = int32_t(arg_of(ctx, 1));
    ctx->r16 = S32(buckets), ctx->r17 = S32(mode);
    // The search has no end of its own and needs at least one filled bucket, which the sort
    // provides before a pick.
    int32_t k = mode != 0 ? 4 : 0;
    while (bucket_count(rdram, buckets, k) == 0) k += mode != 0 ? -1 : 1;
    const uint32_t b = buckets + kBucketSize * uint32_t(k);
    const int32_t count = bucket_count(rdram, buckets, k);
    const int32_t i = zarnet_arith::rem_s32(draw(rdram, ctx), count);
    const int32_t slot = s32(rdram, b + 4 * uint32_t(i));
    // Closes the gap so that the entries below the count stay valid. Taking the first of 0, 2, 3
    // leaves 2, 3, -1 with count 2.
    for (int32_t j = i; j + 1 < count; ++j) put32(rdram, b + 4 * uint32_t(j), u32(rdram, b + 4 * uint32_t(j + 1)));
    put32(rdram, b + 4 * uint32_t(count - 1), 0xFFFFFFFFu);
    put32(rdram, b + 16, uint32_t(count - 1));
    // The slot travels in r5 because the next routine moves it to r2 and then closes the frame
    // opened here.
    ctx->r5 = S32(slot);
    GAME_TAIL_CALL(8012CC14);
}

// The bucket pick's return: v0 = a1, the frame released.
GAME_FUNC(ovl_d, 8012CC14, 0x18) {
    ctx->r2 = ctx->r5;
    close_saved_frame(rdram, ctx, pick_frame::kSize, pick_frame::kS0, pick_frame::kSaved, pick_frame::kRa);
}

// Whether result kind a1 is allowed by the match rules for wrestler a0.
GAME_FUNC(ovl_d, 8012D024, 0xF4) {
    const uint32_t w = arg_of(ctx, 0), kind = arg_of(ctx, 1), r = mode_word(rdram);
    bool ok = false;
    switch (kind) {
    case 0x1000: ok = (r & 0x10) != 0; break;
    // Needs rule bit 0x20 without the round rules 0x10000, and a profile that does not forbid it
    // with 0x4000.
    case 0x2000: ok = (r & 0x10020) == 0x20 && !(profile_flags(rdram, w) & 0x4000); break;
    case 0x8000:
        ok = (r & 0x1001) != 0 || ((r & 0x10000) && s8(rdram, kCounterOn) != 0);
        break;
    case 0x10000: ok = (r & 0x400) != 0 || u8(rdram, kSecondCountSetting) != 0; break;
    default: break;
    }
    ctx->r2 = ok ? 1 : 0;
}

// The finishing-move candidates of wrestler a0 whose move entries share a
// bit with a2, into the list at a1; v0 = their number.
GAME_FUNC(ovl_d, 8012D118, 0x29C) {
    const uint32_t w = arg_of(ctx, 0), list = arg_of(ctx, 1), mask = arg_of(ctx, 2);
    // The fill starts at word 1, so word 0 is unset until a candidate is stored; callers rely on
    // the returned number to know whether the list may be read.
    for (int32_t k = 1; k < kListWords; ++k) put32(rdram, list + 4 * uint32_t(k), 0xFFFFFFFFu);
    const int32_t g = s16(rdram, w + W::kIndex);
    const uint32_t flags = profile_flags(rdram, w);
    uint32_t moves = u32(rdram, kMoveLists);
    // The order matters: when a profile has both bits, the list for 0x2 replaces the one for 0x4.
    if (flags & 0x4) moves = u32(rdram, kMoveLists + 8);
    if (flags & 0x2) moves = u32(rdram, kMoveLists + 4);
    const uint16_t signature_a = u16(rdram, param_row(rdram, w) + Param::kEntryA);
    const uint16_t signature_b = u16(rdram, param_row(rdram, w) + Param::kEntryB);
    int32_t n = 0;
    for (uint32_t row = moves;; row += 10) {
        const uint16_t key = u16(rdram, row);
        if (key == 0xFFFF) break;
        switch (key) {
        // These keys are left out. The continue belongs to the outer loop and moves on to the next
        // 10-byte row.
        case 72: case 83: case 129: case 139: case 153: case 168: case 253: case 255: case 287: continue;
        default: break;
        }
        const uint16_t v = u16(rdram, kSourceIndexes + kIndexTableSize * uint32_t(g) + 2 * uint32_t(key));
        // An index of 0 means that this wrestler has no move for the key.
        if (v == 0) continue;
        const uint32_t entry_flags = u32(rdram, kMoveTables + kMoveTableSize * uint32_t(g) + 32 * uint32_t(key) + Entry::kFlags);
        if (!(entry_flags & mask)) continue;
        // The list is a 1168-byte heap block: candidates past it are left out.
        if (n == kListWords) continue;
        // The low 16 bits keep the move index and the top four bits tell the cascade which steps
        // accept it. Index 0x0123 as a signature move becomes 0x90000123.
        uint32_t word = v | 0x10000000u;
        if (key == signature_a || key == signature_b) word |= 0x80000000u;
        switch (key) {
        case 70: case 71: case 81: case 82: case 103: case 128: case 138: case 147: case 151: case 257: case 262:
        case 275: word |= 0x40000000u; break;
        default: break;
        }
        if (entry_flags & 0x8000) word |= 0x20000000u;
        put32(rdram, list + 4 * uint32_t(n++), word);
    }
    ctx->r2 = S32(n);
}

// A random candidate of the list at a0 with a bit of a2, its value without
// the flags (copies go to the work list at a1); -1 when there is none.
GAME_FUNC(ovl_d, 8012D3B4, 0xBC) {
    const uint32_t list = arg_of(ctx, 0), work = arg_of(ctx, 1), mask = arg_of(ctx, 2);
    ctx->r2 = S32(-1);
    if (s32(rdram, list) == -1) return;
    int32_t n = 0;
    for (int32_t k = 0; k < kListWords; ++k) {
        const uint32_t word = u32(rdram, list + 4 * uint32_t(k));
        // A stored candidate cannot equal this end mark, since its index fills only the low 16
        // bits. A completely full list has no end mark and is bounded by the loop.
        if (word == 0xFFFFFFFFu) break;
        // Matches are copied to the work list so that the candidate list stays intact for the next
        // step of the cascade.
        if (word & mask) put32(rdram, work + 4 * uint32_t(n++), word & 0x0FFFFFFFu);
    }
    if (n == 0) return;
    const int32_t i = zarnet_arith::rem_s32(draw(rdram, ctx), n);
    ctx->r2 = S32(u32(rdram, work + 4 * uint32_t(i)));
}

// Advances the match clock by a drawn time for the result code at a0 (which
// may gain the short-time flag), passing rounds under the round rules.
GAME_FUNC(ovl_d, 8012CC2C, 0x3F8) {
    const uint32_t code_at = arg_of(ctx, 0);
    uint32_t code = u32(rdram, code_at);
    const uint32_t r = mode_word(rdram);
    const bool rounds = (r & 0x10000) != 0;
    // Rule 0x8 shortens the time only for kinds 0x1000, 0x2000 and 0x8000, not for an elimination.
    if ((code & 0xB000) && (r & 0x8)) code |= 0x20000000u;
    put32(rdram, code_at, code);
    const bool short_time = (code & 0x20000000u) != 0;
    int32_t m = s32(rdram, kMatchClock), s = s32(rdram, kMatchClock + 4);
    const int32_t b1 = s8(rdram, kRoundTime), b2 = s8(rdram, kRoundCount);
    const bool both = rounds && b1 != 0 && b2 != 0;
    int32_t t, left;
    if (rounds && b1 != 0) {
        t = s8(rdram, kRoundTimes + uint32_t(b1));
        left = (t - m - 1) * 60;
        // Adds the full length of the rounds still to come: with 3-minute rounds, the last being 3
        // and the current 1, that is 360 seconds.
        if (both) left += (s8(rdram, kLastRounds + uint32_t(b2)) - s32(rdram, kRound)) * t * 60;
    } else {
        t = s8(rdram, kTimeLimits + uint32_t(int32_t(s8(rdram, kTimeLimit))));
        left = (t - m - 1) * 60;
    }
    // Together with the minutes above this is the time left less one second. With a limit of 10
    // minutes and the clock at 3:20 it gives 360 - 20 + 59 = 399.
    left = left - s + 59;
    int32_t d = rounds ? (short_time ? 90 : 300) : (short_time ? 180 : 1500);
    if (chance(rdram, ctx, 300)) d *= 2;
    // The drawn time is capped by the kind of match, so a long limit does not by itself give a
    // long match.
    left = std::min(left, d);
    const int32_t drawn = draw(rdram, ctx);
    const int32_t e = zarnet_arith::trunc_w_d(f64(rdram, kDrawnTimeFactor) * double(left) * double(drawn % 900 + 100));
    m += e / 60;
    s += e % 60;
    // One carry is enough, as a clock below 60 seconds plus at most 59 stays under 120.
    if (s > 59) ++m, s -= 60;
    if (both) {
        // A round time of 0 minutes would never let the rounds pass.
        if (t > 0) {
            // Whole rounds are taken out of the minutes: with 3-minute rounds, 7 minutes become
            // minute 1 two rounds later.
            while (m >= t) {
                m -= t;
                put32(rdram, kRound, uint32_t(s32(rdram, kRound) + 1));
            }
        }
        // A result does not fall at 0:00 of a round, and codes with 0x8000 or 0x800000 in its
        // first ten seconds are moved on by ten.
        if (m == 0 && s == 0) s = 1;
        if ((code & 0x808000) && m == 0 && s < 11) s += 10;
    }
    put32(rdram, kMatchClock, uint32_t(m));
    put32(rdram, kMatchClock + 4, uint32_t(s));
}

// ---- slot queries -------------------------------------------------------------------------------

// The slot mask: bit s for a taking-part slot, 0x10 and 0x20 for marks of
// such slots, 0x40 << s for a slot that waits for its next entrant.
GAME_FUNC(ovl_d, 801284C8, 0xB8) {
    uint32_t mask = 0;
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t r = record_of(s);
        if (!in_use(rdram, s)) continue;
        // A waiting slot shows only its own bit, such as 0x100 for slot 2, and is left out of the
        // taking-part bits and the marks.
        if (u8(rdram, r + W::kExcluded) & 0x1) {
            mask |= 0x40u << s;
            continue;
        }
        if (!(u8(rdram, r + W::kControl) & 0x8)) continue;
        mask |= 1u << s;
        if (u8(rdram, r + W::kFlags72) & 0x3) mask |= 0x10;
        if (u8(rdram, r + 0x5D) & 0x20) mask |= 0x20;
    }
    ctx->r2 = S32(mask);
}

// 1 when slot a0 is weak: in state 76 its part targeted by its partner's
// move is below the overlay's limit, otherwise its condition is below 25.
GAME_FUNC(ovl_d, 80128580, 0xE0) {
    const uint32_t r = record_of(int32_t(arg_of(ctx, 0)));
    if (s16(rdram, r + W::kState) == 76) {
        // The opponent index and his move entry are followed without a check, so state 76 has to
        // come with both set.
        const uint32_t partner = record_of(s32(rdram, r + W::kOpponent));
        const int32_t h = s8(rdram, u32(rdram, partner + W::kEntry) + 0x0C);
        const float part = f32(rdram, r + W::kFactors + 4 * uint32_t(h));
        ctx->r2 = double(part) < f64(rdram, kWeakPartLimit) ? 1 : 0;
        return;
    }
    args(ctx, r);
    GAME_CALL(8013070C);
    ctx->r2 = int32_t(U32(ctx->r2)) < 25 ? 1 : 0;
}

// Bit s for each pad-driven wrestler that takes part.
GAME_FUNC(ovl_d, 80128660, 0x60) {
    uint32_t mask = 0;
    for (int32_t s = 0; s < 4; ++s) {
        const uint8_t control = u8(rdram, record_of(s) + W::kControl);
        if (in_use(rdram, s) && !(control & 0x4) && (control & 0x8)) mask |= 1u << s;
    }
    ctx->r2 = S32(mask);
}

// Returns the counter word of slot a0, or -1 when the slot is not in use.
GAME_FUNC(ovl_d, 801286C0, 0x48) {
    const int32_t s = int32_t(arg_of(ctx, 0));
    ctx->r2 = in_use(rdram, s) ? S32(u32(rdram, record_of(s) + W::kCounter)) : S32(-1);
}

// Ends the match without a winner or a loser; v0 = 1.
GAME_FUNC(ovl_d, 80128708, 0x54) {
    Frame frame(ctx, 32);
    const uint32_t list = frame.at(0x10);
    set_list(rdram, list, {-1, -1, -1, -1});
    // One empty list of four words serves as both winners and losers, which covers the three words
    // the recorder reads. The tally flag is set, but without a winner nothing is counted.
    record_result(rdram, ctx, list, list, 0x100800, 1);
    put32(rdram, kNoCarry, 1);
    ctx->r2 = 1;
}
