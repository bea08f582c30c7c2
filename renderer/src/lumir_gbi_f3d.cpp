// Decoders of the 3D microcode families: F3D and its variants (F3DGOLDEN,
// F3DPD, F3DWAVE), F3DEX, F3DEX2 and its variants (F3DZEX2, L3DEX2). Each
// takes the bit fields of one command and hands them to the RSP, the
// renderer state or the interpreter; none keeps state of its own except
// F3DEX2's count of move-memory indices it does not handle.
//
// The families store vertex indices differently: F3D multiplies slots by
// 10, F3DWAVE by 5, F3DEX and F3DEX2 by 2 (read as a 7-bit field at bit 1),
// F3DGOLDEN packs 4-bit slots.
#include <algorithm>
#include <cstdio>

#include "lumir/lumir_gbi.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {
const DisplayList &cmd(DisplayList **cursor) { return **cursor; }

// F3DEX2 move-memory indices seen without a handler, for the whole process.
uint32_t unhandledMoveMemCounts[256] = {};

// Bytes of a word as slots, highest byte first, F3D-style (divided).
void triangleFromBytes(State *state, uint32_t word, uint32_t divisor) {
    state->rsp->drawIndexedTri(((word >> 16) & 0xFF) / divisor, ((word >> 8) & 0xFF) / divisor,
                               (word & 0xFF) / divisor);
}

void quadFromBytes(State *state, uint32_t word, uint32_t divisor) {
    const uint32_t a = (word >> 24) / divisor, b = ((word >> 16) & 0xFF) / divisor;
    const uint32_t c = ((word >> 8) & 0xFF) / divisor, d = (word & 0xFF) / divisor;
    state->rsp->drawIndexedTri(a, b, c);
    state->rsp->drawIndexedTri(a, c, d);
}

// F3DEX-style: three 7-bit fields at bits 17, 9 and 1.
void triangleFromHalfBytes(State *state, uint32_t word) {
    state->rsp->drawIndexedTri((word >> 17) & 0x7F, (word >> 9) & 0x7F, (word >> 1) & 0x7F);
}
} // namespace

// F3D.

void GBI_F3D::reset(State *state) {
    state->rsp->setLookAtVectors(float3{0.0f, 1.0f, 0.0f}, float3{1.0f, 0.0f, 0.0f});
    state->rsp->setFog(256, 0);
}

void GBI_F3D::matrix(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->matrix(c.w1, c.p0(16, 8));
}

void GBI_F3D::popMatrix(State *state, DisplayList **cursor) {
    // Only the model-view stack pops here; a projection pop (1) does nothing.
    if (cmd(cursor).w1 == 0) {
        state->rsp->popMatrix(1);
    }
}

void GBI_F3D::moveMem(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    RSP &rsp = *state->rsp;
    const uint32_t index = c.p0(16, 8);
    switch (index) {
    case 0x80: // G_MV_VIEWPORT
        rsp.setViewport(c.w1);
        break;
    case 0x82: // G_MV_LOOKATY
        rsp.setLookAt(1, c.w1);
        break;
    case 0x84: // G_MV_LOOKATX
        rsp.setLookAt(0, c.w1);
        break;
    case 0x86: case 0x88: case 0x8A: case 0x8C: case 0x8E: case 0x90: case 0x92: case 0x94: // G_MV_L0 ... L7
        rsp.setLight((index - 0x86) / 2, c.w1);
        break;
    case 0x9E: // G_MV_MATRIX: a four-command upload, consumed whole
        rsp.forceMatrix(c.w1);
        *cursor += 3;
        break;
    default:
        break;
    }
}

void GBI_F3D::vertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setVertex(c.w1, c.p0(20, 4) + 1, c.p0(16, 4));
}

void GBI_F3D::sprite2DBase(State *, DisplayList **) {}

void GBI_F3D::cullDl(State *, DisplayList **) {}

