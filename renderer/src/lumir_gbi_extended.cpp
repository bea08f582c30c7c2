// The renderer's extended command set: screen-edge aligned rectangles,
// scissors and viewports, matrix groups, state push and pop, float matrices
// and the frame requests. Reached through the opcode a marked family no-op
// enables; the 24-bit index in w0 selects the command.
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {

// Keeps the low 16 bits and extends their sign, so 0xFFF0 becomes -16. Callers shift the upper
// half down first.
int32_t s16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

// Steps the cursor onto the command's next `count` commands; false (and the
// cursor left alone) when they would run past the end of the list.
bool takeNext(State *state, DisplayList **cursor, uint32_t count) {
    // This is only the bounds check: the cursor stays put on success too, and the handlers step it
    // with advance. With no list end set, the end of guest memory is the limit.
    const uint8_t *end = state->commandListEnd != nullptr ? state->commandListEnd : state->rdram + state->rdramSize;
    // Points one past the last command needed. A count of 2 covers three commands: the current one
    // and the two after it.
    const uint8_t *last = reinterpret_cast<const uint8_t *>(*cursor + 1 + count);
    // The second test catches a pointer that wrapped around and would otherwise compare as below
    // the end.
    if (last > end || last < reinterpret_cast<const uint8_t *>(*cursor)) {
        return false;
    }
    return true;
}

// Reads the following command and moves the cursor onto it.
const DisplayList &advance(DisplayList **cursor) {
    *cursor += 1;
    // The reference is to the command in the list, not to the cursor, so references taken before a
    // later step stay valid. After the last step the cursor rests on the final command consumed,
    // and the walker moves on from there.
    return **cursor;
}

// Spans three commands: settings, the rectangle, then the texture coordinates.
void texrectV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 2)) return;
    const DisplayList &first = **cursor;
    // Starts from a copy of the current rectangle alignment, so offsets and bounds set earlier
    // still apply while the origins come from this command. The stored alignment itself is not
    // changed.
    ExtendedAlignment alignment = state->rdp->rectAlign;
    alignment.leftOrigin = uint16_t(first.p1(3, 12));
    alignment.rightOrigin = uint16_t(first.p1(15, 12));
    const uint8_t tile = uint8_t(first.p1(0, 3));
    const bool flip = first.p1(7, 1) != 0;
    // The two steps are separate statements because their order decides which command is read as
    // the rectangle and which as the coordinates.
    const DisplayList &rect = advance(cursor);
    const DisplayList &coords = advance(cursor);
    // Each word carries two signed halves, upper half first, so a rectangle can start at a
    // negative position.
    state->rdp->drawTexRect(s16(rect.w0 >> 16), s16(rect.w0), s16(rect.w1 >> 16), s16(rect.w1), tile,
                            int16_t(coords.w0 >> 16), int16_t(coords.w0), int16_t(coords.w1 >> 16), int16_t(coords.w1),
                            flip, alignment);
}

// Spans two commands. The origins take bits 0 to 11 and 12 to 23 of the first w1, and as with
// textured rectangles the remaining alignment comes from the RDP's current setting.
void fillrectV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    const DisplayList &first = **cursor;
    ExtendedAlignment alignment = state->rdp->rectAlign;
    alignment.leftOrigin = uint16_t(first.p1(0, 12));
    alignment.rightOrigin = uint16_t(first.p1(12, 12));
    const DisplayList &rect = advance(cursor);
    state->rdp->fillRect(s16(rect.w0 >> 16), s16(rect.w0), s16(rect.w1 >> 16), s16(rect.w1), alignment);
}

void setViewportV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    // Read before the call below, because advance moves the cursor and the order in which call
    // arguments are evaluated is not fixed.
    const uint16_t origin = uint16_t((*cursor)->p1(0, 12));
    state->rsp->setViewport(advance(cursor).w1, origin, 0, 0);
}

// The scissor mode occupies the two lowest bits of w1, which puts the origins two bits higher than
// in fillrectV1, at 2 and 14. Offsets and bounds come from the current scissor alignment, not the
// rectangle one.
void setScissorV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    const DisplayList &first = **cursor;
    ExtendedAlignment alignment = state->rdp->scissorAlign;
    alignment.leftOrigin = uint16_t(first.p1(2, 12));
    alignment.rightOrigin = uint16_t(first.p1(14, 12));
    const uint8_t mode = uint8_t(first.p1(0, 2));
    const DisplayList &rect = advance(cursor);
    state->rdp->setScissor(mode, s16(rect.w0 >> 16), s16(rect.w0), s16(rect.w1 >> 16), s16(rect.w1), alignment);
}

