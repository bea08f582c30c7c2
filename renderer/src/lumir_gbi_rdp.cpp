// Rasteriser command decoders, display-list and raw forms, and the image
// commands of the geometry microcode, which resolve segmented addresses
// first. Each extracts the command's bit fields and calls the RDP or state.
#include <cmath>
#include <cstdio>

#include "lumir/lumir_gbi.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {
// The command under the cursor, by reference and without moving it, so handlers that read through
// this leave the cursor on their own command.
const DisplayList &cmd(DisplayList **cursor) { return **cursor; }

// Signed 16.16 word as a number.
double fixed1616(uint32_t word) { return double(int32_t(word)) / 65536.0; }

// A triangle's y: signed quarter pixels in the low 14 bits.
double quarterPixels(uint32_t bits) { return double(int16_t(uint16_t(bits << 2)) >> 2) * 0.25; }

// One attribute of a coefficient block: groups of four 16-bit values in two
// words (first value in the high half); integer halves and fraction halves
// lie in separate groups.
struct CoefficientBlock {
    // Sixteen words, eight groups of two. Groups 5 and 7 are not read, because the de step along
    // the major edge already covers the vertical change.
    const uint32_t *words;

    // Value i (0 to 3) of a group: half(2, 3) reads words[5] and, 3 being odd, takes its low half.
    uint32_t half(uint32_t group, uint32_t i) const {
        const uint32_t word = words[2 * group + i / 2];
        return (i % 2 == 0) ? word >> 16 : word & 0xFFFF;
    }
    double value(uint32_t intGroup, uint32_t fracGroup, uint32_t i) const {
        // Joins the halves before the signed cast, so the sign comes from the integer half: 0x0001
        // with 0x8000 gives 1.5, and 0xFFFF with 0x8000 gives -0.5.
        return double(int32_t((half(intGroup, i) << 16) | half(fracGroup, i))) / 65536.0;
    }
    // The value on the major edge at the whole line where the triangle starts. dx is the change
    // per pixel across, de the change per line down that edge.
    double start(uint32_t i) const { return value(0, 2, i); }
    double dx(uint32_t i) const { return value(1, 3, i); }
    double de(uint32_t i) const { return value(4, 6, i); }
};

