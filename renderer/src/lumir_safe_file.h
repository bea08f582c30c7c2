// The renderer's safe writes (preset libraries, the light-preset file, the
// texture-pack database): a new file is written beside the one it replaces
// and renamed over it. The temporary file is always created anew and
// exclusively, never through a link; when the target is a symbolic link the
// file at its end is replaced and the link stays.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace Lumir::SafeFile {

// The file a write to `path` reaches: `path` itself, or the file at the end
// of its links (which need not exist). `ec` is set for a loop of links or a
// link that cannot be read.
std::filesystem::path writtenFile(const std::filesystem::path &path, std::error_code &ec);

// Creates "<real's name><suffix>-" plus six random characters in `real`'s
// folder, exclusively and without following links, and opens it for
// writing; the descriptor, or -1 with `ec` set. `temp` receives its path.
// When `real` is a regular file the new one takes its permission bits (a
// file the user made private stays so); otherwise `mode` less the umask.
int createTemporary(const std::filesystem::path &real, const char *suffix, mode_t mode,
                    std::filesystem::path &temp, std::error_code &ec);

// Writes all of `bytes`; false on a write error (errno set).
bool writeAll(int fd, const std::string &bytes);

// Makes a rename in `path`'s folder durable; failures are not reported (the
// file itself is correct either way).
void syncFolderOf(const std::filesystem::path &path);

// Makes `kept` hold what the regular file `file` holds now, replacing
// whatever `kept` was in one step: a hard link to `file` under a temporary
// name ("<kept's name>-" and six random characters) renamed over `kept`, or,
// where the file system takes no hard links, a flushed copy there. `file`
// itself is never changed or moved, so it is there at every moment. False
// with `ec` set, and no temporary name left, when a step fails.
bool keepAs(const std::filesystem::path &file, const std::filesystem::path &kept, std::error_code &ec);

namespace detail {
// Test seam: called before (`after` false) and after each step of the
// texture-pack database's save and of keepAs, with the step's name.
using StepCall = void (*)(const char *step, bool after);
void setStepCall(StepCall call);
void step(const char *name, bool after);
} // namespace detail

} // namespace Lumir::SafeFile
