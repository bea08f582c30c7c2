// The debugger's printed tables: the blender summary over the cases that
// matter, the console's names with their unknown values, the VI register
// fields, a call's fill colour by image size and the viewport rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lumir/lumir_debugger_text.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_vi.h"
#include "lumir/lumir_workload.h"

namespace {

using namespace Lumir;

// The cycle type sits at bit 20 of the high mode word, while the force-blender bit below belongs
// to the low word. The rows combine them separately as H and L.
constexpr uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, Copy = 2u << 20;
constexpr uint32_t ForceBlender = 0x4000;
// Both cycles: CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A.
constexpr uint32_t BlendOver = 0x00500000;
// Both cycles: FRAMEBUFFER_COLOR * FOG_ALPHA + FRAMEBUFFER_COLOR * ONE.
constexpr uint32_t Overflowing = 0x555A0000;

// Drops the indentation and keeps the order, so an index into the result is also an index into the
// lines it came from.
std::vector<std::string> texts(const DebuggerLines &lines) {
    std::vector<std::string> out;
    for (const DebuggerLine &line : lines) out.push_back(line.text);
    return out;
}

// Matches the whole text at any position and any indentation; use it where order does not matter.
bool has(const DebuggerLines &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const DebuggerLine &l) { return l.text == text; });
}

TEST(DebuggerText, BlenderSummary) {
    struct Row {
        const char *what;
        uint32_t L, H;
        // Compared as a whole, so an extra line fails too. The approximation line is expected only
        // where simple emulation is 0.
        std::vector<std::string> head; // the lines before "Cycle #0:"
        // The formula is printed for both cycles, even for those not used. The division by the sum
        // of the factors appears on the last computed cycle: cycle 0 when one is computed, cycle 1
        // when two are, and nowhere when none is.
        const char *cycle0Color, *cycle1Color;
    } rows[] = {
        {"copy mode",
         BlendOver | ForceBlender,
         Copy,
         {"Blender cycles used: 0", "Blender cycles computed: 0", "Blender simple emulation: 1"},
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)",
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)"},
        {"one cycle without force blender",
         BlendOver,
         OneCycle,
         {"Blender cycles used: 1", "Blender cycles computed: 0", "Blender simple emulation: 1"},
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)",
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)"},
        {"two cycles blending over memory",
         BlendOver,
         TwoCycle,
         {"Blender cycles used: 2", "Blender cycles computed: 1", "Blender simple emulation: 1"},
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A) / (CC_ALPHA + ONE_MINUS_A)",
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)"},
        {"the same with force blender",
         BlendOver | ForceBlender,
         TwoCycle,
         {"Blender cycles used: 2", "Blender cycles computed: 2", "Blender simple emulation: 0",
          "Blender approximation: 1"},
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)",
         "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A) / (CC_ALPHA + ONE_MINUS_A)"},
        {"one forced cycle that overflows",
         Overflowing | ForceBlender,
         OneCycle,
         {"Blender cycles used: 1", "Blender cycles computed: 1", "Blender simple emulation: 0",
          "Blender approximation: 0"},
         "Color = (FRAMEBUFFER_COLOR * FOG_ALPHA + FRAMEBUFFER_COLOR * ONE) / (FOG_ALPHA + ONE)",
         "Color = (FRAMEBUFFER_COLOR * FOG_ALPHA + FRAMEBUFFER_COLOR * ONE)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const DebuggerLines lines = blenderSummaryLines(interop::OtherMode{row.L, row.H});
        const std::vector<std::string> all = texts(lines);
        const auto cycle0 = std::find(all.begin(), all.end(), "Cycle #0:");
        // A fatal check, since the iterator is dereferenced and used as a range bound below.
        ASSERT_NE(cycle0, all.end());
        EXPECT_EQ(std::vector<std::string>(all.begin(), cycle0), row.head);
        const auto cycle1 = std::find(cycle0, all.end(), "Cycle #1:");
        ASSERT_NE(cycle1, all.end());
        // P, M, A, B, then the formula, indented under their cycle.
        ASSERT_GE(cycle1 - cycle0, 6);
        // Offset 0 is the cycle's heading and 1 to 4 are P, M, A and B, so the formula is at 5.
        // The length check above keeps this index inside the list.
        EXPECT_EQ(cycle0[5], row.cycle0Color);
        ASSERT_GE(all.end() - cycle1, 6);
        EXPECT_EQ(cycle1[5], row.cycle1Color);
        // Indentation is lost in the plain texts, so the iterator's position is turned back into
        // an index into the original lines.
        EXPECT_EQ(lines[size_t(cycle0 - all.begin()) + 1].indent, 1u);
        const bool simple = std::find(all.begin(), all.end(), "Blender simple emulation: 1") != all.end();
        // Both values of the flag are accepted, because this checks whether the line is present,
        // not what it says.
        EXPECT_EQ(has(lines, "Passthrough: 0") || has(lines, "Passthrough: 1"), !simple)
            << "cycle flags only for a setting that is not simple";
    }

    // Forced two-cycle blend over memory: cycle 0 is neither a passthrough
    // nor overflowing, but reads the framebuffer.
    const std::vector<std::string> forced = texts(blenderSummaryLines({BlendOver | ForceBlender, TwoCycle}));
    const auto cycle0 = std::find(forced.begin(), forced.end(), "Cycle #0:");
    // Takes the eight lines after the heading: four inputs, the formula and three flags. The range
    // is half-open, so cycle0 + 9 is not included.
    EXPECT_EQ(std::vector<std::string>(cycle0 + 1, cycle0 + 9),
              (std::vector<std::string>{"P: CC_OR_BLENDER", "M: FRAMEBUFFER_COLOR", "A: CC_ALPHA", "B: ONE_MINUS_A",
                                        "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)",
                                        "Passthrough: 0", "Numerator can overflow: 0", "Uses framebuffer color: 1"}));
}