// Tests values after narrowing to float, so a double too large for a float is caught as well as a
// division by zero.
bool finite(const float *values, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Decodes one raw triangle command into the rasteriser's scratch vertices
// and draws it. `available` is the command room in 8-byte words; the result
// points after the command, or at it when it is not a whole triangle.
DisplayList *decodeTriangles(State *state, DisplayList *command, uint32_t available) {
    RDP &rdp = *state->rdp;
    const uint32_t *w = reinterpret_cast<const uint32_t *>(command);
    const uint32_t op = (w[0] >> 24) & 0x3F;
    const uint32_t length = rdp.commandWordLengths[op];
    // Bits 27 to 29 equal to 1 leave only the opcodes whose low six bits are 0x08 to 0x0F. On
    // refusal the pointer comes back unchanged, which is how a caller can tell that nothing was
    // consumed.
    if (available == 0 || ((w[0] >> 27) & 7) != 1 || length > available) {
        return command;
    }
    // The low three opcode bits say which blocks follow the edge words. They come in the fixed
    // order shade, texture, depth, and an absent block takes no room.
    const bool shade = (w[0] >> 26) & 1;
    const bool textured = (w[0] >> 25) & 1;
    const bool depth = (w[0] >> 24) & 1;

    const double YL = quarterPixels(w[0]);
    const double YM = quarterPixels(w[1] >> 16);
    const double YH = quarterPixels(w[1]);
    const double XL = fixed1616(w[2]);
    const double XH = fixed1616(w[4]);
    const double DxHDy = fixed1616(w[5]);
    // XH and the attribute start values hold at the whole line F, not at YH itself. With YH =
    // 10.25, XH = 20 and DxHDy = 0.5, X0 is 15 and the top vertex lies at x = 20.125.
    const double F = std::floor(YH);
    const double X0 = XH - DxHDy * F; // the major edge is x = X0 + DxHDy * y

    // Three vertices rebuilt from the edges: top and bottom on the major edge, and the middle one
    // at XL on line YM.
    const double xs[3] = {X0 + DxHDy * YH, X0 + DxHDy * YL, XL};
    const double ys[3] = {YH, YL, YM};
    const double dy[3] = {YH - F, YL - F, YM - F};
    // Vertices 0 and 1 lie on the major edge, so only the middle vertex has a distance across,
    // measured from that edge at YM. Each attribute below is start + de * dy + dx * dx with these
    // offsets.
    const double dx[3] = {0.0, 0.0, XL - (X0 + DxHDy * YM)};

    RDP::TriangleScratch &out = rdp.triangle;
    // Index in 32-bit words of the next coefficient block; the edge data takes the first eight. It
    // must grow by 16 for each block present, or the blocks after it are read from the wrong
    // place.
    uint32_t block = 8;
    for (uint32_t k = 0; k < 3; k++) {
        // The scratch is shared between triangles, so colours are cleared or a flat triangle would
        // show those of the one before.
        for (uint32_t c = 0; c < 4; c++) out.colors[4 * k + c] = 0.0f;
    }
    if (shade) {
        const CoefficientBlock colors{w + block};
        for (uint32_t k = 0; k < 3; k++) {
            for (uint32_t c = 0; c < 4; c++) {
                const double value = colors.start(c) + colors.de(c) * dy[k] + colors.dx(c) * dx[k];
                // Colour counts 0 to 255 in the command and 0 to 1 in the vertex: 127.5 becomes
                // 0.5.
                out.colors[4 * k + c] = float(value * (1.0 / 255.0));
            }
        }
        block += 16;
    }
    float vertexW[3] = {1.0f, 1.0f, 1.0f};
    for (uint32_t k = 0; k < 3; k++) out.texcoords[2 * k] = out.texcoords[2 * k + 1] = 0.0f;
    if (textured) {
        const CoefficientBlock tex{w + block};
        const bool perspective = (rdp.otherMode.H & 0x80000) != 0;
        for (uint32_t k = 0; k < 3; k++) {
            const double s = tex.start(0) + tex.de(0) * dy[k] + tex.dx(0) * dx[k];
            const double t = tex.start(1) + tex.de(1) * dy[k] + tex.dx(1) * dx[k];
            if (perspective) {
                const double W = tex.start(2) + tex.de(2) * dy[k] + tex.dx(2) * dx[k];
                // S and T are divided by the W interpolated at the same vertex. With W = 32768 and
                // s = 32, s / W * 1024 is 1.0, the same as the branch without perspective gives,
                // and the vertex W is 2000.
                vertexW[k] = float(65536000.0 / W);
                out.texcoords[2 * k] = float(s / W * 1024.0);
                out.texcoords[2 * k + 1] = float(t / W * 1024.0);
            } else {
                // S and T count s10.5 texels: 32.0 is one texel.
                out.texcoords[2 * k] = float(s * 1024.0 / 32768.0);
                out.texcoords[2 * k + 1] = float(t * 1024.0 / 32768.0);
            }
        }
        block += 16;
    }
    float z[3] = {0.0f, 0.0f, 0.0f};
    if (depth) {
        // Depth is signed 32-bit with its own one-word steps, not the split halves of the other
        // blocks. Dividing by 2^31 maps 0x40000000 to 0.5.
        const double Z = double(int32_t(w[block])), DzDx = double(int32_t(w[block + 1]));
        const double DzDe = double(int32_t(w[block + 2]));
        for (uint32_t k = 0; k < 3; k++) z[k] = float((Z + DzDe * dy[k] + DzDx * dx[k]) / 2147483648.0);
    }
    for (uint32_t k = 0; k < 3; k++) {
        out.positions[4 * k] = float(xs[k]);
        out.positions[4 * k + 1] = float(ys[k]);
        out.positions[4 * k + 2] = z[k];
        out.positions[4 * k + 3] = vertexW[k];
    }

    // A zero W gives infinite coordinates: such a triangle cannot be drawn.
    if (!finite(out.positions, 12) || !finite(out.texcoords, 6) || !finite(out.colors, 12)) {
        if (!rdp.triangleReported) {
            rdp.triangleReported = true;
            fprintf(stderr, "[qrv][gbi] raw triangle with non-finite coordinates dropped\n");
        }
    } else {
        // The bits at 16 to 18 and 19 to 21 of the first word are the tile and the mipmap level
        // field.
        rdp.drawTris(1, out.positions, out.texcoords, out.colors, uint8_t((w[0] >> 16) & 7),
                     uint8_t((w[0] >> 19) & 7));
    }
    // A dropped triangle is stepped over like a drawn one, so the next command is still found.
    return command + length;
}
} // namespace

// Leaves the cursor just past the triangle, or where it was when the decoder refuses the command.
void GBI_RDP::tri(State *state, DisplayList **cursor) { *cursor = decodeTriangles(state, *cursor, 256); }