void GBI_F3D::tri1(State *state, DisplayList **cursor) { triangleFromBytes(state, cmd(cursor).w1, 10); }

void GBI_F3D::quad(State *state, DisplayList **cursor) { quadFromBytes(state, cmd(cursor).w1, 10); }

void GBI_F3D::moveWord(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    RSP &rsp = *state->rsp;
    const uint32_t offset = c.p0(8, 16);
    switch (c.p0(0, 8)) {
    case 2: // G_MW_NUMLIGHT: (lights + 1) x 32 + 0x80000000
        rsp.setLightCount(((c.w1 >> 5) - 1) & 0xFF);
        break;
    case 4: // G_MW_CLIP
        rsp.setClipRatioEdge(((offset - 4) >> 3) & 0xFF, int16_t(c.p1(0, 16)));
        break;
    case 6: // G_MW_SEGMENT
        rsp.setSegment(c.p0(10, 4), c.w1);
        break;
    case 8: // G_MW_FOG
        rsp.setFog(int16_t(c.p1(16, 16)), int16_t(c.p1(0, 16)));
        break;
    case 10: // G_MW_LIGHTCOL
        rsp.setLightColor((offset >> 5) & 0xFF, c.w1);
        break;
    case 12: // G_MW_POINTS: 40-byte vertex records
        rsp.modifyVertex(offset / 40, offset % 40, c.w1);
        break;
    default:
        break;
    }
}

void GBI_F3D::texture(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setTexture(uint8_t(c.p0(8, 3)), uint8_t(c.p0(11, 3)), uint8_t(c.p0(0, 8)), uint16_t(c.p1(16, 16)),
                           uint16_t(c.p1(0, 16)));
}

void GBI_F3D::setOtherModeL(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setOtherModeL(c.p0(0, 8), c.p0(8, 8), c.w1);
}

void GBI_F3D::setOtherModeH(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setOtherModeH(c.p0(0, 8), c.p0(8, 8), c.w1);
}

void GBI_F3D::setGeometryMode(State *state, DisplayList **cursor) { state->rsp->setGeometryMode(cmd(cursor).w1); }

void GBI_F3D::clearGeometryMode(State *state, DisplayList **cursor) {
    state->rsp->clearGeometryMode(cmd(cursor).w1);
}

// F3DGOLDEN: up to four triangles, each from one byte of w1 (two 4-bit
// slots) and one nibble of w0, lowest first.
void GBI_F3DGOLDEN::triX(State *state, DisplayList **cursor) {
    uint32_t w0 = cmd(cursor).w0;
    uint32_t w1 = cmd(cursor).w1;
    if (w1 == 0) {
        return;
    }
    while (true) {
        state->rsp->drawIndexedTri(w1 & 0xF, (w1 >> 4) & 0xF, w0 & 0xF);
        if (w1 <= 0xFF) {
            break;
        }
        w1 >>= 8;
        w0 >>= 4;
    }
}

// F3DPD.

void GBI_F3DPD::vertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setVertexPD(c.w1, c.p0(20, 4) + 1, c.p0(16, 4));
}

void GBI_F3DPD::vertexColor(State *state, DisplayList **cursor) { state->rsp->setVertexColorPD(cmd(cursor).w1); }

// F3DWAVE: vertex indices in units of 5.

void GBI_F3DWAVE::vertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setVertex(c.w1, c.p0(9, 7), c.p0(16, 8) / 5);
}

void GBI_F3DWAVE::tri1(State *state, DisplayList **cursor) { triangleFromBytes(state, cmd(cursor).w1, 5); }

void GBI_F3DWAVE::tri2(State *state, DisplayList **cursor) {
    triangleFromBytes(state, cmd(cursor).w0, 5);
    triangleFromBytes(state, cmd(cursor).w1, 5);
}

void GBI_F3DWAVE::quad(State *state, DisplayList **cursor) { quadFromBytes(state, cmd(cursor).w1, 5); }

