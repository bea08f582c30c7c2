#include "zarnetui/ui_mod_installer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_files.hpp"
#include "zarnet/mod_manifest.hpp"
#include "zarzip/zip_archive.hpp"

namespace zarnetui {

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> limit_entry{ModInstaller::Limits{}.max_entry_size};
std::atomic<uint64_t> limit_batch{ModInstaller::Limits{}.max_batch_size};
std::atomic<uint64_t> limit_free{ModInstaller::Limits{}.min_free_space};
std::atomic<ModInstaller::FreeSpaceProbe> free_space_probe{nullptr};

ModInstaller::FreeSpace statvfs_free_space(const fs::path& folder) {
    struct statvfs st;
    if (::statvfs(folder.c_str(), &st) != 0) return {.measured = false, .error = errno};
    return {.measured = true, .bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize};
}

// Whole mebibytes, rounded up, for messages.
std::string mebibytes(uint64_t bytes) { return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MB"; }

// The text from the last dot of the file name (".nzm" for "a.nzm" and for ".nzm").
std::string extension_of(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string file_name_of(const fs::path& path) { return path.filename().string(); }

std::string stem_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool is_mod_extension(const std::string& ext) { return ext == ".nzm" || ext == ".lmz"; }

// An entry name that may become a path below the mods folder: relative,
// "/"-separated, no empty, "." or ".." component, no backslash or drive
// colon, and short enough that nothing had to be cut.
bool is_safe_entry_name(std::string_view name) {
    constexpr size_t name_buffer = 1024;
    if (name.empty() || name.size() >= name_buffer || name.front() == '/') return false;
    if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A writable shared mapping of a file's bytes.
class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }
    bool map(int fd, uint64_t size) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) return false;
        data_ = p;
        size_ = size;
        return true;
    }
    uint8_t* data() const { return static_cast<uint8_t*>(data_); }
    uint64_t size() const { return size_; }

private:
    void* data_ = nullptr;
    uint64_t size_ = 0;
};

// The mods folder, reached only through folders that are no symlinks. Paths
// given to it are "/"-separated and relative to the folder.
class ModsFolder {
public:
    explicit ModsFolder(fs::path root) : root_(std::move(root)) {}

    const fs::path& root() const { return root_; }

    // The folder holding `relative`, and its last component; an invalid fd
    // when a folder on the way is missing, no folder or a symlink.
    UniqueFd open_parent(const std::string& relative, std::string& leaf) const {
        if (root_.empty()) return {};
        UniqueFd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        size_t start = 0;
        size_t slash;
        while (dir && (slash = relative.find('/', start)) != std::string::npos) {
            const std::string part = relative.substr(start, slash - start);
            dir = UniqueFd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            start = slash + 1;
        }
        leaf = relative.substr(start);
        return dir;
    }

