#include "zarnetui/ui_mod_installer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_files.hpp"
#include "zarnet/mod_install.hpp"
#include "zarzip/zip_archive.hpp"

namespace zarnetui {

namespace {

namespace fs = std::filesystem;
using zarnet::detail::FileStep;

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

// The text from the last dot of the file name (".so" for "lib.so").
std::string extension_of(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string file_name_of(const fs::path& path) { return path.filename().string(); }

// Why an entry name's last component cannot name the file to install, or
// empty when it can: it must be relative, "/"-separated, with no empty, "."
// or ".." component, and short enough that nothing had to be cut. A
// backslash is refused, since archives written on other systems mean a
// folder by it; a colon is an ordinary character of a Linux file name, as
// it is in a dropped file's.
std::string unsafe_entry_reason(std::string_view name) {
    constexpr size_t name_buffer = 1024;
    if (name.size() >= name_buffer) return "is longer than " + std::to_string(name_buffer - 1) + " bytes";
    if (name.empty() || name.front() == '/') return "is not a relative name";
    if (name.find('\\') != std::string_view::npos) {
        return "holds a backslash, which archivers of other systems write for a folder";
    }
    if (name.find('\0') != std::string_view::npos) return "holds a NUL byte";
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty()) return "has an empty folder name";
        if (part == "." || part == "..") return "has a \"" + std::string(part) + "\" folder";
        start = end + 1;
    }
    return {};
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

// The mods folder, where every file goes by its file name (the scan reads
// only the top). Names are plain file names of the folder; nothing is made,
// entered or followed below it.
class ModsFolder {
public:
    explicit ModsFolder(fs::path root) : root_(std::move(root)) {
        if (!root_.empty()) dir_ = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        open_error_ = root_.empty() ? ENOENT : dir_ ? 0 : errno;
        if (dir_) {
            const long max = ::fpathconf(dir_.get(), _PC_NAME_MAX);
            if (max > 0) name_max_ = static_cast<size_t>(max);
        }
    }

    const fs::path& root() const { return root_; }
    // The longest file name the folder's file system takes, in bytes.
    size_t name_max() const { return name_max_; }
    // The folder's descriptor (invalid when it cannot be opened), and why it did not open.
    int dir() const { return dir_.get(); }
    int open_error() const { return open_error_; }

    // The name of `file` in the folder when it lies right in it; none otherwise.
    std::optional<std::string> leaf_of(const fs::path& file) const {
        if (root_.empty()) return std::nullopt;
        const fs::path relative = file.lexically_relative(root_);
        if (std::distance(relative.begin(), relative.end()) != 1) return std::nullopt;
        std::string leaf = relative.string();
        if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
        return leaf;
    }

