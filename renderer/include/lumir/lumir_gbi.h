// Display-list words, the per-family command tables (GBI) and their owner.
//
// Every graphics microcode family defines its own binary interface: the same
// 8-byte command means different things under F3D, F3DEX2 or S2DEX. The
// renderer keeps one 256-entry handler table per family, filled once by the
// family's setup routine, and walks display lists through the table of the
// microcode the task loaded. Dispatch is one array index per command.
//
// Handler contract with the walker: after a handler returns the walker stops
// when the cursor is null, otherwise it advances the cursor by one command.
// A handler that consumes following commands advances the cursor itself, a
// jump sets it one command before the target, and ending the list nulls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lumir {

struct State;

// One display-list command: two 32-bit words in host byte order, read in
// place from guest memory.
struct DisplayList {
    uint32_t w0 = 0;
    uint32_t w1 = 0;

    // Field of `bits` bits starting at bit `pos` (1 <= bits <= 28).
    constexpr uint32_t p0(uint8_t pos, uint8_t bits) const { return (w0 >> pos) & ((1u << bits) - 1); }
    constexpr uint32_t p1(uint8_t pos, uint8_t bits) const { return (w1 >> pos) & ((1u << bits) - 1); }
    constexpr uint8_t opcode() const { return uint8_t(w0 >> 24); }
};
static_assert(sizeof(DisplayList) == 8);

using GBIFunction = void (*)(State *state, DisplayList **cursor);
using GBIResetFunction = void (*)(State *state);

enum class GBIUCode : uint32_t {
    None = 0, // recognised but unsupported: rasteriser commands only
    RDP = 1,  // raw rasteriser command lists
    F3D = 2,
    F3DGOLDEN = 3,
    F3DPD = 4,
    F3DWAVE = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
inline constexpr uint32_t GBIUCodeCount = 12;

// Abstract constants that the RSP looks up instead of one family's numbers.
enum class F3DENUM : uint32_t {
    G_MTX_MODELVIEW = 0,
    G_MTX_PROJECTION,
    G_MTX_MUL,
    G_MTX_LOAD,
    G_MTX_NOPUSH,
    G_MTX_PUSH,
    G_TEXTURE_ENABLE,
    G_SHADING_SMOOTH,
    G_CULL_FRONT,
    G_CULL_BACK,
    G_CULL_BOTH,
};

struct GBIFlags {
    uint8_t lxVariant = 0;
    uint8_t NoN = 0; // near clipping off
    uint8_t rejVariant = 0;
    uint8_t hVariant = 0;
};

// The command table of one family (zero-initialised until set up).
struct GBI {
    GBIUCode ucode = GBIUCode::None;
    GBIResetFunction resetFromTask = nullptr;
    GBIResetFunction resetFromLoad = nullptr;
    GBIFunction map[256] = {};
    std::unordered_map<F3DENUM, uint32_t> constants;
    GBIFlags flags;
    bool pointLighting = false;

    GBI() { constants.max_load_factor(1.0f); }
    uint32_t constant(F3DENUM e) const {
        const auto it = constants.find(e);
        return it != constants.end() ? it->second : 0;
    }
};

// One known microcode variant.
struct GBIInstance {
    const char *name;
    GBIUCode ucode;
    GBIFlags flags;
    bool pointLighting;
};

// One row of an identification table: the XXH3-64 (seed 0) of the first
// `length` bytes of a segment as they lie in guest memory. A hash of all
// ones marks a row still to be measured: its measured hash is printed.
struct GBISegment {
    uint32_t length;
    uint64_t hash;
    std::vector<const GBIInstance *> candidates;
};
inline constexpr uint64_t UnmeasuredSegmentHash = 0xFFFFFFFFFFFFFFFFull;

// Built-in identification tables (unsorted, as declared).
const std::vector<GBISegment> &builtInTextSegments();
const std::vector<GBISegment> &builtInDataSegments();
// Every built-in microcode record, in declaration order.
const std::vector<const GBIInstance *> &builtInGBIInstances();

// Owns the twelve command tables and identifies microcode.
class GBIManager {
public:
    // Uses the built-in identification tables.
    GBIManager();
    // Uses the given tables (tests and tools); they are copied and sorted.
    GBIManager(std::vector<GBISegment> textSegments, std::vector<GBISegment> dataSegments);

