// The controller-pak file system: initialisation, the id block with its
// recovery and rebuilding, inode pages with their backups and one-page cache,
// the check that repairs the directory and the inode pages, and the file
// operations (find, allocate, delete, read and write, state, free space,
// file count).
//
// A pak is banks of 128 pages of 256 bytes. Bank 0 page 0 holds a scratch
// block, four copies of the id block and the label; then one inode page per
// bank, their backups and a 16-entry directory. An inode page has one unit
// per page of its bank: the next page of the file (bank << 8 | page), 0x0001
// for a file's last page or 0x0003 for a free page.
#include "serial_access.hpp"

using namespace game_code::serial;

GAME_DECL(80035EF8);
GAME_DECL(800362E4);
GAME_DECL(80036614);
GAME_DECL(80036328);
GAME_DECL(80036778);
GAME_DECL(80038920);
GAME_DECL(80038D80);
GAME_DECL(80035650);
GAME_DECL(80035AF0);
GAME_DECL(80034D2C);
GAME_DECL(80034FFC);

namespace {

// ---- id blocks --------------------------------------------------------------

// True when the id block's stored sums equal its computed ones.
bool id_sums_right(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, uint32_t id) {
    const uint32_t sums = frame.sp() + 24; // two halfwords in the frame's argument area
    set_args(ctx, id, sums, sums + 2);
    GAME_CALL(800362E4);
    return r16(rdram, sums) == r16(rdram, id + kIdSum) && r16(rdram, sums + 2) == r16(rdram, id + kIdComplementSum);
}

bool device_bit_set(const uint8_t* rdram, uint32_t id) { return (r16(rdram, id + kIdDevice) & 1) != 0; }

// Builds a new id block at `new_id` from `old_id`; v0 of the builder.
int32_t build_new_id(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t old_id, uint32_t new_id) {
    set_args(ctx, rec.addr, old_id, new_id);
    GAME_CALL(80036328);
    return v0(ctx);
}

// The id block and the layout it implies go into the record.
void take_id(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t id) {
    copy(rdram, ctx, id, rec.addr + kPakId, kBlockSize);
    const uint32_t banks = r8(rdram, id + kIdBanks);
    w32(rdram, rec.addr + kPakVersion, r8(rdram, id + kIdVersion));
    w32(rdram, rec.addr + kPakDirSize, kDirectoryEntries);
    w32(rdram, rec.addr + kPakInodeStart, 8);
    w32(rdram, rec.addr + kPakBackupStart, 8 + 8 * banks);
    w32(rdram, rec.addr + kPakDirStart, 8 + 16 * banks);
    w32(rdram, rec.addr + kPakFirstDataPage, 3 + 2 * banks);
    w8(rdram, rec.addr + kPakBanks, uint8_t(banks));
}

// ---- inode pages --------------------------------------------------------------

// Low 8 bits of the sum of the page's bytes from unit `first` on.
uint8_t page_sum(const uint8_t* rdram, uint32_t page, uint32_t first) {
    uint32_t sum = 0;
    for (uint32_t i = 2 * first; i < kPageSize; ++i) sum += r8(rdram, page + i);
    return uint8_t(sum);
}

// Reads or writes the 8 blocks of an inode page starting at `block`.
int32_t page_blocks(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, PakRecord rec, uint32_t block,
                    uint32_t page, bool write, bool stop_on_failure) {
    for (uint32_t j = 0; j < 8; ++j) {
        const int32_t r = write ? write_block(rdram, ctx, frame, rec, block + j, page + kBlockSize * j)
                                : read_block(rdram, ctx, rec, block + j, page + kBlockSize * j);
        if (r != 0 && stop_on_failure) return r;
    }
    return 0;
}

// ---- the check ----------------------------------------------------------------

// Check cache: an inode page, the bank it holds and a cross-reference map of
// 32 bytes per bank (mod 8), one per four pages: bit (b mod 8) set when bank
// b links to one of those pages. The map has room for the byte index a
// damaged unit's page (up to 255) gives; the size keeps the buffers after it
// aligned.
constexpr uint32_t kCachePage = 0;
constexpr uint32_t kCacheBank = 256;
constexpr uint32_t kCacheMap = 257;
constexpr uint32_t kCacheSize = (257 + 32 * 8 + 64 + 7) & ~7u;

uint32_t map_index(uint32_t unit) { return 32 * ((unit >> 8) % 8) + (unit & 0xFF) / 4; }

// Units of the pages that link to `unit`, over every bank that may hold such
// a link (its own and those the map names), at most 2. False with `failure`
// set when an inode page could not be read.
bool count_references(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t unit, uint32_t cache,
                      int32_t& count, int32_t& failure) {
    const uint32_t own_bank = unit >> 8;
    const uint8_t map = r8(rdram, cache + kCacheMap + map_index(unit));
    count = 0;
    for (uint32_t b = 0; b < rec.banks(); ++b) {
        if (b != own_bank && (map & (1u << (b % 8))) == 0) continue;
        if (r8(rdram, cache + kCacheBank) != b) {
            const int32_t r = inode_page(rdram, ctx, rec, cache + kCachePage, 0, b);
            if (r != 0 && r != kPakInconsistent) {
                failure = r;
                return false;
            }
            w8(rdram, cache + kCacheBank, uint8_t(b));
        }
        for (uint32_t i = rec.first_page_of(b); count < 2 && i < kPagesPerBank; ++i) {
            if (unit_at(rdram, cache + kCachePage, i) == unit) ++count;
        }
        if (count >= 2) return true;
    }
    return true;
}

// ---- file walks -------------------------------------------------------------

// A chain can hold no more pages than the pak has; a longer walk goes round a
// loop that damaged inode pages made.
uint32_t max_chain(PakRecord rec) { return kPagesPerBank * rec.banks(); }

// Reads the inode page of the unit's bank into `page` when `cached_bank`
// holds another one.
int32_t page_for(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t page, uint32_t unit,
                 uint32_t& cached_bank) {
    if ((unit >> 8) == cached_bank) return 0;
    const int32_t r = inode_page(rdram, ctx, rec, page, 0, unit >> 8);
    if (r == 0) cached_bank = unit >> 8;
    return r;
}

// Result for a chain that stops at a unit that is not a link.
int32_t broken_chain(uint32_t unit) { return unit == kUnitLast ? kPakInvalid : kPakInconsistent; }

bool codes_set(const uint8_t* rdram, uint32_t entry) {
    return r16(rdram, entry + kEntryCompany) != 0 && r32(rdram, entry + kEntryGameCode) != 0;
}

} // namespace

