// Recompiling game functions while mods load: the functions a ROM patch
// changed, and the functions mods hook. Both are described in a
// RegeneratedList, compiled live and installed over the translated functions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "zarnet/mod_code.hpp"

namespace zarnet::mods {

namespace {

// Read without a lock: set up before mods load.
std::unordered_set<TranslatedFunc*> repaired_functions;
// Decides what regenerate_rom_patch_code does when a ROM patch changes a repaired function:
// recompile it with a warning, or refuse the mod under RequireFullRecompile.
RepairedFunctionPolicy repaired_function_policy = RepairedFunctionPolicy::RecompileFromPatch;

// Index range [first, end) of section k's functions and relocations.
std::size_t func_end(const RegeneratedList& list, std::size_t k) {
    // A section's functions end where the next section's begin, so they have to be stored together
    // and in section order. If two sections start at 0 and 3 in a list of 5 functions, they own 0
    // to 2 and 3 to 4.
    return k + 1 < list.sections.size() ? list.sections[k + 1].first_func_index : list.functions.size();
}
std::size_t reloc_end(const RegeneratedList& list, std::size_t k) {
    return k + 1 < list.sections.size() ? list.sections[k + 1].first_reloc_index : list.relocs.size();
}

bool function_in_image(const RegeneratedSection& section, const RegeneratedFunction& func,
                       std::span<const std::uint8_t> image) {
    // Summed in 64 bits so that a large address cannot wrap round and pass the test: 0xFFFFFFF0 +
    // 0x20 gives 0x100000010, not 0x10. A function ending exactly at the end of the image is
    // accepted.
    const std::uint64_t start = std::uint64_t(section.rom_addr) + func.section_offset;
    return start + func.size <= image.size();
}

// Takes back the newest redirects until `keep` are left. Newest first matters when a function was
// redirected twice: its second entry saved the first jump, and its first entry saved the original
// bytes, which must be written last.
void restore_redirects(std::vector<std::pair<TranslatedFunc*, PatchData>>& redirected, std::size_t keep) {
    while (redirected.size() > keep) {
        unpatch_func(reinterpret_cast<void*>(redirected.back().first), redirected.back().second);
        redirected.pop_back();
    }
}

} // namespace

void register_repaired_functions(std::span<TranslatedFunc* const> functions, RepairedFunctionPolicy policy) {
    // Replaces the earlier set instead of adding to it, so one call has to name all the repaired
    // functions.
    repaired_functions = std::unordered_set<TranslatedFunc*>(functions.begin(), functions.end());
    repaired_function_policy = policy;
}

// Turns the list into the recompiler's input. Sections and functions keep their indices from the
// list, which is what lets apply_regenlist match compiled function i with func_ptrs[i].
N64Zarnet::Context context_from_regenerated_list(const RegeneratedList& list, std::span<const std::uint8_t> image) {
    N64Zarnet::Context context;
    context.code_image.assign(image.begin(), image.end());
    context.sections.resize(list.sections.size());
    context.functions_of_section.resize(list.sections.size());
    context.functions.resize(list.functions.size());
    for (std::size_t k = 0; k < list.sections.size(); ++k) {
        const RegeneratedSection& from = list.sections[k];
        N64Zarnet::Section& section = context.sections[k];
        section.rom_addr = from.rom_addr;
        section.vram = from.ram_addr;
        section.size = 0;
        section.bss_size = 0;
        section.name = "patch_section_" + std::to_string(k);
        section.bss_section = 0;
        section.executable = true;
        section.relocatable = from.relocatable;
        section.fixed_address = false;
        const std::size_t first = from.first_func_index;
        const std::size_t end = func_end(list, k);
        context.functions_of_section[k].assign(end - first, 0);
        for (std::size_t g = first; g < end; ++g) {
            const RegeneratedFunction& f = list.functions[g];
            // Maps the position within the section to the index in the whole context: in a section
            // starting at function 3, position 1 is function 4.
            context.functions_of_section[k][g - first] = g;
            N64Zarnet::Function& func = context.functions[g];
            func.vram = from.ram_addr + f.section_offset;
            func.rom = from.rom_addr + f.section_offset;
            // One word for every 4 bytes, so a size of 0x20 gives 8 words.
            func.words.assign(f.size / 4, 0);
            for (std::size_t w = 0; w < func.words.size(); ++w) {
                const std::uint64_t at = std::uint64_t(func.rom) + 4 * w;
                // Words are copied in the image's own byte order. One beyond the end stays 0,
                // though apply_regenlist has already turned down functions that reach that far.
                if (at + 4 <= image.size()) std::memcpy(&func.words[w], image.data() + at, 4);
            }
            func.name = "patch_function_" + std::to_string(g);
            func.section_index = std::uint16_t(k);
            func.stubbed = false;
            func.inserted_text.clear();
            // A list for each address, since functions of different sections can share one.
            context.functions_at_vram[func.vram].push_back(g);
        }
        for (std::size_t r = from.first_reloc_index; r < reloc_end(list, k); ++r) {
            const RegeneratedReloc& reloc = list.relocs[r];
            N64Zarnet::Reloc out;
            // The list holds offsets within the section, while the context takes addresses, so the
            // section's base is added.
            out.address = from.ram_addr + reloc.section_offset;
            out.target_offset = reloc.target_section_offset;
            // For the event section the offset field carries the symbol's index; for other
            // sections the index is 0 and target_offset is what counts.
            out.symbol_index = reloc.target_section == N64Zarnet::EVENT_SECTION ? reloc.target_section_offset : 0;
            out.target_section = std::uint16_t(reloc.target_section);
            out.type = std::uint8_t(reloc.type & 0xFF);
            out.is_reference = true; // a section of the running game, resolved at run time
            section.relocs.push_back(out);
        }
    }
    return context;
}

// Checks, compiles and then redirects. On failure it returns null and leaves `redirected` as long
// as it was. The hooks are moved out of `list`, so a list can be applied only once. The caller has
// to keep the returned handle alive while the redirects stand, because they jump into its code.
std::unique_ptr<LiveRecompilerCodeHandle> apply_regenlist(RegeneratedList& list, std::span<const std::uint8_t> image,
                                                          std::vector<std::pair<TranslatedFunc*, PatchData>>& redirected,
                                                          const std::string& what) {
    for (std::size_t k = 0; k < list.sections.size(); ++k) {
        for (std::size_t g = list.sections[k].first_func_index; g < func_end(list, k); ++g) {
            // Checked for the whole list before anything is compiled, since a function outside the
            // image would otherwise be compiled from zero words.
            if (!function_in_image(list.sections[k], list.functions[g], image)) {
                std::fprintf(stderr, "[mods] 0x%08X lies outside the game's code image; it cannot be recompiled\n",
                             list.sections[k].ram_addr + list.functions[g].section_offset);
                return nullptr;
            }
        }
    }
    for (TranslatedFunc* func : list.func_ptrs) {
        // patch_func would refuse such a target too, but only after the compile and with other
        // functions already redirected.
        if (!is_patchable(reinterpret_cast<const void*>(func))) {
            std::fprintf(stderr, "[mods] %p is not a translated game function; it cannot be redirected\n",
                         reinterpret_cast<void*>(func));
            return nullptr;
        }
    }

    N64Zarnet::Context context = context_from_regenerated_list(list, image);
    context.lookup_all_calls = true;
    context.ref_sections_relocatable = true;
    const ModCodeHandleInputs inputs = runtime_code_handle_inputs(0);
    std::vector<std::size_t> base_section_indices;
    // The context numbers its sections from 0 in list order; this table leads from there back to
    // the game's own section numbers.
    for (const RegeneratedSection& section : list.sections) base_section_indices.push_back(section.section_index);

    auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(list.entry_func_hooks),
                                                             std::move(list.return_func_hooks),
                                                             std::move(base_section_indices), true);
    if (!handle->good()) {
        std::fprintf(stderr, "[mods] Failed to recompile the %s: %s\n", what.c_str(), handle->refusal().c_str());
        return nullptr;
    }
    std::string discarded;
    if (handle->populate_reference_symbols(context, discarded) != CodeModLoadError::Good) return nullptr;

