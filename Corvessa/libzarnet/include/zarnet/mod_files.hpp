// A mod's files, read by name whatever form the mod takes: a zip package in
// the mods folder, a folder of loose files, or the bytes of a package built
// into the program.
//
// Names are relative to the mod's root, "/"-separated, and matched exactly
// (letter case and folders count); in a package "." components name nothing
// ("./mod.json" is "mod.json", as archivers run on "." store it). Every mod
// is downloaded, so each read is capped by the kind of file
// (max_mod_file_size), a damaged package entry is refused rather than half
// read, and a loose mod never reads outside its own folder: absolute names,
// ".." components and symlinks that lead out are refused.
//
// Threads: a handle is used under the mod facade's lock, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarnet/mod_errors.hpp"

namespace zarzip {
class ZipArchive;
}

namespace zarnet::mods {

// Fixed names at a mod's root.
inline constexpr const char* manifest_name = "mod.json";
inline constexpr const char* thumbnail_dds_name = "thumb.dds";
inline constexpr const char* thumbnail_png_name = "thumb.png";
inline constexpr const char* code_symbols_name = "mod_syms.bin";
inline constexpr const char* code_binary_name = "mod_binary.bin";
inline constexpr const char* rom_patch_name = "patch.bps";

// Whether the mod system reads the package entry of lookup name `name`
// (zarzip::lookup_name): one of the fixed names above.
bool is_read_from_package(std::string_view name);

// The path a content type's own reader knows a package entry by, from the
// entry's name as stored (the renderer reads '\' in a texture pack as '/').
// Null stands for the zip reader's lookup name.
using ContentEntryPath = std::string (*)(std::string_view entry_name);

// What a content type's own reader makes of the bytes of its file: empty
// when it reads them, otherwise why not (a texture pack's database that
// does not parse as the renderer parses it). Null: any bytes do.
using ContentFileCheck = std::string (*)(std::span<const char> bytes);

// The files of a package that a content type's own reader reads (a texture
// pack's database and images, read by the renderer): when the package holds
// `marker` (as `entry_path` names its entries), each entry `reads` accepts,
// by its name as stored. The reader's owner says which, so that the rule
// lives in one place.
struct ContentFiles {
    std::string marker;
    bool (*reads)(std::string_view entry_name) = nullptr;
    ContentEntryPath entry_path = nullptr;
};

// The first entry of a mod package that the program reads (the fixed names,
// or a file of `content`) but the zip reader cannot decode (encrypted, or
// packed with a compression method it lacks), as the reader words it, for
// instance: "thumb.png" is packed with Deflate64 (compression method 9),
// which this program cannot read; re-pack it with ordinary deflate. Empty
// when every entry read can be decoded. Only the directory is looked at;
// "thumb.png" counts only without a "thumb.dds". Other entries (notes,
// sources) are carried but never read, and may be packed any way.
std::string unreadable_package_entry(const zarzip::ZipArchive& archive, std::span<const ContentFiles> content);
// The same reason for entry `index`, whether or not the program reads it;
// empty when it can be decoded.
std::string unreadable_entry_reason(const zarzip::ZipArchive& archive, std::size_t index);

// Largest file the mod system reads, by name: 1 MiB for "mod.json", 16 MiB
// for a thumbnail, 256 MiB for anything else (code, symbols, ROM patch).
std::uint64_t max_mod_file_size(const std::string& filepath);

// The outcome of one read.
struct ModFileRead {
    // Good with `exists` false: no such file. FileError or InvalidZip: the
    // file is there but was refused (unreadable, too large, damaged, outside
    // the mod); `error_param` says what was wrong.
    ModOpenError error = ModOpenError::Good;
    bool exists = false;
    std::string error_param;
    std::vector<char> bytes;
};

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; `exists` is true when it was found and read. A refused
    // file reads as absent here; read_file_checked tells the two apart.
    std::vector<char> read_file(const std::string& filepath, bool& exists) const;
    virtual ModFileRead read_file_checked(const std::string& filepath) const = 0;
    // True for a regular file that read_file may read (a folder of that name does not count).
    virtual bool file_exists(const std::string& filepath) const = 0;
    // Why a file the program reads from this mod (`content`: the content
    // types' files) can never be read (see unreadable_package_entry); empty
    // when there is none. Opening a mod asks first, so the mod is refused
    // before any of it is used.
    virtual std::string unreadable_file(std::span<const ContentFiles>) const { return {}; }
    // Whether the mod holds `name` as a content type's reader finds it (see
    // ContentEntryPath; a loose mod's files by their path).
    virtual bool content_file_exists(const std::string& name, ContentEntryPath) const { return file_exists(name); }
    // Reads the file a content type's reader knows as `name` whole, up to
    // `max_size` bytes, as that reader would, hands its bytes to `check`
    // (when there is one) and keeps nothing of it: Good with `exists` true
    // when it reads, Good with `exists` false when there is none, otherwise
    // the refusal as read_file_checked gives one, or FileError with
    // "<name>: <what check said>". In a package every entry of that path is
    // read and checked.
    virtual ModFileRead check_content_file(const std::string& name, ContentEntryPath, std::uint64_t,
                                           ContentFileCheck check) const {
        ModFileRead read = read_file_checked(name);
        checked_content(read, name, check);
        read.bytes = {};
        return read;
    }

protected:
    // Refuses `read` (a file that read) when `check` refuses its bytes.
    static void checked_content(ModFileRead& read, const std::string& name, ContentFileCheck check);
};