    bool exists(const std::string& relative) const {
        std::string leaf;
        UniqueFd dir = open_parent(relative, leaf);
        struct stat st;
        return dir && ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool is_file(const std::string& relative) const {
        std::string leaf;
        UniqueFd dir = open_parent(relative, leaf);
        struct stat st;
        return dir && ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }

    // Unlinks a file or symlink (an empty folder too); true when it is gone.
    bool remove(const std::string& relative) const {
        std::string leaf;
        UniqueFd dir = open_parent(relative, leaf);
        if (!dir) return false;
        if (::unlinkat(dir.get(), leaf.c_str(), 0) == 0 || errno == ENOENT) return true;
        return errno == EISDIR && ::unlinkat(dir.get(), leaf.c_str(), AT_REMOVEDIR) == 0;
    }

    // A new file, created exclusively (never through a symlink).
    UniqueFd create(const std::string& relative) const {
        std::string leaf;
        UniqueFd dir = open_parent(relative, leaf);
        if (!dir) return {};
        return UniqueFd(::openat(dir.get(), leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    }

    ModInstaller::FreeSpace free_space() const {
        const ModInstaller::FreeSpaceProbe probe = free_space_probe.load();
        return probe != nullptr ? probe(root_) : statvfs_free_space(root_);
    }

private:
    fs::path root_;
};

struct Batch {
    ModsFolder folder;
    ModInstaller::Result& result;
    // ".new" files this batch made: never mistaken for leftovers of an earlier run.
    std::set<std::string> prepared;
    uint64_t extracted = 0;
    uint64_t max_entry = 0;
    uint64_t max_batch = 0;
    uint64_t min_free = 0;
    // Set when a file would have eaten into the free-space margin: the batch
    // stops and everything it prepared goes.
    bool out_of_space = false;

    void message(std::string text) { result.error_messages.push_back(std::move(text)); }

    // The files of the mods folder this batch installs, each by what took it
    // first: a dropped file (its path), or an entry (as stored) of a package.
    struct Claim {
        std::string package;  // empty for a dropped file
        std::string stored;
    };
    std::map<std::string, Claim> claimed;

    // Takes `name` for `claim`; false, with the message, when an earlier file
    // of the batch took it (the scan would see only one of them).
    bool claim(const std::string& name, const Claim& claim) {
        const auto [first, added] = claimed.emplace(name, claim);
        if (added) return true;
        const Claim& taken = first->second;
        // An entry of the same package is named as stored, as the package names it.
        std::string by = taken.stored;
        if (!taken.package.empty() && taken.package != claim.package) by += " in " + taken.package;
        message("Refused " + claim.stored + (claim.package.empty() ? "" : " in " + claim.package) + ": " + by +
                " is installed under the same name.");
        return false;
    }

    // Said once per batch when the free space cannot be measured.
    bool unmeasured_reported = false;

    // False, with the message, when writing `size` more bytes would leave
    // less than the margin free. Free space that cannot be measured is no
    // proof of too little: the file is written (a full disk still fails the
    // write itself), with one line on standard error.
    bool has_room(uint64_t size, const std::string& name) {
        const ModInstaller::FreeSpace space = folder.free_space();
        if (!space.measured) {
            if (!unmeasured_reported) {
                std::fprintf(stderr,
                             "[mods] The free space in %s cannot be measured (%s); installing without keeping %s "
                             "free.\n",
                             folder.root().c_str(), std::strerror(space.error), mebibytes(min_free).c_str());
                unmeasured_reported = true;
            }
            return true;
        }
        const uint64_t free = space.bytes;
        if (size <= free && free - size >= min_free) return true;
        message("Not enough free space to install " + name + ": it needs " + mebibytes(size) + " and " +
                mebibytes(min_free) + " must stay free.");
        out_of_space = true;
        return false;
    }

    // A ".new" file for `relative`: a leftover of an interrupted run is
    // replaced, one this batch prepared is not (two files for one place).
    UniqueFd create_new(const std::string& relative) {
        const std::string temp = relative + ".new";
        if (!prepared.contains(temp)) folder.remove(temp);
        return folder.create(temp);
    }

    void remove_new(const std::string& relative) {
        const std::string temp = relative + ".new";
        if (!prepared.contains(temp)) folder.remove(temp);
    }
};

enum class Identity { Valid, Invalid, Deprecated };

// What an archive installed at `final_name` would be (mod or texture pack).
Identity identify(const zarzip::ZipArchive& archive, const std::string& final_name,
                  ModInstaller::Installation& installation, std::string& reason) {
    std::vector<char> bytes;
    const zarzip::ZipResult read = archive.read(ManifestFilename, zarnet::mods::max_mod_file_size(ManifestFilename), bytes);
    bool valid = false;
    if (read) {
        zarnet::mods::ModManifest manifest;
        std::string detail;
        if (zarnet::mods::parse_manifest(manifest, bytes, detail, nullptr) == zarnet::mods::ModOpenError::Good) {
            installation.mod_id = manifest.mod_id;
            installation.display_name = manifest.display_name;
            installation.mod_version = manifest.version;
            valid = true;
        }
    } else if (read.error == zarzip::ZipError::NotFound && extension_of(final_name) == ".lmz" &&
               archive.find("lumir.json")) {
        // Looked up as the scan and the renderer look it up (letter case
        // counts): a pack they cannot read is no pack to install.
        installation.mod_id = stem_of(final_name);
        installation.display_name = installation.mod_id;
        installation.mod_version = zarnet::Version{0, 0, 0, ""};
        valid = true;
    }
    if (!installation.mod_id.empty() && zarnet::mods::is_mod_deprecated(installation.mod_id, installation.mod_version)) {
        reason = zarnet::mods::deprecation_status_to_message(
            zarnet::mods::get_mod_deprecation_status(installation.mod_id));
        return Identity::Deprecated;
    }
    return valid ? Identity::Valid : Identity::Invalid;
}

// Copies the given file into `out`; false on any read or write failure.
bool copy_into(const fs::path& source, int out) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Decompresses entry `index` into the new file `fd` through a mapping of it
// (nothing of the entry is held in memory). The declared size is checked
// against the caps and the free-space margin (for `package`, whose name the
// message gives), and the blocks are reserved before anything is written.
// `mapping` keeps the file's bytes for a look inside. A refusal of the zip
// reader leaves its reason in `reason`.
bool extract_entry(const zarzip::ZipArchive& archive, size_t index, int fd, Batch& batch, Mapping& mapping,
                   const std::string& package, std::string& reason) {
    const uint64_t size = archive.entry(index).uncompressed_size;
    if (size > batch.max_entry || size > batch.max_batch - std::min(batch.extracted, batch.max_batch)) {
        return false;
    }
    if (!batch.has_room(size, package)) return false;
    if (size == 0) return true;
    if (::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) return false;
    if (!mapping.map(fd, size)) return false;
    if (const zarzip::ZipResult read = archive.read_to(index, batch.max_entry, mapping.data(), size); !read) {
        reason = zarzip::zip_error_text(read.error);
        if (!read.detail.empty()) reason += ": " + read.detail;
        return false;
    }
    batch.extracted += size;
    return true;
}

// "Failed to install <package> to mod directory.", with the reader's reason when it gave one.
std::string extraction_failed(const std::string& package, const std::string& reason) {
    return "Failed to install " + package + " to mod directory" + (reason.empty() ? "" : ": " + reason) + ".";
}

// The path of `file` below the mods folder, "/"-separated; none when it is not below it.
std::optional<std::string> relative_to(const fs::path& root, const fs::path& file) {
    if (root.empty()) return std::nullopt;
    const fs::path rel = file.lexically_relative(root);
    const std::string text = rel.generic_string();
    if (text.empty() || rel.is_absolute() || !is_safe_entry_name(text)) return std::nullopt;
    return text;
}

// Fills in what installing `installation` at `relative` replaces: the file
// of that name, and an installed mod file of the same id under another name
// (a folder of that id, a mod being developed, is left alone).
void note_replaced(ModInstaller::Installation& installation, const std::string& relative, const Batch& batch) {
    installation.needs_overwrite_confirmation = batch.folder.exists(relative);
    const fs::path installed = zarnet::mods::get_mod_filename(installation.mod_id);
    const std::optional<std::string> installed_rel = relative_to(batch.folder.root(), installed);
    if (!installed_rel || *installed_rel == relative || !batch.folder.is_file(*installed_rel)) return;
    installation.replaced_file = batch.folder.root() / *installed_rel;
    installation.needs_overwrite_confirmation = true;
}

void start_single_mod_installation(const fs::path& path, const zarzip::ZipArchive& archive, Batch& batch) {
    const std::string name = file_name_of(path);
    // A file the mod needs that can never be read: nothing of it is installed.
    if (const std::string unreadable = zarnet::mods::unreadable_package_file(archive); !unreadable.empty()) {
        batch.message("Unable to install " + name + ": " + unreadable + ".");
        batch.remove_new(name);
        return;
    }
    ModInstaller::Installation installation;
    std::string reason;
    const Identity identity = identify(archive, name, installation, reason);
    if (identity == Identity::Deprecated) {
        batch.message("Ignoring " + name + " for installation. " + reason);
        return;
    }
    if (identity == Identity::Invalid) {
        batch.message(path.string() + " is not a mod.");
        batch.remove_new(name);
        return;
    }
    if (!batch.claim(name, {{}, path.string()})) return;
    std::error_code size_error;
    const uint64_t size = fs::file_size(path, size_error);
    if (!size_error && !batch.has_room(size, name)) return;
    UniqueFd out = batch.create_new(name);
    if (!out || !copy_into(path, out.get())) {
        if (out) batch.folder.remove(name + ".new");
        batch.message("Unable to install " + name + " to mod directory.");
        return;
    }
    batch.prepared.insert(name + ".new");
    installation.mod_file = batch.folder.root() / name;
    note_replaced(installation, name, batch);
    batch.result.pending_installations.push_back(std::move(installation));
}

void start_package_mod_installation(const fs::path& path, const zarzip::ZipArchive& archive, Batch& batch) {
    const std::string package = file_name_of(path);
    std::vector<std::string> libraries;
    std::optional<size_t> designated;
    bool found = false;

    // The entries it would install: mods and native libraries under safe
    // names ("./" and "." components name nothing, as in every lookup).
    const auto installs = [&](size_t i) {
        const zarzip::ZipEntry& entry = archive.entry(i);
        if (entry.is_directory() || !is_safe_entry_name(entry.lookup_name)) return false;
        const std::string ext = extension_of(entry.lookup_name);
        return is_mod_extension(ext) || ext == native_library_extension;
    };
    // Libraries go with the package's first mod, so the package is one
    // whole: an entry of it that can never be read refuses all of it before
    // anything is written, and a mod inside with such a file takes back
    // what the package had prepared.
    for (size_t i = 0; i < archive.size(); i++) {
        if (!installs(i)) continue;
        if (const std::string unreadable = zarnet::mods::unreadable_entry_reason(archive, i); !unreadable.empty()) {
            batch.message("Unable to install " + package + ": " + unreadable + ".");
            return;
        }
    }
    const size_t first_pending = batch.result.pending_installations.size();
    std::vector<std::string> package_files;  // the ".new" files this package prepared
    // The scan reads only the top of the mods folder, so every file goes
    // there by its own name, whatever folder of the archive holds it.

    for (size_t i = 0; i < archive.size() && !batch.out_of_space; i++) {
        const std::string& stored = archive.entry(i).name;
        const std::string& name = archive.entry(i).lookup_name;
        if (archive.entry(i).is_directory()) continue;
        const std::string ext = extension_of(name);
        const bool is_mod = is_mod_extension(ext);
        if (!is_mod && ext != native_library_extension) continue;
        found = found || is_mod;
        if (!is_safe_entry_name(name)) {
            batch.message("Refused a file with an unsafe name in " + package + ".");
            continue;
        }
        const std::string leaf = file_name_of(fs::path(name));
        if (!batch.claim(leaf, {package, stored})) continue;

        if (is_mod) {
            UniqueFd out = batch.create_new(leaf);
            if (!out) {
                batch.message("Unable to write to mod directory.");
                continue;
            }
            Mapping mapping;
            std::string failure;
            if (!extract_entry(archive, i, out.get(), batch, mapping, package, failure)) {
                out.reset();
                batch.folder.remove(leaf + ".new");
                if (!batch.out_of_space) batch.message(extraction_failed(package, failure));
                continue;
            }
            zarzip::ZipResult opened;
            std::unique_ptr<zarzip::ZipArchive> inner =
                zarzip::ZipArchive::open_memory({mapping.data(), mapping.size()}, opened);
            if (const std::string unreadable = inner ? zarnet::mods::unreadable_package_file(*inner) : std::string();
                !unreadable.empty()) {
                inner.reset();
                out.reset();
                batch.folder.remove(leaf + ".new");
                for (const std::string& temp : package_files) {
                    batch.prepared.erase(temp);
                    batch.folder.remove(temp);
                }
                auto& pending = batch.result.pending_installations;
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first_pending), pending.end());
                batch.message("Unable to install " + leaf + " from " + package + ": " + unreadable + ".");
                return;
            }
            ModInstaller::Installation installation;
            std::string reason;
            const Identity identity =
                inner ? identify(*inner, leaf, installation, reason) : Identity::Invalid;
            if (identity == Identity::Valid) {
                batch.prepared.insert(leaf + ".new");
                package_files.push_back(leaf + ".new");
                installation.mod_file = batch.folder.root() / leaf;
                note_replaced(installation, leaf, batch);
                batch.result.pending_installations.push_back(std::move(installation));
                if (!designated && ext == ".nzm") designated = batch.result.pending_installations.size() - 1;
                continue;
            }
            inner.reset();
            out.reset();
            batch.folder.remove(leaf + ".new");
            if (identity == Identity::Deprecated) {
                batch.message("Ignoring " + leaf + " for installation. " + reason);
            } else {
                batch.message("Invalid mod (" + leaf + ") in " + package + ".");
            }
            continue;
        }

        UniqueFd out = batch.create_new(leaf);
        Mapping mapping;
        std::string failure;
        if (!out || !extract_entry(archive, i, out.get(), batch, mapping, package, failure)) {
            if (out) {
                out.reset();
                batch.folder.remove(leaf + ".new");
            }
            if (!batch.out_of_space) batch.message(extraction_failed(package, failure));
            continue;
        }
        batch.prepared.insert(leaf + ".new");
        package_files.push_back(leaf + ".new");
        libraries.push_back(leaf);
    }

    if (batch.out_of_space) return;  // the batch's files all go
    if (!libraries.empty()) {
        if (designated) {
            ModInstaller::Installation& owner = batch.result.pending_installations[*designated];
            for (const std::string& library : libraries) {
                owner.additional_files.push_back(batch.folder.root() / library);
                if (batch.folder.exists(library)) owner.needs_overwrite_confirmation = true;
            }
        } else {
            for (const std::string& library : libraries) {
                batch.prepared.erase(library + ".new");
                batch.folder.remove(library + ".new");
            }
        }
    }
    if (!found) batch.message("No mods found in " + package + ".");
}

void remove_and_rename(std::vector<std::string>& errors, const ModsFolder& folder, const fs::path& file) {
    const std::string failed = "Unable to rename " + file_name_of(file) + ".";
    const std::optional<std::string> rel = relative_to(folder.root(), file);
    std::string leaf;
    UniqueFd dir = rel ? folder.open_parent(*rel, leaf) : UniqueFd();
    if (!dir) {
        errors.push_back(failed);
        return;
    }
    const std::string old_name = leaf + ".old";
    const std::string new_name = leaf + ".new";
    auto unlink_any = [&](const std::string& name) {
        if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno == EISDIR) {
            ::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR);
        }
    };
    struct stat st;
    const bool had_file = ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (had_file) {
        unlink_any(old_name);
        if (::renameat(dir.get(), leaf.c_str(), dir.get(), old_name.c_str()) != 0) {
            ::unlinkat(dir.get(), new_name.c_str(), 0);
            errors.push_back(failed);
            return;
        }
    }
    if (::renameat(dir.get(), new_name.c_str(), dir.get(), leaf.c_str()) == 0) {
        unlink_any(old_name);
        return;
    }
    ::unlinkat(dir.get(), new_name.c_str(), 0);
    if (had_file) ::renameat(dir.get(), old_name.c_str(), dir.get(), leaf.c_str());
    errors.push_back(failed);
}

}  // namespace

