// The 2D-object microcode families: object texture loads and backgrounds.
// A background is drawn the way the microcode draws it, as TMEM loads and
// texture rectangles through the rasteriser, strip by strip; with the
// framebuffer fast path a background that a texture pack replaces or that a
// framebuffer tile copy serves is drawn as one rectangle.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lumir/lumir_gbi.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

// Fields of a guest record held as host-order words.
struct GuestRecord {
    // Must start on a 4-byte boundary of guest memory, or the exclusive-or on the offsets picks
    // the wrong bytes.
    const uint8_t *bytes;

    uint16_t u16(uint32_t offset) const {
        uint16_t v;
        // Guest order is big-endian inside each word, so on a little-endian host the halves of a
        // word trade places: offset 0 is read at byte 2, and offset 2 at byte 0.
        std::memcpy(&v, bytes + (offset ^ 2), 2);
        return v;
    }
    int16_t s16(uint32_t offset) const { return int16_t(u16(offset)); }
    // Bytes are mirrored within their word: offset 22 is read at byte 21 and offset 23 at byte 20.
    uint8_t u8(uint32_t offset) const { return bytes[offset ^ 3]; }
    uint32_t u32(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
};

// The first 32 bytes of a background record, as both background commands
// read them (the scaled command reads the origin at 32 itself: the copy
// command's record is only checked for 32 bytes).
struct Background {
    // Image and frame sizes and frame positions count quarter units, so 320 texels are 1280.
    // imageX and imageY count 1/32 texel, which is why sizes are multiplied by 8 where the two
    // meet.
    uint16_t imageX, imageW;
    int16_t frameX;
    uint16_t frameW, imageY, imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t imagePtr;
    uint16_t imageLoad;
    uint8_t imageFmt, imageSiz;
    uint16_t imagePal, imageFlip;
    uint16_t scaleW, scaleH; // tmemW and tmemH for the unscaled command

    explicit Background(const GuestRecord &r)
        : imageX(r.u16(0)), imageW(r.u16(2)), frameX(r.s16(4)), frameW(r.u16(6)), imageY(r.u16(8)),
          imageH(r.u16(10)), frameY(r.s16(12)), frameH(r.u16(14)), imagePtr(r.u32(16)), imageLoad(r.u16(20)),
          imageFmt(r.u8(22)), imageSiz(r.u8(23)), imagePal(r.u16(24)), imageFlip(r.u16(26)), scaleW(r.u16(28)),
          scaleH(r.u16(30)) {}
};

// The background record at the command's address, or null (reported once)
// when it leaves guest memory.
const uint8_t *backgroundRecord(State *state, DisplayList **cursor, uint32_t bytes, const char *name) {
    return state->guestRange(state->rsp->fromSegmentedMasked((*cursor)->w1), bytes, name);
}

// A record that would divide by zero or never end: skipped with one
// message per command name.
void reportInvalid(bool &reported, const char *name, const char *why) {
    if (!reported) {
        reported = true;
        fprintf(stderr, "[qrv][gbi] %s record with %s; skipped\n", name, why);
    }
}
// One flag per command, kept for the life of the process, so a bad copy record does not silence
// the message for a bad scaled one.
bool bgCopyReported = false;
bool bg1CycReported = false;

// Rounds towards minus infinity, where C++ division rounds towards zero: -7 / 2 gives -3 there and
// -4 here. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void doLoadTxtr(State *state, const uint8_t *recordBytes) {
    const GuestRecord r{recordBytes};
    RSP &rsp = *state->rsp;
    RDP &rdp = *state->rdp;
    const uint32_t type = r.u32(0);
    const uint32_t image = r.u32(4);
    const uint32_t tmem = r.u16(8);
    const uint32_t tsize = r.u16(10);
    const uint32_t tline = r.u16(12);
    const uint32_t sid = r.u16(14);
    const uint32_t flag = r.u32(16);
    const uint32_t mask = r.u32(20);

    // The status field is a byte offset, so 4 selects word 1.
    const uint32_t k = (sid >> 2) & 0x3F;
    // Only status indices 0, 4, 8 and 12 name one of the four words.
    if (k >= 4) {
        return;
    }
    // The masked status equal to the flag means this texture was loaded before and is taken to be
    // still in TMEM, so the load is left out.
    if ((rsp.objStatus[k] & mask) == flag) {
        return;
    }
    // Only bits under the mask change, so several textures can share one status word.
    rsp.objStatus[k] = (flag & mask) | (rsp.objStatus[k] & ~mask);
    rsp.objMarker = 0x81;