namespace {
// Display-list form, three commands: the rectangle, then s and t, then dsdx
// and dtdy.
void texrectCommands(State *state, DisplayList **cursor, bool flip) {
    // The cursor is a host pointer, so it is turned back into an offset in guest memory. The range
    // check starts at the next command and covers 16 bytes, the two commands still to be read.
    const uint64_t at = uint64_t(reinterpret_cast<uint8_t *>(*cursor) - state->rdram);
    if (state->guestRange(at + 8, 16, "texture rectangle") == nullptr) {
        return;
    }
    // The references are bound before the cursor moves and keep naming the same three commands
    // afterwards. The cursor ends on the last of them.
    const DisplayList &rect = (*cursor)[0];
    const DisplayList &coords = (*cursor)[1];
    const DisplayList &steps = (*cursor)[2];
    *cursor += 2;
    // The upper-left corner is in the second word and the lower-right in the first, hence p1
    // before p0. The int16_t casts restore the sign of coordinates and steps: 0xFC00 is -1024.
    state->rdp->drawTexRect(int32_t(rect.p1(12, 12)), int32_t(rect.p1(0, 12)), int32_t(rect.p0(12, 12)),
                            int32_t(rect.p0(0, 12)), uint8_t(rect.p1(24, 3)), int16_t(coords.p1(16, 16)),
                            int16_t(coords.p1(0, 16)), int16_t(steps.p1(16, 16)), int16_t(steps.p1(0, 16)), flip);
}

// Raw form, one 16-byte command; the raw walker steps over it.
void texrectRaw(State *state, DisplayList **cursor, bool flip) {
    const DisplayList &rect = (*cursor)[0];
    const DisplayList &rest = (*cursor)[1];
    state->rdp->drawTexRect(int32_t(rect.p1(12, 12)), int32_t(rect.p1(0, 12)), int32_t(rect.p0(12, 12)),
                            int32_t(rect.p0(0, 12)), uint8_t(rect.p1(24, 3)), int16_t(rest.p0(16, 16)),
                            int16_t(rest.p0(0, 16)), int16_t(rest.p1(16, 16)), int16_t(rest.p1(0, 16)), flip);
}
} // namespace

void GBI_RDP::texrect(State *state, DisplayList **cursor) { texrectCommands(state, cursor, false); }
void GBI_RDP::texrectFlip(State *state, DisplayList **cursor) { texrectCommands(state, cursor, true); }
void GBI_RDP::texrectLLE(State *state, DisplayList **cursor) { texrectRaw(state, cursor, false); }
void GBI_RDP::texrectFlipLLE(State *state, DisplayList **cursor) { texrectRaw(state, cursor, true); }

// The three partial syncs do nothing here; commands are carried out in list order by direct calls.
void GBI_RDP::loadSync(State *, DisplayList **) {}
void GBI_RDP::pipeSync(State *, DisplayList **) {}
void GBI_RDP::tileSync(State *, DisplayList **) {}

void GBI_RDP::fullSync(State *state, DisplayList **) {
    // Must come before the interrupt, so that the state's own sync work has run by the time
    // completion is signalled.
    state->fullSync();
    state->dpInterrupt();
}

void GBI_RDP::setKeyGB(State *state, DisplayList **cursor) {
    // The widths are 12 bits each and fill the first word below the opcode; centres and scales are
    // bytes of the second. Green's three values are passed first, then blue's.
    const DisplayList &c = cmd(cursor);
    state->rdp->setKeyGB(c.p1(24, 8), c.p1(16, 8), c.p0(12, 12), c.p1(8, 8), c.p1(0, 8), c.p0(0, 12));
}

void GBI_RDP::setKeyR(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setKeyR(c.p1(8, 8), c.p1(0, 8), c.p1(16, 12));
}

void GBI_RDP::setConvert(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // The third coefficient straddles the words: its top 4 bits end the first and its low 5 begin
    // the second. Halves 0x9 and 0x03 join to 0x123.
    state->rdp->setConvert(int32_t(c.p0(13, 9)), int32_t(c.p0(4, 9)), int32_t((c.p0(0, 4) << 5) | c.p1(27, 5)),
                           int32_t(c.p1(18, 9)), int32_t(c.p1(9, 9)), int32_t(c.p1(0, 9)));
}

void GBI_RDP::setScissor(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setScissor(uint8_t(c.p1(24, 2)), int32_t(c.p0(12, 12)), int32_t(c.p0(0, 12)), int32_t(c.p1(12, 12)),
                           int32_t(c.p1(0, 12)));
}