TEST(DebuggerText, NamesAndUnknownValues) {
    EXPECT_EQ(colorFormatName(0), "G_IM_FMT_RGBA");
    EXPECT_EQ(colorFormatName(1), "Unknown (1)") << "format 1 has no name";
    EXPECT_EQ(colorFormatName(4), "G_IM_FMT_I");
    EXPECT_EQ(colorFormatName(7), "Unknown (7)");
    EXPECT_EQ(pixelSizeName(3), "G_IM_SIZ_32b");
    EXPECT_EQ(pixelSizeName(4), "Unknown (4)");
    EXPECT_EQ(clampModeName(3), "G_TX_MIRROR | G_TX_CLAMP");
    EXPECT_EQ(clampModeName(200), "Unknown (200)");

    // The 3 at bit 17 sets both detail flags, which are printed joined. The 1 at bit 12 is a
    // filter value without a name, bit 8 turns the combiner key on and bit 19 perspective. The
    // cycle type bits stay zero, which reads as one cycle.
    const std::vector<std::string> high = texts(otherModeHighLines((3u << 17) | (1u << 12) | (1u << 8) | (1u << 19)));
    EXPECT_EQ(high[0], "Cycle type: G_CYC_1CYCLE");
    EXPECT_EQ(high[1], "Texture filtering: Unknown");
    EXPECT_EQ(high[2], "Texture detail: G_TD_SHARPEN | G_TD_DETAIL");
    // Counted from the end, so these three are checked without depending on how many lines come
    // between.
    EXPECT_EQ(std::vector<std::string>(high.end() - 3, high.end()),
              (std::vector<std::string>{"Combiner key: G_CK_KEY", "Texture LOD: G_TL_TILE",
                                        "Texture perspective: G_TP_PERSP"}));

    // The low word needs the high word beside it, because the blender summary at the end takes its
    // cycle count from there; zero means one cycle. In the low word, alpha compare 2 has no name,
    // 3 at bit 8 is the coverage destination, bit 2 the Z source and 2 at bit 10 the Z mode.
    const std::vector<std::string> low = texts(otherModeLowLines({2u | (3u << 8) | (1u << 2) | (2u << 10), 0}));
    EXPECT_EQ(low[0], "Alpha compare: UNKNOWN");
    EXPECT_EQ(low[1], "Coverage destination: CVG_DST_SAVE");
    EXPECT_EQ(low[6], "Z source: G_ZS_PRIM");
    EXPECT_EQ(low[9], "Z mode: ZMODE_XLU");
    EXPECT_EQ(low[11], "Blender cycles used: 1") << "the blender summary follows the bits";
}

