// Loading a mod's code at game start: dependency checks, placing the code in
// guest memory, creating its code handle, and binding it to the game, the
// runtime and the other mods.
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/mod_symbols.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

namespace {

// A mod file whose name ends in this is backed by a prebuilt shared library in load_mod_code;
// other mod files go through the live recompiler.
constexpr std::string_view offline_suffix = ".offline.nzm";

// Reinterprets the chars in place without a copy, so the vector must outlive the span and keep its
// size while the span is in use.
std::span<const std::uint8_t> bytes_of(const std::vector<char>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size()};
}

// Where one section goes; `copied` is false for a fixed-address section.
struct Placement {
    std::uint32_t address = 0;
    bool copied = false;
};

// Names the target of a replacement in error texts: section 0x1000 and address 0x80001234 give
// "section: 0x1000 func: 0x80001234".
std::string replacement_text(const N64Zarnet::FunctionReplacement& r) {
    return fmt::format("section: 0x{:x} func: 0x{:08x}", r.base_section_vrom, r.base_vram);
}

} // namespace

// ---- dependencies ----------------------------------------------------------------

void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    // The list is emptied first, so an empty list afterwards means that the required dependencies
    // are met, whatever the caller passed in.
    errors.clear();
    if (mod.manifest.dependencies.empty()) return;
    // Happens before the loop, so even a mod whose sole dependency is optional and absent can no
    // longer be toggled at runtime.
    mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        // An optional dependency is not looked up at all here: neither its absence nor an old
        // version is an error, and its own toggle flag stays as it was.
        if (dependency.optional) continue;
        auto loaded = loaded_mods_by_id.find(dependency.mod_id);
        if (loaded == loaded_mods_by_id.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            // The loop goes on after an error, so the caller gets the full list of unmet
            // requirements in one call.
            continue;
        }
        ModHandle& dependency_mod = opened_mods[loaded->second];
        const Version& got = dependency_mod.manifest.version;
        const Version& wanted = dependency.version;
        // std::tie compares major, then minor, then patch as numbers: 1.10.0 satisfies a wish for
        // 1.9.5 because 10 > 9, while 1.9.4 does not. The versions' remaining part takes no part
        // in this. A dependency string without a version asks for 0.0.0.
        if (std::tie(got.major, got.minor, got.patch) < std::tie(wanted.major, wanted.minor, wanted.patch)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                fmt::format("requires mod \"{}\" {}.{}.{}, got {}.{}.{}", dependency.mod_id,
                                            wanted.major, wanted.minor, wanted.patch, got.major, got.minor, got.patch));
        }
        // Reached after a version error too, so a loaded required dependency loses its runtime
        // toggle either way.
        dependency_mod.runtime_toggleable = false;
    }
}

// ---- placing the code --------------------------------------------------------------

