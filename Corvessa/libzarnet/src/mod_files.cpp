/*
 * Reads the files of a mod from a zip package or from a loose folder, behind one set of methods.
 * Both kinds of handle tell a missing file from a refused one: the first leaves the error at its
 * default, the second sets an error and a text. Reads are capped in size, and a content file can
 * be passed through a check supplied by its content type. Packages go through ZipArchive, while
 * each loose path is resolved and has to stay inside the mod's folder before it is opened. A
 * constructor reports failure through its error arguments, and the handle then finds no files.
 */
#include "zarnet/mod_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "zarzip/zip_archive.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

ModOpenError open_error(const zarzip::ZipResult& result) {
    if (result) return ModOpenError::Good;
    // Only a package that could not be opened at all counts as a file error; any other failure of
    // the zip reader makes it an invalid zip.
    return result.error == zarzip::ZipError::CannotOpen ? ModOpenError::FileError : ModOpenError::InvalidZip;
}

// The entries a content type's reader knows as `name`, in directory order.
std::vector<std::size_t> content_entries(const zarzip::ZipArchive& archive, const std::string& name,
                                         ContentEntryPath entry_path) {
    std::vector<std::size_t> found;
    // Without a path function the name is looked up directly and gives one entry at most. With
    // one, the whole directory is searched, because several stored names may map to the same path.
    if (entry_path == nullptr) {
        if (const auto index = archive.find(name)) found.push_back(*index);
        return found;
    }
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const zarzip::ZipEntry& entry = archive.entry(i);
        if (!entry.is_directory() && entry_path(entry.name) == name) found.push_back(i);
    }
    return found;
}

ModFileRead refused(ModOpenError error, const std::string& filepath, const std::string& why) {
    ModFileRead read;
    read.error = error;
    read.error_param = filepath + ": " + why;
    return read;
}

// A content file too large for the memory left: the mod is refused, and
// whatever else is opened goes on.
ModFileRead out_of_memory(const std::string& filepath, std::uint64_t size) {
    return refused(ModOpenError::FileError, filepath,
                   "there was not enough memory to read it (" + std::to_string(size) + " bytes)");
}

// Absolute names and ".." components never name a file of the mod.
bool escapes_by_name(const std::string& filepath) {
    // An empty name is refused too, since joined to the root it would mean the folder itself.
    // Whole components are compared: "a/../b" is refused even though it stays inside, while "a..b"
    // is an ordinary name.
    if (filepath.empty() || filepath.front() == '/') return true;
    for (const auto& part : fs::path(filepath)) {
        if (part == "..") return true;
    }
    return false;
}

} // namespace

// The largest size in bytes that read_file_checked accepts, chosen by exact name: 1048576 for the
// manifest, 16 times that for a thumbnail and 256 times for anything else.
std::uint64_t max_mod_file_size(const std::string& filepath) {
    if (filepath == manifest_name) return 1 * kMiB;
    if (filepath == thumbnail_dds_name || filepath == thumbnail_png_name) return 16 * kMiB;
    return 256 * kMiB;
}

// The names that count whatever content types a package holds. A file that is read under another
// fixed name has to be added here, or unreadable_package_entry will pass over it.
bool is_read_from_package(std::string_view name) {
    for (const char* fixed :
         {manifest_name, thumbnail_dds_name, thumbnail_png_name, code_symbols_name, code_binary_name, rom_patch_name}) {
        if (name == fixed) return true;
    }
    return false;
}

std::string unreadable_entry_reason(const zarzip::ZipArchive& archive, std::size_t index) {
    // The zip reader words its own refusal: what it cannot decode is its to tell.
    const zarzip::ZipResult supported = archive.check_supported(index);
    return supported ? std::string() : supported.detail;
}

// Gives the reason for the first entry, in directory order, that would be read but cannot be, or
// an empty string when there is none. Entries that nothing reads do not count against the package.
std::string unreadable_package_entry(const zarzip::ZipArchive& archive, std::span<const ContentFiles> content) {
    std::vector<bool (*)(std::string_view)> readers;
    for (const ContentFiles& files : content) {
        // A content type has a say only when its marker is in the package; otherwise its reader
        // would not run and its files do not matter.
        if (files.reads != nullptr && !content_entries(archive, files.marker, files.entry_path).empty()) {
            readers.push_back(files.reads);
        }
    }
    const auto read_by_content = [&](const std::string& name) {
        for (const auto reads : readers) {
            if (reads(name)) return true;
        }
        return false;
    };
    // "thumb.png" is read only when there is no "thumb.dds".
    const bool has_dds_thumbnail = archive.find(thumbnail_dds_name).has_value();
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const zarzip::ZipEntry& entry = archive.entry(i);
        if (entry.is_directory() || (has_dds_thumbnail && entry.lookup_name == thumbnail_png_name)) continue;
        // Fixed names are compared with the lookup name, while content types get the name as
        // stored, the same one content_entries passes to their path function.
        if (!is_read_from_package(entry.lookup_name) && !read_by_content(entry.name)) continue;
        if (std::string reason = unreadable_entry_reason(archive, i); !reason.empty()) return reason;
    }
    return {};
}