    // Nothing is left half redirected: a write that fails takes back the ones before.
    const std::size_t before = redirected.size();
    // func_ptrs and functions are filled side by side by both builders of a list, so i names the
    // same function in the list and in the handle.
    for (std::size_t i = 0; i < list.func_ptrs.size(); ++i) {
        TranslatedFunc* target = list.func_ptrs[i];
        PatchData data;
        // Has to come before patch_func overwrites these bytes. If the function is already
        // redirected, this saves the earlier jump, and undoing this redirect brings that jump
        // back.
        std::memcpy(data.saved_bytes.data(), reinterpret_cast<const void*>(target), data.saved_bytes.size());
        if (!patch_func(target, handle->get_function_handle(i))) {
            restore_redirects(redirected, before);
            return nullptr;
        }
        // Recorded only after the patch succeeded, so restore_redirects does not touch a target
        // that was refused.
        redirected.emplace_back(target, std::move(data));
    }
    return handle;
}

// Turns hook definitions into a list to recompile, asking about the game's sections or, with
// Patch, the built-in patch's. The hooks must be sorted by section and then by address: each is
// compared only with the one before, and the relocation cursor only moves forward. Hooks on
// functions the base patch replaced go to base_patched_hooks and are not compiled here.
template <bool Patch>
std::vector<ModLoadErrorDetails> build_regen_list(
    const std::vector<std::pair<HookDefinition, std::size_t>>& hooks,
    const std::unordered_map<std::uint32_t, std::uint16_t>& section_map,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
    RegeneratedList& list) {
    // Flags rather than all-ones markers: 0xFFFFFFFF is also what the
    // built-in patch queries answer for a section that does not exist.
    bool have_section = false;
    bool have_function = false;
    std::uint32_t cur_section_rom = 0;
    std::uint32_t cur_section_vram = 0;
    std::uint32_t cur_function_vram = 0;
    std::uint16_t cur_section_index = 0xFFFF;
    std::span<const RelocEntry> relocs;
    std::size_t reloc_cursor = 0;
    bool went_to_base_patched = false;
    overlays::BasePatchedFunction base_patched{};

    const auto fail = [&](const HookDefinition& d, CodeModLoadError error) {
        return std::vector<ModLoadErrorDetails>{
            {"", ModLoadError::FailedToLoadCode,
             fmt::format("{}:section: 0x{:x} func: 0x{:08x}", error_to_string(error), d.section_rom, d.function_vram)}};
    };
    const auto place = [&](const HookDefinition& d, std::size_t slot) {
        // The hook goes to the function added last, so it has to be placed before another is
        // added. An entry hook and a return hook on one function share a single recompiled copy
        // this way.
        const std::size_t index = list.functions.size() - 1;
        (d.at_return ? list.return_func_hooks : list.entry_func_hooks)[index] = slot;
    };

    for (const auto& [d, slot] : hooks) {
        if (!have_section || d.section_rom != cur_section_rom) {
            auto found = section_map.find(d.section_rom);
            if (found == section_map.end()) return fail(d, CodeModLoadError::InvalidHook);
            cur_section_index = found->second;
            if constexpr (Patch) {
                cur_section_vram = overlays::get_patch_section_ram_addr(cur_section_index);
                relocs = overlays::get_patch_section_relocs(cur_section_index);
            } else {
                cur_section_vram = overlays::get_section_ram_addr(cur_section_index);
                relocs = overlays::get_section_relocs(cur_section_index);
            }
            // The current list sizes become the section's first indices, which func_end and
            // reloc_end rely on. If all the hooked functions of a section turn out to be base
            // patched, its range is simply empty.
            list.sections.push_back({d.section_rom, cur_section_vram, cur_section_index, list.functions.size(),
                                     list.relocs.size(), !relocs.empty()});
            cur_section_rom = d.section_rom;
            have_section = true;
            // Sections can share addresses, so an equal address in a new section is a different
            // function and has to be looked up again.
            have_function = false;
            reloc_cursor = 0;
        }
        // A further hook on the same function follows the first one's choice: either both are set
        // aside as base patched or both are placed on the one copy.
        if (have_function && d.function_vram == cur_function_vram) {
            if (went_to_base_patched) {
                list.base_patched_hooks.push_back({base_patched, {d, slot}});
            } else {
                place(d, slot);
            }
            continue;
        }
        // Unsigned, so an address below the section wraps to a very large offset, and it is left
        // to the lookup to turn it down.
        const std::uint32_t offset = d.function_vram - cur_section_vram;
        FuncEntry entry{};
        const bool found = Patch ? overlays::get_patch_func_entry_by_section_index_function_offset(cur_section_index,
                                                                                                  offset, entry)
                                 : overlays::get_func_entry_by_section_index_function_offset(cur_section_index, offset,
                                                                                            entry);
        if (!found) return fail(d, CodeModLoadError::InvalidHook);
        // Without a size there is no telling how many words to recompile, so the function cannot
        // carry a hook.
        if (entry.size == 0) return fail(d, CodeModLoadError::CannotBeHooked);
        went_to_base_patched = false;
        if constexpr (!Patch) {
            // The game's own body of such a function no longer runs, so hooking it would have no
            // effect. The hook is kept with the replacement's place for the second pass in
            // regenerate_with_hooks.
            if (auto it = base_patched_funcs.find(entry.func); it != base_patched_funcs.end()) {
                went_to_base_patched = true;
                base_patched = it->second;
                list.base_patched_hooks.push_back({base_patched, {d, slot}});
            }
        }
        if (!went_to_base_patched) {
            list.functions.push_back({offset, entry.size});
            list.func_ptrs.push_back(entry.func);
            while (reloc_cursor < relocs.size() && relocs[reloc_cursor].offset < offset) ++reloc_cursor;
            // Takes the relocations inside the function; the loop above has skipped lower offsets,
            // so the subtraction cannot wrap. For offset 0x40 and size 0x20, 0x40 and 0x5C are
            // taken and 0x60 ends the loop, leaving the cursor there for the next function. This
            // needs the table sorted by offset.
            for (; reloc_cursor < relocs.size() && relocs[reloc_cursor].offset - offset < entry.size; ++reloc_cursor) {
                const RelocEntry& r = relocs[reloc_cursor];
                list.relocs.push_back({r.offset, r.target_section, r.target_section_offset, std::uint32_t(r.type)});
            }
            place(d, slot);
        }
        cur_function_vram = d.function_vram;
        have_function = true;
    }
    // An empty result means success; errors are returned as soon as they are found.
    return {};
}

