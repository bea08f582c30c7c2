// The mod installer's own place in the mods folder, its commit, and the
// recovery of a commit the program did not finish.
//
// A batch of the installer works in a folder of its own inside the mods
// folder, ".zarnet-install-" and six letters or digits, made exclusively and
// holding the file "owner" with the installer's own line, so that no folder
// a user made is ever taken for one. In it, "new/" holds the prepared copies
// and "old/" the previous files a commit moves aside, each under its final
// file name, and "journal-<n>" the plan of each mod's commit. The scan reads
// nothing of it (is_install_work_name), and the installer names no other
// file of the mods folder: a user's "x.nzm.old" or "x.nzm.new" is the user's.
// The batch holds an exclusive flock on its folder while it lives, so no
// other start of the program touches it meanwhile. The owner file also names
// the process that made the batch (its pid, start time, boot and pid
// namespace) and whether it holds that lock, so that where locks cannot be
// had (a file system without them) a start still leaves alone a batch whose
// program runs, and one it cannot judge.
//
// A commit of one mod (its file, then its libraries, then the same mod under
// another name, which only goes aside):
//  1. flushes every prepared copy and writes the journal (the final names,
//     the device, inode, size and modification time of each prepared copy,
//     which tell it from any file made at its name later), atomically and
//     flushed;
//  2. moves each previous file into "old/" and the prepared copy into its
//     place, the other-named copy last;
//  3. renames the journal to "journal-<n>.done", flushed: from here on the
//     new version stands;
//  4. removes the previous versions (a folder mod's whole folder, links
//     removed, never followed), then the journal.
// A step of 2 or 3 that fails takes back what was done, so one mod never
// stays beside another version's library. The mod system's start
// (recover_interrupted_installations, before its first scan) takes back a
// commit whose journal is not done (a new copy, known as above, goes
// back to "new/"; the previous file returns) and finishes a done one, then
// removes the folder: after a kill at any step one whole version of each mod
// is in place, with its own libraries, and nothing of the installer is left.
// A previous version that cannot be removed (a read-only folder in it) stays
// in the installer's folder, where it neither loads nor stands in the way of
// a later update; each start tries again. A commit that can be neither
// finished nor taken back (a read-only mods folder, or a data folder copied
// so that its copies are no longer known by their inodes) keeps its journal,
// and the scan loads no mod it names (unfinished_installations) until a
// start can mend it or a later install of that mod replaces it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarnet::mods {

// True for the name of an installer's folder: ".zarnet-install-" and six
// letters or digits.
bool is_install_work_name(std::string_view file_name);

class InstallWork {
public:
    // Makes a batch's folder in the mods folder (`mods_dir`, its descriptor;
    // `mods_folder`, its path for messages) and holds it until the object
    // goes. Null, with the cause of the step that failed in `error`, when it
    // cannot be made.
    static std::unique_ptr<InstallWork> create(int mods_dir, const std::filesystem::path& mods_folder, int& error);
    ~InstallWork();
    InstallWork(const InstallWork&) = delete;
    InstallWork& operator=(const InstallWork&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // A new prepared copy of the mods folder's file `leaf`, created
    // exclusively and never through a link, open for reading and writing;
    // -1 with errno set.
    int create_prepared(const std::string& leaf) const;
    void remove_prepared(const std::string& leaf) const;

    // One mod to put in place: its files (the mod's first, then its
    // libraries) and the same mod's file under another name, which only goes
    // aside (empty: none).
    struct Unit {
        std::vector<std::string> files;
        std::string aside;
    };
    struct Outcome {
        bool installed = false;
        std::vector<std::string> errors;     // why it was not installed
        std::vector<std::string> leftovers;  // installed, but a previous version could not be removed
    };
    // The commit above. Messages name the files as the mods folder has them.
    // Once it is done, an unfinished commit of the same mod that an ended
    // program left (see unfinished_installations) is settled as replaced.
    Outcome commit(const Unit& unit);

    // The end of the batch: every prepared copy left is removed, and the
    // folder with it unless a previous version could not be removed.
    void finish();

private:
    InstallWork() = default;
    int mods_ = -1, work_ = -1, new_ = -1, old_ = -1;
    std::filesystem::path mods_folder_, path_;
    int journals_ = 0;
    bool kept_ = false;  // a journal stays for the next start
    bool finished_ = false;
};

// The mod system's start, before its first scan: finishes or takes back the
// commits that installers no running program holds left in `mods_folder`,
// and removes their folders; one "[mods]" line on standard error for each
// commit it finished or took back and for what it had to leave.
void recover_interrupted_installations(const std::filesystem::path& mods_folder);

// A mod whose commit is not finished: its files may be of two versions.
struct UnfinishedInstallation {
    std::string mod;                 // the mod's file name in the mods folder
    std::string aside;               // the same mod under another name (empty: none)
    std::filesystem::path kept_in;   // the installer's folder holding the rest of it
    // The copies of the mod's file that folder holds (the new one, the
    // previous ones), which tell the mod's id when none is at its names.
    std::vector<std::filesystem::path> copies;
};
// Every commit whose journal in an installer's folder of `mods_folder` is
// not done (one running now, or one no start could finish or take back),
// for the scan, which loads none of the mods they name.
std::vector<UnfinishedInstallation> unfinished_installations(const std::filesystem::path& mods_folder);

namespace detail {
// Test seam: called before (`after` false) and after each change the
// commit, its taking back and the start's recovery make in the mods folder,
// with the step and the file of the mods folder it concerns (for steps in
// the installer's own folder, the name there). Before a step, a nonzero
// errno makes that step fail with it. Null: none.
enum class InstallStep {
    Journal,   // the journal is written and renamed into place
    Aside,     // a previous file moves into "old/"
    Place,     // a prepared copy moves into place
    Done,      // the journal becomes done
    Remove,    // one file or folder of a previous version (or of the installer's folder) is removed
    TakeBack,  // a new copy goes back to "new/"
    Restore,   // a previous file comes back from "old/"
};
using InstallStepCall = int (*)(InstallStep step, const std::string& name, bool after);
void set_install_step_call(InstallStepCall call);
// Test seam: the flock(2) of an installer's folder, by the batch that makes
// it and by a start that finds it (a file system without locks fails it with
// ENOLCK). Null: flock.
using InstallLockCall = int (*)(int fd, int operation);
void set_install_lock_call(InstallLockCall call);
} // namespace detail

} // namespace zarnet::mods