void ModFileHandle::checked_content(ModFileRead& read, const std::string& name, ContentFileCheck check) {
    // An earlier error is kept, and a missing file is not checked.
    if (check == nullptr || read.error != ModOpenError::Good || !read.exists) return;
    if (std::string reason = check(std::span<const char>(read.bytes)); !reason.empty()) {
        // Replaces the whole result, so the bytes of a rejected file are dropped with it.
        read = refused(ModOpenError::FileError, name, reason);
    }
}

// For callers that only need the bytes: the error is dropped, so a refused file looks like a
// missing one. read_file_checked keeps the reason.
std::vector<char> ModFileHandle::read_file(const std::string& filepath, bool& exists) const {
    ModFileRead read = read_file_checked(filepath);
    exists = read.exists;
    return std::move(read.bytes);
}

// --- Packages ----------------------------------------------------------------

ZipModFileHandle::ZipModFileHandle(const fs::path& mod_path, ModOpenError& error, std::string& error_param) {
    zarzip::ZipResult result;
    try {
        archive = zarzip::ZipArchive::open_file(mod_path, result);
    } catch (const std::bad_alloc&) {
        // A directory of many entries: the mod is refused, the scan goes on.
        error = ModOpenError::FileError;
        error_param = "there was not enough memory to read its list of files";
        return;
    }
    error = open_error(result);
    if (!result) error_param = zarzip::reason_of(result);
}

ZipModFileHandle::ZipModFileHandle(std::span<const std::uint8_t> mod_bytes, ModOpenError& error,
                                   std::string& error_param) {
    zarzip::ZipResult result;
    archive = zarzip::ZipArchive::open_memory(mod_bytes, result);
    error = open_error(result);
    if (!result) error_param = zarzip::reason_of(result);
}

// Takes over an archive that is already open, so there is no error to report. The methods test for
// a null archive and then find nothing.
ZipModFileHandle::ZipModFileHandle(std::unique_ptr<zarzip::ZipArchive> opened) : archive(std::move(opened)) {}

ZipModFileHandle::~ZipModFileHandle() = default;

ModFileRead ZipModFileHandle::read_file_checked(const std::string& filepath) const {
    ModFileRead read;
    if (!archive) return read;
    const auto index = archive->find(filepath);
    if (!index) return read;
    const zarzip::ZipResult result = archive->read(*index, max_mod_file_size(filepath), read.bytes);
    if (!result) {
        // The entry names itself in the detail.
        read.error = ModOpenError::InvalidZip;
        read.error_param = zarzip::reason_of(result);
        return read;
    }
    // Set only after the entry was read whole, so a damaged or oversized one comes back with an
    // error and not as existing.
    read.exists = true;
    return read;
}

bool ZipModFileHandle::file_exists(const std::string& filepath) const {
    return archive && archive->find(filepath).has_value();
}

std::string ZipModFileHandle::unreadable_file(std::span<const ContentFiles> content) const {
    return archive ? unreadable_package_entry(*archive, content) : std::string();
}

bool ZipModFileHandle::content_file_exists(const std::string& name, ContentEntryPath entry_path) const {
    return archive && !content_entries(*archive, name, entry_path).empty();
}

ModFileRead ZipModFileHandle::check_content_file(const std::string& name, ContentEntryPath entry_path,
                                                 std::uint64_t max_size, ContentFileCheck check) const {
    // Collects only whether something was found. The bytes live in the entry of one pass through
    // the loop, so a single file is held at a time and the caller gets none of them.
    ModFileRead read;
    if (!archive) return read;
    // Two entries may differ only in what the reader takes for one path;
    // whichever it reads, it must read whole and accept.
    for (const std::size_t index : content_entries(*archive, name, entry_path)) {
        ModFileRead entry;
        try {
            if (const zarzip::ZipResult result = archive->read(index, max_size, entry.bytes); !result) {
                read.error = ModOpenError::InvalidZip;
                read.error_param = zarzip::reason_of(result);
                return read;
            }
            entry.exists = true;
            checked_content(entry, archive->entry(index).name, check);
        } catch (const std::bad_alloc&) {
            return out_of_memory(archive->entry(index).name, archive->entry(index).uncompressed_size);
        }
        if (entry.error != ModOpenError::Good) return entry;
        read.exists = true;
    }
    return read;
}