// ---- initialisation and the id block -------------------------------------------

// Initialisation: a0 queue, a1 pak record, a2 channel. Checks the channel,
// tests the pak's memory, reads (or recovers, or rebuilds) the id block, fills
// the record's layout, reads the label and checks the file system.
GAME_FUNC(main_1050, 80035D00, 0x1F8) {
    const uint32_t queue = U32(ctx->r4);
    const PakRecord rec{rdram, U32(ctx->r5)};
    const uint32_t channel = U32(ctx->r6);
    Frame frame(ctx, 104);
    const uint32_t id = frame.local(0);
    const uint32_t new_id = frame.local(32);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    take_lock(rdram, ctx);
    int32_t r = channel_status(rdram, ctx, queue, channel);
    release_lock(rdram, ctx);
    if (r != 0) return done(r);
    w32(rdram, rec.addr + kPakQueue, queue);
    w32(rdram, rec.addr + kPakChannelWord, channel);
    rec.set_status(0);

    set_args(ctx, rec.addr);
    GAME_CALL(80035EF8);
    if ((r = v0(ctx)) != 0) return done(r);
    if ((r = select_bank(rdram, ctx, rec, 0)) != 0) return done(r);
    if ((r = read_block(rdram, ctx, rec, kIdBlocks[0], id)) != 0) return done(r);

    if (!id_sums_right(rdram, ctx, frame, id)) {
        set_args(ctx, rec.addr, id);
        GAME_CALL(80036614);
        if ((r = v0(ctx)) != 0) {
            rec.set_status(rec.status() | kFlagIdBroken);
            return done(r);
        }
    }
    uint32_t used = id;
    if (!device_bit_set(rdram, id)) {
        r = build_new_id(rdram, ctx, rec, id, new_id);
        if (r == kPakNoId) {
            rec.set_status(rec.status() | kFlagIdBroken);
            return done(r);
        }
        if (r != 0) return done(r);
        if (!device_bit_set(rdram, new_id)) return done(kPakWrongDevice);
        used = new_id;
    }
    take_id(rdram, ctx, rec, used);
    if ((r = read_block(rdram, ctx, rec, kLabelBlock, rec.addr + kPakLabel)) != 0) return done(r);

    set_args(ctx, rec.addr);
    GAME_CALL(80038920);
    r = v0(ctx);
    rec.set_status(rec.status() | kFlagInitialised);
    done(r);
}

// Memory test: a0 pak record. Block 0 is written with 0, 1, ... 31 and read
// back, then restored; v0 0, 11 when it did not read back, or a failure.
GAME_FUNC(main_1050, 80035EF8, 0xD8) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    Frame frame(ctx, 128);
    const uint32_t saved = frame.local(0);
    const uint32_t pattern = frame.local(32);
    const uint32_t back = frame.local(64);
    int32_t r;
    if ((r = select_bank(rdram, ctx, rec, 0)) != 0 || (r = read_block(rdram, ctx, rec, 0, saved)) != 0) {
        ctx->r2 = r;
        return;
    }
    for (uint32_t i = 0; i < kBlockSize; ++i) w8(rdram, pattern + i, uint8_t(i));
    if ((r = write_block(rdram, ctx, frame, rec, 0, pattern)) != 0 || (r = read_block(rdram, ctx, rec, 0, back)) != 0) {
        ctx->r2 = r;
        return;
    }
    if (bytes_differ(rdram, ctx, pattern, back, kBlockSize) != 0) {
        ctx->r2 = kPakWrongDevice;
        return;
    }
    ctx->r2 = write_block(rdram, ctx, frame, rec, 0, saved);
}

// Id sums: a0 id block, a1 sum, a2 complement sum (halfwords). Over the 14
// halfwords before the sums, in 16 bits.
GAME_FUNC(main_1050, 800362E4, 0x44) {
    const uint32_t id = U32(ctx->r4);
    uint16_t sum = 0, complement = 0;
    for (uint32_t i = 0; i < 28; i += 2) {
        const uint16_t half = r16(rdram, id + i);
        sum = uint16_t(sum + half);
        complement = uint16_t(complement + uint16_t(~half));
    }
    w16(rdram, U32(ctx->r5), sum);
    w16(rdram, U32(ctx->r6), complement);
}

// Id recovery: a0 pak record, a1 buffer. The first of copies 2-4 with right
// sums is written over the other three; v0 0, 10 when none is right, or a
// failure.
GAME_FUNC(main_1050, 80036614, 0x164) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t buffer = U32(ctx->r5);
    Frame frame(ctx, 32);
    int32_t r;
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) {
        ctx->r2 = r;
        return;
    }
    uint32_t good = 0;
    for (uint32_t copy_index = 1; copy_index < 4 && good == 0; ++copy_index) {
        if ((r = read_block(rdram, ctx, rec, kIdBlocks[copy_index], buffer)) != 0) {
            ctx->r2 = r;
            return;
        }
        if (id_sums_right(rdram, ctx, frame, buffer)) good = kIdBlocks[copy_index];
    }
    if (good == 0) {
        ctx->r2 = kPakNoId;
        return;
    }
    for (uint32_t block : kIdBlocks) {
        if (block == good) continue;
        if ((r = write_block(rdram, ctx, frame, rec, block, buffer, true)) != 0) {
            ctx->r2 = r;
            return;
        }
    }
    ctx->r2 = 0;
}