    bool exists(const std::string& leaf) const {
        struct stat st;
        return dir_ && ::fstatat(dir_.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool is_file(const std::string& leaf) const {
        struct stat st;
        return dir_ && ::fstatat(dir_.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }

    ModInstaller::FreeSpace free_space() const {
        const ModInstaller::FreeSpaceProbe probe = free_space_probe.load();
        return probe != nullptr ? probe(root_) : statvfs_free_space(root_);
    }

private:
    fs::path root_;
    UniqueFd dir_;
    int open_error_ = 0;  // why the folder did not open
    size_t name_max_ = NAME_MAX;
};

struct Batch {
    ModsFolder folder;
    ModInstaller::Result& result;
    // The installer's own folder in the mods folder, made when the batch
    // prepares its first file; the prepared copies are there, by their final
    // names (those of `prepared`).
    std::shared_ptr<zarnet::mods::InstallWork> work{};
    std::set<std::string> prepared{};
    uint64_t extracted = 0;
    uint64_t max_entry = 0;
    uint64_t max_batch = 0;
    uint64_t min_free = 0;
    // Set when a file would have eaten into the free-space margin: the batch
    // stops and everything it prepared goes.
    bool out_of_space = false;
    // The files given so far (device, inode): one given twice is taken once.
    std::set<std::pair<dev_t, ino_t>> given{};

    void message(std::string text) { result.error_messages.push_back(std::move(text)); }

    // The files of the mods folder this batch installs, each by the file
    // found good that took it first: a dropped file (its path), or an entry
    // (as stored) of a package.
    struct Claim {
        std::string stored;
        std::string package;       // empty for a dropped file
        fs::path package_path;     // the package's file
    };
    std::map<std::string, Claim> claimed{};

    // What `claim` is called in messages, and what took `name` before it.
    static std::string what(const Claim& c) { return c.package.empty() ? c.stored : c.stored + " in " + c.package; }

    // False, with the message, when a file found good earlier in the batch
    // takes `name` (the scan would see only one of them).
    bool name_free(const std::string& name, const Claim& claim) {
        const auto taken = claimed.find(name);
        if (taken == claimed.end()) return true;
        const Claim& first = taken->second;
        // An entry of the same package is named as the package names it.
        std::string by = first.stored;
        if (!first.package.empty() && first.package_path != claim.package_path) {
            by += " in " + (first.package == claim.package ? first.package_path.string() : first.package);
        }
        message("Refused " + what(claim) + ": " + by + " has the same file name.");
        return false;
    }

    // False, with the message, when `leaf` is longer than a file name of the
    // mods folder may be: nothing of it could be put in place.
    bool name_fits(const std::string& leaf, const Claim& claim) {
        if (leaf.size() <= folder.name_max()) return true;
        message("Refused " + what(claim) + ": its file name is longer than the " + std::to_string(folder.name_max()) +
                " bytes the mods folder takes.");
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

    // A new prepared copy of `leaf`: an invalid descriptor, with the cause in
    // `error`, on failure. The cause is taken where the step failed, never
    // from errno after what cleared up after it.
    UniqueFd create_new(const std::string& leaf, int& error) {
        error = 0;
        if (folder.dir() < 0) {
            error = folder.open_error();
            return {};
        }
        if (const int fault = zarnet::detail::file_step_fault(folder.root() / leaf, FileStep::Create)) {
            error = fault;
            return {};
        }
        if (!work) {
            work = zarnet::mods::InstallWork::create(folder.dir(), folder.root(), error);
            if (!work) return {};
        }
        UniqueFd fd(work->create_prepared(leaf));
        if (!fd) error = errno;
        return fd;
    }

    // Takes back the prepared copy of `leaf` this batch made, kept or not.
    void remove_prepared(const std::string& leaf) {
        prepared.erase(leaf);
        if (work) work->remove_prepared(leaf);
    }
};

// What the scan would make of a candidate put in the mods folder as `leaf`.
enum class Verdict { Good, Deprecated, NotAMod, Refused };

Verdict judge(std::unique_ptr<zarnet::mods::ModFileHandle> handle, const fs::path& final_path,
              ModInstaller::Installation& installation, std::string& reason) {
    const zarnet::mods::ModPackageCheck check = zarnet::mods::check_mod_package(std::move(handle), final_path);
    if (check.error == zarnet::mods::ModOpenError::NoManifest) return Verdict::NotAMod;
    if (check.error != zarnet::mods::ModOpenError::Good) {
        reason = zarnet::mods::open_failure_reason(check.error, check.error_param);
        return Verdict::Refused;
    }
    // Without a manifest only the content its container takes makes it
    // something to install: a pack whose database the scan and the renderer
    // cannot find would be listed with nothing in it.
    if (!check.has_manifest && check.content_types.empty()) return Verdict::NotAMod;
    installation.mod_id = check.manifest.mod_id;
    installation.display_name = check.manifest.display_name;
    installation.mod_version = check.manifest.version;
    if (zarnet::mods::is_mod_deprecated(installation.mod_id, installation.mod_version)) {
        reason = zarnet::mods::deprecation_status_to_message(
            zarnet::mods::get_mod_deprecation_status(installation.mod_id));
        return Verdict::Deprecated;
    }
    return Verdict::Good;
}

// Copies the given file into `out` (the prepared copy of `target`); 0, or
// the errno of the failing read or write.
int copy_into(const fs::path& source, int out, const fs::path& target) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return errno;
    if (const int fault = zarnet::detail::file_step_fault(target, FileStep::Write)) return fault;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
    }
}

// Decompresses entry `index` into `fd`, the prepared copy of `target`, through a
// mapping of it (nothing of the entry is held in memory), the blocks
// reserved first. The reader has checked the entry's declared size before
// (ZipArchive::check); the batch cap is checked here. `mapping` keeps the
// file's bytes for a look inside. A failure leaves its cause in `reason`
// when there is one to give.
bool extract_entry(const zarzip::ZipArchive& archive, size_t index, int fd, const fs::path& target, Batch& batch,
                   Mapping& mapping, std::string& reason) {
    const uint64_t size = archive.entry(index).uncompressed_size;
    if (size > batch.max_batch - std::min(batch.extracted, batch.max_batch)) {
        reason = "\"" + archive.entry(index).name + "\" (" + std::to_string(size) +
                 " bytes) would take this installation past the " + std::to_string(batch.max_batch) +
                 " bytes it may extract";
        return false;
    }
    if (size == 0) return true;
    int error = zarnet::detail::file_step_fault(target, FileStep::Write);
    if (error == 0) error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    if (!mapping.map(fd, size)) {
        reason = std::strerror(errno);
        return false;
    }
    if (const zarzip::ZipResult read = archive.read_to(index, batch.max_entry, mapping.data(), size); !read) {
        reason = zarzip::reason_of(read);
        return false;
    }
    batch.extracted += size;
    return true;
}

// "Failed to install <package> to mod directory.", with the cause when there is one.
std::string extraction_failed(const std::string& package, const std::string& reason) {
    return "Failed to install " + package + " to mod directory" + (reason.empty() ? "" : ": " + reason) + ".";
}

// Fills in what installing `installation` as `leaf` replaces: the file of
// that name, and an installed mod file of the same id under another name (a
// folder of that id, a mod being developed, is left alone).
void note_replaced(ModInstaller::Installation& installation, const std::string& leaf, const Batch& batch) {
    installation.needs_overwrite_confirmation = batch.folder.exists(leaf);
    const fs::path installed = zarnet::mods::get_mod_filename(installation.mod_id);
    const std::optional<std::string> installed_leaf = batch.folder.leaf_of(installed);
    if (!installed_leaf || *installed_leaf == leaf || !batch.folder.is_file(*installed_leaf)) return;
    installation.replaced_file = batch.folder.root() / *installed_leaf;
    installation.needs_overwrite_confirmation = true;
}

void start_single_mod_installation(const fs::path& path, std::unique_ptr<zarzip::ZipArchive> archive, Batch& batch) {
    const std::string name = file_name_of(path);
    // A file the mod needs that can never be read: nothing of it is installed.
    if (const std::string unreadable = zarnet::mods::unreadable_package_file(*archive); !unreadable.empty()) {
        batch.message("Unable to install " + name + ": " + unreadable + ".");
        return;
    }
    const Batch::Claim claim{path.string(), {}, {}};
    if (!batch.name_free(name, claim) || !batch.name_fits(name, claim)) return;
    ModInstaller::Installation installation;
    std::string reason;
    auto handle = std::make_unique<zarnet::mods::ZipModFileHandle>(std::move(archive));
    switch (judge(std::move(handle), batch.folder.root() / name, installation, reason)) {
    case Verdict::Good: break;
    case Verdict::Deprecated: batch.message("Ignoring " + name + " for installation. " + reason); return;
    case Verdict::NotAMod:
        batch.message(path.string() + " is not a mod.");
        return;
    case Verdict::Refused:
        batch.message("Unable to install " + name + ": " + reason + ".");
        return;
    }
    std::error_code size_error;
    const uint64_t size = fs::file_size(path, size_error);
    if (!size_error && !batch.has_room(size, name)) return;
    int error = 0;
    UniqueFd out = batch.create_new(name, error);
    if (out) error = copy_into(path, out.get(), batch.folder.root() / name);
    if (error != 0) {
        if (out) batch.remove_prepared(name);
        batch.message("Unable to install " + name + " to mod directory: " + std::strerror(error) + ".");
        return;
    }
    batch.prepared.insert(name);
    batch.claimed.emplace(name, claim);
    installation.mod_file = batch.folder.root() / name;
    note_replaced(installation, name, batch);
    batch.result.pending_installations.push_back(std::move(installation));
}

void start_package_mod_installation(const fs::path& path, const zarzip::ZipArchive& archive, Batch& batch) {
    const std::string package = file_name_of(path);

    // The entries it would install: mods (by the scan's rule for file
    // names) and native libraries, under safe names ("./" and "."
    // components name nothing, as in every lookup).
    enum class Kind { Other, Mod, Library };
    struct Candidate {
        size_t index;
        std::string leaf;
        bool is_mod;
    };
    const auto kind_of = [&](size_t i, std::string& leaf) {
        const zarzip::ZipEntry& entry = archive.entry(i);
        if (entry.is_directory()) return Kind::Other;
        const std::string& name = entry.lookup_name;
        const size_t slash = name.rfind('/');
        leaf = slash == std::string::npos ? name : name.substr(slash + 1);
        if (zarnet::mods::is_mod_file_name(leaf)) return Kind::Mod;
        return extension_of(leaf) == native_library_extension ? Kind::Library : Kind::Other;
    };
    // Libraries go with the package's first mod, so the package is one
    // whole: an entry of it that can never be read refuses all of it before
    // anything is written, and a mod inside with such a file takes back
    // what the package had prepared.
    for (size_t i = 0; i < archive.size(); i++) {
        std::string leaf;
        if (kind_of(i, leaf) == Kind::Other || !unsafe_entry_reason(archive.entry(i).lookup_name).empty()) continue;
        if (const std::string unreadable = zarnet::mods::unreadable_entry_reason(archive, i); !unreadable.empty()) {
            batch.message("Unable to install " + package + ": " + unreadable + ".");
            return;
        }
    }
    // The reader checks every declared size against what its compressed
    // bytes can hold (and the entry cap) before any room is counted or
    // reserved: a damaged package is told as damaged, never as too large
    // for the disk.
    bool found = false;
    std::vector<Candidate> candidates;
    uint64_t need = 0;
    for (size_t i = 0; i < archive.size(); i++) {
        std::string leaf;
        const Kind kind = kind_of(i, leaf);
        if (kind == Kind::Other) continue;
        found = found || kind == Kind::Mod;
        if (const std::string unsafe = unsafe_entry_reason(archive.entry(i).lookup_name); !unsafe.empty()) {
            batch.message("Refused a file with an unsafe name in " + package + ": \"" + archive.entry(i).name + "\" " +
                          unsafe + ".");
            continue;
        }
        if (const zarzip::ZipResult checked = archive.check(i, batch.max_entry); !checked) {
            batch.message(extraction_failed(package, zarzip::reason_of(checked)));
            continue;
        }
        need += archive.entry(i).uncompressed_size;
        candidates.push_back({i, std::move(leaf), kind == Kind::Mod});
    }
    // The free space is measured once for all the package writes.
    if (need != 0 && !batch.has_room(need, package)) return;

    const size_t first_pending = batch.result.pending_installations.size();
    std::vector<std::string> package_files;  // the prepared files of this package
    std::vector<std::string> libraries;
    std::optional<size_t> designated;
    for (const Candidate& c : candidates) {
        const Batch::Claim claim{archive.entry(c.index).name, package, path};
        if (!batch.name_free(c.leaf, claim) || !batch.name_fits(c.leaf, claim)) continue;
        int error = 0;
        UniqueFd out = batch.create_new(c.leaf, error);
        if (!out) {
            batch.message(std::string("Unable to write to mod directory: ") + std::strerror(error) + ".");
            continue;
        }
        Mapping mapping;
        std::string failure;
        if (!extract_entry(archive, c.index, out.get(), batch.folder.root() / c.leaf, batch, mapping, failure)) {
            out.reset();
            batch.remove_prepared(c.leaf);
            batch.message(extraction_failed(package, failure));
            continue;
        }
        if (!c.is_mod) {
            batch.prepared.insert(c.leaf);
            batch.claimed.emplace(c.leaf, claim);
            package_files.push_back(c.leaf);
            libraries.push_back(c.leaf);
            continue;
        }
        const std::span<const uint8_t> bytes{mapping.data(), mapping.size()};
        zarzip::ZipResult opened;
        std::unique_ptr<zarzip::ZipArchive> inner = zarzip::ZipArchive::open_memory(bytes, opened);
        if (const std::string unreadable = inner ? zarnet::mods::unreadable_package_file(*inner) : std::string();
            !unreadable.empty()) {
            inner.reset();
            out.reset();
            batch.remove_prepared(c.leaf);
            for (const std::string& file : package_files) batch.remove_prepared(file);
            std::erase_if(batch.claimed, [&](const auto& taken) { return taken.second.package_path == path; });
            auto& pending = batch.result.pending_installations;
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first_pending), pending.end());
            batch.message("Unable to install " + c.leaf + " from " + package + ": " + unreadable + ".");
            return;
        }
        ModInstaller::Installation installation;
        std::string reason;
        Verdict verdict = Verdict::NotAMod;
        if (inner) {
            verdict = judge(std::make_unique<zarnet::mods::ZipModFileHandle>(std::move(inner)),
                            batch.folder.root() / c.leaf, installation, reason);
        } else {
            reason = zarzip::reason_of(opened);
        }
        if (verdict == Verdict::Good) {
            batch.prepared.insert(c.leaf);
            batch.claimed.emplace(c.leaf, claim);
            package_files.push_back(c.leaf);
            installation.mod_file = batch.folder.root() / c.leaf;
            note_replaced(installation, c.leaf, batch);
            batch.result.pending_installations.push_back(std::move(installation));
            if (!designated && extension_of(c.leaf) == ".nzm") designated = batch.result.pending_installations.size() - 1;
            continue;
        }
        out.reset();
        batch.remove_prepared(c.leaf);
        switch (verdict) {
        case Verdict::Deprecated: batch.message("Ignoring " + c.leaf + " for installation. " + reason); break;
        case Verdict::Refused:
            batch.message("Unable to install " + c.leaf + " from " + package + ": " + reason + ".");
            break;
        default:
            // A file that is no zip says why, as it does given alone.
            batch.message("Invalid mod (" + c.leaf + ") in " + package + (reason.empty() ? "" : ": " + reason) + ".");
            break;
        }
    }