// A package: a zip archive in a file (memory-mapped) or in memory.
class ZipModFileHandle final : public ModFileHandle {
public:
    // `error`: Good; FileError when the file cannot be opened; InvalidZip when
    // it is not a readable zip archive. `error_param` gets the reason.
    ZipModFileHandle(const std::filesystem::path& mod_path, ModOpenError& error, std::string& error_param);
    // The bytes are not copied and must outlive the handle.
    ZipModFileHandle(std::span<const std::uint8_t> mod_bytes, ModOpenError& error, std::string& error_param);
    // An archive the caller opened already (not null), so it is not read twice.
    explicit ZipModFileHandle(std::unique_ptr<zarzip::ZipArchive> opened);
    ~ZipModFileHandle() override;

    ModFileRead read_file_checked(const std::string& filepath) const override;
    bool file_exists(const std::string& filepath) const override;
    std::string unreadable_file(std::span<const ContentFiles> content) const override;
    bool content_file_exists(const std::string& name, ContentEntryPath entry_path) const override;
    ModFileRead check_content_file(const std::string& name, ContentEntryPath entry_path, std::uint64_t max_size,
                                   ContentFileCheck check) const override;

private:
    std::unique_ptr<zarzip::ZipArchive> archive; // null when opening failed
};

// A folder of loose files.
class LooseModFileHandle final : public ModFileHandle {
public:
    // `error`: Good; FileError when the folder's status cannot be read;
    // NotAFileOrFolder when the path is not a folder.
    LooseModFileHandle(const std::filesystem::path& mod_path, ModOpenError& error, std::string& error_param);

    ModFileRead read_file_checked(const std::string& filepath) const override;
    bool file_exists(const std::string& filepath) const override;
    ModFileRead check_content_file(const std::string& name, ContentEntryPath entry_path, std::uint64_t max_size,
                                   ContentFileCheck check) const override;

private:
    ModFileRead read_capped(const std::string& filepath, std::uint64_t limit) const;
    // The real path of a regular file inside the folder; empty when there is
    // none. A name or link leading outside sets `refusal`.
    std::filesystem::path resolve(const std::string& filepath, std::string& refusal) const;

    std::filesystem::path root_path;
    std::filesystem::path canonical_root; // symlinks resolved, for the containment check
};

} // namespace zarnet::mods