// New id block: a0 pak record, a1 old id, a2 new id. Counts the banks by
// writing a marked, complemented block 0 in each and checking that it reads
// back and that bank 0's stays apart (at most 62), then writes the new id to
// all four copies; v0 0, 11 when it did not read back, or a failure.
GAME_FUNC(main_1050, 80036328, 0x2EC) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t old_id = U32(ctx->r5);
    const uint32_t new_id = U32(ctx->r6);
    Frame frame(ctx, 104);
    const uint32_t probe = frame.local(0);
    const uint32_t back = frame.local(32);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    w32(rdram, new_id + kIdRepaired, 0xFFFFFFFF);
    GAME_OS_CALL(osGetCount_zarnet);
    w32(rdram, new_id + kIdRandom, U32(ctx->r2));
    copy(rdram, ctx, old_id + kIdSerial, new_id + kIdSerial, 16);

    int32_t r;
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    uint32_t banks = 0;
    for (uint32_t b = 0;; ++b) {
        if ((r = select_bank(rdram, ctx, rec, b)) != 0 || (r = read_block(rdram, ctx, rec, 0, probe)) != 0) {
            return done(r);
        }
        w8(rdram, probe, uint8_t(b | 0x80));
        for (uint32_t i = 1; i < kBlockSize; ++i) w8(rdram, probe + i, uint8_t(~r8(rdram, probe + i)));
        if ((r = write_block(rdram, ctx, frame, rec, 0, probe)) != 0 ||
            (r = read_block(rdram, ctx, rec, 0, back)) != 0) {
            return done(r);
        }
        if (bytes_differ(rdram, ctx, probe, back, kBlockSize) != 0) {
            banks = b;
            break;
        }
        if (b > 0) {
            if ((r = select_bank(rdram, ctx, rec, 0)) != 0 || (r = read_block(rdram, ctx, rec, 0, back)) != 0) {
                return done(r);
            }
            if (r8(rdram, back) != 0x80) {
                banks = b;
                break;
            }
        }
        if (b + 1 >= kMaxBanks) {
            banks = kMaxBanks;
            break;
        }
    }
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);

    const uint16_t device = uint16_t((r16(rdram, old_id + kIdDevice) & ~1u) | (banks > 0 ? 1u : 0u));
    w16(rdram, new_id + kIdDevice, device);
    w8(rdram, new_id + kIdBanks, uint8_t(banks));
    w8(rdram, new_id + kIdVersion, r8(rdram, old_id + kIdVersion));
    set_args(ctx, new_id, new_id + kIdSum, new_id + kIdComplementSum);
    GAME_CALL(800362E4);
    for (uint32_t block : kIdBlocks) {
        if ((r = write_block(rdram, ctx, frame, rec, block, new_id, true)) != 0) return done(r);
    }
    if ((r = read_block(rdram, ctx, rec, kIdBlocks[0], back)) != 0) return done(r);
    done(bytes_differ(rdram, ctx, new_id, back, kBlockSize) != 0 ? kPakWrongDevice : 0);
}

// Id re-read: a0 pak record. The id part of initialisation without the
// status query, the memory test and the flags.
GAME_FUNC(main_1050, 80036778, 0x1CC) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    Frame frame(ctx, 104);
    const uint32_t id = frame.local(0);
    const uint32_t new_id = frame.local(32);
    auto done = [&](int32_t r) { ctx->r2 = r; };
    int32_t r;
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    if ((r = read_block(rdram, ctx, rec, kIdBlocks[0], id)) != 0) return done(r);
    uint32_t used = id;
    if (!id_sums_right(rdram, ctx, frame, id)) {
        set_args(ctx, rec.addr, id);
        GAME_CALL(80036614);
        r = v0(ctx);
        if (r == kPakNoId) {
            if ((r = build_new_id(rdram, ctx, rec, id, new_id)) != 0) return done(r);
            used = new_id;
        } else if (r != 0) {
            return done(r);
        }
    }
    if (!device_bit_set(rdram, used)) {
        const uint32_t rebuilt = used == id ? new_id : id;
        if ((r = build_new_id(rdram, ctx, rec, used, rebuilt)) != 0) return done(r);
        if (!device_bit_set(rdram, rebuilt)) return done(kPakWrongDevice);
        used = rebuilt;
    }
    take_id(rdram, ctx, rec, used);
    done(read_block(rdram, ctx, rec, kLabelBlock, rec.addr + kPakLabel));
}

// Id repair: a0 pak record; v0 5 for a record neither initialised nor with
// a broken id, else the re-read's result (which clears flag 4 on success).
GAME_FUNC(main_1050, 80035FD0, 0x60) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    if ((rec.status() & (kFlagInitialised | kFlagIdBroken)) == 0) {
        ctx->r2 = kPakInvalid;
        return;
    }
    set_args(ctx, rec.addr);
    GAME_CALL(80036778);
    const gpr result = ctx->r2;
    if (static_cast<int32_t>(result) == 0) rec.set_status(rec.status() & ~kFlagIdBroken);
    ctx->r2 = result;
}