    if (!libraries.empty()) {
        if (designated) {
            ModInstaller::Installation& owner = batch.result.pending_installations[*designated];
            for (const std::string& library : libraries) {
                owner.additional_files.push_back(batch.folder.root() / library);
                if (batch.folder.exists(library)) owner.needs_overwrite_confirmation = true;
            }
        } else {
            for (const std::string& library : libraries) {
                batch.remove_prepared(library);
                batch.claimed.erase(library);
            }
        }
    }
    if (!found) batch.message("No mods found in " + package + ".");
}

// The scan's duplicate rule asked about the mods folder as the batch would
// leave it: an installation whose id another entry would then hold (the
// next scan would refuse it), that would keep a mod loaded now from
// loading, or that replaces the file holding another mod's id so that a
// copy of it refused now would load in its place, is refused, naming that
// entry, and its prepared files go.
void refuse_duplicates(Batch& batch) {
    std::vector<ModInstaller::Installation>& pending = batch.result.pending_installations;
    const fs::path& root = batch.folder.root();
    std::set<fs::path> removed;
    std::set<std::string> batch_ids;
    for (const ModInstaller::Installation& installation : pending) {
        removed.insert(installation.mod_file.filename());
        if (!installation.replaced_file.empty()) removed.insert(installation.replaced_file.filename());
        batch_ids.insert(installation.mod_id);
    }
    std::vector<std::string> refusals(pending.size());
    const auto holder_text = [](const zarnet::mods::ModIdHolder& holder, const std::string& mod_id) {
        return "\"" + file_name_of(holder.mod_path) + "\" (version " + holder.version.to_string() +
               ") has the same id (" + mod_id + ")";
    };
    for (size_t i = 0; i < pending.size(); i++) {
        const ModInstaller::Installation& installation = pending[i];
        const zarnet::mods::ModIdHolder added{installation.mod_file, installation.mod_version, false};
        const std::vector<zarnet::mods::ModIdHolder> claims =
            zarnet::mods::claims_after_change(root, installation.mod_id, removed, {added});
        if (claims.front().mod_path != installation.mod_file) {
            refusals[i] = holder_text(claims.front(), installation.mod_id) + " and comes first, so " +
                          file_name_of(installation.mod_file) + " would not be loaded";
            continue;
        }
        for (size_t c = 1; c < claims.size() && refusals[i].empty(); c++) {
            if (claims[c].opened) refusals[i] = holder_text(claims[c], installation.mod_id) + " and would no longer be loaded";
        }
    }
    // Ids of other mods whose holding file the batch replaces: the entry
    // that would hold the id next must be the one holding it now.
    for (const std::string& mod_id : zarnet::mods::ids_claimed_by(root, removed)) {
        if (batch_ids.contains(mod_id)) continue;  // judged with the installations above
        const std::vector<zarnet::mods::ModIdHolder> now = zarnet::mods::claims_after_change(root, mod_id, {}, {});
        const std::vector<zarnet::mods::ModIdHolder> next =
            zarnet::mods::claims_after_change(root, mod_id, removed, {});
        if (now.empty() || next.empty() || next.front().mod_path == now.front().mod_path) continue;
        const fs::path holder = now.front().mod_path.filename();
        for (size_t i = 0; i < pending.size(); i++) {
            const ModInstaller::Installation& installation = pending[i];
            if (!refusals[i].empty() ||
                (installation.mod_file.filename() != holder && installation.replaced_file.filename() != holder)) {
                continue;
            }
            refusals[i] = holder_text(next.front(), mod_id) + " as the mod it replaces, and would be loaded in its place";
        }
    }
    for (size_t i = 0, kept = 0; i < refusals.size(); i++) {
        if (refusals[i].empty()) {
            kept++;
            continue;
        }
        const ModInstaller::Installation& installation = pending[kept];
        const std::string name = file_name_of(installation.mod_file);
        const auto claim = batch.claimed.find(name);
        const std::string from =
            claim == batch.claimed.end() || claim->second.package.empty() ? "" : " from " + claim->second.package;
        batch.message("Unable to install " + name + from + ": " + refusals[i] + "; remove the one you do not want.");
        batch.remove_prepared(name);
        for (const fs::path& file : installation.additional_files) batch.remove_prepared(file_name_of(file));
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept));
    }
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
        // The same file given twice (dropped twice, picked twice) is one file to install.
        struct stat st;
        const bool found = ::stat(path.c_str(), &st) == 0;
        if (found && !batch.given.emplace(st.st_dev, st.st_ino).second) {
            continue;
        }
        if (found && S_ISDIR(st.st_mode)) {
            batch.message(file_name_of(path) +
                          " is not a valid zip or mod: it is a folder, and folders are not installed (only mod files "
                          "and zip archives of them are).");
            continue;
        }
        zarzip::ZipResult opened;
        std::unique_ptr<zarzip::ZipArchive> archive = zarzip::ZipArchive::open_file(path, opened);
        if (!archive) {
            batch.message(file_name_of(path) + " is not a valid zip or mod: " + zarzip::reason_of(opened) + ".");
            continue;
        }
        if (zarnet::mods::is_mod_file_name(path.filename())) {
            start_single_mod_installation(path, std::move(archive), batch);
        } else {
            start_package_mod_installation(path, *archive, batch);
        }
    }
    if (batch.out_of_space) {
        // The folder is left as it was: nothing of the batch stays.
        if (batch.work) batch.work->finish();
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
    refuse_duplicates(batch);
    if (result.pending_installations.empty()) {
        if (batch.work) batch.work->finish();
    } else {
        result.work = std::move(batch.work);
    }
}