// F3DEX: vertex indices stored doubled.

void GBI_F3DEX::vertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setVertex(c.w1, c.p0(10, 6), c.p0(17, 7));
}

void GBI_F3DEX::modifyVertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->modifyVertex(c.p0(1, 15), c.p0(16, 8), c.w1);
}

void GBI_F3DEX::tri1(State *state, DisplayList **cursor) { triangleFromHalfBytes(state, cmd(cursor).w1); }

void GBI_F3DEX::tri2(State *state, DisplayList **cursor) {
    triangleFromHalfBytes(state, cmd(cursor).w0);
    triangleFromHalfBytes(state, cmd(cursor).w1);
}

void GBI_F3DEX::quad(State *state, DisplayList **cursor) {
    const uint32_t w1 = cmd(cursor).w1;
    const uint32_t a = (w1 >> 25) & 0x7F, b = (w1 >> 17) & 0x7F, c = (w1 >> 9) & 0x7F, d = (w1 >> 1) & 0x7F;
    state->rsp->drawIndexedTri(a, b, c);
    state->rsp->drawIndexedTri(a, c, d);
}

void GBI_F3DEX::cullDl(State *, DisplayList **) {}

void GBI_F3DEX::branchZ(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->branchZ(state->rdpHalf1, c.p0(1, 11), c.w1, cursor);
}

void GBI_F3DEX::loadUCode(State *state, DisplayList **cursor) {
    if (state->interpreter != nullptr) {
        state->interpreter->loadUCodeGBI(cmd(cursor).w1, state->rdpHalf1, false);
    }
}

// F3DEX2.

void GBI_F3DEX2::reset(State *state) { state->rsp->setClipRatioAll(2); }

void GBI_F3DEX2::vertex(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    const uint32_t n = c.p0(12, 8);
    // The index field holds the end slot; an end before n wraps and is ignored.
    state->rsp->setVertex(c.w1, n, c.p0(1, 7) - n);
}

void GBI_F3DEX2::tri1(State *state, DisplayList **cursor) { triangleFromHalfBytes(state, cmd(cursor).w0); }

void GBI_F3DEX2::tri2(State *state, DisplayList **cursor) {
    triangleFromHalfBytes(state, cmd(cursor).w0);
    triangleFromHalfBytes(state, cmd(cursor).w1);
}

void GBI_F3DEX2::quad(State *state, DisplayList **cursor) { tri2(state, cursor); }

void GBI_F3DEX2::line3D(State *, DisplayList **) {}

void GBI_F3DEX2::dmaIO(State *, DisplayList **) {}

void GBI_F3DEX2::special1(State *state, DisplayList **cursor) {
    const GBI *gbi = state->interpreter != nullptr ? state->interpreter->currentGBI() : nullptr;
    if (gbi != nullptr && gbi->flags.hVariant == 1 && cmd(cursor).p0(0, 8) == 1) {
        state->rsp->specialComputeModelViewProj();
    }
}

void GBI_F3DEX2::matrix(State *state, DisplayList **cursor) {
    // This family's push bit means "no push": flip it into the shared sense.
    const DisplayList &c = cmd(cursor);
    state->rsp->matrix(c.w1, c.p0(0, 8) ^ state->rsp->mtxPushFlag);
}

void GBI_F3DEX2::popMatrix(State *state, DisplayList **cursor) { state->rsp->popMatrix(cmd(cursor).w1 >> 6); }

void GBI_F3DEX2::geometryMode(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->modifyGeometryMode(c.p0(0, 24), c.w1);
}

void GBI_F3DEX2::texture(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setTexture(uint8_t(c.p0(8, 3)), uint8_t(c.p0(11, 3)), uint8_t(c.p0(1, 7)), uint16_t(c.p1(16, 16)),
                           uint16_t(c.p1(0, 16)));
}