bool is_dynamic_lib(const fs::path& path) { return extension_of(path.filename().string()) == native_library_extension; }

void ModInstaller::set_limits(const Limits& limits) {
    limit_entry = limits.max_entry_size;
    limit_batch = limits.max_batch_size;
    limit_free = limits.min_free_space;
}

ModInstaller::Limits ModInstaller::get_limits() { return {limit_entry.load(), limit_batch.load(), limit_free.load()}; }

void ModInstaller::set_free_space_probe(FreeSpaceProbe probe) { free_space_probe = probe; }

void ModInstaller::start_mod_installation(const std::vector<fs::path>& paths, const Progress&, Result& result) {
    result = Result{};
    for (const fs::path& path : paths) {
        if (is_dynamic_lib(path)) {
            result.error_messages.push_back(
                "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod "
                "ZIP file(s) directly.");
            return;
        }
    }
    Batch batch{ModsFolder(zarnet::mods::get_mods_directory()), result};
    batch.max_entry = limit_entry.load();
    batch.max_batch = limit_batch.load();
    batch.min_free = limit_free.load();
    for (const fs::path& path : paths) {
        if (batch.out_of_space) break;
        zarzip::ZipResult opened;
        std::unique_ptr<zarzip::ZipArchive> archive = zarzip::ZipArchive::open_file(path, opened);
        if (!archive) {
            batch.message(file_name_of(path) + " is not a valid zip or mod.");
            continue;
        }
        if (is_mod_extension(extension_of(file_name_of(path)))) {
            start_single_mod_installation(path, *archive, batch);
        } else {
            start_package_mod_installation(path, *archive, batch);
        }
    }
    if (batch.out_of_space) {
        // The folder is left as it was: nothing of the batch stays.
        for (const std::string& temp : batch.prepared) batch.folder.remove(temp);
        result.pending_installations.clear();
        return;
    }
    // Two files of one mod id would both be installed: the batch is refused.
    const std::vector<ModInstaller::Installation>& pending = result.pending_installations;
    for (size_t i = 0; i < pending.size(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (pending[j].mod_id != pending[i].mod_id) continue;
            batch.message(file_name_of(pending[j].mod_file) + " and " + file_name_of(pending[i].mod_file) +
                          " are the same mod (" + pending[i].mod_id + "); install only one of them.");
            break;
        }
    }
}