// The template is defined in this source file, so both versions are instantiated here for use from
// other files.
template std::vector<ModLoadErrorDetails> build_regen_list<false>(
    const std::vector<std::pair<HookDefinition, std::size_t>>&, const std::unordered_map<std::uint32_t, std::uint16_t>&,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>&, RegeneratedList&);
template std::vector<ModLoadErrorDetails> build_regen_list<true>(
    const std::vector<std::pair<HookDefinition, std::size_t>>&, const std::unordered_map<std::uint32_t, std::uint16_t>&,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>&, RegeneratedList&);

// ---- the two users ---------------------------------------------------------------------

void ModContext::retire(std::unique_ptr<ModCodeHandle>& handle) {
    // Old code is kept rather than freed, because jumps written earlier or saved in
    // regenerated_funcs can still lead into it. Moving it out leaves `handle` null, ready for its
    // replacement.
    if (handle) retired_code_handles.push_back(std::move(handle));
}

// Finds the functions whose bytes differ between the two images, recompiles them from the patched
// one and redirects the translated versions. Functions replaced by the base patch keep their
// replacement. An empty result means success, including when nothing differs.
std::vector<ModLoadErrorDetails> ModContext::regenerate_rom_patch_code(
    const std::string& mod_id, std::span<const std::uint8_t> unpatched_image,
    std::span<const std::uint8_t> patched_image,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs) {
    const char* id = mod_id.c_str();
    RegeneratedList list;
    std::size_t kept = 0;
    std::vector<std::uint32_t> repaired;
    std::size_t unsized = 0;
    for (std::size_t i = 0; i < overlays::num_code_sections(); ++i) {
        const SectionTableEntry& s = *overlays::get_code_section(std::uint16_t(i));
        if (s.funcs == nullptr || s.num_funcs == 0) continue;
        // Cartridge offset 0 is the header: such a section's place is not
        // known yet, and comparing there would recompile it from other bytes.
        if (s.rom_addr == 0) {
            std::fprintf(stderr, "[romhack] %s: section %s has no known cartridge offset; its functions are not compared\n",
                         id, s.name ? s.name : "?");
            continue;
        }
        bool section_listed = false;
        for (std::size_t fi = 0; fi < s.num_funcs; ++fi) {
            const FuncEntry& f = s.funcs[fi];
            // Counted and reported below, because a change in such a function would otherwise pass
            // unnoticed.
            if (f.size == 0) {
                ++unsized;
                continue;
            }
            const std::uint64_t start = std::uint64_t(s.rom_addr) + f.offset;
            const std::uint64_t end = start + f.size;
            // The comparison would read past the end of the shorter image.
            if (end > unpatched_image.size() || end > patched_image.size()) continue;
            if (std::memcmp(unpatched_image.data() + start, patched_image.data() + start, f.size) == 0) continue;
            const std::uint32_t vram = s.ram_addr + f.offset;
            if (base_patched_funcs.contains(f.func)) {
                std::fprintf(stderr,
                             "[romhack] %s: 0x%08X changed but is replaced by the base zarnet; keeping the replacement\n",
                             id, vram);
                ++kept;
                continue;
            }
            // Noted here but still listed for recompiling; the policy is applied once all the
            // changes are known, so the error can name every such address.
            if (repaired_functions.contains(f.func)) repaired.push_back(vram);
            if (!section_listed) {
                // Added at the first changed function, so untouched sections do not appear and
                // first_func_index is the index this function is about to get.
                list.sections.push_back({s.rom_addr, s.ram_addr, std::uint16_t(i), list.functions.size(),
                                         list.relocs.size(), s.num_relocs > 0});
                section_listed = true;
            }
            list.functions.push_back({f.offset, f.size});
            list.func_ptrs.push_back(f.func);
            for (std::size_t r = 0; r < s.num_relocs; ++r) {
                const RelocEntry& reloc = s.relocs[r];
                // Goes through the section's whole table for each changed function, so the order
                // of the entries does not matter here. The first test keeps the subtraction from
                // wrapping.
                if (reloc.offset >= f.offset && reloc.offset - f.offset < f.size) {
                    list.relocs.push_back({reloc.offset, reloc.target_section, reloc.target_section_offset,
                                           std::uint32_t(reloc.type)});
                }
            }
        }
    }
    if (unsized != 0) {
        std::fprintf(stderr, "[romhack] %s: %zu function(s) have no recorded size; changes to them are not found\n", id,
                     unsized);
    }
    std::fprintf(stderr, "[romhack] %s: %zu changed function(s) to recompile from the patch, %zu kept\n", id,
                 list.functions.size(), kept);
    // Returns before the retire below, so a patch that changes no code leaves an earlier handle in
    // place.
    if (list.functions.empty()) return {};

    if (!repaired.empty()) {
        std::string addresses;
        for (std::uint32_t vram : repaired) {
            if (!addresses.empty()) addresses += ", ";
            addresses += fmt::format("0x{:08X}", vram);
            std::fprintf(stderr,
                         "[romhack] %s: 0x%08X was repaired by the port offline; recompiling it from the patch drops "
                         "that repair\n",
                         id, vram);
        }
        // Refused before anything is compiled or redirected, so the game's code is still untouched
        // by this mod.
        if (repaired_function_policy == RepairedFunctionPolicy::RequireFullRecompile) {
            return {{mod_id, ModLoadError::InvalidRomPatch,
                     fmt::format("changes {} function(s) the port repaired ({}); it needs a full recompile",
                                 repaired.size(), addresses)}};
        }
    }
    for (std::size_t k = 0; k < list.sections.size(); ++k) {
        for (std::size_t g = list.sections[k].first_func_index; g < func_end(list, k); ++g) {
            std::fprintf(stderr, "[romhack]   0x%08X (%u bytes)\n",
                         list.sections[k].ram_addr + list.functions[g].section_offset, list.functions[g].size);
        }
    }
    // Assigning over the old handle would destroy code that earlier redirects may still jump to,
    // so it is set aside first.
    retire(rom_patch_code_handle);
    rom_patch_code_handle =
        apply_regenlist(list, patched_image, regenerated_funcs, fmt::format("game functions mod {} changes", mod_id));
    if (!rom_patch_code_handle) {
        return {{mod_id, ModLoadError::InvalidRomPatch, "could not recompile the code it changes"}};
    }
    return {};
}