void ModInstaller::finish_mod_installation(const Result& result, std::vector<std::string>& errors) {
    std::vector<std::string> leftovers;
    finish_mod_installation(result, errors, leftovers);
    errors.insert(errors.end(), leftovers.begin(), leftovers.end());
}

void ModInstaller::finish_mod_installation(const Result& result, std::vector<std::string>& errors,
                                           std::vector<std::string>& leftovers) {
    errors.clear();
    leftovers.clear();
    const ModsFolder folder(zarnet::mods::get_mods_directory());
    std::set<fs::path> targets;
    for (const Installation& installation : result.pending_installations) {
        targets.insert(installation.mod_file);
        targets.insert(installation.additional_files.begin(), installation.additional_files.end());
    }
    for (const Installation& installation : result.pending_installations) {
        zarnet::mods::InstallWork::Unit unit;
        std::vector<fs::path> paths{installation.mod_file};
        paths.insert(paths.end(), installation.additional_files.begin(), installation.additional_files.end());
        for (const fs::path& path : paths) {
            const std::optional<std::string> leaf = folder.leaf_of(path);
            if (!leaf) {
                unit.files.clear();
                errors.push_back("Unable to rename " + file_name_of(path) + ": " + std::strerror(EINVAL) + ".");
                break;
            }
            unit.files.push_back(*leaf);
        }
        if (unit.files.empty()) continue;
        if (!result.work) {
            errors.push_back("Unable to rename " + unit.files.front() + ": " + std::strerror(ENOENT) + ".");
            continue;
        }
        // The same mod under its old file name goes with it (never a file
        // this batch puts in place, nor one that is no longer a file).
        if (!installation.replaced_file.empty() && !targets.contains(installation.replaced_file)) {
            if (const std::optional<std::string> leaf = folder.leaf_of(installation.replaced_file);
                leaf && folder.is_file(*leaf)) {
                unit.aside = *leaf;
            }
        }
        zarnet::mods::InstallWork::Outcome outcome = result.work->commit(unit);
        errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
        leftovers.insert(leftovers.end(), outcome.leftovers.begin(), outcome.leftovers.end());
    }
    if (result.work) result.work->finish();
}

void ModInstaller::cancel_mod_installation(const Result& result, std::vector<std::string>& errors) {
    errors.clear();
    if (result.work) result.work->finish();
}

}  // namespace zarnetui