// Origins from the first command, offsets from the next; default bounds.
ExtendedAlignment alignmentOf(DisplayList **cursor) {
    // There is no bounds check here: the caller must already have made sure that one more command
    // follows. The cursor is left on that offsets command.
    const DisplayList &first = **cursor;
    ExtendedAlignment alignment;
    alignment.leftOrigin = uint16_t(first.p1(0, 12));
    alignment.rightOrigin = uint16_t(first.p1(12, 12));
    const DisplayList &offsets = advance(cursor);
    // As an example, w0 = 0xFFF80010 gives a left offset of -8 and a top offset of 16.
    alignment.leftOffset = s16(offsets.w0 >> 16);
    alignment.topOffset = s16(offsets.w0);
    alignment.rightOffset = s16(offsets.w1 >> 16);
    alignment.bottomOffset = s16(offsets.w1);
    return alignment;
}

// Replaces the whole rectangle alignment, so bounds return to their defaults. Later texrectV1 and
// fillrectV1 commands take their offsets from it but bring their own origins.
void setRectAlignV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    state->rdp->setRectAlign(alignmentOf(cursor));
}

void setViewportAlignV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    const uint16_t origin = uint16_t((*cursor)->p1(0, 12));
    const DisplayList &offsets = advance(cursor);
    // Only w0 of the second command is used; a viewport has one origin and one pair of offsets.
    state->rsp->setViewportAlign(origin, int16_t(offsets.w0 >> 16), int16_t(offsets.w0));
}

void setScissorAlignV1(State *state, DisplayList **cursor) {
    // Both following commands are checked up front, since alignmentOf consumes the first and the
    // bounds are read from the second. A list that ends early therefore changes nothing.
    if (!takeNext(state, cursor, 2)) return;
    ExtendedAlignment alignment = alignmentOf(cursor);
    const DisplayList &bounds = advance(cursor);
    alignment.leftBound = s16(bounds.w0 >> 16);
    alignment.topBound = s16(bounds.w0);
    alignment.rightBound = s16(bounds.w1 >> 16);
    alignment.bottomBound = s16(bounds.w1);
    state->rdp->setScissorAlign(alignment);
}

void setRefreshRateV1(State *state, DisplayList **cursor) { state->setRefreshRate(uint16_t((*cursor)->p1(0, 16))); }
void vertexZTestV1(State *state, DisplayList **cursor) { state->rsp->vertexTestZ((*cursor)->p1(0, 8)); }
void endVertexZTestV1(State *state, DisplayList **) { state->rsp->endVertexTestZ(); }

// The group record of a matrix-group command: its id in the first command,
// its switches in the next.
void matrixGroupCommand(State *state, DisplayList **cursor, bool byAddress, bool edit) {
    if (!takeNext(state, cursor, 1)) return;
    TransformGroup group;
    // The id fills all of w1 and has to be read before advance moves the cursor to the switches.
    group.id = (*cursor)->w1;
    const DisplayList &c = advance(cursor);
    // The switches fill bits 2 to 25 of w0 without gaps or overlap, though they are not listed in
    // bit order: tile, ordering, editable, aspect, texcoord and lookAt sit at 15, 17, 19, 20, 22
    // and 24. For example, w0 = 0x2C sets decompose, position and rotation to 1 and leaves the
    // rest 0.
    group.decompose = uint8_t(c.p0(2, 1));
    group.position = uint8_t(c.p0(3, 2));
    group.rotation = uint8_t(c.p0(5, 2));
    group.scale = uint8_t(c.p0(7, 2));
    group.skew = uint8_t(c.p0(9, 2));
    group.perspective = uint8_t(c.p0(11, 2));
    group.vertex = uint8_t(c.p0(13, 2));
    group.texcoord = uint8_t(c.p0(22, 2));
    group.tile = uint8_t(c.p0(15, 2));
    group.lookAt = uint8_t(c.p0(24, 2));
    group.ordering = uint8_t(c.p0(17, 2));
    group.aspect = uint8_t(c.p0(20, 2));
    group.editable = uint8_t(c.p0(19, 1));
    // Bits 0 and 1 are not part of the group record and travel as separate arguments.
    state->rsp->matrixId(group, c.p0(0, 1) != 0, c.p0(1, 1) != 0, byAddress, edit);
}

