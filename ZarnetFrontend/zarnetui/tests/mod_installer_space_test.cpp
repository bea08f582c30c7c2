// The mod installer where the disk gives out: a write that fails, the
// installer's folder that cannot be made (through the seam and on a small
// file system with few inodes left), and the free space kept as a margin.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "mod_installer_support.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"

// Last: it defines BLOCK_SIZE, a name the headers above use.
#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;
using namespace zarnet_test::installer_support;
using zarnetui::ModInstaller;
using zarnet_test::ZipWriter;

// A write that fails says why, whichever file it was: a dropped file's copy,
// an entry's new file (no inodes left) or the room reserved for it.
TEST_F(ModInstallerTest, AFailedWriteSaysWhy) {
    struct Case {
        const char* what;
        fs::path path;
        zarnet::detail::FileStep step;
        int error;
        std::string message;
    };
    static const fs::path* faulty = nullptr;
    static zarnet::detail::FileStep faulty_step;
    static int faulty_error = 0;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        return faulty != nullptr && path == *faulty && step == faulty_step ? faulty_error : 0;
    });
    const std::vector<Case> cases = {
        {"a copy on a full disk", drop("a.nzm", nzm("a")), zarnet::detail::FileStep::Write, ENOSPC,
         "Unable to install a.nzm to mod directory: " + std::string(std::strerror(ENOSPC)) + "."},
        {"a new file without an inode", drop("p.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")))),
         zarnet::detail::FileStep::Create, ENOSPC,
         "Unable to write to mod directory: " + std::string(std::strerror(ENOSPC)) + "."},
        {"room over the quota", drop("q.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")))),
         zarnet::detail::FileStep::Write, EDQUOT,
         "Failed to install q.zip to mod directory: " + std::string(std::strerror(EDQUOT)) + "."},
    };
    const fs::path target = mods / "a.nzm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faulty = &target;
        faulty_step = c.step;
        faulty_error = c.error;
        ModInstaller::Result result = prepare({c.path});
        faulty = nullptr;
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(result.pending_installations.empty());
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Making the installer's own folder fails at one of its steps (its owner
// file, "new/", "old/": a disk out of inodes, a quota): the drop says the
// cause of that step, not the "No such file or directory" of removing what
// was half made, and nothing of it is left.
TEST_F(ModInstallerTest, AnInstallersFolderThatCannotBeMadeSaysWhy) {
    static std::string failing;  // the file of the installer's folder whose making fails
    static int failing_error = 0;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        return step == zarnet::detail::FileStep::Create && path.filename() == failing &&
                       zarnet::mods::is_install_work_name(path.parent_path().filename().string())
                   ? failing_error
                   : 0;
    });
    const fs::path single = drop("coolmod.nzm", nzm("coolmod"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("coolmod.nzm", nzm("coolmod"))));
    for (const char* leaf : {"owner", "new", "old"}) {
        for (const int error : {ENOSPC, EDQUOT}) {
            SCOPED_TRACE(std::string(leaf) + ": " + std::strerror(error));
            failing = leaf;
            failing_error = error;
            EXPECT_EQ(install({single}), std::vector<std::string>{"Unable to install coolmod.nzm to mod directory: " +
                                                                  std::string(std::strerror(error)) + "."});
            EXPECT_EQ(install({package}), std::vector<std::string>{"Unable to write to mod directory: " +
                                                                   std::string(std::strerror(error)) + "."});
            EXPECT_TRUE(installer_folders().empty());
            EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        }
    }
}