CodeModLoadError ModContext::init_mod_code(std::uint8_t* rdram,
                                           const std::unordered_map<std::uint32_t, std::uint16_t>& section_vrom_map,
                                           ModHandle& mod, std::int32_t load_address, bool hooks_available,
                                           std::uint32_t& ram_used, std::string&) {
    bool syms_exist = false;
    bool binary_exists = false;
    std::vector<char> syms = mod.manifest.file_handle->read_file(code_symbols_name, syms_exist);
    std::vector<char> binary = mod.manifest.file_handle->read_file(code_binary_name, binary_exists);
    // Symbols and binary come as a pair; one without the other is refused with a code that tells
    // which of them is there.
    if (syms_exist && !binary_exists) return CodeModLoadError::HasSymsButNoBinary;
    if (binary_exists && !syms_exist) return CodeModLoadError::HasBinaryButNoSyms;

    // The context must exist before this call. Parsing fills it in place, and load_mod_code and
    // resolve_code_dependencies later read the same object.
    N64Zarnet::Context& context = *mod.recompiler_context;
    if (N64Zarnet::parse_mod_symbols(bytes_of(syms), bytes_of(binary), section_vrom_map, context) !=
        N64Zarnet::ModSymbolsError::Good) {
        return CodeModLoadError::FailedToParseSyms;
    }
    // The hooks are known only once the symbols are parsed, so this test cannot come earlier.
    if (!hooks_available && !context.hooks.empty()) return CodeModLoadError::HooksUnavailable;
    context.skip_addend_check = true;
    context.lookup_all_calls = true;

    mod.populate_exports();
    mod.populate_events();
    // "*" stands for the game and runtime exports and "." for the mod itself, as
    // resolve_code_dependencies shows, so neither needs a manifest entry. Any other name must be
    // in the manifest, which lets the import binding later tell a dependency that is merely not
    // loaded from an unknown one.
    for (const std::string& name : context.dependencies) {
        if (name != "*" && name != "." && !mod.manifest.dependencies_by_id.contains(name)) {
            return CodeModLoadError::MissingDependencyInManifest;
        }
    }

    // Lay the sections out and check everything the symbol file claims before
    // a byte is written: each section within the code binary and the mod-code
    // area of guest memory, each relocated word within its section.
    const std::size_t num_sections = context.sections.size();
    std::vector<Placement> placements(num_sections);
    // Kept in 64 bits so that the sums below cannot wrap at 4 GiB. The cast to 32 bits comes first
    // because a guest address such as 0x80800000 is negative as an int32 and would otherwise be
    // sign-extended to 0xFFFFFFFF80800000.
    std::uint64_t cur = std::uint32_t(load_address);
    for (std::size_t i = 0; i < num_sections; ++i) {
        const N64Zarnet::Section& section = context.sections[i];
        // A fixed section stays at its link address and takes no room from this mod's area, so
        // `cur` does not move.
        if (section.fixed_address) {
            placements[i] = {section.vram, false};
            continue;
        }
        const std::uint64_t end = cur + section.size + section.bss_size;
        // Only `size` bytes come from the binary; the bss has no bytes there and counts just
        // towards `end`. A section may end exactly at GUEST_HEAP_END.
        if (std::uint64_t(section.rom_addr) + section.size > binary.size() || cur < MOD_CODE_BASE ||
            end > GUEST_HEAP_END) {
            std::printf("Section %zu of mod %s does not fit its code binary or the mod code area\n", i,
                        mod.manifest.mod_id.c_str());
            return CodeModLoadError::FailedToParseSyms;
        }
        placements[i] = {std::uint32_t(cur), true};
        // Rounds up to 16 bytes and leaves a gap of 1024 before the next section: an end of
        // 0x80801234 becomes 0x80801240, and the next section starts at 0x80801640.
        cur = ((end + 15) & ~std::uint64_t(15)) + 1024;
    }
    for (std::size_t s = 0; s < num_sections; ++s) {
        const N64Zarnet::Section& section = context.sections[s];
        for (const N64Zarnet::Reloc& reloc : section.relocs) {
            // Only 32-bit words that point into the mod's own sections are patched in guest
            // memory. The writing loop further down uses this same filter and does no checks of
            // its own, so the two must change together.
            if (reloc.type != N64Zarnet::R_MIPS_32 || reloc.is_reference) continue;
            // For an address below the section start this wraps to a huge value. Four bytes below,
            // `offset + 4` wraps on to 0 and would pass the size test, which is why the address is
            // also compared with `vram` directly.
            const std::uint64_t offset = std::uint64_t(reloc.address) - section.vram;
            const std::uint64_t word = std::uint64_t(placements[s].address) + offset;
            // The area limits are tested again here because fixed sections skipped them above: a
            // relocated word in a fixed section must also lie in the mod code area.
            // `target_section` is checked because it later indexes the address list.
            if (reloc.target_section >= num_sections || reloc.address < section.vram ||
                offset + 4 > section.size || word % 4 != 0 || word < MOD_CODE_BASE || word + 4 > GUEST_HEAP_END) {
                std::printf("Relocation at 0x%08X of mod %s lies outside its section or has no target section\n",
                            reloc.address, mod.manifest.mod_id.c_str());
                return CodeModLoadError::FailedToParseSyms;
            }
        }
    }
    // `cur` already includes the gap after the last copied section, so that gap has to fit below
    // GUEST_HEAP_END as well, not just the section itself.
    if (cur > GUEST_HEAP_END) {
        std::printf("Mod %s does not fit the mod code area\n", mod.manifest.mod_id.c_str());
        return CodeModLoadError::FailedToParseSyms;
    }

    // From here on nothing returns an error, so guest memory is never left half written by a
    // refused mod. load_mod_code and resolve_code_dependencies depend on this list having one
    // entry per section, in the order of `context.sections`.
    mod.section_load_addresses.assign(num_sections, 0);
    for (std::size_t i = 0; i < num_sections; ++i) {
        const N64Zarnet::Section& section = context.sections[i];
        const Placement& place = placements[i];
        mod.section_load_addresses[i] = place.address;
        if (!place.copied) continue;
        for (std::uint32_t j = 0; j < section.size; ++j) {
            zarnet_mem::write_u8(rdram, zarnet_sext32(place.address + j), std::uint8_t(binary[section.rom_addr + j]));
        }
        // The bss starts right behind the copied bytes and has to be cleared, since the memory may
        // still hold older data.
        for (std::uint32_t j = 0; j < section.bss_size; ++j) {
            zarnet_mem::write_u8(rdram, zarnet_sext32(place.address + section.size + j), 0);
        }
    }
    // Runs after the loop above has finished, because a relocation may point to a section with a
    // higher index, whose load address has to be recorded first.
    for (std::size_t s = 0; s < num_sections; ++s) {
        const N64Zarnet::Section& section = context.sections[s];
        for (const N64Zarnet::Reloc& reloc : section.relocs) {
            if (reloc.type != N64Zarnet::R_MIPS_32 || reloc.is_reference) continue;
            const gpr word = zarnet_sext32(mod.section_load_addresses[s] + (reloc.address - section.vram));
            // The distance the target section moved, modulo 2^32. Linked at 0x80000000 and loaded
            // at 0x80800000, the shift is 0x00800000 and a stored 0x80000120 becomes 0x80800120. A
            // move downwards works through the wrap-around, and for a fixed target the shift is 0.
            const std::uint32_t shift =
                mod.section_load_addresses[reloc.target_section] - context.sections[reloc.target_section].vram;
            zarnet_mem::write_u32(rdram, word, zarnet_mem::read_u32(rdram, word) + shift);
        }
    }
    // Counts the alignment and the gap after the last copied section too; it is 0 when no section
    // was copied.
    ram_used = std::uint32_t(cur - std::uint32_t(load_address));
    num_events += context.event_symbols.size();
    // A new key gets the current map size as its slot, so slots run 0, 1, 2 and so on without
    // holes. emplace keeps an existing entry, so mods that hook the same point of the same
    // function share one slot. Bit 0 of the flags separates a return hook from an entry hook.
    for (const N64Zarnet::FunctionHook& hook : context.hooks) {
        hook_slots.emplace(HookDefinition{hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0},
                           hook_slots.size());
    }
    // These are the bytes as read from the mod file; the relocations above changed only the copy
    // in guest memory.
    context.code_image.assign(binary.begin(), binary.end());
    return CodeModLoadError::Good;
}