void matrixGroupV1(State *state, DisplayList **cursor) { matrixGroupCommand(state, cursor, false, false); }
// Same layout as matrixGroupV1; only the two flags passed to matrixId differ, and both are set
// here.
void editGroupByAddressV1(State *state, DisplayList **cursor) { matrixGroupCommand(state, cursor, true, true); }

void popMatrixGroupV1(State *state, DisplayList **cursor) {
    state->rsp->popMatrixId((*cursor)->p1(0, 8), (*cursor)->p0(8, 1) != 0);
}

void forceUpscale2DV1(State *state, DisplayList **cursor) { state->rdp->forceUpscale2D((*cursor)->p1(0, 1) != 0); }
// Two bits wide, so values 0 to 3 get through, unlike the single-bit switches around it.
void forceTrueBilerpV1(State *state, DisplayList **cursor) { state->rdp->forceTrueBilerp(uint8_t((*cursor)->p1(0, 2))); }
void forceScaleLODV1(State *state, DisplayList **cursor) { state->rdp->forceScaleLOD((*cursor)->p1(0, 1) != 0); }
void forceBranchV1(State *state, DisplayList **cursor) { state->rsp->forceBranch((*cursor)->p1(0, 1) != 0); }
void setRenderToRAMV1(State *state, DisplayList **cursor) { state->setRenderToRAM(uint8_t((*cursor)->p1(0, 1))); }

void vertexV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    // The count comes from bits 8 to 15 and the first index from bits 0 to 7, so w1 = 0x0410 means
    // 4 vertices from index 16. Both are read before the cursor moves on to the command whose w1
    // is passed along.
    const uint32_t count = (*cursor)->p1(8, 8);
    const uint32_t first = (*cursor)->p1(0, 8);
    state->rsp->setVertexEXV1(advance(cursor).w1, count, first);
}

// The push and pop handlers read nothing from their command. Viewport, other mode, projection
// matrix and geometry mode go to the RSP, while scissor, combiner and the colors go to the RDP.
void pushViewportV1(State *state, DisplayList **) { state->rsp->pushViewport(); }
void popViewportV1(State *state, DisplayList **) { state->rsp->popViewport(); }
void pushScissorV1(State *state, DisplayList **) { state->rdp->pushScissor(); }
void popScissorV1(State *state, DisplayList **) { state->rdp->popScissor(); }
void pushOtherModeV1(State *state, DisplayList **) { state->rsp->pushOtherMode(); }
void popOtherModeV1(State *state, DisplayList **) { state->rsp->popOtherMode(); }
void pushCombineV1(State *state, DisplayList **) { state->rdp->pushCombine(); }
void popCombineV1(State *state, DisplayList **) { state->rdp->popCombine(); }
void pushProjectionMatrixV1(State *state, DisplayList **) { state->rsp->pushProjectionMatrix(); }
void popProjectionMatrixV1(State *state, DisplayList **) { state->rsp->popProjectionMatrix(); }
void pushEnvColorV1(State *state, DisplayList **) { state->rdp->pushEnvColor(); }
void popEnvColorV1(State *state, DisplayList **) { state->rdp->popEnvColor(); }
void pushBlendColorV1(State *state, DisplayList **) { state->rdp->pushBlendColor(); }
void popBlendColorV1(State *state, DisplayList **) { state->rdp->popBlendColor(); }
void pushFogColorV1(State *state, DisplayList **) { state->rdp->pushFogColor(); }
void popFogColorV1(State *state, DisplayList **) { state->rdp->popFogColor(); }
void pushFillColorV1(State *state, DisplayList **) { state->rdp->pushFillColor(); }
void popFillColorV1(State *state, DisplayList **) { state->rdp->popFillColor(); }
void pushPrimColorV1(State *state, DisplayList **) { state->rdp->pushPrimColor(); }
void popPrimColorV1(State *state, DisplayList **) { state->rdp->popPrimColor(); }
void pushGeometryModeV1(State *state, DisplayList **) { state->rsp->pushGeometryMode(); }
void popGeometryModeV1(State *state, DisplayList **) { state->rsp->popGeometryMode(); }

void setDitherNoiseStrengthV1(State *state, DisplayList **cursor) {
    // The strength is fixed point with 1024 as 1.0: 512 gives 0.5, and the largest 16-bit value
    // stays just under 64.
    state->setDitherNoiseStrength(float((*cursor)->p1(0, 16) / 1024.0));
}
void setRDRAMExtendedV1(State *state, DisplayList **cursor) { state->setExtendedRDRAM((*cursor)->p1(0, 1) != 0); }
void setProjectionMatrixFloatV1(State *state, DisplayList **cursor) {
    state->rsp->setProjectionMatrixFloat((*cursor)->w1);
}
void setViewMatrixFloatV1(State *state, DisplayList **cursor) { state->rsp->setViewMatrixFloat((*cursor)->w1); }
// Near clipping is on when the bit is set.
void setNearClippingV1(State *state, DisplayList **cursor) { state->rsp->setNoN((*cursor)->p1(0, 1) == 0); }