// Same-pak test: a0 pak record; v0 0 when the id block still equals the
// record's copy, 2 when not, or a failure. A new-pak answer of the bank
// select and of the read is tried once more.
GAME_FUNC(main_1050, 80036944, 0xB8) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    Frame frame(ctx, 64);
    const uint32_t id = frame.local(0);
    int32_t r = 0;
    if (rec.active_bank() != 0) {
        r = select_bank(rdram, ctx, rec, 0);
        if (r == kPakNewPak) r = select_bank(rdram, ctx, rec, 0);
        if (r != 0) {
            ctx->r2 = r;
            return;
        }
    }
    r = read_block(rdram, ctx, rec, kIdBlocks[0], id);
    if (r == kPakNewPak) r = read_block(rdram, ctx, rec, kIdBlocks[0], id);
    if (r != 0) {
        ctx->r2 = r;
        return;
    }
    ctx->r2 = bytes_differ(rdram, ctx, id, rec.addr + kPakId, kBlockSize) != 0 ? kPakNewPak : 0;
}

// Inode page access: a0 pak record, a1 256-byte page, a2 0 read / 1 write,
// a3 bank. Reads come from the one-page cache when it holds that bank of
// this channel; a page whose sum is wrong is read from its backup and
// written back (v0 3 when the backup is wrong too). Writes store the sum and
// write both copies.
GAME_FUNC(main_1050, 800369FC, 0x344) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t page = U32(ctx->r5);
    const uint32_t mode = U32(ctx->r6);
    const uint32_t bank = U32(ctx->r7) & 0xFF;
    Frame frame(ctx, 32);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    if (mode == 0 && r8(rdram, kInodeCacheBank) == bank && r32(rdram, kInodeCacheChannel) == rec.channel()) {
        copy(rdram, ctx, kInodeCache, page, kPageSize);
        return done(0);
    }
    int32_t r;
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    const uint32_t first = rec.first_page_of(bank);
    const uint32_t inode_block = rec.inode_start() + 8 * bank;
    const uint32_t backup_block = rec.backup_start() + 8 * bank;
    if (mode == 1) {
        w8(rdram, page + 1, page_sum(rdram, page, first));
        for (uint32_t j = 0; j < 8; ++j) {
            write_block(rdram, ctx, frame, rec, inode_block + j, page + kBlockSize * j);
            if ((r = write_block(rdram, ctx, frame, rec, backup_block + j, page + kBlockSize * j)) != 0) return done(r);
        }
    } else {
        if ((r = page_blocks(rdram, ctx, frame, rec, inode_block, page, false, true)) != 0) return done(r);
        if (page_sum(rdram, page, first) != r8(rdram, page + 1)) {
            page_blocks(rdram, ctx, frame, rec, backup_block, page, false, false);
            if (page_sum(rdram, page, first) != r8(rdram, page + 1)) return done(kPakInconsistent);
            page_blocks(rdram, ctx, frame, rec, inode_block, page, true, false);
        }
    }
    w8(rdram, kInodeCacheBank, uint8_t(bank));
    copy(rdram, ctx, page, kInodeCache, kPageSize);
    w32(rdram, kInodeCacheChannel, rec.channel());
    done(0);
}

// ---- the check --------------------------------------------------------------

// Check and repair: a0 pak record. Clears directory entries with one code,
// with a chain that does not end in its end marker, or that shares a page
// with another chain; then rebuilds every inode page from the chains that
// remain, so orphaned pages become free. Flag 2 tells whether an entry was
// cleared.
GAME_FUNC(main_1050, 80038920, 0x460) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    Frame frame(ctx, (Frame::kLocals + kCacheSize + 3 * kPageSize + kBlockSize + 2 * kDirectoryEntries + 7) & ~7u);
    const uint32_t cache = frame.local(0);
    const uint32_t walk_page = cache + kCacheSize;
    const uint32_t old_page = walk_page + kPageSize;
    const uint32_t new_page = old_page + kPageSize;
    const uint32_t entry = new_page + kPageSize;
    const uint32_t starts = entry + kBlockSize; // 16 halfwords
    auto done = [&](int32_t r) { ctx->r2 = r; };

    int32_t r = same_pak(rdram, ctx, rec);
    if (r == kPakNewPak) {
        set_args(ctx, rec.addr);
        GAME_CALL(80036778);
        r = v0(ctx);
    }
    if (r != 0) return done(r);
    set_args(ctx, rec.addr, cache);
    GAME_CALL(80038D80);
    if ((r = v0(ctx)) != 0) return done(r);

    const uint32_t fdp = rec.first_data_page();
    uint32_t repairs = 0;
    uint32_t walk_bank = 254;
    for (uint32_t j = 0; j < rec.dir_size(); ++j) {
        w16(rdram, starts + 2 * (j % kDirectoryEntries), 0);
        if ((r = read_block(rdram, ctx, rec, rec.dir_start() + j, entry)) != 0) return done(r);
        const bool has_company = r16(rdram, entry + kEntryCompany) != 0;
        const bool has_game = r32(rdram, entry + kEntryGameCode) != 0;
        if (!has_company && !has_game) continue;
        bool keep = has_company && has_game;
        const uint32_t first_unit = r16(rdram, entry + kEntryFirstUnit);
        if (keep) {
            uint32_t unit = first_unit;
            int32_t expected = 0;
            while (rec.valid_link(unit)) {
                if ((unit >> 8) != walk_bank) {
                    r = inode_page(rdram, ctx, rec, walk_page, 0, unit >> 8);
                    if (r != 0 && r != kPakInconsistent) return done(r);
                    walk_bank = unit >> 8;
                }
                int32_t count = 0;
                if (!count_references(rdram, ctx, rec, unit, cache, count, r)) return done(r);
                if (count != expected) break; // a page two chains share
                unit = unit_at(rdram, walk_page, unit & 0xFF);
                expected = 1;
            }
            keep = unit == kUnitLast;
        }
        if (!keep) {
            fill(rdram, entry, kBlockSize, 0);
            if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
            r = write_block(rdram, ctx, frame, rec, rec.dir_start() + j, entry);
            ++repairs;
            if (r != 0) return done(r);
        } else if (first_unit >= fdp) {
            w16(rdram, starts + 2 * (j % kDirectoryEntries), uint16_t(first_unit));
        }
    }

    const uint32_t entries = rec.dir_size() < kDirectoryEntries ? rec.dir_size() : kDirectoryEntries;
    for (uint32_t b = 0; b < rec.banks(); ++b) {
        r = inode_page(rdram, ctx, rec, old_page, 0, b);
        if (r != 0 && r != kPakInconsistent) return done(r);
        const uint32_t first = rec.first_page_of(b);
        for (uint32_t i = 0; i < kPagesPerBank; ++i) {
            set_unit(rdram, new_page, i, i < first ? unit_at(rdram, old_page, i) : kUnitFree);
        }
        for (uint32_t j = 0; j < entries; ++j) {
            uint32_t unit = r16(rdram, starts + 2 * j);
            while ((unit >> 8) == b && unit >= fdp) {
                const uint32_t page = unit & 0xFF;
                unit = unit_at(rdram, old_page, page);
                set_unit(rdram, new_page, page, uint16_t(unit));
            }
            w16(rdram, starts + 2 * j, uint16_t(unit));
        }
        if ((r = inode_page(rdram, ctx, rec, new_page, 1, b)) != 0) return done(r);
    }
    rec.set_status(repairs > 0 ? rec.status() | kFlagRepaired : rec.status() & ~kFlagRepaired);
    done(0);
}