namespace {
// This family sends length - 1 and the shift from the word's top.
void otherModeField(DisplayList **cursor, uint32_t &length, uint32_t &shift) {
    const DisplayList &c = cmd(cursor);
    length = c.p0(0, 8) + 1;
    shift = uint32_t(std::max(31 - int32_t(c.p0(0, 8)) - int32_t(c.p0(8, 8)), 0));
}
} // namespace

void GBI_F3DEX2::setOtherModeL(State *state, DisplayList **cursor) {
    uint32_t length, shift;
    otherModeField(cursor, length, shift);
    state->rsp->setOtherModeL(length, shift, cmd(cursor).w1);
}

void GBI_F3DEX2::setOtherModeH(State *state, DisplayList **cursor) {
    uint32_t length, shift;
    otherModeField(cursor, length, shift);
    state->rsp->setOtherModeH(length, shift, cmd(cursor).w1);
}

void GBI_F3DEX2::setOtherMode(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->setOtherMode(c.p0(0, 24), c.w1);
}

void GBI_F3DEX2::moveMem(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    RSP &rsp = *state->rsp;
    const uint32_t index = c.p0(0, 8);
    switch (index) {
    case 14: // G_MV_MATRIX
        rsp.forceMatrix(c.w1);
        break;
    case 10: { // G_MV_LIGHT: two look-at records, then the lights, 24 bytes apart
        const uint32_t offset = (c.p0(8, 8) * 8) & 0xFF;
        const uint32_t slot = offset / 24;
        if (offset < 48) {
            rsp.setLookAt(slot, c.w1);
        } else {
            rsp.setLight(slot - 2, c.w1);
        }
        break;
    }
    case 8: // G_MV_VIEWPORT
        rsp.setViewport(c.w1);
        break;
    default: {
        const uint32_t seen = unhandledMoveMemCounts[index]++;
        const uint32_t n = seen + 1;
        if (seen < 16 || n % 256 == 0) {
            fprintf(stderr, "[qrv2k][movemem] UNIMPLEMENTED index=0x%02X ofs=0x%02X w1=0x%08X n=%d\n", index,
                    c.p0(8, 8), c.w1, int(n));
        }
        break;
    }
    }
}

void GBI_F3DEX2::moveWord(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    RSP &rsp = *state->rsp;
    const uint32_t offset = c.p0(0, 16);
    switch (c.p0(16, 8)) {
    case 0: // G_MW_MATRIX
        rsp.insertMatrix(offset, c.w1);
        break;
    case 2: // G_MW_NUMLIGHT: lights x 24
        rsp.setLightCount((c.w1 / 24) & 0xFF);
        break;
    case 4: // G_MW_CLIP
        rsp.setClipRatioEdge(((offset - 4) >> 3) & 0xFF, int16_t(c.p1(0, 16)));
        break;
    case 6: // G_MW_SEGMENT
        rsp.setSegment(c.p0(2, 4), c.w1);
        break;
    case 8: // G_MW_FOG
        rsp.setFog(int16_t(c.p1(16, 16)), int16_t(c.p1(0, 16)));
        break;
    case 10: // G_MW_LIGHTCOL
        rsp.setLightColor((offset / 24) & 0xFF, c.w1);
        break;
    case 12: // G_MW_FORCEMTX
        rsp.setModelViewProjChanged(c.w1 == 0);
        break;
    case 14: // G_MW_PERSPNORM
        rsp.setPerspNorm(c.w1);
        break;
    default:
        break;
    }
}

// F3DZEX2 and L3DEX2.

void GBI_F3DZEX2::branchW(State *state, DisplayList **cursor) {
    const DisplayList &c = cmd(cursor);
    state->rsp->branchW(state->rdpHalf1, c.p0(1, 7), c.w1, cursor);
}

void GBI_L3DEX2::line3D(State *, DisplayList **) {}

} // namespace Lumir