    rdp.setTextureImage(0, 2, uint16_t(tsize + 1), rsp.fromSegmented(image));
    // Bits 16 to 23 of the type are a signed mask on the width, which makes one formula serve
    // every load type. Type 0x00FC1034 gives -4: a tsize of 31 becomes 32, and 32 << 7 puts a line
    // of 8 words at bit 9. A zero byte gives a line of 0.
    const int32_t typeHigh = int32_t(int8_t(type >> 16));
    const uint32_t g = ((uint32_t(int32_t(tsize + 1) & typeHigh)) << 7) | tmem;
    const uint32_t t = ((type << 8) & 0xFF0000) | g;
    rdp.setTile(7, uint8_t(t >> 21), uint8_t((t >> 19) & 3), uint16_t((t >> 9) & 0x1FF), uint16_t(g & 0x1FF), 0, 0, 0,
                0, 0, 0, 0);
    // The last texel in quarter units, with the top four bits of tline as its low bits: tsize 31
    // gives 124.
    const uint16_t l = uint16_t(((tsize * 4) & 0xFFF) | (tline >> 12));
    // The low six bits of the type match the RDP load opcodes for palette, block and tile.
    switch (type & 0x3F) {
    case 0x30:
        rdp.loadTLUT(7, 0, 0, l, 0);
        break;
    case 0x33:
        rdp.loadBlock(7, 0, 0, l, uint16_t(tline & 0xFFF));
        break;
    case 0x34:
        rdp.loadTile(7, 0, 0, l, uint16_t(tline & 0xFFF));
        break;
    default:
        break;
    }
}

void objLoad(State *state, DisplayList **cursor) {
    const DisplayList &c = **cursor;
    // A size byte of 0xFF is a whole 256-byte record, not an empty copy.
    uint32_t size = (c.p0(0, 8) + 1) & 0xFF;
    if (size == 0) size = 256;
    // Rounded down to 8 bytes, which also gives the record the word alignment that GuestRecord
    // relies on.
    const uint32_t address = state->rsp->fromSegmentedMasked(c.w1) & 0xFFFFF8;
    const uint8_t *source = state->guestRange(address, size, "object texture load");
    if (source == nullptr) {
        return;
    }
    // The bytes are copied as they are, so the record keeps its host-order words. A size shorter
    // than the buffer leaves the older bytes behind it.
    std::memcpy(state->rsp->objRecord, source, size);
    doLoadTxtr(state, state->rsp->objRecord);
}

// The texture rectangle a half-word command starts when `opcode` follows.
void rdpHalf0Common(State *state, DisplayList **cursor, uint8_t opcode) {
    const uint64_t at = uint64_t(reinterpret_cast<uint8_t *>(*cursor) - state->rdram);
    // The range test comes first, so the next opcode is read only when it lies inside memory.
    // Without the expected opcode the half-word command has no effect.
    if (!state->rdramRangeValid(at + 8, 8) || (*cursor)[1].opcode() != opcode) {
        return;
    }
    GBI_RDP::texrect(state, cursor);
}

} // namespace

void GBI_S2DEX::reset(State *state) { state->rsp->setObjRenderMode(0); }

void GBI_S2DEX2::reset(State *state) {
    RSP &rsp = *state->rsp;
    rsp.setObjRenderMode(0);
    std::memset(rsp.objRecord, 0, sizeof(rsp.objRecord));
    // With the status words cleared, textures recorded as loaded before the reset are loaded again
    // when their flag is not zero.
    std::memset(rsp.objStatus, 0, sizeof(rsp.objStatus));
    rsp.objMarker = 0x80;
}

void GBI_S2DEX2::resetFromLoad(State *state) { reset(state); }

void GBI_S2DEX::objRenderMode(State *state, DisplayList **cursor) { state->rsp->setObjRenderMode((*cursor)->w1); }

void GBI_S2DEX::moveWord(State *state, DisplayList **cursor) {
    // Index 8 is kept from the base handler, which would act on it by its own table. This family
    // has the index in the low byte; the S2DEX2 form has it in bits 16 to 23.
    if ((*cursor)->p0(0, 8) != 8) GBI_F3D::moveWord(state, cursor);
}