void GBI_RDP::setPrimDepth(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setPrimDepth(uint16_t(c.p1(16, 16)), uint16_t(c.p1(0, 16)));
}

void GBI_RDP::setOtherMode(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // The high mode word is only 24 bits, because the opcode fills the top byte; the low mode word
    // is the whole second word.
    state->rdp->setOtherMode(c.p0(0, 24), c.w1);
}

void GBI_RDP::setTileSize(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setTileSize(uint8_t(c.p1(24, 3)), uint16_t(c.p0(12, 12)), uint16_t(c.p0(0, 12)),
                            uint16_t(c.p1(12, 12)), uint16_t(c.p1(0, 12)));
}

void GBI_RDP::loadTile(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->loadTile(uint8_t(c.p1(24, 3)), uint16_t(c.p0(12, 12)), uint16_t(c.p0(0, 12)), uint16_t(c.p1(12, 12)),
                         uint16_t(c.p1(0, 12)));
}

void GBI_RDP::loadBlock(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // Same bit layout as loadTile, but the last field is the row step of a block load, not a
    // lower-right T.
    state->rdp->loadBlock(uint8_t(c.p1(24, 3)), uint16_t(c.p0(12, 12)), uint16_t(c.p0(0, 12)), uint16_t(c.p1(12, 12)),
                          uint16_t(c.p1(0, 12)));
}

void GBI_RDP::loadTLUT(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->loadTLUT(uint8_t(c.p1(24, 3)), uint16_t(c.p0(12, 12)), uint16_t(c.p0(0, 12)), uint16_t(c.p1(12, 12)),
                         uint16_t(c.p1(0, 12)));
}

void GBI_RDP::setTile(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // After the palette come wrap mode, mask and shift, each T before S. In the word all of T's
    // fields lie above S's, so the bit positions jump back and forth.
    state->rdp->setTile(uint8_t(c.p1(24, 3)), uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(9, 9)),
                        uint16_t(c.p0(0, 9)), uint8_t(c.p1(20, 4)), uint8_t(c.p1(18, 2)), uint8_t(c.p1(8, 2)),
                        uint8_t(c.p1(14, 4)), uint8_t(c.p1(4, 4)), uint8_t(c.p1(10, 4)), uint8_t(c.p1(0, 4)));
}

void GBI_RDP::fillRect(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // The command stores the lower-right corner in the first word, the reverse of setScissor; the
    // call passes upper-left first.
    state->rdp->fillRect(int32_t(c.p1(12, 12)), int32_t(c.p1(0, 12)), int32_t(c.p0(12, 12)), int32_t(c.p0(0, 12)));
}

void GBI_RDP::setFillColor(State *state, DisplayList **cursor) { state->rdp->setFillColor(cmd(cursor).w1); }
void GBI_RDP::setFogColor(State *state, DisplayList **cursor) { state->rdp->setFogColor(cmd(cursor).w1); }
void GBI_RDP::setBlendColor(State *state, DisplayList **cursor) { state->rdp->setBlendColor(cmd(cursor).w1); }
void GBI_RDP::setEnvColor(State *state, DisplayList **cursor) { state->rdp->setEnvColor(cmd(cursor).w1); }

void GBI_RDP::setPrimColor(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setPrimColor(uint8_t(c.p0(0, 8)), uint8_t(c.p0(8, 5)), c.w1);
}

void GBI_RDP::setCombine(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // The first word goes in the low half with its opcode byte still in bits 24 to 31. The second
    // is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    state->rdp->setCombine(uint64_t(c.w0) | (uint64_t(c.w1) << 32));
}

void GBI_RDP::setTextureImage(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // The width is stored less one: 0x13F means 320, and 0xFFF gives 4096. The address is passed
    // on as it stands in the word.
    state->rdp->setTextureImage(uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(0, 12) + 1), c.w1);
}

void GBI_RDP::setDepthImage(State *state, DisplayList **cursor) { state->rdp->setDepthImage(cmd(cursor).w1); }

void GBI_RDP::setColorImage(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rdp->setColorImage(uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(0, 12) + 1), c.w1);
}

void GBI_F3D::setTextureImage(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    // Same fields as the RDP form; the call goes through the RSP, which holds the segment table.
    state->rsp->setTextureImage(uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(0, 12) + 1), c.w1);
}

void GBI_F3D::setDepthImage(State *state, DisplayList **cursor) { state->rsp->setDepthImage(cmd(cursor).w1); }

void GBI_F3D::setColorImage(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setColorImage(uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(0, 12) + 1), c.w1);
}

} // namespace Lumir