// Cross-reference map: a0 pak record, a1 check cache. For every unit that
// links into another bank, marks the linking bank on the target's map byte.
GAME_FUNC(main_1050, 80038D80, 0x158) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t cache = U32(ctx->r5);
    fill(rdram, cache + kCacheMap, 256, 0);
    w8(rdram, cache + kCacheBank, 0xFF);
    const uint32_t fdp = rec.first_data_page();
    for (uint32_t b = 0; b < rec.banks(); ++b) {
        const int32_t r = inode_page(rdram, ctx, rec, cache + kCachePage, 0, b);
        if (r != 0 && r != kPakInconsistent) {
            ctx->r2 = r;
            return;
        }
        for (uint32_t i = rec.first_page_of(b); i < kPagesPerBank; ++i) {
            const uint32_t unit = unit_at(rdram, cache + kCachePage, i);
            if (unit >= fdp && (unit >> 8) != b) {
                const uint32_t m = cache + kCacheMap + map_index(unit);
                w8(rdram, m, uint8_t(r8(rdram, m) | (1u << (b % 8))));
            }
        }
    }
    ctx->r2 = 0;
}

// Reference count: a0 pak record, a1 page unit << 16, a2 check cache; v0 the
// number of units linking to that page (0, 1 or 2) or a failure. The check
// itself counts through the same walk and tells failures from counts.
GAME_FUNC(main_1050, 80038ED8, 0x18C) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    int32_t count = 0, failure = 0;
    const bool ok = count_references(rdram, ctx, rec, U32(ctx->r5) >> 16, U32(ctx->r6), count, failure);
    ctx->r2 = ok ? count : failure;
}

// Byte comparison: v0 0 when the a2 bytes at a0 and a1 are equal, else 1.
GAME_FUNC(main_1050, 80038350, 0x110) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5);
    const uint32_t n = U32(ctx->r6);
    uint32_t differ = 0;
    for (uint32_t i = 0; i < n && differ == 0; ++i) differ = r8(rdram, a + i) != r8(rdram, b + i);
    ctx->r2 = differ;
}

// Byte sum (no caller): v0 the 16-bit sum of the a1 bytes at a0.
GAME_FUNC(main_1050, 800362B0, 0x34) {
    const uint32_t a = U32(ctx->r4);
    const uint32_t n = U32(ctx->r5);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum = uint16_t(sum + r8(rdram, a + i));
    ctx->r2 = sum;
}

// ---- file operations ----------------------------------------------------------

// Find: a0 pak record, a1 company code, a2 game code, a3 name or 0, stack
// words 16 extension or 0 and 20 the file number's address. v0 0 with the
// file number, 5 with -1 when searched in vain, 5 untouched for a record
// not initialised, or a failure.
GAME_FUNC(main_1050, 80035650, 0x1C0) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint16_t company = uint16_t(ctx->r5);
    const uint32_t game = U32(ctx->r6);
    const uint32_t name = U32(ctx->r7);
    const uint32_t extension = stack_arg_in(rdram, ctx, 0);
    const uint32_t file_number = stack_arg_in(rdram, ctx, 1);
    Frame frame(ctx, 64);
    const uint32_t entry = frame.local(0);
    auto done = [&](int32_t r) { ctx->r2 = r; };
    if (!rec.initialised()) return done(kPakInvalid);
    int32_t r;
    if ((r = same_pak(rdram, ctx, rec)) != 0) return done(r);
    for (uint32_t j = 0; j < rec.dir_size(); ++j) {
        if ((r = read_block(rdram, ctx, rec, rec.dir_start() + j, entry)) != 0) return done(r);
        if ((r = channel_status(rdram, ctx, rec.queue(), rec.channel())) != 0) return done(r);
        if (r16(rdram, entry + kEntryCompany) != company || r32(rdram, entry + kEntryGameCode) != game) continue;
        bool match = true;
        for (uint32_t i = 0; match && name != 0 && i < 16; ++i) {
            match = r8(rdram, entry + kEntryName + i) == r8(rdram, name + i);
        }
        for (uint32_t i = 0; match && extension != 0 && i < 4; ++i) {
            match = r8(rdram, entry + kEntryExtension + i) == r8(rdram, extension + i);
        }
        if (match) {
            w32(rdram, file_number, j);
            return done(0);
        }
    }
    w32(rdram, file_number, 0xFFFFFFFF);
    done(kPakInvalid);
}

