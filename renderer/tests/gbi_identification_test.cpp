#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

#include <xxhash.h>

#include "child_process.hpp"
#include "lumir/lumir_interpreter.h"
#include "lumir_guest_image.h"

using namespace Lumir;
using lumir_test::GuestImage;

namespace {
constexpr uint32_t Text = 0x4000;
constexpr uint32_t Data = 0x8000;

const GBIInstance ExA{"EX A", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance ExB{"EX B", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance Ex2{"EX2", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance Ex2NoN{"EX2.NoN", GBIUCode::F3DEX2, {0, 1, 0, 1}, true};
const GBIInstance Unsupported{"Unsupported", GBIUCode::None, {0, 0, 0, 0}, false};

struct Fixture {
    GuestImage image{0x10000};
    Fixture() {
        for (uint32_t i = 0; i < 0x1000; i += 4) {
            image.write32(Text + i, 0x7E570000u ^ (i * 2654435761u));
            image.write32(Data + i, 0xDA7A0000u ^ (i * 40503u));
        }
    }
    uint64_t hash(uint32_t address, uint32_t length) { return XXH3_64bits(image.data() + address, length); }
    GBI *lookup(std::vector<GBISegment> text, std::vector<GBISegment> data) {
        manager = std::make_unique<GBIManager>(std::move(text), std::move(data));
        return manager->getGBIForUCode(image.data(), image.size(), Text, Data);
    }
    std::unique_ptr<GBIManager> manager;
};
} // namespace

TEST(GBIIdentification, LongestMatchingPrefixWins) {
    Fixture f;
    const auto dataRows = [&] { return std::vector<GBISegment>{{0x40, f.hash(Data, 0x40), {&ExA, &ExB}}}; };
    // Rows are given out of order; the manager sorts them by length.
    GBI *gbi = f.lookup({{0x100, f.hash(Text, 0x100), {&ExB}}, {0x80, f.hash(Text, 0x80), {&ExA}}}, dataRows());
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->ucode, GBIUCode::F3DEX);
    EXPECT_EQ(gbi->flags.lxVariant, 1); // ExB's flags

    // A longer row that does not match leaves the shorter match.
    gbi = f.lookup({{0x80, f.hash(Text, 0x80), {&ExA}}, {0x100, f.hash(Text, 0x100) + 1, {&ExB}}}, dataRows());
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->flags.lxVariant, 0);
    EXPECT_EQ(gbi->map[0xB0], GBI_F3DEX::branchZ);
}

TEST(GBIIdentification, LastSharedCandidateAndFlagCopies) {
    Fixture f;
    // Both ExA and Ex2 are shared; Ex2 is listed last in the text row.
    GBI *gbi = f.lookup({{0x40, f.hash(Text, 0x40), {&ExA, &ExB, &Ex2}}},
                        {{0x40, f.hash(Data, 0x40), {&Ex2, &ExA}}});
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->ucode, GBIUCode::F3DEX2);

    // A later lookup of another variant of the same family returns the same
    // slot with that variant's flags.
    GBIManager variants({{0x40, f.hash(Text, 0x40), {&Ex2}}, {0x40, f.hash(Text + 0x100, 0x40), {&Ex2NoN}}},
                        {{0x40, f.hash(Data, 0x40), {&Ex2, &Ex2NoN}}});
    GBI *a = variants.getGBIForUCode(f.image.data(), f.image.size(), Text, Data);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags.NoN, 0);
    EXPECT_FALSE(a->pointLighting);
    GBI *b = variants.getGBIForUCode(f.image.data(), f.image.size(), Text + 0x100, Data);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->flags.NoN, 1);
    EXPECT_EQ(b->flags.hVariant, 1);
    EXPECT_TRUE(b->pointLighting);
}

TEST(GBIIdentification, FailuresAndUnsupportedFamilyReport) {
    const auto child = zarnet_test::run_in_child([] {
        Fixture f;
        // No shared candidate.
        if (f.lookup({{0x40, f.hash(Text, 0x40), {&ExA}}}, {{0x40, f.hash(Data, 0x40), {&ExB}}}) != nullptr) _exit(1);
        fprintf(stderr, "--\n");
        // Family 0: slot 0 with only the rasteriser commands, set up again on
        // every lookup.
        GBIManager m({{0x40, f.hash(Text, 0x40), {&Unsupported}}}, {{0x40, f.hash(Data, 0x40), {&Unsupported}}});
        GBI *g1 = m.getGBIForUCode(f.image.data(), f.image.size(), Text, Data);
        GBI *g2 = m.getGBIForUCode(f.image.data(), f.image.size(), Text, Data);
        if (g1 == nullptr || g1 != g2 || g1->map[0xE7] != GBI_RDP::pipeSync || g1->map[0x01] != nullptr) _exit(2);
    });
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.err,
              "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
              "incorrectly?\n--\n"
              "[qrv][gbi] matched ucode: name='Unsupported' enum=0 (text=0x4000 data=0x8000)\n"
              "[qrv][gbi] matched ucode: name='Unsupported' enum=0 (text=0x4000 data=0x8000)\n");
}

TEST(GBIIdentification, UnknownMicrocodeDiagnosticsAndMemoryEnd) {
    const auto child = zarnet_test::run_in_child([] {
        Fixture f;
        // Data segment carrying the microcode's name in console byte order.
        const std::string name = "RSP Gfx ucode F3DEX       fifo 2.08  test build 1999.\n";
        std::vector<uint8_t> bytes(name.begin(), name.end());
        f.image.writeConsoleBytes(Data + 0x100, bytes);
        f.image.write32(Data + 0x410, 0x1200);
        f.image.write16(Data + 0x414, 0x18F);
        f.image.write16(Data + 0x380, 0x420);
        // A row still to be measured prints its hash; the text never matches.
        GBIManager m({{0x20, UnmeasuredSegmentHash, {&ExA}}}, {{0x40, f.hash(Data, 0x40), {&ExA}}});
        if (m.getGBIForUCode(f.image.data(), f.image.size(), Text, Data) != nullptr) _exit(1);
        // Segments at the very end of guest memory: rows past it never match
        // and nothing past the end is read.
        GBIManager end({{0x40, f.hash(Text, 0x40), {&ExA}}}, {{0x40, f.hash(Data, 0x40), {&ExA}}});
        if (end.getGBIForUCode(f.image.data(), f.image.size(), 0xFFF8, 0xFFF0) != nullptr) _exit(2);
        if (end.getGBIForUCode(f.image.data(), f.image.size(), 0x20000, Data) != nullptr) _exit(3);
    });
    EXPECT_EQ(child.exit_status, 0);
    Fixture f;
    char hashLine[96];
    snprintf(hashLine, sizeof hashLine, "HASH: 0x%016" PRIX64 "ULL SIZE: 0x20\n", f.hash(Text, 0x20));
    EXPECT_EQ(child.out, hashLine);
    const std::string &err = child.err;
    EXPECT_EQ(err.rfind("Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
                        "Detected name in data: RSP Gfx ucode F3DEX       fifo 2.08  test build 1999.\n"
                        "Detected text size is 0x1390\nEstimated data size is 0x420\n",
                        0),
              0u);
    char texthash[128];
    snprintf(texthash, sizeof texthash, "[qrv][gbi] texthash(len=0x1000)=0x%016" PRIX64 "ULL text=0x4000\n",
             f.hash(Text, 0x1000));
    EXPECT_NE(err.find(texthash), std::string::npos);
    EXPECT_NE(err.find("[qrv][gbi] datahash(len=0x800)="), std::string::npos);
}