// ---- creating the code handle ------------------------------------------------------

CodeModLoadError ModContext::load_mod_code(std::uint8_t*, ModHandle& mod, std::uint32_t base_event_index,
                                           std::string& error_param) {
    const N64Zarnet::Context& context = *mod.recompiler_context;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    // When this mod replaces a function that is hooked, the hook has to be built into the
    // replacement, so its slot is passed on under the replacement's function index and marked as
    // processed. Only slots entered by init_mod_code so far are found, so mods with hooks must
    // have gone through that step first.
    for (const N64Zarnet::FunctionReplacement& replacement : context.replacements) {
        for (bool at_return : {false, true}) {
            auto slot = hook_slots.find({replacement.base_section_vrom, replacement.base_vram, at_return});
            if (slot == hook_slots.end()) continue;
            (at_return ? return_hooks : entry_hooks).emplace(replacement.func_index, slot->second);
            if (slot->second >= processed_hook_slots.size()) processed_hook_slots.resize(slot->second + 1, false);
            processed_hook_slots[slot->second] = true;
        }
    }
    const ModCodeHandleInputs inputs = runtime_code_handle_inputs(base_event_index);

    const std::string file_name = mod.manifest.mod_root_path.filename().string();
    const bool offline = file_name.size() >= offline_suffix.size() && file_name.ends_with(offline_suffix);
    if (offline) {
        // The hook maps are handed only to the live recompiler, which builds the hooks into the
        // code it makes. A prebuilt library has no such step, so it is refused when one of its
        // replacements is hooked.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::error_code ec;
        // If the absolute path cannot be formed, the path is used as given. replace_extension
        // swaps only the last extension, so "foo.offline.nzm" leads to "foo.offline.so" in the
        // same folder.
        fs::path library_path = fs::absolute(mod.manifest.mod_root_path, ec);
        if (ec) library_path = mod.manifest.mod_root_path;
        library_path.replace_extension(".so");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, inputs);
        if (!mod.code_handle->good()) {
            // Dropped so that the mod does not keep a handle whose library failed to load.
            mod.code_handle.reset();
            error_param = library_path.string();
            return CodeModLoadError::FailedToLoadOfflineLibrary;
        }
        const std::uint32_t api_version = mod.code_handle->get_api_version();
        std::string version_text;
        // Only a prebuilt library is asked for its API version. For an unsupported one the
        // parameter holds both parts, such as "foo.offline.so:7"; for other errors it is the file
        // name alone.
        if (CodeModLoadError e = validate_api_version(api_version, version_text); e != CodeModLoadError::Good) {
            error_param = library_path.filename().string();
            if (e == CodeModLoadError::UnsupportedApiVersion) error_param += ":" + version_text;
            return e;
        }
    } else {
        auto live = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(entry_hooks),
                                                               std::move(return_hooks), std::vector<std::size_t>{},
                                                               false);
        // The handle reaches the mod only once it is good. The reason for a refusal goes to
        // stderr, and the caller gets an empty parameter.
        if (!live->good()) {
            std::fprintf(stderr, "[mods] Failed to recompile mod %s: %s\n", mod.manifest.mod_id.c_str(),
                         live->refusal().c_str());
            error_param.clear();
            return CodeModLoadError::FailedToRecompile;
        }
        mod.code_handle = std::move(live);
    }

    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        std::string detail;
        if (CodeModLoadError e = mod.load_native_library(library, detail); e != CodeModLoadError::Good) {
            error_param = std::move(detail);
            return e;
        }
    }

    // The index `i` is shared between the context's function list and the code handle, so it also
    // picks the matching native function.
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const N64Zarnet::Function& func = context.functions[i];
        // Both lists are indexed below. The second is filled by init_mod_code, which therefore has
        // to run before this.
        if (func.section_index >= context.sections.size() || func.section_index >= mod.section_load_addresses.size()) {
            return CodeModLoadError::FailedToParseSyms;
        }
        // Moves the function along with its section: linked at 0x80000400 in a section at
        // 0x80000000 that was loaded at 0x80800000, it is registered at 0x80800400.
        const std::uint32_t address =
            func.vram - context.sections[func.section_index].vram + mod.section_load_addresses[func.section_index];
        TranslatedFunc* native = std::get<TranslatedFunc*>(mod.code_handle->get_function_handle(i));
        // Remembered so that a failed load can give the address back.
        loaded_functions.push_back({std::int32_t(address), overlays::find_function(std::int32_t(address)), native});
        // Must come after the record above, whose find_function call reads what this address led
        // to before; the other way round it would record the new function.
        overlays::add_loaded_function(std::int32_t(address), native);
    }
    return CodeModLoadError::Good;
}