// Allocate: a0 pak record, a1 company code, a2 game code, a3 name, stack
// words 16 extension, 20 size in bytes, 24 the file number's address. Claims
// whole pages bank by bank, links them and writes the directory entry.
GAME_FUNC(main_1050, 80034A20, 0x30C) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint16_t company = uint16_t(ctx->r5);
    const uint32_t game = U32(ctx->r6);
    const uint32_t name = U32(ctx->r7);
    const uint32_t extension = stack_arg_in(rdram, ctx, 0);
    const int32_t size = static_cast<int32_t>(stack_arg_in(rdram, ctx, 1));
    const uint32_t file_number = stack_arg_in(rdram, ctx, 2);
    Frame frame(ctx, Frame::kLocals + 2 * kPageSize + kBlockSize + 32);
    const uint32_t page = frame.local(0);
    const uint32_t saved = frame.local(kPageSize);
    const uint32_t entry = frame.local(2 * kPageSize);
    const uint32_t out = frame.local(2 * kPageSize + kBlockSize); // out-words of the calls
    auto done = [&](int32_t r) { ctx->r2 = r; };

    if (company == 0 || game == 0) return done(kPakInvalid);
    const int32_t pages = (size + 255) / 256;

    auto find = [&](uint32_t c, uint32_t g, uint32_t n, uint32_t e) {
        // -1 unless the find stores a number: a record that is not initialised
        // leaves it untouched and reads as "no such file".
        w32(rdram, out, 0xFFFFFFFF);
        frame.stack_arg(rdram, 0, e);
        frame.stack_arg(rdram, 1, out);
        set_args(ctx, rec.addr, c, g, n);
        GAME_CALL(80035650);
        return v0(ctx);
    };
    int32_t r = find(company, game, name, extension);
    if (r != 0 && r != kPakInvalid) return done(r);
    if (static_cast<int32_t>(r32(rdram, out)) != -1) return done(kPakExists);

    set_args(ctx, rec.addr, out);
    GAME_CALL(80035AF0);
    if ((r = v0(ctx)) != 0) return done(r);
    if (size > static_cast<int32_t>(r32(rdram, out))) return done(kPakNoSpace);
    if (pages == 0) return done(kPakInvalid);

    r = find(0, 0, 0, 0);
    if (r != 0 && r != kPakInvalid) return done(r);
    const int32_t free_entry = static_cast<int32_t>(r32(rdram, out));
    if (free_entry == -1) return done(kPakDirectoryFull);

    int32_t remaining = pages;
    int32_t linked_bank = -1;
    uint32_t linked_last = 0;
    uint32_t first_unit = 0;
    for (uint32_t b = 0; remaining > 0 && b < rec.banks(); ++b) {
        if ((r = inode_page(rdram, ctx, rec, page, 0, b)) != 0) return done(r);
        frame.stack_arg(rdram, 0, b);
        frame.stack_arg(rdram, 1, out + 4);
        frame.stack_arg(rdram, 2, out + 8);
        set_args(ctx, rec.addr, page, uint32_t(remaining), out);
        GAME_CALL(80034D2C);
        const int32_t first = static_cast<int32_t>(r32(rdram, out));
        if (first == -1) continue;
        const int32_t claimed = static_cast<int32_t>(r32(rdram, out + 4));
        const uint32_t last = r32(rdram, out + 8);
        const uint16_t start = uint16_t(b << 8 | uint32_t(first));
        if (linked_bank >= 0) {
            set_unit(rdram, saved, linked_last, start);
            if ((r = inode_page(rdram, ctx, rec, saved, 1, uint32_t(linked_bank))) != 0) return done(r);
        } else {
            first_unit = start;
        }
        if (claimed >= remaining) {
            if ((r = inode_page(rdram, ctx, rec, page, 1, b)) != 0) return done(r);
            remaining = 0;
            break;
        }
        copy(rdram, ctx, page, saved, kPageSize);
        linked_bank = int32_t(b);
        linked_last = last;
        remaining -= claimed;
    }
    if (remaining > 0) return done(kPakInconsistent);

    fill(rdram, entry, kBlockSize, 0);
    w32(rdram, entry + kEntryGameCode, game);
    w16(rdram, entry + kEntryCompany, company);
    w16(rdram, entry + kEntryFirstUnit, uint16_t(first_unit));
    for (uint32_t i = 0; i < 4; ++i) w8(rdram, entry + kEntryExtension + i, r8(rdram, extension + i));
    for (uint32_t i = 0; i < 16; ++i) w8(rdram, entry + kEntryName + i, r8(rdram, name + i));
    w32(rdram, file_number, uint32_t(free_entry));
    done(write_block(rdram, ctx, frame, rec, rec.dir_start() + uint32_t(free_entry), entry));
}

// Claim pages: a0 pak record, a1 inode page, a2 pages wanted, a3 the first
// page's address, stack words 16 bank, 20 the claimed count's address, 24
// the last page's address. Links free pages of this bank in order; the last
// one ends the file, or stays free (last page stored) when the bank ran out.
GAME_FUNC(main_1050, 80034D2C, 0x124) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t page = U32(ctx->r5);
    const uint32_t wanted = U32(ctx->r6);
    const uint32_t first_out = U32(ctx->r7);
    const uint32_t bank = stack_arg_in(rdram, ctx, 0);
    const uint32_t claimed_out = stack_arg_in(rdram, ctx, 1);
    const uint32_t last_out = stack_arg_in(rdram, ctx, 2);
    ctx->r2 = 0;
    uint32_t i = rec.first_page_of(bank);
    while (i < kPagesPerBank && unit_at(rdram, page, i) != kUnitFree) ++i;
    if (i >= kPagesPerBank) {
        w32(rdram, first_out, 0xFFFFFFFF);
        return;
    }
    uint32_t claimed = 1;
    uint32_t previous = i;
    uint32_t j = i + 1;
    for (; claimed < wanted && j < kPagesPerBank; ++j) {
        if (unit_at(rdram, page, j) == kUnitFree) {
            set_unit(rdram, page, previous, uint16_t(bank << 8 | j));
            previous = j;
            ++claimed;
        }
    }
    w32(rdram, first_out, i);
    if (j >= kPagesPerBank && claimed < wanted) {
        w32(rdram, last_out, previous);
    } else {
        set_unit(rdram, page, previous, kUnitLast);
        w32(rdram, last_out, 0);
    }
    w32(rdram, claimed_out, claimed);
}

