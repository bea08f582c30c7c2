// Translates hand-made MIPS functions to C text, compiles the text with the
// host compiler into a shared object and runs each function against the
// reference interpreter on the same inputs, comparing every register and the
// whole guest memory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "hand_made_program.hpp"
#include "mips_interpreter.hpp"
#include "pseudo_config.hpp"

namespace {

// Keys are signed 32-bit addresses, so 0x80004000 is stored as a negative number; each lookup must
// make the same cast. The pointers lead into the loaded shared object and hold only while handle_
// is open.
std::map<int32_t, TranslatedFunc*> g_functions;
// Links the runtime's hooks into the executable so the loaded text finds them.
void (*volatile g_keep_switch_error)(const char*, uint32_t, uint32_t) = &switch_error;

}  // namespace

// The runtime's function lookup, for LOOKUP_FUNC in the compiled text.
extern "C" TranslatedFunc* get_function(int32_t vram) {
    // Uses find because operator[] would insert a null pointer for an unknown address. The caller
    // is compiled text about to jump through the result, so a miss ends the process.
    auto it = g_functions.find(vram);
    if (it == g_functions.end()) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", uint32_t(vram));
        std::abort();
    }
    return it->second;
}

namespace {

using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;

// Together with kMemory this places the stack pointer inside the 2 MiB that start at 0x80000000,
// 0x4000 bytes above the data address the tests pass.
constexpr uint32_t kStack = 0x80008000;
constexpr size_t kMemory = 2 << 20;


// Translation, compilation and loading happen once for the suite, and each test then calls run on
// the shared result. A failed set-up step leaves its message in error_ and returns, so run reports
// it in whichever test comes next.
class CTextExecution : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Reading the volatile pointer also counts as a use, which keeps the reference to
        // switch_error in the executable.
        ASSERT_NE(g_keep_switch_error, nullptr);
        program_ = new HandMadeProgram(build_hand_made_program());
        PseudoConfig config(true);
        std::ostringstream text;
        text << "#include \"ctext_runtime.h\"\n";
        // All functions are declared before the first body, so the text may call a function that
        // is defined further down.
        for (const auto& f : program_->b.ctx.functions) text << "ZARNET_FUNC void " << f.name << "(uint8_t*, zarnet_context*);\n";
        for (size_t i = 0; i < program_->b.ctx.functions.size(); ++i) {
            if (!N64Zarnet::recompile_function(program_->b.ctx, i, text, {}, false)) {
                error_ = "translation failed for " + program_->b.ctx.functions[i].name;
                return;
            }
        }
        text_ = text.str();