void matrixFloatV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    // The game layer writes the push bit inverted, as F3DEX2 does.
    const uint32_t parameters = (*cursor)->p1(0, 8) ^ state->rsp->mtxPushFlag;
    // The exclusive or flips only the push bit and leaves the other parameters alone. If
    // mtxPushFlag were 1, a written 2 would arrive as 3 and a written 3 as 2.
    state->rsp->matrixFloat(advance(cursor).w1, parameters);
}

void setVertexSegmentV1(State *state, DisplayList **cursor) {
    if (!takeNext(state, cursor, 1)) return;
    // Bit 0 is the switch and bits 1 to 4 the slot, so w1 = 3 enables slot 1. Both are read before
    // the cursor moves to the command holding the two data words.
    const bool enabled = (*cursor)->p1(0, 1) != 0;
    const uint32_t slot = (*cursor)->p1(1, 4);
    const DisplayList &c = advance(cursor);
    // The slot field is wider than the RSP's two slots; it ignores the rest.
    state->rsp->setVertexSegmentV1(enabled, slot, c.w0, c.w1);
}

void setTexcoordWrapPointV1(State *state, DisplayList **cursor) {
    // Both halves are signed: w1 = 0xFFFF0020 gives -1 and 32.
    state->setTexcoordWrapPoint(int16_t((*cursor)->w1 >> 16), int16_t((*cursor)->w1));
}
void setRectAspectV1(State *state, DisplayList **cursor) { state->rdp->setRectAspect(uint8_t((*cursor)->p1(0, 2))); }

// The position in this table is the command index that display lists carry: texrectV1 is 2 and
// matrixGroupV1 is 12. Inserting or reordering entries would renumber the commands, so new ones
// belong at the end with CommandCount raised to match. A position left unfilled would be null, and
// extendedOp calls entries without testing them.
constexpr GBIFunction extendedTable[GBI_EXTENDED::CommandCount] = {
    GBI_EXTENDED::noOp,       GBI_EXTENDED::print,     texrectV1,
    fillrectV1,               setViewportV1,           setScissorV1,
    setRectAlignV1,           setViewportAlignV1,      setScissorAlignV1,
    setRefreshRateV1,         vertexZTestV1,           endVertexZTestV1,
    matrixGroupV1,            popMatrixGroupV1,        forceUpscale2DV1,
    forceTrueBilerpV1,        forceScaleLODV1,         forceBranchV1,
    setRenderToRAMV1,         editGroupByAddressV1,    vertexV1,
    pushViewportV1,           popViewportV1,           pushScissorV1,
    popScissorV1,             pushOtherModeV1,         popOtherModeV1,
    pushCombineV1,            popCombineV1,            pushProjectionMatrixV1,
    popProjectionMatrixV1,    pushEnvColorV1,          popEnvColorV1,
    pushBlendColorV1,         popBlendColorV1,         pushFogColorV1,
    popFogColorV1,            pushFillColorV1,         popFillColorV1,
    pushPrimColorV1,          popPrimColorV1,          pushGeometryModeV1,
    popGeometryModeV1,        setDitherNoiseStrengthV1, setRDRAMExtendedV1,
    setProjectionMatrixFloatV1, setViewMatrixFloatV1,  setNearClippingV1,
    matrixFloatV1,            setVertexSegmentV1,      setTexcoordWrapPointV1,
    setRectAspectV1,
};

} // namespace

void GBI_EXTENDED::initialize() {
    // The table is constant; kept for callers that set up every family.
}

void GBI_EXTENDED::extendedOp(State *state, DisplayList **cursor) {
    // The top byte of w0 holds the opcode and is left out of the index. An index of CommandCount
    // or more is ignored, with the cursor left on this command.
    const uint32_t index = (*cursor)->p0(0, 24);
    if (index < CommandCount) {
        extendedTable[index](state, cursor);
    }
}

void GBI_EXTENDED::noOp(State *, DisplayList **) {}

// Takes up its index in the table but outputs nothing and leaves the cursor alone.
void GBI_EXTENDED::print(State *, DisplayList **) {}

} // namespace Lumir
