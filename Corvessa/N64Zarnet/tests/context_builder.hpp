#pragma once
// Builds recompiler Contexts for tests from assembled functions.
#include <algorithm>
#include <cstring>
#include <string>

#include "N64Zarnet/context.hpp"
#include "mips_asm.hpp"

namespace n64zarnet_test {

struct ContextBuilder {
    N64Zarnet::Context ctx;

    uint16_t section(uint32_t vram, uint32_t size, bool relocatable = false) {
        N64Zarnet::Section s;
        s.vram = vram;
        s.size = size;
        s.rom_addr = uint32_t(ctx.code_image.size());
        s.relocatable = relocatable;
        s.name = "section_" + std::to_string(ctx.sections.size());
        ctx.sections.push_back(std::move(s));
        return uint16_t(ctx.sections.size() - 1);
    }

    // Adds the assembled words to the code image (at the section's offset for
    // the Asm's address) and makes the first `code_words` of them a function
    // (all of them by default; the rest is data such as jump tables).
    size_t function(uint16_t section_index, Asm& a, const std::string& name, size_t code_words = SIZE_MAX) {
        const N64Zarnet::Section& s = ctx.sections[section_index];
        const std::vector<uint32_t> words = a.be_words();
        const uint32_t rom = s.rom_addr + (a.vram() - s.vram);
        if (ctx.code_image.size() < rom + words.size() * 4) ctx.code_image.resize(rom + words.size() * 4);
        if (!words.empty()) std::memcpy(ctx.code_image.data() + rom, words.data(), words.size() * 4);
        N64Zarnet::Function f;
        f.vram = a.vram();
        f.rom = rom;
        f.name = name;
        f.section_index = section_index;
        f.words.assign(words.begin(), words.begin() + std::min(code_words, words.size()));
        ctx.functions.push_back(std::move(f));
        const size_t index = ctx.functions.size() - 1;
        ctx.functions_at_vram[a.vram()].push_back(index);
        return index;
    }
};

}  // namespace n64zarnet_test