        char dir_template[] = "/tmp/n64zarnet_ctext_XXXXXX";
        // mkdtemp rewrites the X characters in place and so needs a writable array. dir_ is set
        // only after it succeeds, so tear-down removes nothing when no folder was made.
        if (!mkdtemp(dir_template)) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = dir_template;
        const std::string source = dir_ + "/functions.cpp";
        const std::string library = dir_ + "/functions.so";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the source before the compiler reads it.
        std::ofstream(source) << text_;
        const std::string command = std::string(N64ZARNET_TEST_CXX) + " -std=c++20 -O1 -w -fPIC -shared -I" +
                                    N64ZARNET_VELMOOR_INCLUDE + " -I" + N64ZARNET_TEST_DIR + "/ctext " + source +
                                    " -o " + library + " 2> " + dir_ + "/compile.log";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(dir_ + "/compile.log");
            error_ = "compiling the C text failed:\n" + std::string(std::istreambuf_iterator<char>(log), {});
            return;
        }
        // RTLD_NOW resolves all function symbols here, so a hook the executable doesn't supply
        // shows up as a dlerror message instead of stopping a test midway.
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();
            return;
        }
        for (const auto& [name, vram] : program_->address)
            g_functions[int32_t(vram)] = reinterpret_cast<TranslatedFunc*>(dlsym(handle_, name.c_str()));
    }
    // Also runs after a set-up that stopped early, hence the checks on handle_ and dir_. The table
    // is cleared because its pointers are stale once the library is closed.
    static void TearDownTestSuite() {
        if (handle_) dlclose(handle_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        g_functions.clear();
        delete program_;
    }

    // Runs `name` translated and interpreted from the same state; compares.
    void run(const std::string& name, std::array<uint64_t, 4> args, bool fr = false) {
        ASSERT_TRUE(error_.empty()) << error_ << "\n" << text_;
        PseudoConfig config(true);
        SCOPED_TRACE(testing::Message() << name << " with a0..a3 = " << std::hex << args[0] << ", " << args[1]
                                        << ", " << args[2] << ", " << args[3]);
        std::vector<uint8_t> mem_native(kMemory), mem_reference(kMemory);
        // The pattern passes through all 256 byte values before repeating (3, 10, 17 and so on),
        // so a load from a slightly wrong address tends to change the result.
        for (size_t i = 0; i < kMemory; ++i) mem_native[i] = uint8_t(i * 7 + 3);
        // The code image sits at its address, as the mod loader places sections.
        const auto& image = program_->b.ctx.code_image;
        // The image holds big-endian words: bytes 3C 01 80 00 load on a little-endian host as
        // 0x0080013C and are swapped to 0x3C018000. The image size must be a multiple of four,
        // since each step copies four bytes.
        for (size_t i = 0; i < image.size(); i += 4) {
            uint32_t be;
            std::memcpy(&be, image.data() + i, 4);
            zarnet_mem::write_u32(mem_native.data(), zarnet_sext32(kCode + uint32_t(i)), __builtin_bswap32(be));
        }
        mem_reference = mem_native;

        zarnet_context native, reference;
        zarnet_init_context(&native);
        // Gives r1 to r14 distinct repeated digits; r15 starts again at zero. The arguments and
        // the stack pointer are written afterwards and must stay below this loop, which would
        // overwrite them.
        for (int r = 1; r < 32; ++r) zarnet_gpr_slots(&native)[r] = 0x1111111111111111ull * uint64_t(r % 15);
        // Each register gets a different double just above 1 with its number in the low bits too:
        // f16 holds 0x3FF1000000000010. A mix-up of registers or of word halves therefore shows.
        for (int f = 0; f < 32; ++f) zarnet_fpr_slots(&native)[f].u64 = 0x3FF0000000000000ull + (uint64_t(f) << 44) + uint64_t(f);
        for (int i = 0; i < 4; ++i) zarnet_gpr_slots(&native)[4 + i] = args[i];
        native.r29 = zarnet_sext32(kStack);
        zarnet_set_fr_mode(&native, fr);
        // Copied only after all registers are set, so both sides start equal.
        reference = native;
        zarnet_set_fr_mode(&reference, fr);

        const uint32_t address = program_->address.at(name);
        // The translated function works on its own memory and context, so nothing it writes can
        // reach the interpreter's run.
        g_functions.at(int32_t(address))(mem_native.data(), &native);
        Interpreter interpreter(program_->b.ctx, mem_reference.data());
        interpreter.call(address, reference);

        for (int r = 0; r < 32; ++r)
            EXPECT_EQ(zarnet_gpr_slots(&native)[r], zarnet_gpr_slots(&reference)[r]) << "r" << r;
        // Compares raw bits, since as doubles a NaN would differ from itself and -0.0 would equal
        // 0.0.
        for (int f = 0; f < 32; ++f)
            EXPECT_EQ(zarnet_fpr_slots(&native)[f].u64, zarnet_fpr_slots(&reference)[f].u64) << "f" << f;
        // Stops after eight differing bytes, so one stray block of writes doesn't flood the log.
        size_t differences = 0;
        for (size_t i = 0; i < kMemory && differences < 8; ++i) {
            if (mem_native[i] != mem_reference[i]) {
                ADD_FAILURE() << "memory at 0x" << std::hex << (0x80000000 + i) << ": " << int(mem_native[i])
                              << " vs " << int(mem_reference[i]);
                ++differences;
            }
        }
    }

    // Static because googletest builds a new fixture object for each test.
    static inline HandMadeProgram* program_ = nullptr;
    static inline std::string error_, text_, dir_;
    static inline void* handle_ = nullptr;
};

// Guest addresses are passed sign-extended to 64 bits, the form a 32-bit load leaves in a MIPS
// register.
constexpr uint64_t kData64 = 0xFFFFFFFF80004000ull;
constexpr uint64_t kMin32 = 0xFFFFFFFF80000000ull;