// Works in two passes. The first recompiles the hooked game functions; the second takes the hooks
// that fell on functions replaced by the base patch and recompiles the replacements with them.
// `hooks` must be sorted as build_regen_list needs. An error in the second pass leaves the first
// pass's redirects in regenerated_funcs.
std::vector<ModLoadErrorDetails> ModContext::regenerate_with_hooks(
    const std::vector<std::pair<HookDefinition, std::size_t>>& hooks,
    const std::unordered_map<std::uint32_t, std::uint16_t>& section_map,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::span<const std::uint8_t> code_image) {
    const std::vector<ModLoadErrorDetails> internal_error = {
        {"", ModLoadError::FailedToLoadCode, error_to_string(CodeModLoadError::InternalError)}};

    RegeneratedList game_list;
    if (auto errors = build_regen_list<false>(hooks, section_map, base_patched_funcs, game_list); !errors.empty()) {
        return errors;
    }
    // Empty when there are no hooks or all of them fell on replaced functions; the current handle
    // then stays in use.
    if (!game_list.functions.empty()) {
        retire(hooked_rom_code_handle);
        hooked_rom_code_handle = apply_regenlist(game_list, code_image, regenerated_funcs, "hooked game functions");
        if (!hooked_rom_code_handle) return internal_error;
    }
    if (game_list.base_patched_hooks.empty()) return {};

    std::vector<std::pair<HookDefinition, std::size_t>> patch_hooks;
    for (const auto& [b, request] : game_list.base_patched_hooks) {
        const FuncEntry* entry = overlays::get_patch_function_entry(b.patch_section_index, b.function_index);
        HookDefinition d;
        d.section_rom = overlays::get_patch_section_rom_addr(b.patch_section_index);
        // Moves the hook from the game function to its replacement: a patch section at 0x80800000
        // and an entry offset of 0x120 give 0x80800120.
        d.function_vram = overlays::get_patch_section_ram_addr(b.patch_section_index) + (entry ? entry->offset : 0);
        d.at_return = request.first.at_return;
        // The slot is carried over unchanged, so the hook still leads to the same place although
        // its function's address is new.
        patch_hooks.emplace_back(d, request.second);
    }
    // The hooks came in the order of the game functions, which says nothing about where the
    // replacements lie. Sorting by section and address puts hooks on one function side by side and
    // offsets in ascending order, as build_regen_list needs; being stable, it keeps hooks on the
    // same function in their given order.
    std::stable_sort(patch_hooks.begin(), patch_hooks.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.section_rom, a.first.function_vram) < std::pair(b.first.section_rom, b.first.function_vram);
    });
    RegeneratedList patch_list;
    const std::unordered_map<std::uint32_t, std::uint16_t> patch_map = overlays::get_patch_vrom_to_section_map();
    // The map of replaced functions is empty because the Patch version does not consult it: these
    // are the replacements themselves.
    if (auto errors = build_regen_list<true>(patch_hooks, patch_map, {}, patch_list); !errors.empty()) return errors;
    retire(hooked_patch_code_handle);
    // The patch functions are read from the patch's own binary, not from the game's image, to
    // match the section offsets taken from the patch above.
    hooked_patch_code_handle =
        apply_regenlist(patch_list, overlays::get_patch_binary(), regenerated_funcs, "hooked patch functions");
    if (!hooked_patch_code_handle) return internal_error;
    return {};
}

} // namespace zarnet::mods
