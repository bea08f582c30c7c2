// Support of the three-way execution tests: guest states, their comparison,
// the native translation of a unit of hand-made functions and the C text of
// that unit compiled by the host compiler.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "hand_made_program.hpp"
#include "mips_interpreter.hpp"
#include "pseudo_config.hpp"
#include "zarnet.h"

namespace n64zarnet_test {

constexpr size_t kMemory = 2 << 20;  // guest memory of a state, from 0x80000000

// A register file and the guest memory it works on.
struct State {
    zarnet_context ctx;
    std::vector<uint8_t> memory;

    State() = default;
    // A copy's odd-register pointer points into its own register file.
    State(const State& other) : ctx(other.ctx), memory(other.memory) {
        zarnet_set_fr_mode(&ctx, other.ctx.mips3_float_mode != 0);
    }
    State& operator=(const State&) = delete;
};

// Every register and every byte of guest memory must agree.
inline void expect_same(const State& got, const State& want, const std::string& what) {
    for (int r = 0; r < 32; ++r) {
        EXPECT_EQ(zarnet_gpr_slots(const_cast<zarnet_context*>(&got.ctx))[r],
                  zarnet_gpr_slots(const_cast<zarnet_context*>(&want.ctx))[r])
            << what << ": r" << r;
    }
    for (int f = 0; f < 32; ++f) {
        EXPECT_EQ(zarnet_fpr_slots(const_cast<zarnet_context*>(&got.ctx))[f].u64,
                  zarnet_fpr_slots(const_cast<zarnet_context*>(&want.ctx))[f].u64)
            << what << ": f" << f;
    }
    size_t differences = 0;
    for (size_t i = 0; i < kMemory && differences < 8; ++i) {
        if (got.memory[i] != want.memory[i]) {
            ADD_FAILURE() << what << ": memory at 0x" << std::hex << (0x80000000 + i) << ": " << int(got.memory[i])
                          << " vs " << int(want.memory[i]);
            ++differences;
        }
    }
}

// The unit's functions through the native backend; a failure reports the
// refusal and the listing.
inline N64Zarnet::LiveGeneratorOutput translate(const HandMadeProgram& unit, const N64Zarnet::LiveGeneratorInputs& inputs) {
    PseudoConfig config(true);
    N64Zarnet::LiveGenerator g(unit.b.ctx.functions.size(), inputs);
    g.enable_listing();
    std::ostringstream text;
    for (size_t i = 0; i < unit.b.ctx.functions.size(); ++i) {
        N64Zarnet::Refusal refusal;
        if (!N64Zarnet::recompile_function_custom(g, unit.b.ctx, i, text, {}, false, &refusal)) {
            ADD_FAILURE() << "translation refused " << N64Zarnet::describe_refusal(unit.b.ctx, refusal);
            return {};
        }
    }
    N64Zarnet::LiveGeneratorOutput out = g.finish();
    EXPECT_TRUE(out.good) << N64Zarnet::describe_refusal(unit.b.ctx, out.refusal) << "\n" << g.listing();
    return out;
}

// The unit's functions as C text, declared first so that they may call each
// other; empty after a refusal (reported as a test failure).
inline std::string c_text(const HandMadeProgram& unit) {
    PseudoConfig config(true);
    std::ostringstream text;
    text << "#include \"ctext_runtime.h\"\n";
    for (const auto& f : unit.b.ctx.functions) text << "ZARNET_FUNC void " << f.name << "(uint8_t*, zarnet_context*);\n";
    for (size_t i = 0; i < unit.b.ctx.functions.size(); ++i) {
        N64Zarnet::Refusal refusal;
        if (!N64Zarnet::recompile_function(unit.b.ctx, i, text, {}, false, &refusal)) {
            ADD_FAILURE() << "C text refused " << N64Zarnet::describe_refusal(unit.b.ctx, refusal);
            return {};
        }
    }
    return text.str();
}

// Compiles C text into a shared object (with the flags of the translated game
// code, at the given optimisation level) and hands out its functions.
class CompiledText {
public:
    explicit CompiledText(const std::string& text, const std::string& optimisation = "-O1") {
        char dir_template[] = "/tmp/n64zarnet_live_XXXXXX";
        if (!mkdtemp(dir_template)) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = dir_template;
        std::ofstream(dir_ + "/functions.cpp") << text;
        const std::string command = std::string(N64ZARNET_TEST_CXX) + " -std=c++20 " + optimisation + " -fno-strict-aliasing -fwrapv -ffp-contract=off -w -fPIC -shared -I" +
                                    N64ZARNET_VELMOOR_INCLUDE + " -I" + N64ZARNET_TEST_DIR + "/ctext " + dir_ +
                                    "/functions.cpp -o " + dir_ + "/functions.so 2> " + dir_ + "/compile.log";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(dir_ + "/compile.log");
            error_ = "compiling the C text failed:\n" + std::string(std::istreambuf_iterator<char>(log), {});
            return;
        }
        handle_ = dlopen((dir_ + "/functions.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
    }
    ~CompiledText() {
        if (handle_) dlclose(handle_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    const std::string& error() const { return error_; }
    TranslatedFunc* function(const std::string& name) const {
        return handle_ ? reinterpret_cast<TranslatedFunc*>(dlsym(handle_, name.c_str())) : nullptr;
    }

private:
    std::string dir_, error_;
    void* handle_ = nullptr;
};

// Runs function `name` of the unit from `start` as native code, as the
// compiled C text and in the reference interpreter; both translated forms
// must leave what the interpreter leaves. False once the test has failed.
inline bool expect_three_ways_agree(const HandMadeProgram& unit, const N64Zarnet::LiveGeneratorOutput& native_unit,
                                    const CompiledText& compiled, const std::string& name, const State& start,
                                    const std::string& what) {
    const size_t index = unit.b.ctx.functions_at_vram.at(unit.address.at(name)).front();
    TranslatedFunc* c_form = compiled.function(name);
    if (c_form == nullptr || index >= native_unit.functions.size()) {
        ADD_FAILURE() << what << ": " << name << " is missing from a translated form";
        return false;
    }
    State native = start, text = start, reference = start;
    native_unit.functions[index](native.memory.data(), &native.ctx);
    c_form(text.memory.data(), &text.ctx);
    {
        PseudoConfig config(true);
        Interpreter interpreter(unit.b.ctx, reference.memory.data());
        interpreter.call(unit.address.at(name), reference.ctx);
    }
    expect_same(native, reference, what + ": native vs interpreter");
    expect_same(text, reference, what + ": C text vs interpreter");
    return !testing::Test::HasFailure();
}

}  // namespace n64zarnet_test