void GBI_S2DEX2::moveWord(State *state, DisplayList **cursor) {
    if ((*cursor)->p0(16, 8) != 8) GBI_F3DEX2::moveWord(state, cursor);
}

// The two families differ here only in the opcode of the half-word command that must follow.
void GBI_S2DEX::rdpHalf0(State *state, DisplayList **cursor) { rdpHalf0Common(state, cursor, 0xB4); }
void GBI_S2DEX2::rdpHalf0(State *state, DisplayList **cursor) { rdpHalf0Common(state, cursor, 0xE1); }

void GBI_S2DEX::objLoadTxtr(State *state, DisplayList **cursor) { objLoad(state, cursor); }
void GBI_S2DEX::objLoadTxSprite(State *state, DisplayList **cursor) { objLoad(state, cursor); }
void GBI_S2DEX::objLoadTxRect(State *state, DisplayList **cursor) { objLoad(state, cursor); }
void GBI_S2DEX::objLoadTxRectR(State *state, DisplayList **cursor) { objLoad(state, cursor); }

void GBI_S2DEX::bgCopy(State *state, DisplayList **cursor) {
    const uint8_t *record = backgroundRecord(state, cursor, 32, "background copy");
    if (record == nullptr) {
        return;
    }
    const Background bg(GuestRecord{record});
    const uint16_t tmemH = bg.scaleH;
    // Quarter rows per strip. A palette image (format 2) gets half, since the upper half of TMEM
    // holds palettes. The result can be 0 even when tmemH is not, and the strip count divides by
    // it.
    const int32_t h = bg.imageFmt == 2 ? (tmemH >> 1) : tmemH;
    if (h == 0) {
        reportInvalid(bgCopyReported, "background copy", "no rows per TMEM load");
        return;
    }
    if (bg.imageSiz > 3) {
        reportInvalid(bgCopyReported, "background copy", "a texel size above 3");
        return;
    }
    RSP &rsp = *state->rsp;
    RDP &rdp = *state->rdp;
    // Comes before the checks and loads below, which are given coordinates but no address.
    rsp.setTextureImage(bg.imageFmt, bg.imageSiz, uint16_t(bg.imageW >> 2), bg.imagePtr);
    const uint16_t line = uint16_t(bg.imageW >> (bg.imageSiz + 2 - (bg.imageSiz == 3 ? 1 : 0)));
    const uint8_t palette = uint8_t(bg.imagePal & 0xFF);
    rdp.setTile(7, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    // Copy rectangles and tiles name their last texel or pixel, hence the 4 quarter units taken
    // off: a width of 1280 ends at 1276.
    const uint16_t lrs = uint16_t(bg.imageW - 4);
    const int32_t x0 = bg.frameX, x1 = bg.frameX + bg.frameW - 4;

    if (state->enhancementConfig().s2dex.framebufferFastPath) {
        const uint16_t lrt = uint16_t(bg.imageH - 4);
        uint64_t hash = 0;
        // A texture replacement is tried first and a framebuffer tile copy only when there is
        // none. The hash is handed to startSpriteCommand in both cases.
        bool served = rdp.loadTileReplacementCheck(7, 0, 0, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad,
                                                   bg.imagePal, hash);
        if (served) {
            state->startSpriteCommand(hash);
        } else {
            served = rdp.loadTileCopyCheck(7, 0, 0, lrs, lrt);
            state->startSpriteCommand(hash);
        }
        if (served) {
            // Tied to tile 0 for this one rectangle and cleared straight after, or later draws
            // with tile 0 would pick up the same replacement.
            rdp.setTileReplacementHash(0, hash);
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            // The steps have 10 fraction bits: 4096 is 4 texels across, as copy mode moves four
            // pixels at a time, and 1024 is one row down.
            rdp.drawTexRect(x0, bg.frameY, x1, bg.frameY + bg.frameH - 4, 0, 0, 0, 4096, 1024, false);
            rdp.clearTileReplacementHash(0);
            state->endSpriteCommand();
            return;
        }
    }

    // With 240 rows (960) and 6 rows per strip (24) this is 40 strips. Strip 2 starts at 48 and
    // loads up to 68, which is rows 12 to 17.
    const int32_t count = bg.imageH / h;
    rdp.setTileSize(0, 0, 0, lrs, uint16_t(h - 4));
    if (bg.imageH >= h) {
        // takeListStep can end the loop early, so a record with very many strips cannot run past
        // the list's step limit.
        for (int32_t i = 0; i < count && state->takeListStep(); i++) {
            const int32_t t = h * i;
            rdp.loadTile(7, 0, uint16_t(t), lrs, uint16_t(t + h - 4));
            rdp.drawTexRect(x0, bg.frameY + t, x1, bg.frameY + t + h - 4, 0, 0, 0, 4096, 1024, false);
        }
    }
    state->endSpriteCommand();
}

namespace {

// The scaled background's walk down the image: TMEM loads of whole rows,
// wrapping at the bottom of the image.
struct ScaledBackground {
    // loadAddr and rowsLeft are the moving position and must change together; the other values
    // stay fixed for the whole background. bilerp is 1 when each load needs one more row for
    // filtering, and wraps says that a row's span crosses the right edge of the image.
    State *state;
    RDP &rdp;
    int64_t imageRows, rowBytes, startColByte, rowBase, imageAddr, loadAddr, rowsLeft;
    int64_t lineWords, bilerp;
    bool wraps;
    uint8_t loadSiz;

    void load(int64_t address, int64_t lrs, int64_t lrt) {
        // Pixels are moved as raw 16-bit units where loadSiz is 2, whatever the image's own
        // format, so the width is half the row's bytes.
        rdp.setTextureImage(0, loadSiz, uint16_t(rowBytes >> 1), uint32_t(address));
        rdp.loadTile(7, 0, 0, uint16_t(lrs), loadSiz == 3 ? 0 : uint16_t(lrt));
    }
    void setLoadTile(int64_t tmem) { rdp.setTile(7, 0, loadSiz, uint16_t(lineWords), uint16_t(tmem), 0, 0, 0, 0, 0, 0, 0); }
    // One row earlier, kept within 24 bits, with the top byte taken from the image address.
    int64_t wrappedAddress(int64_t address) const {
        return ((address - rowBytes) & 0xFFFFFF) | (imageAddr & 0xFF000000);
    }

    // Moves past rows without loading them. With 3 rows left of 240, skipping 5 makes rowsLeft -2,
    // so the walk goes on at row 2 with 238 left.
    void skipLoad(int64_t rows) {
        rowsLeft -= rows;
        if (rowsLeft < 1) {
            loadAddr = rowBase - rowsLeft * rowBytes;
            rowsLeft += imageRows;
        } else {
            loadAddr += rows * rowBytes;
        }
    }

    void tmemLoad(int64_t rows) {
        const int64_t need = rows + bilerp;
        // A row that crosses the right edge runs on into the next row in memory. The last image
        // row has no next row, so it is held back and put together separately.
        const int64_t avail = rowsLeft - (wraps ? 1 : 0);
        // There are 16 quarter units in a 64-bit word of 16-bit texels, so this names the start of
        // the last word of the line.
        const int64_t fullLrs = lineWords * 16 - 16;
        if (avail >= need) {
            load(loadAddr, fullLrs, need * 4 - 1);
            // Moves by rows and not by need: the extra filter row is loaded again as the first row
            // of the next strip.
            loadAddr += rows * rowBytes;
            rowsLeft -= rows;
            return;
        }
        int64_t over = need - rowsLeft;
        if (over > 0) {
            int64_t address = imageAddr + startColByte;
            int64_t tmemRow = rowsLeft;
            // TMEM swaps the word halves of odd rows, counted from the start of a load, so a load
            // must begin on an even row. It starts one row early instead, and the surplus row is
            // overwritten by a later load, which is why these loads run from the bottom up.
            if (rowsLeft & 1) {
                address = wrappedAddress(address);
                over += 1;
                tmemRow -= 1;
            }
            setLoadTile(tmemRow * lineWords);
            load(address, fullLrs, over * 4 - 1);
        }
        if (wraps) {
            int64_t r = avail;
            int64_t a = loadAddr + avail * rowBytes;
            int64_t b = imageAddr;
            const bool odd = (avail & 1) != 0;
            if (odd) {
                a -= rowBytes;
                r -= 1;
                b = wrappedAddress(imageAddr);
            }
            // Words from the start column to the right edge. These come from the last image row,
            // and the rest of the line from the first row of the image.
            const int64_t split = (rowBytes - startColByte) >> 3;
            // 3 covers one row and 7 covers two; the second is for the odd case, which starts a
            // row early.
            const int64_t lrt = 4 * (odd ? 1 : 0) + 3;
            setLoadTile(r * lineWords + split);
            load(b, (lineWords - split) * 16 - 16, lrt);
            setLoadTile(r * lineWords);
            load(a, split * 16 - 16, lrt);
        }
        // Tile 7 must point at TMEM 0 again, both for the load below and for the next call, whose
        // short path does not set it.
        setLoadTile(0);
        if (avail >= 1) load(loadAddr, fullLrs, avail * 4 - 1);
        const int64_t old = rowsLeft;
        rowsLeft -= rows;
        if (rowsLeft < 1) {
            // Past the bottom: with 240 rows, 3 left and 5 taken, 238 remain and the next load
            // starts at row 2.
            rowsLeft = imageRows - (rows - old);
            loadAddr = imageAddr + startColByte + (rows - old) * rowBytes;
        } else {
            loadAddr += rows * rowBytes;
        }
    }
};

} // namespace

void GBI_S2DEX::bg1Cyc(State *state, DisplayList **cursor) {
    // 40 bytes, because the image origin at offset 32 is read too.
    const uint8_t *record = backgroundRecord(state, cursor, 40, "scaled background");
    if (record == nullptr) {
        return;
    }
    const Background bg(GuestRecord{record});
    // Zero sizes would keep the wrapping loops below from ending, as they subtract the width and
    // height.
    if (bg.imageW == 0 || (bg.imageH >> 2) == 0) {
        reportInvalid(bg1CycReported, "scaled background", "an empty image");
        return;
    }
    if (bg.imageSiz > 3) {
        reportInvalid(bg1CycReported, "scaled background", "a texel size above 3");
        return;
    }
    RSP &rsp = *state->rsp;
    RDP &rdp = *state->rdp;
    // Scales have 10 fraction bits, 1024 being one texel per pixel. Zero becomes 1 because both
    // are used as divisors.
    const int64_t sw = bg.scaleW != 0 ? bg.scaleW : 1;
    const int64_t sh = bg.scaleH != 0 ? bg.scaleH : 1;
    const int64_t imageW = bg.imageW, imageH = bg.imageH, frameW = bg.frameW, frameH = bg.frameH;
    const bool flipped = (bg.imageFlip & 1) != 0;

    // The part of the frame the scaled image cannot fill. An image of 1280 at scale 1024 covers
    // (1280 - 1) & ~3 = 1276, so a frame of 1600 has an excess of 324.
    const int64_t excessW = std::max<int64_t>(frameW - ((((imageW << 10) / sw) - 1) & ~int64_t(3)), 0);
    const int64_t excessH = std::max<int64_t>(frameH - ((((imageH << 10) / sh) - 1) & ~int64_t(3)), 0);
    const int64_t drawW = frameW - excessW, drawH = frameH - excessH;
    // A flipped image keeps its right end in place, so the excess comes off the left.
    const int64_t fx = bg.frameX + (flipped ? excessW : 0);
    const int64_t frameY = bg.frameY;

    const FixedRect &scissor = rdp.scissor();
    // How far each side sticks out of the scissor, or 0. The rectangles are cut here because the
    // loads depend on which rows and columns are visible.
    const int64_t clipL = std::max<int64_t>(scissor.ulx - fx, 0);
    const int64_t clipT = std::max<int64_t>(scissor.uly - frameY, 0);
    const int64_t clipR = std::max<int64_t>(drawW + fx - scissor.lrx, 0);
    const int64_t clipB = std::max<int64_t>(drawH + frameY - scissor.lry, 0);
    const int64_t visW = drawW - clipL - clipR, visH = drawH - clipT - clipB;
    if (visW <= 0 || visH <= 0) {
        return;
    }

    const EnhancementConfiguration &enhancements = state->enhancementConfig();
    // The extra row is asked for by bit 0x08 of the object render mode. With the fix enabled, the
    // RDP's filter field must also be bilinear (2), or the loads would allow for a row that is not
    // sampled.
    const int64_t bilerp =
        ((rsp.objRenderMode & 0x08) != 0 &&
         (!enhancements.s2dex.fixBilerpMismatch || ((rdp.otherMode.H >> 12) & 3) == 2))
            ? 1
            : 0;

    // In a flipped image the right side of the screen shows the left side of the source.
    const int64_t srcClip = flipped ? clipR : clipL;
    // Quarter pixels times a scale with 10 fraction bits, shifted by 7, gives 1/32 texels: 40
    // quarter pixels at 1024 are 320, or 10 texels.
    int64_t texS = ((srcClip * sw) >> 7) + bg.imageX;
    int64_t texT = ((clipT * sh) >> 7) + bg.imageY;
    int64_t yOrig = int32_t(GuestRecord{record}.u32(32));
    // Running off the right edge continues one row lower, as it does in memory. yOrig moves with
    // texT in both loops, so their difference, which fixes the strip boundaries, stays the same.
    while (texS >= imageW * 8) {
        texS -= imageW * 8;
        texT += 32;
        yOrig += 32;
    }
    while (texT >= imageH * 8) {
        texT -= imageH * 8;
        yOrig -= imageH * 8;
    }

    const int64_t x0 = fx + clipL, x1 = x0 + visW, y0 = frameY + clipT;
    const int64_t spanS = ((visW * sw) & 0x7FFFFF) >> 7;
    const bool wraps = imageW * 8 <= texS + ((visW * sw) >> 7) + 32 * bilerp;

    // 1/32 texels in one 64-bit word: 128 for 16-bit texels, which is four of them.
    const int64_t unit = 512 >> bg.imageSiz;
    int64_t span, tmemWords;
    if (bg.imageSiz == 3) {
        span = 10240;
        tmemWords = 0x1E0;
    } else {
        span = std::min<int64_t>(32 * bilerp + ((frameW * sw) >> 7), imageW * 8);
        tmemWords = bg.imageFmt == 2 ? 256 : 512;
    }
    // Rounded up, plus one word because the start column may lie inside a word. A span of 10240
    // with 16-bit texels gives 81, so 512 words hold 6 rows, or 5 per load with the filter row.
    const int64_t lineWords = (span + unit - 1) / unit + 1;
    const int64_t rowsPerLoad = tmemWords / lineWords - bilerp;
    if (rowsPerLoad <= 0) {
        reportInvalid(bg1CycReported, "scaled background", "rows wider than TMEM");
        return;
    }
    // Screen lines per load with 10 fraction bits: 5 rows at scale 2048 give 2560, or 2.5 lines.
    // The scale is at most 65535, so the step is at least 16 and can be divided by.
    const int64_t rowStep = (rowsPerLoad << 20) / sh;

    // Finds which load the first visible line falls in, counted from the origin. With 5 rows per
    // load, scale 1024 and texT 12 rows (384) past the origin, d is 12288, loads 2, rem 2048 and
    // rowsIn 2, so the walk starts at row 10 + 2. Floor division keeps rem from going negative
    // above the origin.
    const int64_t d = floorDiv((texT - yOrig) * 32, sh) * 1024;
    const int64_t loads = floorDiv(d, rowStep);
    const int64_t rem = d - ((loads * rowStep) & ~int64_t(0x3FF));
    const int64_t rowsIn = ((rem >> 10) * sh) >> 10;
    const int64_t tFrac = (((rem >> 10) * sh) >> 5) & 0x1F;
    const int64_t imageRows = imageH >> 2;
    int64_t startRow = (yOrig >> 5) + loads * rowsPerLoad + rowsIn;
    if (startRow < 0) {
        startRow += imageRows;
    } else if (startRow >= imageRows) {
        startRow -= imageRows;
    }

    const int64_t imageAddr = rsp.fromSegmented(bg.imagePtr);
    const int64_t rowBytes = (((imageW * 8) / unit) & 0x1FFF) * 8;
    // Loads start on a whole word; the texels left over inside that word go into sFrac.
    const int64_t startColByte = ((texS / unit) & 0x1FFF) * 8;
    const int64_t rowBase = imageAddr + startColByte;
    // A flipped image starts at a negative S and climbs towards zero. Tile 0 mirrors in S, so the
    // texels are read from right to left.
    const int64_t sFrac = flipped ? -(spanS + (texS & (unit - 1))) : (texS & (unit - 1));
    const uint8_t loadSiz = bg.imageSiz == 3 ? 3 : 2;

    ScaledBackground walk{state,        rdp,      imageRows, rowBytes,  startColByte, rowBase,
                          imageAddr,    rowBase + startRow * rowBytes, imageRows - startRow,
                          lineWords,    bilerp,   wraps,     loadSiz};

    rdp.setTile(7, 0, loadSiz, uint16_t(lineWords), 0, 0, 0, 0, 0, 0, 0, 0);
    // Tile 0 is the drawing view of what tile 7 loads at TMEM 0. The mode 1 is mirror and the mask
    // 15 puts the mirror period far beyond any strip.
    rdp.setTile(0, bg.imageFmt, bg.imageSiz, uint16_t(lineWords), 0, uint8_t(bg.imagePal & 0xFF), 1, 1, 15, 15, 0, 0);

    if (enhancements.s2dex.framebufferFastPath) {
        const uint16_t uls = uint16_t(sFrac), ult = uint16_t(tFrac);
        const uint16_t lrs = uint16_t(imageW + sFrac), lrt = uint16_t(imageH + tFrac);
        // Set before the checks, since they receive no address of their own.
        rdp.setTextureImage(0, loadSiz, uint16_t(rowBytes >> 1), uint32_t(walk.loadAddr));
        rdp.setTileSize(0, uls, ult, lrs, lrt);
        uint64_t hash = 0;
        bool served =
            rdp.loadTileReplacementCheck(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad, bg.imagePal, hash);
        if (served) {
            state->startSpriteCommand(hash);
        } else {
            served = rdp.loadTileCopyCheck(7, uls, ult, lrs, lrt);
            state->startSpriteCommand(hash);
        }
        if (served) {
            const int32_t top = int32_t(y0 & ~int64_t(3));
            rdp.setTileReplacementHash(0, hash);
            rdp.loadTile(7, uls, ult, lrs, lrt);
            rdp.drawTexRect(int32_t(x0), top, int32_t(x1), top + int32_t(visH), 0, int16_t(sFrac), int16_t(tFrac),
                            int16_t(sw), int16_t(sh), false);
            rdp.clearTileReplacementHash(0);
            state->endSpriteCommand();
            return;
        }
    }

    // Undoes the size the fast path may have set, so S and T in the strips count from the start of
    // TMEM.
    rdp.setTileSize(0, 0, 0, 0, 0);
    if (visH <= 3) {
        state->endSpriteCommand();
        return;
    }
    int64_t y = y0 >> 2;
    int64_t lines = visH >> 2;
    // Lines left in the first load, plus the fraction carried from the loads before. In the
    // example above this is 5120 - 2048 = 3072, or 3 lines for the 3 remaining rows.
    int64_t acc = ((loads * rowStep) & 0x3FF) + rowStep - rem;

    // The first load starts inside its rows and at the first texel row's
    // fraction; every later one is whole.
    int64_t loadRows = rowsPerLoad - rowsIn;
    int64_t t = tFrac;
    int64_t n = acc >> 10;
    while (state->takeListStep()) {
        // When the image is shrunk strongly, a load may not reach a whole line; its rows are
        // passed over and its fraction stays in acc.
        if (n < 1) {
            walk.skipLoad(loadRows);
        } else {
            const int64_t rest = lines - n;
            int64_t rows = loadRows;
            if (rest < 0) {
                // The last strip loads only what it shows, plus one row for rounding: 2 lines left
                // of 5 at scale 1024 give -3 + 5 + 1 = 3 rows.
                rows = std::min(((rest * sh) >> 10) + loadRows + 1, rowsPerLoad);
                n = lines;
            }
            // Keeps the fraction for the next strip, so steps of 2.5 lines come out as 2, 3, 2, 3
            // and leave no gaps.
            acc &= 0x3FF;
            walk.tmemLoad(rows);
            rdp.drawTexRect(int32_t(x0), int32_t(y << 2), int32_t(x1), int32_t((y + n) << 2), 0, int16_t(sFrac),
                            int16_t(t), int16_t(sw), int16_t(sh), false);
            y += n;
            // Negative after a shortened last strip, which ends the loop below.
            lines = rest;
        }
        if (lines <= 0) break;
        loadRows = rowsPerLoad;
        t = 0;
        acc += rowStep;
        n = acc >> 10;
    }
    state->endSpriteCommand();
}

} // namespace Lumir