// ---- binding ---------------------------------------------------------------------

CodeModLoadError ModContext::resolve_code_dependencies(
    ModHandle& mod, std::size_t mod_index,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::string& error_param) {
    // load_mod_code must have succeeded for this mod, since both its handle and its load addresses
    // are used below.
    const N64Zarnet::Context& context = *mod.recompiler_context;
    ModCodeHandle& code = *mod.code_handle;

    if (CodeModLoadError e = code.populate_reference_symbols(context, error_param); e != CodeModLoadError::Good) {
        return e;
    }
    // An index beyond the list gives an empty name instead of a read out of bounds.
    const auto dependency_name = [&](std::uint64_t index) -> std::string {
        return index < context.dependencies.size() ? context.dependencies[index] : std::string{};
    };
    const auto is_optional_dependency = [&](const std::string& id) {
        auto it = mod.manifest.dependencies_by_id.find(id);
        return it != mod.manifest.dependencies_by_id.end() && mod.manifest.dependencies[it->second].optional;
    };
    // The shim object is owned by `shim_functions`, so the returned pointer is valid until
    // destroy_shim_functions. It can be null, which the callers treat as not found.
    const auto make_shim = [&](overlays::ExtBaseExportFunc* target, std::uint64_t value) -> TranslatedFunc* {
        shim_functions.push_back(std::make_unique<N64Zarnet::ShimFunction>(target, value));
        return shim_functions.back()->func;
    };

    for (std::size_t i = 0; i < context.import_symbols.size(); ++i) {
        const N64Zarnet::ImportSymbol& import = context.import_symbols[i];
        const std::string d = dependency_name(import.dependency_index);
        TranslatedFunc* func = nullptr;
        bool found = false;
        if (d == "*") {
            // A plain export wins over an extended one of the same name. The extended kind is
            // called through a shim that carries this mod's index.
            if ((func = overlays::get_base_export(import.name)) != nullptr) {
                found = true;
            } else if (overlays::ExtBaseExportFunc* ext = overlays::get_ext_base_export(import.name)) {
                func = make_shim(ext, mod_index);
                found = func != nullptr;
            }
        } else if (d == ".") {
            GuestFunction out;
            if (mod.get_export_function(import.name, out)) {
                func = std::get<TranslatedFunc*>(out);
                found = true;
            }
        } else if (auto loaded = loaded_mods_by_id.find(d); loaded != loaded_mods_by_id.end()) {
            GuestFunction out;
            // A loaded dependency that lacks the export leads to InvalidImport below; the fallback
            // shim is only for mods that are not loaded.
            if (opened_mods[loaded->second].get_export_function(import.name, out)) {
                func = std::get<TranslatedFunc*>(out);
                found = true;
            }
        } else if (mod.manifest.dependencies_by_id.contains(d)) {
            // The import still needs something to call, so it is bound to a handler that receives
            // both indices in one value: the mod index in the low 32 bits, the import index above.
            // Mod 3 and import 2 give 0x0000000200000003. The load goes on, and the handler is
            // reached only if the import is called.
            func = make_shim(&unmet_dependency_handler, std::uint64_t(mod_index) + (std::uint64_t(i) << 32));
            found = func != nullptr;
        } else {
            error_param = "Failed to find import dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!found || func == nullptr) {
            error_param = d + ":" + import.name;
            return CodeModLoadError::InvalidImport;
        }
        code.set_imported_function(i, func);
    }

    for (const N64Zarnet::Callback& callback : context.callbacks) {
        if (callback.dependency_event_index >= context.dependency_events.size()) {
            error_param = "Failed to find callback event while loading code";
            return CodeModLoadError::InternalError;
        }
        const N64Zarnet::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string d = dependency_name(event.dependency_index);
        const GuestFunction func = code.get_function_handle(callback.function_index);
        std::size_t event_index = NO_INDEX;
        bool found = false;
        if (d == "*") {
            event_index = overlays::get_base_event_index(event.event_name);
            found = event_index != NO_INDEX;
        } else if (d == ".") {
            found = mod.get_global_event_index(event.event_name, event_index);
        } else if (auto loaded = loaded_mods_by_id.find(d); loaded != loaded_mods_by_id.end()) {
            found = opened_mods[loaded->second].get_global_event_index(event.event_name, event_index);
        } else if (is_optional_dependency(d)) {
            continue;
        } else {
            error_param = "Failed to find callback dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!found) {
            error_param = d + ":" + event.event_name;
            return CodeModLoadError::InvalidCallbackEvent;
        }
        // The index may come from another mod's event table, so it is compared with the number of
        // event lists before it is used.
        if (event_index >= num_event_lists()) {
            error_param = "Failed to register callback";
            return CodeModLoadError::InternalError;
        }
        register_event_callback(event_index, mod_index, func);
    }

    for (const N64Zarnet::FunctionHook& hook : context.hooks) {
        // Must build the same key as init_mod_code, bit 0 of the flags included, or the slot
        // entered there is not found.
        auto slot = hook_slots.find({hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots.end() || slot->second >= num_hook_slots()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        register_hook(slot->second, mod_index, code.get_function_handle(hook.func_index));
    }

    for (std::size_t i = 0; i < mod.section_load_addresses.size(); ++i) {
        code.set_local_section_address(i, std::int32_t(mod.section_load_addresses[i]));
    }

    // Comes last because it overwrites native code. If a later replacement fails, the earlier ones
    // stay in place, and `patched_funcs` holds what restore_patched_functions needs to undo them.
    for (const N64Zarnet::FunctionReplacement& replacement : context.replacements) {
        TranslatedFunc* target =
            overlays::get_func_by_section_rom_function_vram(replacement.base_section_vrom, replacement.base_vram);
        if (target == nullptr) {
            error_param = replacement_text(replacement);
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        // Bit 0 of the flags lets a replacement override a function that the base patches have
        // already changed; without it that is a conflict.
        if ((replacement.flags & 1) == 0 && base_patched_funcs.contains(target)) {
            error_param = replacement_text(replacement);
            return CodeModLoadError::BasePatchConflict;
        }
        // A function can be replaced once. The error names the mod that holds it, which is this
        // mod itself if it lists the same target twice.
        if (auto it = patched_funcs.find(target); it != patched_funcs.end()) {
            error_param = it->second.mod_id;
            return CodeModLoadError::ModConflict;
        }
        PatchData data;
        // The original bytes must be saved before patch_func overwrites them; afterwards they
        // could not be restored.
        std::memcpy(data.saved_bytes.data(), reinterpret_cast<const void*>(target), data.saved_bytes.size());
        data.mod_id = mod.manifest.mod_id;
        if (!patch_func(target, code.get_function_handle(replacement.func_index))) {
            error_param = "Could not write the replacement of " + replacement_text(replacement);
            return CodeModLoadError::InternalError;
        }
        // Recorded only after the patch succeeded, so restoring does not touch functions that were
        // not patched.
        patched_funcs.emplace(target, std::move(data));
    }
    return CodeModLoadError::Good;
}

// Returns false if at least one function could not be restored. The list is emptied even then, so
// a second call has nothing left to do and returns true.
bool ModContext::restore_patched_functions() {
    bool all = true;
    for (const auto& [target, data] : patched_funcs) {
        // unpatch_func stands left of the && so that it still runs for the remaining functions
        // after one has failed.
        all = unpatch_func(reinterpret_cast<void*>(target), data) && all;
    }
    patched_funcs.clear();
    return all;
}

// Destroys the newest shim first. Pointers handed out by make_shim dangle afterwards, so code that
// imports them must no longer run.
void ModContext::destroy_shim_functions() {
    while (!shim_functions.empty()) shim_functions.pop_back();
}

} // namespace zarnet::mods