// The same on a real file system with 1 to 4 inodes left (a tmpfs made
// with few, in a mount namespace of the test's own): skipped where no
// namespace can be had.
TEST_F(ModInstallerTest, AModsFolderWithFewInodesLeftSaysSo) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const fs::path single = drop("coolmod.nzm", nzm("coolmod"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("coolmod.nzm", nzm("coolmod"))));
    for (int left = 1; left <= 4; left++) {
        SCOPED_TRACE(std::to_string(left) + " inodes left");
        const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWNS) != 0) {
                // Not root: a user namespace of its own, where it is.
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
                const auto put = [](const char* file, const std::string& text) {
                    std::ofstream(file) << text;
                };
                put("/proc/self/setgroups", "deny");
                put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
                put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", data.c_str(), "tmpfs", 0, "nr_inodes=64,size=1g") != 0) {
                ::_exit(77);
            }
            fs::create_directories(mods);
            // Every inode but `left` taken by files beside the mods folder.
            std::vector<fs::path> fillers;
            for (int i = 0;; i++) {
                const fs::path filler = data / ("filler-" + std::to_string(i));
                const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) break;
                ::close(fd);
                fillers.push_back(filler);
            }
            for (int i = 0; i < left && !fillers.empty(); i++) {
                fs::remove(fillers.back());
                fillers.pop_back();
            }
            for (const fs::path& dropped : {single, package}) {
                const std::vector<std::string> said = install({dropped});
                const std::string expected =
                    std::string(dropped == single ? "Unable to install coolmod.nzm to mod directory: "
                                                  : "Unable to write to mod directory: ") +
                    std::strerror(ENOSPC) + ".";
                if (said != std::vector<std::string>{expected}) {
                    std::fprintf(stderr, "%s said: %s\n", dropped.filename().c_str(),
                                 said.empty() ? "nothing" : said.front().c_str());
                    ::_exit(1);
                }
                if (!mod_files().empty() || !installer_folders().empty()) {
                    std::fprintf(stderr, "%s left files in the mods folder\n", dropped.filename().c_str());
                    ::_exit(1);
                }
            }
        });
        if (child.exited && child.exit_status == 77) GTEST_SKIP() << "no mount namespace to make a small tmpfs in";
        EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    }
    zarnet::mods::initialize_mods();
}

// A file system of `free_space_budget` bytes beside the mods folder's own
// files: the free space is the budget less every file in the folder, so each
// ".new" file written takes its share.
uint64_t free_space_budget = 0;
ModInstaller::FreeSpace budget_free_space(const fs::path& folder) {
    uint64_t used = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) used += e.file_size();
    }
    return {.measured = true, .bytes = used > free_space_budget ? 0 : free_space_budget - used};
}

TEST_F(ModInstallerTest, NothingIsWrittenThatWouldEatIntoTheFreeSpaceMargin) {
    constexpr uint64_t margin = 1 << 20;
    ModInstaller::set_limits({.min_free_space = margin});
    ModInstaller::set_free_space_probe(budget_free_space);
    write_file(mods / "installed.nzm", nzm("installed"));
    const uint64_t installed = fs::file_size(mods / "installed.nzm");
    const fs::path single = drop("single.nzm", nzm("single"));
    const uint64_t single_size = fs::file_size(single);

    // Exactly the margin left after the copy: accepted.
    free_space_budget = installed + single_size + margin;
    ModInstaller::Result result = prepare({single});
    EXPECT_TRUE(result.error_messages.empty());
    ASSERT_EQ(result.pending_installations.size(), 1u);
    std::vector<std::string> none;
    ModInstaller::cancel_mod_installation(result, none);

    // One byte less: refused, with what was needed.
    const auto before = snapshot(data);
    free_space_budget -= 1;
    result = prepare({single});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install single.nzm: it needs 1 MB and 1 MB must "
                                       "stay free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(snapshot(data), before);

    // A batch whose package crosses the margin at its second entry: the copy
    // of the single file and the first entry prepared before it go too.
    const std::string inner_one = nzm("one");
    const std::string inner_two = nzm("two");
    const fs::path package =
        drop("pack.zip", bytes_of(ZipWriter().add("one.nzm", inner_one).add("two.nzm", inner_two)));
    free_space_budget = installed + single_size + inner_one.size() + inner_two.size() + margin - 1;
    result = prepare({single, package});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install pack.zip: it needs 1 MB and 1 MB must "
                                       "stay free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(snapshot(data), before);

    // A large entry states its size in whole megabytes, rounded up.
    ZipWriter padded;
    padded.add("mod.json", manifest("big")).add("zeros.bin", std::string(3 << 20, '\0'));
    const fs::path big = drop("big.zip", bytes_of(ZipWriter().add("big.nzm", bytes_of(padded),
                                                                   zarnet_test::ZipMethod::Deflate)));
    free_space_budget = installed + (2 << 20);
    result = prepare({big});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install big.zip: it needs 4 MB and 1 MB must "
                                       "stay free."});
    EXPECT_EQ(snapshot(data), before);
}