    GBI *getGBIForRDP();
    // Identifies the microcode whose text and data start at the given guest
    // offsets of `rdram` (`rdramSize` bytes). Hashing stops at the end of
    // guest memory; rows reaching past it do not match. Null when unknown.
    // What a lookup prints (hashes of rows still to be measured, what is
    // known of an unknown microcode) is printed for the first
    // MaxDescribedLookups lookups that have any: a list that loads microcode
    // in a loop would otherwise print for every command.
    static constexpr uint32_t MaxDescribedLookups = 8;
    GBI *getGBIForUCode(const uint8_t *rdram, size_t rdramSize, uint32_t textAddress, uint32_t dataAddress);
    // Diagnostics for an unknown microcode: the name in its data segment.
    static void deduceGBIInformation(const uint8_t *rdram, size_t rdramSize, uint32_t dataAddress);
    GBIFunction getExtendedFunction() const;
    GBI &slot(GBIUCode ucode) { return gbis[uint32_t(ucode)]; }

    // Fills `gbi` for its family in the fixed order: the display-list form of
    // the rasteriser commands, then the family's own table.
    static void setupFamily(GBI *gbi, GBIUCode ucode);

private:
    GBI gbis[GBIUCodeCount];
    std::vector<GBISegment> textSegments;
    std::vector<GBISegment> dataSegments;
    uint32_t describedLookups = 0;
};

// Families' setup routines and handlers. Handlers decode one command each;
// which opcode reaches which handler is fixed by the setup routines.
struct GBI_RDP {
    static void setup(GBI *gbi, bool displayListForm);
    static void noOp(State *, DisplayList **);
    static void tri(State *, DisplayList **);
    static void texrect(State *, DisplayList **);
    static void texrectFlip(State *, DisplayList **);
    static void texrectLLE(State *, DisplayList **);
    static void texrectFlipLLE(State *, DisplayList **);
    static void loadSync(State *, DisplayList **);
    static void pipeSync(State *, DisplayList **);
    static void tileSync(State *, DisplayList **);
    static void fullSync(State *, DisplayList **);
    static void setKeyGB(State *, DisplayList **);
    static void setKeyR(State *, DisplayList **);
    static void setConvert(State *, DisplayList **);
    static void setScissor(State *, DisplayList **);
    static void setPrimDepth(State *, DisplayList **);
    static void setOtherMode(State *, DisplayList **);
    static void loadTLUT(State *, DisplayList **);
    static void setTileSize(State *, DisplayList **);
    static void loadBlock(State *, DisplayList **);
    static void loadTile(State *, DisplayList **);
    static void setTile(State *, DisplayList **);
    static void fillRect(State *, DisplayList **);
    static void setFillColor(State *, DisplayList **);
    static void setFogColor(State *, DisplayList **);
    static void setBlendColor(State *, DisplayList **);
    static void setPrimColor(State *, DisplayList **);
    static void setEnvColor(State *, DisplayList **);
    static void setCombine(State *, DisplayList **);
    static void setTextureImage(State *, DisplayList **);
    static void setDepthImage(State *, DisplayList **);
    static void setColorImage(State *, DisplayList **);
};

struct GBI_F3D {
    static void setup(GBI *gbi);
    static void reset(State *);
    static void matrix(State *, DisplayList **);
    static void moveMem(State *, DisplayList **);
    static void vertex(State *, DisplayList **);
    static void runDl(State *, DisplayList **);
    static void sprite2DBase(State *, DisplayList **);
    static void rdpHalf1(State *, DisplayList **);
    static void rdpHalf2(State *, DisplayList **);
    static void quad(State *, DisplayList **);
    static void clearGeometryMode(State *, DisplayList **);
    static void setGeometryMode(State *, DisplayList **);
    static void endDl(State *, DisplayList **);
    static void setOtherModeL(State *, DisplayList **);
    static void setOtherModeH(State *, DisplayList **);
    static void texture(State *, DisplayList **);
    static void moveWord(State *, DisplayList **);
    static void popMatrix(State *, DisplayList **);
    static void cullDl(State *, DisplayList **);
    static void tri1(State *, DisplayList **);
    static void setTextureImage(State *, DisplayList **);
    static void setDepthImage(State *, DisplayList **);
    static void setColorImage(State *, DisplayList **);
};

struct GBI_F3DGOLDEN {
    static void setup(GBI *gbi);
    static void triX(State *, DisplayList **);
};

struct GBI_F3DPD {
    static void setup(GBI *gbi);
    static void vertex(State *, DisplayList **);
    static void vertexColor(State *, DisplayList **);
};

struct GBI_F3DWAVE {
    static void setup(GBI *gbi);
    static void vertex(State *, DisplayList **);
    static void tri1(State *, DisplayList **);
    static void tri2(State *, DisplayList **);
    static void quad(State *, DisplayList **);
};

struct GBI_F3DEX {
    static void setup(GBI *gbi);
    static void vertex(State *, DisplayList **);
    static void modifyVertex(State *, DisplayList **);
    static void tri1(State *, DisplayList **);
    static void tri2(State *, DisplayList **);
    static void quad(State *, DisplayList **);
    static void cullDl(State *, DisplayList **);
    static void branchZ(State *, DisplayList **);
    static void loadUCode(State *, DisplayList **);
};

struct GBI_F3DEX2 {
    static void setup(GBI *gbi);
    static void reset(State *);
    static void vertex(State *, DisplayList **);
    static void tri1(State *, DisplayList **);
    static void tri2(State *, DisplayList **);
    static void quad(State *, DisplayList **);
    static void line3D(State *, DisplayList **);
    static void special1(State *, DisplayList **);
    static void dmaIO(State *, DisplayList **);
    static void texture(State *, DisplayList **);
    static void popMatrix(State *, DisplayList **);
    static void geometryMode(State *, DisplayList **);
    static void matrix(State *, DisplayList **);
    static void moveWord(State *, DisplayList **);
    static void moveMem(State *, DisplayList **);
    static void setOtherModeL(State *, DisplayList **);
    static void setOtherModeH(State *, DisplayList **);
    static void setOtherMode(State *, DisplayList **);
};

struct GBI_F3DZEX2 {
    static void setup(GBI *gbi);
    static void branchW(State *, DisplayList **);
};

struct GBI_L3DEX2 {
    static void setup(GBI *gbi);
    static void line3D(State *, DisplayList **);
};

struct GBI_S2DEX {
    static void setup(GBI *gbi);
    static void reset(State *);
    static void bg1Cyc(State *, DisplayList **);
    static void bgCopy(State *, DisplayList **);
    static void objRenderMode(State *, DisplayList **);
    static void moveWord(State *, DisplayList **);
    static void objLoadTxtr(State *, DisplayList **);
    static void objLoadTxSprite(State *, DisplayList **);
    static void objLoadTxRect(State *, DisplayList **);
    static void objLoadTxRectR(State *, DisplayList **);
    static void rdpHalf0(State *, DisplayList **);
};

struct GBI_S2DEX2 {
    static void setup(GBI *gbi);
    static void reset(State *);
    static void resetFromLoad(State *);
    static void moveWord(State *, DisplayList **);
    static void rdpHalf0(State *, DisplayList **);
};

// The renderer's own command set, reached through a marked family no-op.
struct GBI_EXTENDED {
    static constexpr uint32_t Marker = 0x4B5A71;
    static constexpr uint32_t CommandCount = 52;

    static void initialize();
    // The family no-op: recognises the marker and runs its sub-command.
    static void noOpHook(State *, DisplayList **);
    // Dispatches on the 24-bit index in w0; indices past the table are ignored.
    static void extendedOp(State *, DisplayList **);
    static void noOp(State *, DisplayList **);
    static void print(State *, DisplayList **);
};

} // namespace Lumir