// --- Loose folders -------------------------------------------------------------

LooseModFileHandle::LooseModFileHandle(const fs::path& mod_path, ModOpenError& error, std::string& error_param)
    : root_path(mod_path) {
    std::error_code ec;
    const fs::file_status status = fs::status(mod_path, ec);
    if (ec) {
        error = ModOpenError::FileError;
        error_param = mod_path.string() + ": " + ec.message();
        return;
    }
    if (!fs::is_directory(status)) {
        error = ModOpenError::NotAFileOrFolder;
        return;
    }
    // Set last, once the folder has passed the other checks. While it is empty, resolve finds
    // nothing, which is how a handle that failed to open stays harmless to use.
    canonical_root = fs::canonical(mod_path, ec);
    if (ec) {
        error = ModOpenError::FileError;
        error_param = mod_path.string() + ": " + ec.message();
        return;
    }
    error = ModOpenError::Good;
}

// Has three outcomes: a path, an empty path with a refusal for a name that is not allowed, and an
// empty path without one for a file that is not there.
fs::path LooseModFileHandle::resolve(const std::string& filepath, std::string& refusal) const {
    if (canonical_root.empty()) return {};
    if (escapes_by_name(filepath)) {
        refusal = "not a name inside the mod folder";
        return {};
    }
    std::error_code ec;
    // Follows all links first, so the test below judges where the file really is and not how its
    // name looks.
    const fs::path real = fs::canonical(root_path / filepath, ec);
    if (ec) return {}; // missing, or a dangling link
    // For the root /m/a, the file /m/a/x/y gives "x/y" and passes, while /m/b/y gives "../b/y" and
    // is refused.
    const fs::path inside = real.lexically_relative(canonical_root);
    if (inside.empty() || *inside.begin() == "..") {
        refusal = "leads outside the mod folder";
        return {};
    }
    // A folder, pipe or device counts as missing, not as refused.
    if (!fs::is_regular_file(real, ec) || ec) return {};
    return real;
}

ModFileRead LooseModFileHandle::read_file_checked(const std::string& filepath) const {
    return read_capped(filepath, max_mod_file_size(filepath));
}

ModFileRead LooseModFileHandle::check_content_file(const std::string& name, ContentEntryPath,
                                                   std::uint64_t max_size, ContentFileCheck check) const {
    try {
        ModFileRead read = read_capped(name, max_size);
        checked_content(read, name, check);
        // The caller wants the verdict only, so the content is released here, as the package
        // version does.
        read.bytes = {};
        return read;
    } catch (const std::bad_alloc&) {
        std::error_code ec;
        // The size serves only the message, which says 0 bytes when it cannot be found out.
        std::uint64_t size = fs::file_size(root_path / name, ec);
        return out_of_memory(name, ec ? 0 : size);
    }
}

ModFileRead LooseModFileHandle::read_capped(const std::string& filepath, std::uint64_t limit) const {
    std::string refusal;
    const fs::path real = resolve(filepath, refusal);
    if (!refusal.empty()) return refused(ModOpenError::FileError, filepath, refusal);
    ModFileRead read;
    if (real.empty()) return read;

    // O_NOFOLLOW: the resolved path holds no link, so one appearing now is refused.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return refused(ModOpenError::FileError, filepath, std::strerror(errno));
    struct stat st {};
    // Asks the open descriptor and not the path, so the type and size belong to the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(ModOpenError::FileError, filepath, "not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of exactly the limit is still accepted. The test comes before the buffer is sized, so
    // an oversized file costs no memory.
    if (size > limit) {
        ::close(fd);
        return refused(ModOpenError::FileError, filepath,
                       "size " + std::to_string(size) + " is above the limit of " + std::to_string(limit));
    }
    read.bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may deliver less than asked for, so it is repeated from where it stopped, also after
    // a signal. End of file or an error leaves done short, which is refused below.
    while (done < read.bytes.size()) {
        const ssize_t n = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    char extra = 0;
    // Tries for one byte past the expected end. If the size was 100, stopping at 60 means the file
    // shrank, and a 101st byte means it grew; either way the content may be a mixture and is
    // dropped.
    const bool longer = done == read.bytes.size() && ::read(fd, &extra, 1) > 0;
    ::close(fd);
    if (done != read.bytes.size() || longer) {
        read.bytes = {};
        return refused(ModOpenError::FileError, filepath, "changed size while being read");
    }
    read.exists = true;
    return read;
}

// A name that resolve refuses counts as absent here, while read_file_checked reports it as an
// error.
bool LooseModFileHandle::file_exists(const std::string& filepath) const {
    std::string refusal;
    return !resolve(filepath, refusal).empty();
}

} // namespace zarnet::mods