// A package's writes are measured against the free space all at once: the
// message gives what the whole package needs.
TEST_F(ModInstallerTest, NotEnoughFreeSpaceForAPackageGivesAllItNeeds) {
    constexpr uint64_t margin = 1 << 20;
    ModInstaller::set_limits({.min_free_space = margin});
    ModInstaller::set_free_space_probe(budget_free_space);
    const auto padded = [](const std::string& id) {
        return bytes_of(ZipWriter().add("mod.json", manifest(id)).add("pad.bin", std::string(768 << 10, 'p')));
    };
    const fs::path two = drop("two.zip", bytes_of(ZipWriter().add("one.nzm", padded("one")).add("two.nzm", padded("two"))));
    // Room for the first entry and the margin, not for both.
    free_space_budget = margin + (1200 << 10);
    const ModInstaller::Result result = prepare({two});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install two.zip: it needs 2 MB and 1 MB must stay "
                                       "free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A package whose directory says an inner mod holds 1 GiB, in a few hundred
// bytes, on a file system with less room than that: the reader refuses the
// size as damaged before any room is counted or reserved.
TEST_F(ModInstallerTest, ADeclaredSizeTheDataCannotHoldIsDamageNotTooLittleRoom) {
    static int probes = 0;
    probes = 0;
    ModInstaller::set_free_space_probe([](const fs::path&) {
        probes++;
        return ModInstaller::FreeSpace{.measured = true, .bytes = uint64_t{100} << 20};
    });
    static std::vector<std::string> written;
    written.clear();
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep) {
        written.push_back(path.filename().string());
        return 0;
    });
    zarnet_test::ZipWriterEntry forged;
    forged.name = "big.nzm";
    forged.data = nzm("big");
    forged.method = zarnet_test::ZipMethod::Deflate;
    forged.declared_size = uint64_t{1} << 30;
    const fs::path package = drop("forged.zip", bytes_of(ZipWriter().add(forged)));
    ASSERT_LT(fs::file_size(package), 512u);
    const ModInstaller::Result result = prepare({package});
    ASSERT_EQ(result.error_messages.size(), 1u);
    EXPECT_TRUE(result.error_messages[0].starts_with(
        "Failed to install forged.zip to mod directory: damaged entry data: \"big.nzm\": declares 1073741824 bytes, "
        "more than its "))
        << result.error_messages[0];
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A file system whose free space cannot be measured (statvfs fails) is not
// called full: the batch is prepared as usual, with one line saying the
// margin could not be kept.
TEST_F(ModInstallerTest, FreeSpaceThatCannotBeMeasuredIsNotCalledTooLittle) {
    ModInstaller::set_free_space_probe([](const fs::path&) { return ModInstaller::FreeSpace{.error = EOVERFLOW}; });
    const fs::path single = drop("single.nzm", nzm("single"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("one.nzm", nzm("one")).add("two.nzm", nzm("two"))));
    testing::internal::CaptureStderr();
    ModInstaller::Result result = prepare({single, package});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.error_messages.empty()) << result.error_messages[0];
    EXPECT_EQ(result.pending_installations.size(), 3u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("The free space in " + mods.string() + " cannot be measured (" + std::strerror(EOVERFLOW) +
                       "); installing without keeping 512 MB free."),
              std::string::npos)
        << err;
    std::vector<std::string> errors;
    ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"one.nzm", "single.nzm", "two.nzm"}));
}

}  // namespace