TEST_F(CTextExecution, Arithmetic) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {1, 2, 3, 4},
             {kMin32, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 31},
             {0x123456789ABCDEF0ull, 0x0FEDCBA987654321ull, 0x8000000000000000ull, 0x21},
             {0, 0, 0, 0},
         }})
        run("f_arith", args);
}

// The last row starts with -7 and 2: division truncates toward zero, giving -3 remainder -1, where
// rounding down would give -4 and 1.
TEST_F(CTextExecution, MultiplyAndDivide) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {7, 3, 100, 0},
             {kMin32, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 0},  // INT_MIN / -1
             {5, 0, 0xFFFFFFFFFFFFFFF0ull, 0},                 // zero divisors
             {0xFFFFFFFFFFFFFFF9ull, 2, 0x123456789ull, 0},
         }})
        run("f_muldiv", args);
}

TEST_F(CTextExecution, LoadsAndStoresIncludingUnaligned) {
    run("f_memory", {0x11223344, 0xA1B2C3D4E5F60718ull, 0x55, kData64});
    run("f_memory", {0xFFFFFFFF8899AABBull, 0x8001, 0xFFFFFFFFFFFFFF80ull, kData64 + 0x100});
}

TEST_F(CTextExecution, DelaySlotsAndLikelyBranches) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {5, 0, 0, 0},
             {1, 1, 1, 0xFFFFFFFFFFFFFFFFull},
             {3, 0, 7, 0xFFFFFFFFFFFFFFFFull},
             {0, 9, 0, 1},
         }})
        run("f_loops", args);
}

TEST_F(CTextExecution, CallsByAddressRegisterAndLinkingBranch) {
    run("f_calls", {1, 2, 3, 4});
    run("f_calls", {10, 20, 0xFFFFFFFFFFFFFFFFull, 4});
}

TEST_F(CTextExecution, JumpTables) {
    for (uint64_t i : {0, 1, 2, 3, 4, 100}) run("f_jump_table", {i, 0, 0, 0});
}

TEST_F(CTextExecution, JumpTablesInsideLoopsAndInDelaySlots) {
    for (uint64_t n : {1, 5, 8, 23}) run("f_switch_loop", {n, 7, 0, 0});
    for (uint64_t i : {0, 1, 2, 3, 77}) run("f_switch_delay_slot", {i, 0, 0, 0});
}

TEST_F(CTextExecution, ZeroRegisterReadsWithTheRegisterType) {
    run("f_zero_register", {5, 0, 0, 3});
    run("f_zero_register", {0, 0, 0, 40});
}

TEST_F(CTextExecution, LongLoopsCallsAndFloatLoops) {
    run("f_long_loop", {7, 3, 5, kData64});
    run("f_long_loop", {1, 0xFFFFFFFF80000000ull, 40, kData64});
    run("f_live_across_calls", {5, 0, 0, 0});
    run("f_float_loop", {3, 9, 0, kData64}, true);
}

TEST_F(CTextExecution, FloatingPoint) {
    run("f_float", {7, 2, 0, kData64});
    // -3ull wraps to 0xFFFFFFFFFFFFFFFD, the 64-bit form of -3.
    run("f_float", {-3ull, 5, 0, kData64});
    run("f_float", {1, 0, 0, kData64});  // division by zero, truncation of infinity
}

TEST_F(CTextExecution, DelaySlotsThatChangeTheComparedRegister) {
    run("f_delay_slot_writes", {3, 9, 0, 0});
    run("f_delay_slot_writes", {0, 1, 4, 0});
}

TEST_F(CTextExecution, FloatMovesAndADoubleLoop) {
    run("f_float_moves", {0xC0490FDB, 1, 0, 0});
    run("f_float_moves", {0x7FC00001, 5, 0, 0});
    run("f_double_loop", {3, 6, 0, kData64}, true);
    run("f_double_loop", {-40ull, 1, 0, kData64});
    run("f_double_words", {0, 0x40080000, 3, 0x3F800000});
    // Repeats the same words with FR set, because the mode decides whether an odd register is the
    // upper half of its even neighbour or a register of its own.
    run("f_double_words", {0, 0x40080000, 3, 0x3F800000}, true);
}

}  // namespace