// Delete: a0 pak record, a1 company code, a2 game code, a3 name, stack word
// 16 extension. Frees the file's chain in every bank and zeroes its entry.
GAME_FUNC(main_1050, 80034E50, 0x1AC) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint16_t company = uint16_t(ctx->r5);
    const uint32_t game = U32(ctx->r6);
    const uint32_t name = U32(ctx->r7);
    const uint32_t extension = stack_arg_in(rdram, ctx, 0);
    Frame frame(ctx, Frame::kLocals + kPageSize + kBlockSize + 8);
    const uint32_t page = frame.local(0);
    const uint32_t entry = frame.local(kPageSize);
    const uint32_t out = frame.local(kPageSize + kBlockSize);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    if (company == 0 || game == 0) return done(kPakInvalid);
    frame.stack_arg(rdram, 0, extension);
    frame.stack_arg(rdram, 1, out);
    set_args(ctx, rec.addr, company, game, name);
    GAME_CALL(80035650);
    int32_t r;
    if ((r = v0(ctx)) != 0) return done(r);
    const uint32_t file = r32(rdram, out);
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    if ((r = read_block(rdram, ctx, rec, rec.dir_start() + file, entry)) != 0) return done(r);

    uint32_t unit = r16(rdram, entry + kEntryFirstUnit);
    uint32_t bank = unit >> 8;
    uint32_t runs = 0;
    while (bank < rec.banks()) {
        // Each run frees at least one page; more runs than pages means the
        // chain loops through damaged inode pages.
        if (++runs > max_chain(rec)) return done(kPakInconsistent);
        if ((r = inode_page(rdram, ctx, rec, page, 0, bank)) != 0) return done(r);
        frame.stack_arg(rdram, 0, out + 4);
        set_args(ctx, rec.addr, page, unit & 0xFF, bank);
        GAME_CALL(80034FFC);
        if ((r = inode_page(rdram, ctx, rec, page, 1, bank)) != 0) return done(r);
        unit = r16(rdram, out + 4);
        if (unit == kUnitLast) break;
        bank = unit >> 8;
    }
    if (bank >= rec.banks()) return done(kPakInconsistent);
    fill(rdram, entry, kBlockSize, 0);
    done(write_block(rdram, ctx, frame, rec, rec.dir_start() + file, entry));
}

// Free a run: a0 pak record, a1 inode page, a2 first page, a3 bank, stack
// word 16 the address of the unit that ended the run. Frees pages while the
// chain stays in this bank.
GAME_FUNC(main_1050, 80034FFC, 0x74) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t page = U32(ctx->r5);
    uint32_t p = U32(ctx->r6) & 0xFF;
    const uint32_t bank = U32(ctx->r7) & 0xFF;
    const uint32_t end_out = stack_arg_in(rdram, ctx, 0);
    const uint32_t fdp = rec.first_data_page();
    uint32_t unit;
    for (;;) {
        unit = unit_at(rdram, page, p);
        set_unit(rdram, page, p, kUnitFree);
        if (unit < fdp || (unit >> 8) != bank) break;
        p = unit & 0xFF;
    }
    w16(rdram, end_out, uint16_t(unit));
    ctx->r2 = 0;
}

// Read or write: a0 pak record, a1 file number, a2 mode (0 read, 1 write,
// other values write without marking the entry), a3 byte offset, stack
// words 16 size and 20 buffer. Whole blocks at block-aligned offsets; v0 the
// channel status after the transfer, or 2, 3, 5, 6 or a failure.
GAME_FUNC(main_1050, 80035070, 0x440) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const int32_t file = static_cast<int32_t>(ctx->r5);
    const uint8_t mode = uint8_t(ctx->r6);
    const int32_t offset = static_cast<int32_t>(ctx->r7);
    const int32_t size = static_cast<int32_t>(stack_arg_in(rdram, ctx, 0));
    uint32_t buffer = stack_arg_in(rdram, ctx, 1);
    Frame frame(ctx, Frame::kLocals + kPageSize + kBlockSize);
    const uint32_t page = frame.local(0);
    const uint32_t entry = frame.local(kPageSize);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    if (file >= static_cast<int32_t>(rec.dir_size()) || file < 0 || size <= 0 || size % 32 != 0 || offset < 0 ||
        offset % 32 != 0) {
        return done(kPakInvalid);
    }
    if (!rec.initialised()) return done(kPakInvalid);
    int32_t r = same_pak(rdram, ctx, rec);
    if (r == kPakNewPak) return done(r);
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    const uint32_t entry_block = rec.dir_start() + uint32_t(file);
    if ((r = read_block(rdram, ctx, rec, entry_block, entry)) != 0) return done(r);
    if (!codes_set(rdram, entry)) return done(kPakInvalid);
    uint32_t unit = r16(rdram, entry + kEntryFirstUnit);
    if (!rec.valid_link(unit)) return done(broken_chain(unit));
    const bool written = (r8(rdram, entry + kEntryStatus) & kEntryWritten) != 0;
    if (mode == 0 && !written) return done(kPakNeverWritten);

    uint32_t cached_bank = 0xFF;
    auto next_page = [&]() {
        const int32_t pr = page_for(rdram, ctx, rec, page, unit, cached_bank);
        if (pr != 0) return pr;
        unit = unit_at(rdram, page, unit & 0xFF);
        return rec.valid_link(unit) ? 0 : broken_chain(unit);
    };
    uint32_t k = uint32_t(offset) / 32;
    for (; k >= 8; k -= 8) {
        if ((r = next_page()) != 0) return done(r);
    }
    for (int32_t n = 0; n < size / 32; ++n) {
        if (k == 8) {
            if ((r = next_page()) != 0) return done(r);
            k = 0;
        }
        const uint32_t bank = unit >> 8;
        if (rec.active_bank() != bank && (r = select_bank(rdram, ctx, rec, bank)) != 0) return done(r);
        const uint32_t block = (unit & 0xFF) * 8 + k;
        r = mode == 0 ? read_block(rdram, ctx, rec, block, buffer) : write_block(rdram, ctx, frame, rec, block, buffer);
        if (r != 0) return done(r);
        buffer += 32;
        ++k;
    }
    if (mode == 1 && !written) {
        w8(rdram, entry + kEntryStatus, uint8_t(r8(rdram, entry + kEntryStatus) | kEntryWritten));
        if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
        if ((r = write_block(rdram, ctx, frame, rec, entry_block, entry)) != 0) return done(r);
    }
    done(channel_status(rdram, ctx, rec.queue(), rec.channel()));
}