void ModInstaller::finish_mod_installation(const Result& result, std::vector<std::string>& errors) {
    errors.clear();
    const ModsFolder folder(zarnet::mods::get_mods_directory());
    std::set<fs::path> targets, installed;
    for (const Installation& installation : result.pending_installations) {
        const size_t before = errors.size();
        remove_and_rename(errors, folder, installation.mod_file);
        if (errors.size() == before) installed.insert(installation.mod_file);
        targets.insert(installation.mod_file);
        for (const fs::path& file : installation.additional_files) {
            remove_and_rename(errors, folder, file);
            targets.insert(file);
        }
    }
    // The same mod under its old file name goes once its new file is in
    // place (never a file this batch put in place or tried to).
    for (const Installation& installation : result.pending_installations) {
        if (installation.replaced_file.empty() || !installed.contains(installation.mod_file) ||
            targets.contains(installation.replaced_file)) {
            continue;
        }
        const std::optional<std::string> rel = relative_to(folder.root(), installation.replaced_file);
        if (!rel || !folder.remove(*rel)) errors.push_back("Unable to remove " + file_name_of(installation.replaced_file) + ".");
    }
}

void ModInstaller::cancel_mod_installation(const Result& result, std::vector<std::string>& errors) {
    errors.clear();
    const ModsFolder folder(zarnet::mods::get_mods_directory());
    auto remove_new = [&](const fs::path& file) {
        if (const std::optional<std::string> rel = relative_to(folder.root(), file)) folder.remove(*rel + ".new");
    };
    for (const Installation& installation : result.pending_installations) {
        remove_new(installation.mod_file);
        for (const fs::path& file : installation.additional_files) remove_new(file);
    }
}

}  // namespace zarnetui
