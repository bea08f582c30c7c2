// Every embedded GPU program against the catalogue of its interface: stage,
// entry point, workgroup, bindings with their kinds, push-constant size and
// specialisation ids. Pipeline layouts and recording code bind by these
// numbers, so a drifting program is caught here rather than as a validation
// error or a wrong picture.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lumir_shaders/embedded_programs.h"
#include "lumir_spirv_reflection.h"

namespace {

using lumir_shaders::ProgramStage;

// "s.b kind" for bindings first..last of one set.
std::string run(const std::string &kind, uint32_t set, uint32_t first, uint32_t last) {
    // Both bounds are inclusive, so run("sbuf", 0, 2, 5) gives "0.2 sbuf; 0.3 sbuf; 0.4 sbuf; 0.5
    // sbuf". With first above last the loop does not start and the result is empty.
    std::string out;
    for (uint32_t b = first; b <= last; b++) {
        out += (out.empty() ? "" : "; ") + std::to_string(set) + "." + std::to_string(b) + " " + kind;
    }
    return out;
}
// Uses the same separator as run, so a part may itself hold several entries. An empty part is not
// skipped: after other text it would leave a bare separator behind.
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// One program's expected interface. The name is the key for the lookup and every other field is
// compared exactly, so a deliberate change to a program's interface has to be made here too.
struct Row {
    const char *name;
    uint32_t model; // 0 vertex, 4 pixel, 5 compute
    // Vertex and pixel rows give {}, which zero-fills the array, so the reflection has to report
    // 0, 0, 0 for those stages.
    uint32_t workgroup[3];
    // Compared as one string, so the order matters: rows list the sets in ascending order and the
    // bindings in ascending order within a set.
    std::string bindings;
    uint32_t push;
    std::set<uint32_t> specIds;
};

// SPIR-V's own execution model numbers, compared directly with the reflected value. The test also
// picks the expected entry point and stage from them.
const uint32_t VS = 0, PS = 4, CS = 5;

// Built at run time because several binding strings are assembled with run and join. A new
// embedded program needs a row here and a higher count in the first test below.
std::vector<Row> catalogue() {
    // The raster programs use the subset of the raster interface they need;
    // the texture arrays' length is specialised to the device.
    const std::string rasterPS =
        join({"0.1 cbuf", run("sbuf", 0, 2, 5), "1.0 tex[spec 5]", "2.0 tex 1d u32[spec 5]"});
    // One storage buffer more than the specialised string: the range ends at 6 instead of 5, which
    // adds 0.6. RasterVSDynamic has the same extra binding, while the specialised vertex programs
    // do not.
    const std::string rasterDynamicPS =
        join({"0.1 cbuf", run("sbuf", 0, 2, 6), "1.0 tex[spec 5]", "2.0 tex 1d u32[spec 5]"});
    const std::string fbRead = "1.0 rwtex; 1.1 rwtex; 1.2 rwtex u32";
    const std::string vi = "0.1 tex; 0.2 sampler";
    // The pixel programs read all five words (the flags choose true bilinear
    // filtering); id 5 sizes their texture arrays.
    const std::set<uint32_t> vs3{0, 1, 4}, ps6{0, 1, 2, 3, 4, 5};
    // Numbers may have gaps: FbChangesDrawColorPS has 0.1 and 0.3, FbChangesDrawDepthPS 0.2 and
    // 0.3. A gap is a binding the program does not declare, so entries must not be renumbered to
    // close it.
    std::vector<Row> rows = {
        {"FullScreenVS", VS, {}, "", 0, {}},
        {"BicubicScalingCS", CS, {8, 8, 1}, "0.1 tex; 0.2 rwtex; 0.3 sampler", 16, {}},
        {"BoxFilterCS", CS, {8, 8, 1}, "0.1 tex; 0.2 rwtex", 24, {}},
        {"ComposePS", PS, {}, join({"0.0 sampler", run("tex", 0, 2, 7)}), 0, {}},
        {"IdleCS", CS, {1, 1, 1}, "", 0, {}},
        {"FbChangesClearCS", CS, {1, 1, 1}, "0.0 rwsbuf", 0, {}},
        {"FbReadAnyChangesCS", CS, {8, 8, 1}, join({"0.1 fbuf u32; 0.2 fbuf u32; 0.3 rwsbuf", fbRead}), 36, {}},
        {"FbReadAnyFullCS", CS, {8, 8, 1}, join({"0.1 fbuf u32", fbRead}), 36, {}},
        {"FbReinterpretCS", CS, {8, 8, 1}, "0.1 tex; 0.2 tex 1d u32; 0.3 rwtex", 52, {}},
        {"FbWriteColorCS", CS, {8, 8, 1}, "0.1 rwfbuf u32; 1.0 tex", 36, {}},
        {"FbWriteDepthCS", CS, {8, 8, 1}, "0.1 rwfbuf u32; 1.0 tex", 36, {}},
        {"FbWriteDepthCSMS", CS, {8, 8, 1}, "0.1 rwfbuf u32; 1.0 tex ms", 36, {}},
        {"GaussianFilterRGB3x3CS", CS, {8, 8, 1}, "0.1 tex; 0.2 rwtex; 0.3 sampler", 16, {}},
        {"LuminanceHistogramCS", CS, {8, 8, 1}, "0.1 tex; 0.2 rwsbuf", 16, {}},
        {"HistogramClearCS", CS, {8, 8, 1}, "0.0 rwsbuf", 0, {}},
        {"HistogramAverageCS", CS, {8, 8, 1}, "0.1 sbuf; 0.2 rwtex", 20, {}},
        {"HistogramSetCS", CS, {1, 1, 1}, "0.1 rwtex", 4, {}},
        {"RSPModifyCS", CS, {64, 1, 1}, "0.1 fbuf u32; 0.2 rwsbuf", 4, {}},
        {"RSPProcessCS", CS, {64, 1, 1},
         join({run("fbuf", 0, 1, 4), "0.5 fbuf u32; 0.6 fbuf i32", run("fbuf u32", 0, 7, 12), run("sbuf", 0, 13, 18),
               run("rwsbuf", 0, 19, 21)}),
         16, {}},
        {"RSPWorldCS", CS, {64, 1, 1},
         join({"0.1 fbuf; 0.2 fbuf; 0.3 fbuf i32; 0.4 fbuf u32", run("sbuf", 0, 5, 7), run("rwsbuf", 0, 8, 10)}), 16, {}},
        {"RSPSmoothNormalCS", CS, {64, 1, 1}, join({run("sbuf", 0, 1, 3), "0.4 rwsbuf"}), 8, {}},
        {"RSPVertexTestZCS", CS, {1, 1, 1}, "0.1 sbuf; 0.2 sbuf; 0.3 rwsbuf; 1.2 tex", 24, {}},
        {"RSPVertexTestZCSMS", CS, {1, 1, 1}, "0.1 sbuf; 0.2 sbuf; 0.3 rwsbuf; 1.2 tex ms", 24, {}},
        {"TextureDecodeCS", CS, {8, 8, 1}, "0.1 tex 1d u32; 0.2 rwtex", 32, {}},
        {"TextureCopyPS", PS, {}, "0.1 tex", 16, {}},
        {"TextureResolveSamples2XPS", PS, {}, "0.1 tex ms", 16, {}},
        {"TextureResolveSamples4XPS", PS, {}, "0.1 tex ms", 16, {}},
        {"TextureResolveSamples8XPS", PS, {}, "0.1 tex ms", 16, {}},
        {"RtCopyColorToDepthPS", PS, {}, "0.1 tex", 4, {}},
        {"RtCopyColorToDepth2XPS", PS, {}, "0.1 tex ms", 4, {}},
        {"RtCopyColorToDepth4XPS", PS, {}, "0.1 tex ms", 4, {}},
        {"RtCopyColorToDepth8XPS", PS, {}, "0.1 tex ms", 4, {}},
        {"RtCopyDepthToColorPS", PS, {}, "0.1 tex", 0, {}},
        {"RtCopyDepthToColor2XPS", PS, {}, "0.1 tex ms", 0, {}},
        {"RtCopyDepthToColor4XPS", PS, {}, "0.1 tex ms", 0, {}},
        {"RtCopyDepthToColor8XPS", PS, {}, "0.1 tex ms", 0, {}},
        {"FbChangesDrawColorPS", PS, {}, "0.1 tex; 0.3 tex u32", 8, {}},
        {"FbChangesDrawDepthPS", PS, {}, "0.2 tex; 0.3 tex u32", 8, {}},
        {"VideoInterfacePSRegular", PS, {}, vi, 24, {}},
        {"VideoInterfacePSPixel", PS, {}, vi, 24, {}},
        {"VideoInterfacePSBox", PS, {}, vi, 24, {}},
        {"VideoInterfacePSHdrCompose", PS, {}, vi, 24, {}},
        {"PostProcessPS", PS, {}, "0.0 cbuf; 0.1 tex; 0.2 tex; 0.3 tex; 0.4 sampler", 0, {}},
        {"DebugPS", PS, {},
         join({"0.25 cbuf", run("rwtex", 0, 46, 49), "0.50 rwtex i32", run("rwtex", 0, 51, 58), "0.60 rwtex",
               "0.65 rwtex; 0.66 rwtex"}),
         0, {}},
        {"InterfaceVS", VS, {}, "", 72, {}},
        {"InterfacePS", PS, {}, "0.1 sampler; 1.2 tex", 0, {}},
        {"InterfaceHdrPS", PS, {}, "0.1 sampler; 1.2 tex", 76, {}},
        {"RasterVSSpecConstant", VS, {}, "0.2 sbuf; 0.5 sbuf; 3.0 cbuf", 16, vs3},
        {"RasterVSSpecConstantFlat", VS, {}, "0.2 sbuf; 0.5 sbuf; 3.0 cbuf", 16, vs3},
        {"RasterPSSpecConstant", PS, {}, rasterPS + "; 3.2 tex", 0, ps6},
        {"RasterPSSpecConstantMS", PS, {}, rasterPS + "; 3.2 tex ms", 0, ps6},
        {"RasterPSSpecConstantFlat", PS, {}, rasterPS + "; 3.2 tex", 0, ps6},
        {"RasterPSSpecConstantFlatMS", PS, {}, rasterPS + "; 3.2 tex ms", 0, ps6},
        {"RasterVSDynamic", VS, {}, "0.2 sbuf; 0.5 sbuf; 0.6 sbuf; 3.0 cbuf", 16, {}},
        {"RasterPSDynamic", PS, {}, rasterDynamicPS + "; 3.2 tex", 0, {5}},
        {"RasterPSDynamicMS", PS, {}, rasterDynamicPS + "; 3.2 tex ms", 0, {5}},
        {"PostBlendDitherNoiseAddPS", PS, {}, "0.1 cbuf", 0, {}},
        {"PostBlendDitherNoiseSubPS", PS, {}, "0.1 cbuf", 0, {}},
        {"PostBlendDitherNoiseSubNegativePS", PS, {}, "0.1 cbuf", 0, {}},
    };
    return rows;
}

// Rows are looked up by name, which alone would not notice an embedded program that has no row.
// The equal sizes close that gap: with distinct row names, each finding its own program, none is
// left over.
TEST(EmbeddedPrograms, EveryProgramMatchesTheCatalogue) {
    const std::vector<Row> rows = catalogue();
    // The literal catches a row and its program disappearing together, which the size comparison
    // on its own would accept.
    ASSERT_EQ(rows.size(), 59u);
    ASSERT_EQ(lumir_shaders::embeddedPrograms().size(), rows.size()) << "programs embedded but not catalogued";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram(row.name);
        // Fatal, because the lines below dereference the pointer. It ends the whole test, so later
        // rows are not checked in that run.
        ASSERT_NE(program, nullptr);
        // SPIR-V is a stream of 32-bit words, so the data has to start at a multiple of four to be
        // read as words.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(program->spirv) % 4, 0u) << "words must be aligned";
        const lumir_test::SpirvInterface spirv = lumir_test::reflectSpirv(program->spirv, program->spirvSize);
        ASSERT_TRUE(spirv.valid);
        // The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15,
        // so 1.3 would be 0x00010300.
        EXPECT_EQ(spirv.version, 0x00010000u) << "SPIR-V 1.0";
        EXPECT_EQ(spirv.executionModel, row.model);
        // Checked against both the module and the table, because pipeline creation finds the entry
        // point by name and the two have to agree.
        const char *entry = row.model == VS ? "VSMain" : row.model == PS ? "PSMain" : "CSMain";
        EXPECT_EQ(spirv.entryPoint, entry);
        EXPECT_STREQ(program->entryPoint, entry);
        const ProgramStage stage = row.model == VS ? ProgramStage::Vertex
                                   : row.model == PS ? ProgramStage::Pixel
                                                     : ProgramStage::Compute;
        EXPECT_EQ(program->stage, stage);
        EXPECT_EQ(spirv.workgroup[0], row.workgroup[0]);
        EXPECT_EQ(spirv.workgroup[1], row.workgroup[1]);
        EXPECT_EQ(spirv.workgroup[2], row.workgroup[2]);
        EXPECT_EQ(spirv.bindings, row.bindings);
        EXPECT_EQ(spirv.pushConstantSize, row.push);
        EXPECT_EQ(spirv.specIds, row.specIds);
    }
}

