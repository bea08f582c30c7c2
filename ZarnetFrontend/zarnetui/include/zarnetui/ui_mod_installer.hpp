// The mod installer: puts the files a user hands to the program (dropped on
// the window or picked in the mod menu) into the mods folder, in two phases
// so the caller can ask before anything is replaced.
//
// 1. start_mod_installation checks every file and copies or extracts each
//    mod, texture pack and native library found in it to its prepared copy
//    in the batch's own folder inside the mods folder
//    (zarnet/mod_install.hpp: a hidden folder of the installer's, which the
//    scan never reads; no other name of the mods folder is the installer's,
//    so a user's "x.nzm.old" or "x.nzm.new" stays the user's).
// 2. finish_mod_installation puts each mod in place, its libraries with it,
//    through the commit of zarnet/mod_install.hpp: all of them or, when one
//    step fails, none, so a mod never stays beside another version's
//    library, and a program killed at any step is mended by the next start
//    (the old or the new version, whole). The previous files, a folder mod's
//    whole folder included, are removed once all are in place; one that
//    cannot be removed stays in the installer's folder, where it neither
//    loads nor blocks a later update, and the mod counts as installed.
//    cancel_mod_installation removes the prepared copies instead, and so
//    does the end of the last copy of a Result neither was called with.
//
// A mod whose id an installed mod file already has is an overwrite of that
// mod, whatever its file name: it needs confirmation, and the commit removes
// the installed file with the new one's (a folder mod of that id is left
// alone). The scan's duplicate rule is then asked about the mods folder as
// the batch would leave it (zarnet::mods::claims_after_change): a mod that
// another entry's id would keep from loading, whose install would keep a
// mod loaded now from loading, or that replaces the file holding another
// mod's id so that a copy of it refused now would load in its place, is
// refused, naming that entry. A batch
// holding two files of one mod id is refused. The same file given twice is
// taken once.
//
// Which files are mods is the scan's rule (zarnet::mods::is_mod_file_name:
// the registered containers by the extension std::filesystem takes, so
// "a.nzm" is one and ".nzm" alone is not). Such a file, or such an entry of
// any other zip (a package, whose ".so" entries go with its first ".nzm"),
// is opened as the scan would open it under its final name
// (zarnet::mods::check_mod_package: manifest, option rules, game, content
// files, thumbnail): what the scan would refuse is refused with the scan's
// reason, and the installed file it would replace stays. One without
// manifest that carries none of its container's content ("lumir.json" for
// a texture pack) is "… is not a mod.". A ".so" given directly refuses the
// whole batch. A package's entries are installed by their file name at the
// top of the mods folder, where the scan reads them, whatever folder of the
// archive holds them ("Pack/a.nzm" as zip -r makes it becomes "a.nzm"); a
// name is taken only by a file found good, and a later file of that name is
// refused, naming both. As in every lookup of the zip reader, "./" and "."
// components name nothing ("./mod.json" is the manifest).
//
// Every archive is outside input: nothing is written outside the mods
// folder (entry names that are absolute, hold "..", a backslash, an empty
// component or 1,024 bytes or more are refused with a message naming the
// entry and why; a colon is an ordinary character; a file name longer than
// the mods folder takes is refused), no folder is made or entered but the
// installer's own, prepared files are created exclusively, and
// extraction is capped per entry and per batch, the reader's check of each
// declared size made before any room is counted or reserved. No file is
// written that would leave less than a margin free on the mods folder's
// file system (a package counts all it writes at once): the batch then
// stops, every prepared file it made is removed, nothing is pending, and
// the message says how much was needed. Free space that cannot be measured
// is not taken for too little. A file the program would read from a mod
// (zarnet::mods::unreadable_package_file: the mod system's files and those
// the registered content types read), or an entry of a package it would
// write, that the zip reader cannot decode (encryption, a compression method
// it lacks) refuses that mod, or the whole package, with the reader's
// message naming the file, the entry and why; nothing of it is written or
// pending. Every message names the file at fault and why: failed writes,
// renames and removals give the errno (no space, no inodes), an archive the
// zip reader cannot open its reason, inside a package too.
//
// No state between calls; everything runs synchronously on the caller's
// thread. Messages are plain text (names included as they are).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zarnet/version.hpp"

namespace zarnet::mods {
class InstallWork;
}

namespace zarnetui {

inline constexpr const char* ManifestFilename = "mod.json";

class ModInstaller {
public:
    struct Installation {
        std::string mod_id;
        std::string display_name;
        zarnet::Version mod_version;  // -1.-1.-1 until filled
        std::filesystem::path mod_file;  // final path, right in the mods folder
        std::vector<std::filesystem::path> additional_files;  // native libraries, put in place with it
        // The installed file of the same mod id under another name: it goes
        // with the commit of this mod (and stays when that fails), so no two
        // files share one id.
        std::filesystem::path replaced_file;
        bool needs_overwrite_confirmation = false;
    };

    struct Result {
        std::vector<std::string> error_messages;
        std::vector<Installation> pending_installations;
        // The batch's folder with its prepared copies, shared by the copies
        // of the result (null when nothing is prepared).
        std::shared_ptr<zarnet::mods::InstallWork> work;
    };

    // One line of the overwrite question (built by the drop flow).
    struct Confirmation {
        std::string old_display_name;
        std::string new_display_name;
        std::string old_mod_id;
        std::string new_mod_id;
        zarnet::Version old_version;
        zarnet::Version new_version;
    };

    // Never called by this installer; kept for callers that pass one.
    using Progress = std::function<void(const std::filesystem::path&, uint64_t, uint64_t)>;

    static void start_mod_installation(const std::vector<std::filesystem::path>& paths, const Progress& progress,
                                       Result& result);
    // `errors` is cleared, then gets one message per mod not put in place;
    // `leftovers` one per mod put in place whose previous version could not
    // be removed (the two-argument form adds those to `errors`).
    static void finish_mod_installation(const Result& result, std::vector<std::string>& errors,
                                        std::vector<std::string>& leftovers);
    static void finish_mod_installation(const Result& result, std::vector<std::string>& errors);
    // `errors` is cleared and stays empty; missing prepared files are fine.
    static void cancel_mod_installation(const Result& result, std::vector<std::string>& errors);

    // Extraction caps (bytes): one entry (the largest texture pack a package
    // may carry), all entries of one batch, and the space that must stay free
    // on the mods folder's file system after each file.
    struct Limits {
        uint64_t max_entry_size = uint64_t{8} << 30;
        uint64_t max_batch_size = uint64_t{16} << 30;
        uint64_t min_free_space = uint64_t{512} << 20;
    };
    static void set_limits(const Limits& limits);
    static Limits get_limits();

    // The free bytes of the mods folder's file system, or why they could not
    // be measured (then the margin is not kept and the install goes on).
    struct FreeSpace {
        bool measured = false;
        uint64_t bytes = 0;  // when measured
        int error = 0;       // errno, when not
    };
    // How the free space is measured; null restores the real measure
    // (statvfs). Tests set a probe.
    using FreeSpaceProbe = FreeSpace (*)(const std::filesystem::path& folder);
    static void set_free_space_probe(FreeSpaceProbe probe);
};

// The suffix of the native libraries that packages may carry.
inline constexpr const char* native_library_extension = ".so";
bool is_dynamic_lib(const std::filesystem::path& path);

}  // namespace zarnetui