TEST(DebuggerText, VIRegisters) {
    VI vi;
    // From the low end: type 3, serrate at bit 6, anti-aliasing mode 2 at bit 8, pixel advance 10
    // at bit 12 and the dither filter at bit 16.
    vi.status = 3u | (1u << 6) | (2u << 8) | (0xAu << 12) | (1u << 16);
    vi.origin = 0x1234;
    // Four fields share this word: 0x39 = 57 for the H sync width, 0x22 = 34 for the colour width,
    // the nibble 5 for the V sync width and 0x3E = 62 for the colour start.
    vi.burst = 0x03E52239;
    // Here and in the next registers two values share a word, split at bit 16: 0x15 = 21 is
    // printed as the leap and 0xC15 = 3093 as the H sync.
    vi.hSync = (0x15u << 16) | 0xC15;
    vi.leap = (0xC15u << 16) | 0xC16;
    vi.vStart = (0x25u << 16) | 0x1FF;
    vi.xScale = (0x100u << 16) | 0x200;
    const DebuggerLines lines = viLines(vi);
    for (const char *expected :
         {"Serrate: 1", "Anti-Aliasing Mode: RESAMP_ONLY", "Pixel Advance: 10", "Dither Filter: 1",
          "Origin: 4660 / 0x1234", "H Sync Width: 57", "Color Width: 34", "V Sync Width: 5", "Color Start: 62",
          "H Sync: 3093", "Leap: 21", "Leap A: 3093", "Leap B: 3094", "V Start: 37", "V End: 511", "X Scale: 2.000000",
          "X Offset: 0.250000"}) {
        EXPECT_TRUE(has(lines, expected)) << expected;
    }
    // The loop above ignores order and indentation, so this one line pins both.
    EXPECT_EQ(lines[1], (DebuggerLine{1, "Type: TYPE_32_BIT"}));
}

TEST(DebuggerText, FillColourFollowsTheColourImage) {
    DrawCall call;
    call.fillColor = 0xFFFFF801;
    const auto fill = [&](uint8_t siz) {
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test. The text is returned as a copy, because the list of lines ends with the loop.
        for (const DebuggerLine &line : callColorLines(call, siz)) {
            if (line.text.rfind("Fill color:", 0) == 0) return line.text;
        }
        // Without a fill line the result is empty and the comparison below fails with a readable
        // mismatch.
        return std::string();
    };
    // The low half 0xF801 is red 31, green 0, blue 0 and alpha 1. At size 3 all four bytes count:
    // 0xF8 = 248 / 255 = 0.972549 and 0x01 = 1 / 255 = 0.003922.
    EXPECT_EQ(fill(2), "Fill color: 1.000000 0.000000 0.000000 1.000000") << "low 16 bits only, 5-5-5-1";
    EXPECT_EQ(fill(3), "Fill color: 1.000000 1.000000 0.972549 0.003922");
}

TEST(DebuggerText, ViewportRectangleAndGroup) {
    const interop::RSPViewport viewport{{160, -120, 511}, {160, 120, 511}};
    const int16_t ratios[4] = {2, 2, -2, -2};
    // The edges are in quarter pixels. In X the centre is 160 and the clip ratio doubles the
    // half-width of 160, giving -160 to 480, or -640 to 1920 after multiplying by 4. In Y, 120 -/+
    // 240 gives -120 to 360, or -480 to 1440.
    const FixedRect rect = viewportRect(viewport, ratios);
    EXPECT_EQ(rect.ulx, -640);
    EXPECT_EQ(rect.uly, -480) << "a negative Y scale: the smaller edge goes on top";
    EXPECT_EQ(rect.lrx, 1920);
    EXPECT_EQ(rect.lry, 1440);

    TransformGroup group;
    group.id = 0xAB;
    group.editable = 1;
    // Apart from the id and EDIT, the printed values are the defaults of TransformGroup, so a
    // changed default shows up here as well.
    EXPECT_EQ(transformGroupText(group),
              "0x000000AB (POS 2 ROT 2 SCA 2 SKEW 2 PERSP 2 VERT 0 TC 0 TILE 2 LOOKAT 2 ORDER 1 ASPECT 0 EDIT 1)");
}

} // namespace