TEST(EmbeddedPrograms, RespecialisableProgramsHoldOnlyFoldableForms) {
    // The respecialiser reads these six: no constant expressions of
    // specialisation constants, no loop merges, no debug or source text.
    const uint32_t OpSourceExtension = 4, OpName = 5, OpSpecConstantOp = 52, OpLoopMerge = 246, OpLine = 8;
    for (const char *name : {"RasterVSSpecConstant", "RasterVSSpecConstantFlat", "RasterPSSpecConstant",
                             "RasterPSSpecConstantMS", "RasterPSSpecConstantFlat", "RasterPSSpecConstantFlatMS"}) {
        SCOPED_TRACE(name);
        const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram(name);
        ASSERT_NE(program, nullptr);
        const lumir_test::SpirvInterface spirv = lumir_test::reflectSpirv(program->spirv, program->spirvSize);
        for (uint32_t op : {OpSourceExtension, OpName, OpSpecConstantOp, OpLoopMerge, OpLine}) {
            EXPECT_EQ(spirv.opcodes.count(op), 0u) << "opcode " << op;
        }
        // The absences above would also hold for a module whose constants had become plain ones.
        // Opcode 50, OpSpecConstant, therefore has to be present as well, or there would be no
        // default value to replace.
        EXPECT_EQ(spirv.opcodes.count(50), 1u) << "OpSpecConstant stays for the respecialiser to patch";
    }
    // A miss gives null and not some default program, which is what the null checks after the
    // other lookups rely on.
    EXPECT_EQ(lumir_shaders::findEmbeddedProgram("NoSuchProgram"), nullptr);
}

} // namespace