// File state: a0 pak record, a1 file number, a2 32-byte state record (size
// in bytes, game code, company code, extension, name); v0 the channel
// status, or 3, 5 or a failure.
GAME_FUNC(main_1050, 800354B0, 0x1A0) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const int32_t file = static_cast<int32_t>(ctx->r5);
    const uint32_t state = U32(ctx->r6);
    Frame frame(ctx, Frame::kLocals + kPageSize + kBlockSize);
    const uint32_t page = frame.local(0);
    const uint32_t entry = frame.local(kPageSize);
    auto done = [&](int32_t r) { ctx->r2 = r; };

    if (file >= static_cast<int32_t>(rec.dir_size()) || file < 0) return done(kPakInvalid);
    if (!rec.initialised()) return done(kPakInvalid);
    int32_t r;
    if ((r = same_pak(rdram, ctx, rec)) != 0) return done(r);
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    if ((r = read_block(rdram, ctx, rec, rec.dir_start() + uint32_t(file), entry)) != 0) return done(r);
    if (!codes_set(rdram, entry)) return done(kPakInvalid);

    uint32_t unit = r16(rdram, entry + kEntryFirstUnit);
    uint32_t cached_bank = 0xFF;
    uint32_t pages = 0;
    while (unit >= rec.first_data_page()) {
        if (pages >= max_chain(rec)) return done(kPakInconsistent); // the chain loops
        if ((r = page_for(rdram, ctx, rec, page, unit, cached_bank)) != 0) return done(r);
        ++pages;
        unit = unit_at(rdram, page, unit & 0xFF);
    }
    if (unit != kUnitLast) return done(kPakInconsistent);
    w32(rdram, state + 0, pages * kPageSize);
    w32(rdram, state + 4, r32(rdram, entry + kEntryGameCode));
    w16(rdram, state + 8, r16(rdram, entry + kEntryCompany));
    for (uint32_t i = 0; i < 4; ++i) w8(rdram, state + 10 + i, r8(rdram, entry + kEntryExtension + i));
    for (uint32_t i = 0; i < 16; ++i) w8(rdram, state + 14 + i, r8(rdram, entry + kEntryName + i));
    done(channel_status(rdram, ctx, rec.queue(), rec.channel()));
}

// Free space: a0 pak record, a1 the byte count's address (free pages x 256).
GAME_FUNC(main_1050, 80035AF0, 0x110) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t out = U32(ctx->r5);
    Frame frame(ctx, Frame::kLocals + kPageSize);
    const uint32_t page = frame.local(0);
    auto done = [&](int32_t r) { ctx->r2 = r; };
    if (!rec.initialised()) return done(kPakInvalid);
    int32_t r;
    if ((r = same_pak(rdram, ctx, rec)) != 0) return done(r);
    uint32_t free_pages = 0;
    for (uint32_t b = 0; b < rec.banks(); ++b) {
        if ((r = inode_page(rdram, ctx, rec, page, 0, b)) != 0) return done(r);
        for (uint32_t i = rec.first_page_of(b); i < kPagesPerBank; ++i) {
            if (unit_at(rdram, page, i) == kUnitFree) ++free_pages;
        }
    }
    w32(rdram, out, free_pages * kPageSize);
    done(0);
}

// File count: a0 pak record, a1 the directory size's address, a2 the number
// of files' address; v0 the channel status, or 5 or a failure.
GAME_FUNC(main_1050, 80035C00, 0x100) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t size_out = U32(ctx->r5);
    const uint32_t count_out = U32(ctx->r6);
    Frame frame(ctx, Frame::kLocals + kBlockSize);
    const uint32_t entry = frame.local(0);
    auto done = [&](int32_t r) { ctx->r2 = r; };
    if (!rec.initialised()) return done(kPakInvalid);
    int32_t r;
    if ((r = same_pak(rdram, ctx, rec)) != 0) return done(r);
    if ((r = select_bank0_if_needed(rdram, ctx, rec)) != 0) return done(r);
    uint32_t files = 0;
    for (uint32_t j = 0; j < rec.dir_size(); ++j) {
        if ((r = read_block(rdram, ctx, rec, rec.dir_start() + j, entry)) != 0) return done(r);
        if (codes_set(rdram, entry)) ++files;
    }
    w32(rdram, count_out, files);
    w32(rdram, size_out, rec.dir_size());
    done(channel_status(rdram, ctx, rec.queue(), rec.channel()));
}
