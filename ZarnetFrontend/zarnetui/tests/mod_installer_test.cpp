// The mod installer on a real mods folder in a temporary data folder, with
// archives built by the tests: the messages, packages with native libraries,
// previous versions, commit and rollback, duplicates, and hostile archives
// that must leave the folder (and everything outside it) as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archivers.hpp"
#include "child_process.hpp"
#include "failing_install_step.hpp"
#include "mod_installer_support.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarnet_test::installer_support;
using zarnetui::ModInstaller;
using zarnet_test::ZipWriter;
using zarnet_test::FailingInstallStep;

// Each case is prepared, compared and cancelled on the same mods folder, which is not emptied in
// between. The check for leftovers at the end of each round is therefore also what gives the next
// case a clean start.
TEST_F(ModInstallerTest, EachProblemHasItsMessageAndTheFolderKeepsNoNewFile) {
    ZipWriter broken_inner;
    // The first inner file is 9 bytes long, less than the 22 bytes of a zip's end-of-directory
    // record, so the reader gives up on it at once. The good mod comes after it on purpose: it
    // shows that an inner file that is no zip costs the package that one file and that the entries
    // behind it are still prepared.
    broken_inner.add("broken.lmz", "not a zip").add("good.nzm", nzm("good"));
    fs::create_directories(drops / "a-folder");
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        std::vector<std::string> messages;
        // How many installations stay prepared in spite of the messages. It is 1 for the package
        // with a broken inner pack and 0 for the others, so a new case has to say whether its
        // problem stops the whole batch or one file of it.
        size_t pending;
    };
    // The drop() calls run while this vector is built, so the files of every case are on disk
    // before the first one is prepared. Each case needs file names of its own: a name used twice
    // would leave both cases with the bytes written last. The messages give the full path where a
    // file "is not a mod" and the bare file name elsewhere.
    const std::vector<Case> cases = {
        {"a library given directly refuses the batch",
         {drop("a.nzm", nzm("a")), drop("b.so", "ELF")},
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
          "file(s) directly."},
         0},
        {"a folder",
         {drops / "a-folder"},
         {"a-folder is not a valid zip or mod: it is a folder, and folders are not installed (only mod files and zip "
          "archives of them are)."},
         0},
        {"a text file",
         {drop("notes.txt", "hello")},
         {"notes.txt is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
         0},
        {"a zip without manifest",
         {drop("bare.nzm", bytes_of(ZipWriter().add("readme.txt", "x")))},
         {(drops / "bare.nzm").string() + " is not a mod."},
         0},
        {"an upper-case extension is a package",
         {drop("x.NZM", nzm("x"))},
         {"No mods found in x.NZM."},
         0},
        {"the texture database under .nzm",
         {drop("tp.nzm", bytes_of(ZipWriter().add("LUMIR.JSON", "{}")))},
         {(drops / "tp.nzm").string() + " is not a mod."},
         0},
        {"the texture database under another letter case, which nothing reads",
         {drop("upper.lmz", bytes_of(ZipWriter().add("LUMIR.JSON", "{}")))},
         {(drops / "upper.lmz").string() + " is not a mod."},
         0},
        {"the texture database in a folder",
         {drop("deep.lmz", bytes_of(ZipWriter().add("sub/lumir.json", "{}")))},
         {(drops / "deep.lmz").string() + " is not a mod."},
         0},
        {"a manifest that does not parse beats the texture database",
         {drop("both.lmz", bytes_of(ZipWriter().add("mod.json", "{").add("lumir.json", "{}")))},
         {"Unable to install both.lmz: Failed to parse mod's mod.json (parse error at line 1, column 2: syntax error "
          "while parsing object key - unexpected end of input; expected string literal)."},
         0},
        {"an incomplete manifest",
         {drop("noid.nzm", bytes_of(ZipWriter().add("mod.json", R"({"game_id":"installer-test"})")))},
         {"Unable to install noid.nzm: Missing required field in mod.json (id)."},
         0},
        {"a broken inner pack beside a good mod",
         {drop("pack.zip", bytes_of(broken_inner))},
         {"Invalid mod (broken.lmz) in pack.zip: not a zip archive: shorter than an end-of-directory record."},
         1},
        {"a package of only a library",
         {drop("lib.zip", bytes_of(ZipWriter().add("lib.so", "ELF")))},
         {"No mods found in lib.zip."},
         0},
        {"an empty package", {drop("empty.zip", bytes_of(ZipWriter()))}, {"No mods found in empty.zip."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare(c.paths);
        // The whole vector is compared, so a second message for the same problem fails the case as
        // much as a missing one. The batch of a.nzm and b.so shows why that matters: two files are
        // given and one message answers for both.
        EXPECT_EQ(result.error_messages, c.messages);
        EXPECT_EQ(result.pending_installations.size(), c.pending);
        // The vector starts with a line in it to show that the rollback empties what it is handed
        // before it reports. A caller may thus reuse one vector for several calls without showing
        // old messages again.
        std::vector<std::string> errors{"stale"};
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        // GoogleTest evaluates what is streamed after an assertion when the assertion fails and
        // not otherwise, so front() is not called on an empty vector here. The same form is used
        // throughout these tests to name the first unexpected file or message.
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Archives as an archiver set to Deflate64 (or a password) writes them: a mod
// with a file the program reads and the zip reader cannot decode is refused
// with the file, the entry and what to do, and nothing of it (nor of the
// package holding it) is left prepared; entries nobody reads may be packed
// any way. The files a content type reads are its own to name (a stand-in
// here, "pack.json" with "*.img"; the texture packs' are the renderer's).
TEST_F(ModInstallerTest, ModsWithFilesThisProgramCannotReadAreRefusedWithTheReason) {
    using zarnet_test::deflate64_entry;
    using zarnet_test::encrypted_entry;
    // A content type stays registered for the life of the process, since TearDown() does not take
    // it back. The function-local static makes the registration happen once even if the test is
    // repeated in one process, and tests that run later see the type as well.
    static const bool registered = [] {
        zarnet::mods::ModContentType pack;
        pack.content_filename = "pack.json";
        // Asked by entry name, this makes "textures/a.img" a file the program reads. It counts in
        // a mod that holds the marker "pack.json": the case without the marker has an equally
        // unreadable "a.img" and is accepted.
        pack.reads_entry = [](std::string_view name) { return name.ends_with(".img"); };
        zarnet::mods::register_mod_content_type(pack);
        return true;
    }();
    ASSERT_TRUE(registered);
    // Takes whole entries instead of name and data, because the entries of one archive differ here
    // in how they are packed: one can be stored, the next Deflate64 and a third encrypted.
    const auto bytes_with = [](std::initializer_list<zarnet_test::ZipWriterEntry> entries) {
        ZipWriter zip;
        for (const zarnet_test::ZipWriterEntry& e : entries) zip.add(e);
        return bytes_of(zip);
    };
    // Leaves the entry's packing at the writer's default, which the reader can decode. In each
    // archive below the entries made by deflate64_entry or encrypted_entry are thus the ones in
    // question.
    const auto stored = [](const char* name, std::string data) {
        zarnet_test::ZipWriterEntry e;
        e.name = name;
        e.data = std::move(data);
        return e;
    };
    // The two halves of the Deflate64 message. The one for m.nzm comes out as: Unable to install
    // m.nzm: "mod.json" is packed with Deflate64 (compression method 9), which this program cannot
    // read; re-pack it with ordinary deflate. The encrypted cases are written out because their
    // advice differs.
    const std::string cannot = ", which this program cannot read; re-pack it with ordinary deflate.";
    const std::string deflate64 = " is packed with Deflate64 (compression method 9)";
    struct Case {
        const char* what;
        fs::path path;
        std::vector<std::string> messages;
        size_t pending;
    };
    // The pairs matter more than the single cases. A Deflate64 "thumb.png" refuses a mod while an
    // encrypted "preview.png" does not, because the program reads the first and not the second. In
    // m.nzm both entries are unreadable and one message names the manifest. Entry names are quoted
    // as the archive spells them, so "./mod.json" keeps its dot.
    const std::vector<Case> cases = {
        {"a mod packed all in Deflate64",
         drop("m.nzm", bytes_with({deflate64_entry("mod.json", manifest("m")), deflate64_entry("thumb.png", "png")})),
         {"Unable to install m.nzm: \"mod.json\"" + deflate64 + cannot},
         0},
        {"a good mod packed in Deflate64 inside a package",
         drop("package.zip", bytes_with({deflate64_entry("good.nzm", nzm("good"))})),
         {"Unable to install package.zip: \"good.nzm\"" + deflate64 + cannot},
         0},
        {"a stored manifest with a Deflate64 thumbnail",
         drop("thumb.nzm", bytes_with({stored("mod.json", manifest("thumb")), deflate64_entry("thumb.png", "png")})),
         {"Unable to install thumb.nzm: \"thumb.png\"" + deflate64 + cannot},
         0},
        {"an encrypted manifest",
         drop("locked.nzm", bytes_with({encrypted_entry("mod.json", manifest("locked"))})),
         {"Unable to install locked.nzm: \"mod.json\" is encrypted, which this program cannot read; re-pack it "
          "without a password."},
         0},
        {"a content type's file in Deflate64",
         drop("pack.nzm", bytes_with({stored("mod.json", manifest("pack")), stored("pack.json", "{}"),
                                      deflate64_entry("textures/a.img", "img")})),
         {"Unable to install pack.nzm: \"textures/a.img\"" + deflate64 + cannot},
         0},
        {"a content type's file without its marker",
         drop("unmarked.nzm", bytes_with({stored("mod.json", manifest("unmarked")), deflate64_entry("a.img", "img")})),
         {},
         1},
        {"a manifest named as bsdtar on \".\" names it",
         drop("dotted.nzm", bytes_with({stored("./", ""), deflate64_entry("./mod.json", manifest("dotted"))})),
         {"Unable to install dotted.nzm: \"./mod.json\"" + deflate64 + cannot},
         0},
        {"a package's mod named so",
         drop("dotted.zip", bytes_with({deflate64_entry("./inner.nzm", nzm("inner"))})),
         {"Unable to install dotted.zip: \"./inner.nzm\"" + deflate64 + cannot},
         0},
        {"a mod of a package whose code cannot be read takes back what the package prepared",
         drop("several.zip",
              bytes_with({stored("first.nzm", nzm("first")), stored("lib.so", "ELF"),
                          stored("inner.nzm", bytes_with({stored("mod.json", manifest("inner")),
                                                          encrypted_entry("mod_binary.bin", "code")}))})),
         {"Unable to install inner.nzm from several.zip: \"mod_binary.bin\" is encrypted, which this program cannot "
          "read; re-pack it without a password."},
         0},
        {"a library of a package",
         drop("libs.zip", bytes_with({stored("a.nzm", nzm("a")), deflate64_entry("lib.so", "ELF")})),
         {"Unable to install libs.zip: \"lib.so\"" + deflate64 + cannot},
         0},
        {"entries nobody reads",
         drop("notes.nzm", bytes_with({stored("mod.json", manifest("notes")), deflate64_entry("readme.txt", "r"),
                                       encrypted_entry("preview.png", "p")})),
         {},
         1},
        {"package entries nobody reads",
         drop("extras.zip", bytes_with({deflate64_entry("readme.txt", "r"), stored("extra.nzm", nzm("extra"))})),
         {},
         1},
        {"a zip of a loose mod folder installs nothing, as before",
         drop("loose.zip", bytes_with({deflate64_entry("loose/mod.json", manifest("loose")),
                                       deflate64_entry("loose/thumb.png", "png")})),
         {"No mods found in loose.zip."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare({c.path});
        EXPECT_EQ(result.error_messages, c.messages);
        // For several.zip this is 0 although first.nzm was good and came first: an entry that
        // cannot be decoded withdraws everything its package had prepared. That is stricter than
        // an inner file that is no zip at all, which leaves its good neighbours pending.
        EXPECT_EQ(result.pending_installations.size(), c.pending);
        // Before any rollback: a refused mod left nothing in the folder.
        EXPECT_EQ(prepared_files().size(), c.pending);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(mod_files().empty());
        // Checked after the rollback because an accepted mod keeps the installer's folder in use
        // until it is committed or cancelled. In the cases with one pending mod, the cancel is
        // what removes it.
        EXPECT_TRUE(installer_folders().empty());
    }
}

// Covers the three ways a version is met: the listed one dropped, a newer one dropped, and the
// listed one inside a package. The message for the packaged file names the inner file and leaves
// the package out.
TEST_F(ModInstallerTest, DeprecatedModsAreIgnoredWithTheReason) {
    // The registration outlives this test, as TearDown() does not undo it. It therefore uses an id
    // of its own: with an id such as "a" or "coolmod", tests that run later in the same process
    // would find their mods ignored.
    zarnet::mods::register_deprecated_mod("installer-old", zarnet::mods::DeprecationStatus::UninstallAdvised,
                                          {1, 0, 0, ""});
    ZipWriter package;
    package.add("inner-old.nzm", nzm("installer-old"));
    // nzm() gives version 1.0.0 unless told otherwise, so old.nzm and inner-old.nzm match the
    // registered version and newer.nzm with 2.0.0 does not. The three files share one id, which is
    // normally refused within a batch, yet no message says so here: an ignored file does not count
    // as a second copy of the mod.
    const ModInstaller::Result result =
        prepare({drop("old.nzm", nzm("installer-old")), drop("newer.nzm", nzm("installer-old", "2.0.0")),
                 drop("pack.zip", bytes_of(package))});
    EXPECT_EQ(result.error_messages,
              (std::vector<std::string>{
                  "Ignoring old.nzm for installation. This mod is known to cause issues. Please uninstall it",
                  "Ignoring inner-old.nzm for installation. This mod is known to cause issues. Please uninstall it"}));
    ASSERT_EQ(result.pending_installations.size(), 1u);
    EXPECT_EQ(result.pending_installations[0].mod_version.to_string(), "2.0.0");
}

// Follows a batch through both halves: after prepare the mods folder still holds what it held and
// the new files wait in the installer's folder, and after the commit the places are changed over.
TEST_F(ModInstallerTest, SingleFilesAndTexturePacksArePreparedThenCommitted) {
    // The file in place is not a readable mod. The question about overwriting depends on something
    // being there under that name, not on whether it could be loaded.
    write_file(mods / "a.nzm", "previous a");
    const std::string tp = bytes_of(ZipWriter().add("lumir.json", "{}"));
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a", "1.2.3")), drop("pack.lmz", tp)});
    ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
    ASSERT_EQ(result.pending_installations.size(), 2u);
    const ModInstaller::Installation& a = result.pending_installations[0];
    EXPECT_EQ(a.mod_id, "a");
    EXPECT_EQ(a.display_name, "Mod a");
    EXPECT_EQ(a.mod_version.to_string(), "1.2.3");
    EXPECT_EQ(a.mod_file, mods / "a.nzm");
    EXPECT_TRUE(a.needs_overwrite_confirmation);
    // A texture pack without a manifest has nothing to state its identity, so the id and the shown
    // name both come from the file name without its extension, "pack", and the version is 0.0.0.
    // Renaming such a file therefore changes which mod it is.
    const ModInstaller::Installation& pack = result.pending_installations[1];
    EXPECT_EQ(pack.mod_id, "pack");
    EXPECT_EQ(pack.display_name, "pack");
    EXPECT_EQ(pack.mod_version.to_string(), "0.0.0");
    EXPECT_FALSE(pack.needs_overwrite_confirmation);
    // mod_files() leaves the installer's folders out and prepared_files() looks in them alone, so
    // these two checks together show that the copies exist and that none of them is at its final
    // place yet.
    EXPECT_EQ(mod_files(), std::vector<std::string>{"a.nzm"});
    EXPECT_EQ(prepared_files(), (std::vector<std::string>{"a.nzm", "pack.lmz"}));

    // As with the rollback, the commit is handed a vector that already has a line in it and must
    // return it empty when it succeeds.
    std::vector<std::string> errors{"stale"};
    ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"a.nzm", "pack.lmz"}));
    EXPECT_TRUE(installer_folders().empty());
    // Compared with the bytes that were dropped: a mod is installed as the very file it was and is
    // not packed again on the way.
    EXPECT_EQ(read_file(mods / "a.nzm"), nzm("a", "1.2.3"));
    EXPECT_EQ(read_file(mods / "pack.lmz"), tp);
}

// A library carries no manifest and so cannot be an installation of its own. It is attached to the
// first mod of its package, which makes that mod's question and its commit cover both files.
TEST_F(ModInstallerTest, APackageLibraryGoesWithItsFirstModInEitherOrder) {
    for (bool library_first : {false, true}) {
        SCOPED_TRACE(library_first ? "library first" : "library last");
        // The folder is made anew for each order. The mods installed by the first round would
        // otherwise be found in place by the second, and the mod without a library would then ask
        // before overwriting, which the checks below say it does not.
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "lib.so", "old library");
        ZipWriter zip;
        // The library is packed with Deflate when it comes first and with Zstd when it comes last,
        // so the two rounds also run two decoders. With the library last, the first mod is already
        // prepared when the library is met, and the library still has to be added to it.
        if (library_first) zip.add("lib.so", "new library", zarnet_test::ZipMethod::Deflate);
        zip.add("one.nzm", nzm("one"), zarnet_test::ZipMethod::Deflate).add("two.nzm", nzm("two"));
        if (!library_first) zip.add("lib.so", "new library", zarnet_test::ZipMethod::Zstd);
        const ModInstaller::Result result = prepare({drop("package.zip", bytes_of(zip))});
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        ASSERT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(result.pending_installations[0].mod_id, "one");
        // The path is the library's final place in the mods folder, not that of its prepared copy.
        // It can be compared with what is installed now, which is how the installation knows that
        // it would replace something.
        EXPECT_EQ(result.pending_installations[0].additional_files, std::vector<fs::path>{mods / "lib.so"});
        // The mod is new but its library is not: it asks.
        EXPECT_TRUE(result.pending_installations[0].needs_overwrite_confirmation);
        EXPECT_TRUE(result.pending_installations[1].additional_files.empty());
        EXPECT_FALSE(result.pending_installations[1].needs_overwrite_confirmation);

        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(mod_files(), (std::vector<std::string>{"lib.so", "one.nzm", "two.nzm"}));
        EXPECT_EQ(read_file(mods / "lib.so"), "new library");
        EXPECT_EQ(read_file(mods / "one.nzm"), nzm("one"));
    }
}

// The scan reads only the top of the mods folder: a package's files go there
// by their own names, whichever folder of the archive holds them and
// whatever the mods folder holds under that folder's name (nothing is made,
// entered or followed there, a link out included).
TEST_F(ModInstallerTest, FilesInFoldersOfAPackageGoToTheTopOfTheModsFolder) {
    struct Case {
        const char* what;
        const char* folder;  // made in the mods folder first; empty: none
        bool link_out;       // the folder is a link to a folder outside
    };
    const Case cases[] = {{"no such folder", "", false},
                          {"a folder of that name", "x", false},
                          {"a link of that name leading out", "x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        // A writer that joined "x/a.nzm" to the mods folder would pass through this link and leave
        // a.nzm in the folder outside. The check that the outside folder is empty at the end of
        // the round is there to catch that.
        if (c.link_out) fs::create_directory_symlink(outside, mods / c.folder);
        else if (*c.folder != '\0') fs::create_directories(mods / c.folder);
        ZipWriter zip;
        // The archive has a folder entry, a mod one level down, a texture pack two levels down and
        // a library. They end up side by side as a.nzm, b.lmz and lib.so, and "x/" itself produces
        // neither a file nor a message.
        zip.add("x/", "").add("x/a.nzm", nzm("a")).add("x/y/b.lmz", bytes_of(ZipWriter().add("lumir.json", "{}")));
        zip.add("x/lib.so", "ELF");
        const ModInstaller::Result result = prepare({drop("nested.zip", bytes_of(zip))});
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        ASSERT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(result.pending_installations[0].mod_file, mods / "a.nzm");
        EXPECT_EQ(result.pending_installations[0].additional_files, std::vector<fs::path>{mods / "lib.so"});
        EXPECT_EQ(result.pending_installations[1].mod_file, mods / "b.lmz");
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(read_file(mods / "a.nzm"), nzm("a"));
        EXPECT_EQ(read_file(mods / "lib.so"), "ELF");
        EXPECT_TRUE(fs::is_regular_file(mods / "b.lmz"));
        // The folder that was there before stays and stays empty: the package neither fills it nor
        // removes it. In the link case this looks through the link, so it tests the outside
        // folder.
        if (*c.folder != '\0') EXPECT_TRUE(fs::is_empty(mods / c.folder));
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

// Two entries of one package that would take one file name: the second is
// refused, naming both, whatever folders or "." components they come with.
TEST_F(ModInstallerTest, ASecondEntryOfOneFileNameIsRefusedNamingBoth) {
    // The mods in these archives have different ids ("one" and "two"), so it is the file name
    // alone that brings the refusal. The message repeats both entry names as the archive has them,
    // "./sub/x.nzm" included, since the bare file name would not tell the two apart.
    struct Case {
        const char* what;
        ZipWriter zip;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"mods in two folders", ZipWriter().add("a/x.nzm", nzm("one")).add("b/x.nzm", nzm("two")),
         "Refused b/x.nzm in twice.zip: a/x.nzm has the same file name."},
        {"a mod at the top and in a folder", ZipWriter().add("x.nzm", nzm("one")).add("./sub/x.nzm", nzm("two")),
         "Refused ./sub/x.nzm in twice.zip: x.nzm has the same file name."},
        {"libraries", ZipWriter().add("a.nzm", nzm("a")).add("v1/lib.so", "one").add("v2/lib.so", "two"),
         "Refused v2/lib.so in twice.zip: v1/lib.so has the same file name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is written here, inside the loop, so every case can use the name twice.zip
        // that its message expects; each round overwrites the archive of the round before.
        ModInstaller::Result result = prepare({drop("twice.zip", bytes_of(c.zip))});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Packages and mods as users make them, with the archivers themselves: a
// folder of a mod and a texture pack zipped with `zip -r Pack.zip Pack/`
// from outside it, or with bsdtar on "." inside it, whose inner mod and pack
// were made with bsdtar on "." as well. Each installs at the top of the mods
// folder, beside a folder "Pack" the user may have, and the scan lists both
// (the texture pack by the stand-in for the renderer's content type).
TEST_F(ModInstallerTest, PackagesAsArchiversMakeThemInstallWhereTheScanReadsThem) {
    zarnet::mods::register_game("installer-test");
    // The working tree lies under the test's root and is removed with it by TearDown(), while
    // staying out of the data folder that the installer and the scan use.
    const fs::path work = root / "work";
    zarnet_test::write_tree(work / "coolmod", {{"mod.json", manifest("coolmod")}, {"mod_syms.bin", "symbols"},
                                               {"mod_binary.bin", "code"}, {"notes/readme.txt", "hi"}});
    zarnet_test::write_tree(work / "hd", {{"lumir.json", "{}"}, {"tex/0000000000000001.png", "png"}});
    // The order of these steps matters. The inner mod and pack have to be in "Pack" before that
    // folder is zipped, and the two outer archives are written to the drops folder so that neither
    // becomes an entry of the other.
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "coolmod", work / "Pack" / "coolmod.nzm"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "hd", work / "Pack" / "hd.lmz"));
    zarnet_test::write_tree(work / "Pack", {{"readme.txt", "Put these in your mods folder."}});
    ASSERT_TRUE(zarnet_test::zip_folder_from_outside(work / "Pack", drops / "Pack.zip"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "Pack", drops / "PackDot.zip"));
    // The archivers' own output, read before anything is installed. The installed files are
    // compared with these bytes because an archiver's file cannot be predicted the way the bytes
    // from ZipWriter can.
    const std::string coolmod = read_file(work / "Pack" / "coolmod.nzm");
    const std::string hd = read_file(work / "Pack" / "hd.lmz");

    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        bool pack_folder;  // the mods folder already holds a folder "Pack"
    };
    const Case cases[] = {
        {"zip -r from outside", {drops / "Pack.zip"}, false},
        {"zip -r beside a folder of that name", {drops / "Pack.zip"}, true},
        {"bsdtar on \".\"", {drops / "PackDot.zip"}, false},
        {"the mod and the pack given directly", {work / "Pack" / "coolmod.nzm", work / "Pack" / "hd.lmz"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        if (c.pack_folder) fs::create_directories(mods / "Pack");
        const ModInstaller::Result result = prepare(c.paths);
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        // In the archivers' order, which is the folder's.
        std::map<std::string, std::string> pending;
        for (const auto& p : result.pending_installations) pending[p.mod_id] = p.display_name;
        EXPECT_EQ(pending, (std::map<std::string, std::string>{{"coolmod", "Mod coolmod"}, {"hd", "hd"}}));
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        std::vector<std::string> expected{"coolmod.nzm", "hd.lmz"};
        // mod_files() returns names in the byte order of the snapshot's map. The capital P of
        // "Pack" (0x50) sorts before the small c of "coolmod.nzm" (0x63), so the folder belongs at
        // the front of the expected list.
        if (c.pack_folder) expected.insert(expected.begin(), "Pack");
        EXPECT_EQ(mod_files(), expected);
        EXPECT_EQ(read_file(mods / "coolmod.nzm"), coolmod);
        EXPECT_EQ(read_file(mods / "hd.lmz"), hd);

        zarnet::mods::scan_mods();
        std::vector<std::string> listed;
        for (const auto& mod : zarnet::mods::get_all_mod_details("installer-test")) listed.push_back(mod.mod_id);
        EXPECT_EQ(listed, (std::vector<std::string>{"coolmod", "hd"}));
        // The user's empty folder "Pack" is no mod, so an entry about it among the scan's errors
        // is accepted. An error about any other path fails the test, with the text the program
        // would give for it.
        for (const auto& failure : zarnet::mods::get_scan_errors()) {
            if (failure.mod_path.filename() != "Pack") ADD_FAILURE() << zarnet::mods::describe_open_failure(failure);
        }
        zarnet::mods::close_mods();
    }
}

// Files named as the installer once named its own (".new", ".old") are the
// user's: prepared, rolled back or committed, a batch leaves them, and what
// a link among them leads to, as they were.
TEST_F(ModInstallerTest, FilesNamedAsEarlierPreparedCopiesAreTheUsers) {
    // Both rounds aim at a.nzm and b.nzm, once by two dropped files and once by a package, because
    // the two ways prepare their copies separately and either could disturb the user's files.
    for (bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "single file");
        write_file(outside / "victim", "keep me");
        write_file(mods / "a.nzm.new", "mine");
        write_file(mods / "a.nzm.old", "my backup");
        // If a copy were written to b.nzm.new, it would go through the link and replace the text
        // of the file outside. snapshot() records a link by its target and not by the content
        // behind it, which is why that file is read on its own at the end.
        fs::create_symlink(outside / "victim", mods / "b.nzm.new");
        const auto before = snapshot(mods);
        const std::vector<fs::path> paths =
            package ? std::vector<fs::path>{drop("p.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")).add("b.nzm", nzm("b"))))}
                    : std::vector<fs::path>{drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))};
        ModInstaller::Result result = prepare(paths);
        EXPECT_TRUE(result.error_messages.empty());
        EXPECT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(prepared_files(), (std::vector<std::string>{"a.nzm", "b.nzm"}));
        EXPECT_EQ(snapshot(mods).size(), before.size() + 6) << "the installer's folder, owner, new/ with two, old/";
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_EQ(snapshot(mods), before);
        // The same paths are prepared a second time after the rollback, so this also shows that a
        // cancelled batch leaves nothing that hinders the next one.
        EXPECT_TRUE(install(paths).empty());
        // The expected state is the earlier one with two names set. Any other difference, such as
        // a user's file removed or a leftover beside the mods, makes the maps unequal.
        std::map<std::string, std::string> after = before;
        after["a.nzm"] = nzm("a");
        after["b.nzm"] = nzm("b");
        EXPECT_EQ(snapshot(mods), after);
        EXPECT_EQ(read_file(outside / "victim"), "keep me");
        // The next round creates the link b.nzm.new again, and create_symlink throws when the name
        // exists, so the folder has to be emptied first.
        fs::remove_all(mods);
        fs::create_directories(mods);
    }
}

// A user's own "coolmod.nzm.old" (a backup of 0.9) and "coolmod.nzm.new"
// beside an installed Cool Mod survive an update that asked only about Cool
// Mod, and a refused drop of "coolmod.nzm" installs nothing and leaves them
// too; the scan never takes them for mods.
TEST_F(ModInstallerTest, TheUsersOldAndNewFilesSurviveAnUpdateAndARefusedDrop) {
    write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0"));
    write_file(mods / "coolmod.nzm.old", "my backup of 0.9");
    write_file(mods / "coolmod.nzm.new", "notes");
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    // Reads both of the user's files together, so that after each step one comparison covers the
    // pair.
    const auto users = [this] {
        return std::make_pair(read_file(mods / "coolmod.nzm.old"), read_file(mods / "coolmod.nzm.new"));
    };
    const auto expected = std::make_pair(std::string("my backup of 0.9"), std::string("notes"));

    // overwrite() also checks that the update asked first. Its ASSERT lines leave that helper and
    // not this test, so the checks that follow still run if it fails.
    overwrite(prepare({drop("coolmod.nzm", nzm("coolmod", "1.1.0"))}));
    EXPECT_EQ(users(), expected);
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.1.0"}}));

    // The drop has the right name and no manifest. It overwrites the earlier file in the drops
    // folder, and the installed 1.1.0 must remain because the batch is refused before anything is
    // moved.
    EXPECT_EQ(install({drop("coolmod.nzm", bytes_of(ZipWriter().add("readme.txt", "not a mod")))}),
              std::vector<std::string>{(drops / "coolmod.nzm").string() + " is not a mod."});
    EXPECT_EQ(users(), expected);
    EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "1.1.0"));
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"coolmod.nzm", "coolmod.nzm.new", "coolmod.nzm.old"}));
    EXPECT_TRUE(installer_folders().empty());
}

// The installed mod is a folder with a read-only subfolder in it. Moving the whole folder aside
// works, but deleting it does not, because removing keep.txt needs write permission on the folder
// that holds it. The update must then count as done, report the leftover separately, and neither
// the scan nor later installs may trip over it.
TEST_F(ModInstallerTest, APreviousVersionThatCannotBeRemovedNeitherLoadsNorBlocks) {
    // The saver works in a thread of its own, and a forked child has just the thread that forked.
    // It is stopped before the child is started, so the child does not inherit a half-finished
    // save.
    zarnet::mods::stop_mod_saver();
    // The protected folder is one level down on purpose. Moving a directory to another parent
    // needs write permission on that directory itself, so a read-only coolmod.nzm would already
    // fail at going aside, which is a different failure from the one tested here.
    fs::create_directories(mods / "coolmod.nzm" / "ro");
    write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
    write_file(mods / "coolmod.nzm" / "ro" / "keep.txt", "x");
    const fs::path second = drop("coolmod.nzm", nzm("coolmod", "2.0.0"));
    // Both updates must be called coolmod.nzm to land on the same place, so the third version gets
    // a folder of its own beside the second.
    const fs::path third = drops / "third" / "coolmod.nzm";
    fs::create_directories(third.parent_path());
    write_file(third, nzm("coolmod", "3.0.0"));
    // Permission bits do not stop root, so the child runs as an ordinary user and everything it
    // touches has to belong to that user first. lchown changes a link and not what it points to,
    // and the iterator does not visit the root folder itself, which is why that is changed
    // separately below.
    if (::geteuid() == 0) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
            ASSERT_EQ(::lchown(e.path().c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
        }
        ASSERT_EQ(::chown(root.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    // Read and execute let the folder be listed and entered, while the missing write bit keeps its
    // file from being deleted. It is set last because keep.txt could not be created in the folder
    // afterwards by a user other than root.
    fs::permissions(mods / "coolmod.nzm" / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // The work happens in another process, where a failed GoogleTest assertion would not reach the
    // parent's result. The child therefore collects its failures as lines of text and returns
    // them, and the parent judges it by its exit status.
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        std::string failures;
        const auto expect = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        // Each look at the versions also requires a scan without errors. The old copy has the same
        // id as the new one, so if the scan read it where it lies now, it would show up here as a
        // duplicate.
        const auto versions = [&] {
            const auto found = listed();
            expect(zarnet::mods::get_scan_errors().empty(), "the scan refused a mod");
            return found;
        };
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "1.0.0"}}, "1.0.0 is not listed");
        const ModInstaller::Result update = prepare({second});
        std::vector<std::string> errors, leftovers;
        // This form of the commit keeps two kinds of message apart. errors is for files that were
        // not installed and must be empty, while leftovers tells of an old copy that could not be
        // deleted after the new one was put in place.
        ModInstaller::finish_mod_installation(update, errors, leftovers);
        expect(errors.empty(), "the update failed: " + (errors.empty() ? "" : errors.front()));
        const std::vector<fs::path> folders = installer_folders();
        expect(folders.size() == 1, "no installer's folder kept");
        // A wrong number of folders has been noted just above, so the message is built when there
        // is exactly one folder to name and folders[0] is valid.
        if (folders.size() == 1) {
            const std::string said = "Installed coolmod.nzm, but the previous coolmod.nzm could not be removed (\"" +
                                     (folders[0] / "old" / "coolmod.nzm" / "ro" / "keep.txt").string() + "\": " +
                                     std::strerror(EACCES) + "); it is not loaded, and the next start tries again.";
            expect(leftovers == std::vector<std::string>{said},
                   "said: " + (leftovers.empty() ? std::string("nothing") : leftovers.front()));
        }
        expect(read_file(mods / "coolmod.nzm") == nzm("coolmod", "2.0.0"), "2.0.0 is not in place");
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "2.0.0"}}, "2.0.0 is not listed alone");
        // The next update, and the next start, beside it.
        const std::vector<std::string> next = install({third});
        expect(next.empty(), "the next update failed: " + (next.empty() ? "" : next.front()));
        zarnet::mods::initialize_mods();
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "3.0.0"}}, "3.0.0 is not listed alone");
        expect(mod_files() == std::vector<std::string>{"coolmod.nzm"}, "other files in the mods folder");
        // The list is compared with the one from before the third version: that update's own
        // folder has gone again and the stuck one is still there under the same name, even after
        // the start in between tried to remove it.
        expect(installer_folders() == folders, "the leftover moved or went");
        return failures;
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    // Back in the parent, the missing write permission is granted. The next start can then finish
    // the deletion, which shows that the leftover is kept for a retry and not forgotten.
    fs::permissions(installer_folders().at(0) / "old" / "coolmod.nzm" / "ro", fs::perms::owner_all);
    zarnet::mods::initialize_mods();
    EXPECT_TRUE(installer_folders().empty()) << "a start that can remove it does";
}

// "a.nzm" holds X 2.0.0, which loads, and "b.nzm" X 1.0.0, which the scan
// refuses as a duplicate: an "a.nzm" holding another mod would let X 1.0.0
// load unasked, so it is refused naming it, dropped or in a package; and so
// when the copy holding X is refused for a reason of its own. A file whose
// id no other copy waits for is replaced after the question, as before.
TEST_F(ModInstallerTest, AnInstallThatWouldLetARefusedCopyLoadIsRefused) {
    nlohmann::json other_game = nlohmann::json::parse(manifest("x", "X", "2.0.0"));
    // The file keeps the id x and the version 2.0.0 and changes its game, so the scan refuses it
    // for a reason that has nothing to do with b.nzm.
    other_game["game_id"] = "another-game";
    struct Case {
        const char* what;
        std::string holder;  // a.nzm's bytes
        bool packaged;
        // The text after "Unable to install a.nzm" and, for a package, " from P.zip". The file in
        // the way is named with its version, so the user can tell which of the two copies to
        // remove.
        std::string refusal;  // empty: it asks and installs
    };
    const std::string refusal = "\"b.nzm\" (version 1.0.0) has the same id (x) as the mod it replaces, and would be "
                                "loaded in its place; remove the one you do not want.";
    const std::vector<Case> cases = {
        {"the loaded copy", nzm("x", "2.0.0"), false, refusal},
        {"the loaded copy, from a package", nzm("x", "2.0.0"), true, refusal},
        {"a copy refused for another game", bytes_of(ZipWriter().add("mod.json", other_game.dump())), false, refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "a.nzm", c.holder);
        write_file(mods / "b.nzm", nzm("x", "1.0.0"));
        // What loads is taken from the scan instead of being written into each case. The test then
        // asks for no change in it, whichever copy the scan picks.
        const auto loaded = listed();
        const auto before = snapshot(mods);
        // The new mod has an id that nothing installed has, so it is no duplicate itself. The
        // trouble lies in what it would remove: with a.nzm gone, b.nzm would be the one copy of x
        // left, and it would load without the user having asked for it.
        const std::string y = nzm("y", "1.0.0");
        const fs::path path = c.packaged ? drop("P.zip", bytes_of(ZipWriter().add("a.nzm", y))) : drop("a.nzm", y);
        const ModInstaller::Result result = prepare({path});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{"Unable to install a.nzm" +
                                                                  std::string(c.packaged ? " from P.zip" : "") + ": " +
                                                                  c.refusal});
        EXPECT_TRUE(result.pending_installations.empty());
        EXPECT_TRUE(installer_folders().empty());
        // No rollback is called before this: a refused file must leave the mods folder as it was
        // when prepare returns, the installer's own folder included, since snapshot() would list
        // that too.
        EXPECT_EQ(snapshot(mods), before);
        EXPECT_EQ(listed(), loaded);
    }
    // Without another copy of X: the question, then Y in a.nzm's place.
    fs::remove(mods / "b.nzm");
    write_file(mods / "a.nzm", nzm("x", "2.0.0"));
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"x", "2.0.0"}}));
    // A file may be replaced by one of another id once the user has agreed. The mod x then goes
    // from the list and y takes its place under the same file name.
    overwrite(prepare({drop("a.nzm", nzm("y", "1.0.0"))}));
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"y", "1.0.0"}}));
}

// The first file of the batch keeps the name; the other is refused, naming
// both, whichever of a dropped file and a package entry comes first.
TEST_F(ModInstallerTest, TwoFilesForOnePlaceInOneBatchDoNotOverwriteEachOther) {
    // The three files have the ids a, b and c, so they clash by file name and not as copies of one
    // mod. In the messages a dropped file is given by its full path and a package's entry as
    // "mods/a.nzm in p.zip".
    const fs::path single = drop("a.nzm", nzm("a", "1.0.0"));
    const fs::path package = drop("p.zip", bytes_of(ZipWriter().add("mods/a.nzm", nzm("b", "2.0.0"))));
    const fs::path other = drop("q.zip", bytes_of(ZipWriter().add("a.nzm", nzm("c", "3.0.0"))));
    struct Case {
        std::vector<fs::path> paths;
        std::string message;
        std::string kept;
    };
    const Case cases[] = {
        {{single, package}, "Refused mods/a.nzm in p.zip: " + single.string() + " has the same file name.",
         nzm("a", "1.0.0")},
        {{package, single}, "Refused " + single.string() + ": mods/a.nzm in p.zip has the same file name.",
         nzm("b", "2.0.0")},
        {{package, other}, "Refused a.nzm in q.zip: mods/a.nzm in p.zip has the same file name.",
         nzm("b", "2.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ModInstaller::Result result = prepare(c.paths);
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        ASSERT_EQ(result.pending_installations.size(), 1u);
        ASSERT_EQ(installer_folders().size(), 1u);
        // The message alone would not show whether the refused file had already written over the
        // first one's prepared copy. The bytes do, as each of the three has a different id and
        // version.
        EXPECT_EQ(read_file(installer_folders()[0] / "new" / "a.nzm"), c.kept);
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        // is_empty() is stricter than an empty mod_files(), because it also fails when an
        // installer's folder is left behind.
        EXPECT_TRUE(fs::is_empty(mods));
    }
}

// Two files of one mod id in one batch would leave two files of one id.
TEST_F(ModInstallerTest, TwoFilesOfOneModInOneBatchAreRefused) {
    // The names a.nzm and a_v2.nzm differ, so the check on file names lets both through and the
    // shared id has to be noticed by itself. Different versions do not excuse it. The message
    // gives both bare names, leaving out that one came from p.zip.
    const ModInstaller::Result result =
        prepare({drop("a.nzm", nzm("a", "1.0.0")), drop("p.zip", bytes_of(ZipWriter().add("a_v2.nzm", nzm("a", "2.0.0"))))});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"a.nzm and a_v2.nzm are the same mod (a); install only one of them."});
}

// Both files of the batch fail, each in its own way and at its own step. The commit must go on to
// the second after the first has failed, and report one message for each in the order of the
// batch.
TEST_F(ModInstallerTest, CommitFailuresKeepThePreviousFile) {
    write_file(mods / "a.nzm", "previous a");
    write_file(mods / "b.nzm", "previous b");
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))});
    ASSERT_TRUE(result.error_messages.empty());
    ASSERT_EQ(installer_folders().size(), 1u);
    // The second file's prepared copy vanished before the commit.
    const fs::path work = installer_folders()[0];
    fs::remove(work / "new" / "b.nzm");

    // The old file cannot be moved aside.
    const FailingInstallStep in_the_way(zarnet::mods::detail::InstallStep::Aside, "a.nzm", EISDIR);
    std::vector<std::string> errors;
    ModInstaller::finish_mod_installation(result, errors);
    const std::string gone = "Unable to install b.nzm: the prepared copy of b.nzm is no longer in \"" +
                             (work / "new").string() + "\".";
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to rename a.nzm: " + std::string(std::strerror(EISDIR)) + ".",
                                                gone}));
    EXPECT_EQ(read_file(mods / "a.nzm"), "previous a");
    EXPECT_EQ(read_file(mods / "b.nzm"), "previous b");
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"a.nzm", "b.nzm"}));
    EXPECT_TRUE(installer_folders().empty());
}

// A mod and its library commit together: when a step of either fails (the
// mod's previous file cannot go aside, its prepared file went while the
// question waited, the library cannot go aside or be put in place once the
// mod is in, the library's prepared file is no file, the journal cannot be
// written or made done), both stay of the installed version, nothing
// prepared or moved aside is left, and the message names the file and the
// cause. The same holds when the installed copy of the mod under another
// name cannot go.
TEST_F(ModInstallerTest, AModAndItsLibraryAreCommittedTogetherOrNotAtAll) {
    using zarnet::mods::detail::InstallStep;
    // Builds the same package with a chosen version and library text. The two contents let the
    // test tell an old library from a new one, and so notice a mod and a library of different
    // versions side by side.
    const auto package = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    fs::path work;
    // Finds the batch's folder at the moment of the call and notes it in work as a side effect.
    // The cases that use it do so from break_commit, which runs after the batch is prepared; the
    // message with "<new>" relies on that note being made.
    const auto prepared = [&](const std::string& name) { return (work = installer_folders().at(0)) / "new" / name; };
    const std::string none = " Nothing of code.nzm was installed.";
    struct Case {
        const char* what;
        InstallStep step;
        std::string name;
        int error;
        // Run between prepare and commit, for the cases that change the prepared files on disk.
        // The cases that leave it out have a step fail by name and error instead.
        std::function<void()> break_commit;
        std::string message;
    };
    // The text of an error comes from the C library, so the expected messages ask for it in the
    // same way and do not spell it out.
    const auto cause = [](int error) { return std::string(std::strerror(error)); };
    // The cases follow the commit from the journal to its completion. A failure while moving a
    // file says "Unable to rename" and names that file, and one of the journal says "Unable to
    // install" and names the mod. When the library fails, code.nzm has already been changed over,
    // so the commit has to put the previous one back.
    const std::vector<Case> cases = {
        {"the mod cannot go aside", InstallStep::Aside, "code.nzm", EISDIR, {},
         "Unable to rename code.nzm: " + cause(EISDIR) + "." + none},
        {"the mod's prepared file went", InstallStep::Aside, "", 0, [&] { fs::remove(prepared("code.nzm")); },
         "Unable to install code.nzm: the prepared copy of code.nzm is no longer in \"<new>\"." + none},
        {"the library cannot go aside once the mod is in", InstallStep::Aside, "libcode.so", EISDIR, {},
         "Unable to rename libcode.so: " + cause(EISDIR) + "." + none},
        {"the library cannot be put in place", InstallStep::Place, "libcode.so", EACCES, {},
         "Unable to rename libcode.so: " + cause(EACCES) + "." + none},
        {"the library's prepared file is a link", InstallStep::Aside, "", 0,
         [&] {
             fs::remove(prepared("libcode.so"));
             // The link leads to a real file outside. Moving it into place would leave the mods
             // folder with a library that is read from elsewhere, so a prepared copy must be a
             // regular file at the time of the commit and not just when it was written.
             fs::create_symlink(outside / "lib", prepared("libcode.so"));
         },
         "Unable to rename libcode.so: its prepared copy is not a regular file." + none},
        {"no room for the journal", InstallStep::Journal, "code.nzm", ENOSPC, {},
         "Unable to install code.nzm: " + cause(ENOSPC) + "." + none},
        {"the journal cannot be made done", InstallStep::Done, "code.nzm", EIO, {},
         "Unable to install code.nzm: " + cause(EIO) + "." + none},
    };
    write_file(outside / "lib", "a library from elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        // Version 1.0.0 goes in before the failure is set up below, as the same step would
        // otherwise fail for this first install too. It gives the update something to move aside
        // and something to restore.
        ASSERT_TRUE(install({drop("code.zip", package("1.0.0", "library 1"))}).empty());
        const ModInstaller::Result update = prepare({drop("code.zip", package("2.0.0", "library 2"))});
        ASSERT_TRUE(update.error_messages.empty()) << update.error_messages.front();
        if (c.break_commit) c.break_commit();
        const FailingInstallStep failing(c.step, c.name, c.error);
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(update, errors);
        std::string message = c.message;  // "<new>": the batch's folder of prepared copies
        // The folder's name is known once the batch has been prepared, so the case holds a mark of
        // 5 characters that is replaced here. Messages without the mark pass through unchanged.
        if (const std::size_t at = message.find("<new>"); at != std::string::npos) {
            message.replace(at, 5, (work / "new").string());
        }
        EXPECT_EQ(errors, std::vector<std::string>{message});
        // The two files have to be checked as a pair. Either of them being of version 2 while the
        // other is of version 1 would be exactly the half-done update that the shared commit has
        // to prevent.
        EXPECT_EQ(read_file(mods / "code.nzm"), nzm("code", "1.0.0"));
        EXPECT_EQ(read_file(mods / "libcode.so"), "library 1");
        EXPECT_EQ(mod_files(), (std::vector<std::string>{"code.nzm", "libcode.so"}));
        EXPECT_TRUE(installer_folders().empty());
        EXPECT_EQ(read_file(outside / "lib"), "a library from elsewhere");
    }

    // The installed copy under another name cannot go aside: the new one is not put in its place.
    fs::remove_all(mods);
    fs::create_directories(mods);
    ASSERT_TRUE(install({drop("coolmod.nzm", nzm("coolmod", "1.0.0"))}).empty());
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    // The new file has another name and the same id, so the commit has to take coolmod.nzm away
    // although it puts coolmod-2.nzm in a free place. If the old one cannot go, placing the new
    // one would leave two files of one id.
    const ModInstaller::Result renamed = prepare({drop("coolmod-2.nzm", nzm("coolmod", "2.0.0"))});
    ASSERT_TRUE(renamed.error_messages.empty()) << renamed.error_messages.front();
    {
        // The failing step is confined to this block, so that the installs further down run
        // without it. The installation is a single file here, and its message does without the
        // sentence about nothing of the mod being installed.
        const FailingInstallStep failing(InstallStep::Aside, "coolmod.nzm", EBUSY);
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(renamed, errors);
        EXPECT_EQ(errors, std::vector<std::string>{"Unable to rename coolmod.nzm: " + cause(EBUSY) + "."});
    }
    EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
    EXPECT_TRUE(installer_folders().empty());
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));

    // Nothing in the way: both are of the new version.
    fs::remove_all(mods);
    fs::create_directories(mods);
    ASSERT_TRUE(install({drop("code.zip", package("1.0.0", "library 1"))}).empty());
    EXPECT_TRUE(install({drop("code.zip", package("2.0.0", "library 2"))}).empty());
    EXPECT_EQ(read_file(mods / "code.nzm"), nzm("code", "2.0.0"));
    EXPECT_EQ(read_file(mods / "libcode.so"), "library 2");
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"code.nzm", "libcode.so"}));
    EXPECT_TRUE(installer_folders().empty());
}

// An update over a folder mod of the mod file's own name ("coolmod.nzm/", a
// mod being made) takes the folder's place and leaves nothing of it behind:
// the mods folder holds only the new file, the scan lists it with no
// duplicate, and what the folder's links led to stays.
TEST_F(ModInstallerTest, AnUpdateOverAFolderOfItsNameLeavesNothingOfTheFolder) {
    zarnet::mods::initialize_mods();
    write_file(outside / "victim", "keep me");
    fs::create_directories(mods / "coolmod.nzm" / "sub");
    write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
    write_file(mods / "coolmod.nzm" / "sub" / "notes.txt", "notes");
    // One link leads to a file and the other, below, to the whole folder outside. Deleting the old
    // mod has to remove the links themselves: following the second one would delete the victim
    // file along with the folder.
    fs::create_symlink(outside / "victim", mods / "coolmod.nzm" / "link");
    fs::create_directory_symlink(outside, mods / "coolmod.nzm" / "sub" / "out");
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));

    // A file cannot be renamed over a directory, so the old folder has to be moved aside as a
    // whole before coolmod.nzm can be put there, and is deleted from its new place afterwards.
    overwrite(prepare({drop("coolmod.nzm", nzm("coolmod", "2.0.0"))}));
    EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
    EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "2.0.0"));
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "2.0.0"}}));
    EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
        << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
    EXPECT_EQ(read_file(outside / "victim"), "keep me");
}

// would leave it. A mod another entry of its id would keep from loading (a
// folder mod named before it; an older copy the scan refuses now, which
// comes first once the loaded copy it replaces is gone) is refused naming
// that entry, and so is one that would keep a loaded mod from loading (a
// folder mod named after it), dropped or inside a package: the folder and
// what loads stay as they were. An update under the loaded copy's own name,
// or one replacing it under another name, asks and installs as before.
TEST_F(ModInstallerTest, AnInstallEndsInNoDuplicateAndDisplacesNoModUnasked) {
    zarnet::mods::initialize_mods();
    struct Installed {
        std::string name;
        std::string version;
        // True for a mod that lies unpacked in a folder with its mod.json, false for a packed
        // file. The scan lists both kinds, so a file can have a folder as its duplicate.
        bool folder;
    };
    struct Case {
        const char* what;
        std::vector<Installed> installed;
        std::string name;     // the update's (3.0.0)
        std::string refusal;  // empty: it asks and installs
        // The files expected after a successful install. It is read when refusal is empty and left
        // empty in the refused cases, which are compared with the snapshot from before.
        std::vector<std::string> files_after;
    };
    const std::string remove = "; remove the one you do not want.";
    // Order of names decides which copy loads, not the version: coolmod_v3.nzm with 3.0.0 would
    // lose to coolmod_old.nzm with 0.5.0, because "o" sorts before "v". An update named
    // coolmod.nzm is fine beside that same old copy, since "." sorts before "_" and it stays
    // first. In the last case the loaded copy goes and the new name remains alone.
    const std::vector<Case> cases = {
        {"a folder mod named before it", {{"coolmod", "1.0.0", true}}, "coolmod.nzm",
         "\"coolmod\" (version 1.0.0) has the same id (coolmod) and comes first, so coolmod.nzm would not be loaded" +
             remove,
         {}},
        {"a folder mod named after it", {{"zz-dev", "1.0.0", true}}, "coolmod.nzm",
         "\"zz-dev\" (version 1.0.0) has the same id (coolmod) and would no longer be loaded" + remove, {}},
        {"an older copy the scan refuses now", {{"coolmod.nzm", "1.0.0", false}, {"coolmod_old.nzm", "0.5.0", false}},
         "coolmod_v3.nzm",
         "\"coolmod_old.nzm\" (version 0.5.0) has the same id (coolmod) and comes first, so coolmod_v3.nzm would not "
         "be loaded" + remove,
         {}},
        {"the loaded copy's own name beside an older copy",
         {{"coolmod.nzm", "1.0.0", false}, {"coolmod_old.nzm", "0.5.0", false}}, "coolmod.nzm", "",
         {"coolmod.nzm", "coolmod_old.nzm"}},
        {"another name", {{"coolmod.nzm", "1.0.0", false}}, "coolmod-3.nzm", "", {"coolmod-3.nzm"}},
    };
    for (const Case& c : cases) {
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (packaged ? " in a package" : " dropped"));
            fs::remove_all(mods);
            fs::create_directories(mods);
            for (const Installed& i : c.installed) {
                if (!i.folder) {
                    write_file(mods / i.name, nzm("coolmod", i.version));
                    continue;
                }
                fs::create_directories(mods / i.name);
                write_file(mods / i.name / "mod.json", manifest("coolmod", "Cool Mod", i.version));
            }
            const std::map<std::string, std::string> loaded = listed();
            // Two of the cases install two copies of coolmod, and still one entry is expected: the
            // scan lists the first and refuses the other.
            ASSERT_EQ(loaded.size(), 1u);
            const auto before = snapshot(mods);
            const std::string update = bytes_of(ZipWriter().add("mod.json", manifest("coolmod", "Cool Mod", "3.0.0")));
            // Inside the package the file lies in a folder, yet the expected message gives its
            // bare name followed by " from update.zip". The folder has no influence on the order
            // of names either, as the file would go to the top of the mods folder.
            const fs::path path = packaged ? drop("update.zip", bytes_of(ZipWriter().add("Pack/" + c.name, update)))
                                           : drop(c.name, update);
            const ModInstaller::Result result = prepare({path});
            if (!c.refusal.empty()) {
                EXPECT_EQ(result.error_messages,
                          std::vector<std::string>{"Unable to install " + c.name +
                                                   (packaged ? " from update.zip" : "") + ": " + c.refusal});
                EXPECT_TRUE(result.pending_installations.empty());
                std::vector<std::string> none;
                // Cancelling a batch with no pending installation has to be harmless, and the
                // snapshot compared next would show an installer's folder if one were left.
                ModInstaller::cancel_mod_installation(result, none);
                EXPECT_EQ(snapshot(mods), before);
                EXPECT_EQ(listed(), loaded);
                continue;
            }
            overwrite(result);
            EXPECT_EQ(mod_files(), c.files_after);
            EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "3.0.0"}}));
        }
    }
}

TEST_F(ModInstallerTest, RollbackRemovesOnlyTheNewFilesAndToleratesMissingOnes) {
    write_file(mods / "a.nzm", "previous a");
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))});
    ASSERT_EQ(result.pending_installations.size(), 2u);
    fs::remove(mods / "b.nzm.new");
    std::vector<std::string> errors;
    ModInstaller::cancel_mod_installation(result, errors);
    // The second rollback works on the same result when the first has already removed its files.
    // Finding nothing to remove must not be reported as an error, and the installed a.nzm must not
    // be touched by either call.
    ModInstaller::cancel_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), std::vector<std::string>{"a.nzm"});
    EXPECT_EQ(read_file(mods / "a.nzm"), "previous a");
}

TEST_F(ModInstallerTest, HostileArchivesAreRefusedAndNothingIsWrittenAnywhere) {
    fs::create_symlink(outside, mods / "link");
    write_file(mods / "installed.nzm", nzm("installed"));
    // 1020 letters and the 4 bytes of ".nzm" make 1024 bytes, one more than the 1023 the message
    // allows.
    const std::string long_name(1020, 'n');
    std::string truncated = nzm("t");
    // A zip's directory is at its end, so the first half of the file has lost it. What is left is
    // still longer than an end-of-directory record, and the message therefore differs from the one
    // for a file of a few bytes.
    truncated.resize(truncated.size() / 2);
    zarnet_test::ZipWriterEntry forged;
    forged.name = "huge.nzm";
    forged.data = nzm("huge");
    // 1 << 40 is 1099511627776 bytes, the number in the expected message, against a limit of
    // 8589934592 (8 GiB). The 32-bit size fields of a plain zip end below 4 GiB, so the entry
    // needs zip64 to state it.
    forged.declared_size = uint64_t{1} << 40;
    forged.zip64 = true;
    // Three library records sharing the one deflate stream at offset 0.
    ZipWriter shared;
    for (int i = 1; i <= 3; i++) {
        zarnet_test::ZipWriterEntry lib;
        lib.name = "lib" + std::to_string(i) + ".so";
        lib.data = std::string(1 << 20, '\0');
        lib.method = zarnet_test::ZipMethod::Deflate;
        // The first library is written normally. The directory records of the second and third are
        // pointed at offset 0, where the first one starts, so one small stream would be extracted
        // three times at 1 MiB each. The message names the first pair that overlaps.
        if (i > 1) lib.directory_local_offset = 0;
        shared.add(lib);
    }
    shared.add("a.nzm", nzm("a"));
    zarnet_test::ZipWriterEntry damaged;
    damaged.name = "a.nzm";
    damaged.data = nzm("a");
    damaged.method = zarnet_test::ZipMethod::Deflate;
    // The data itself decodes without trouble, and the mismatch shows when the checksum of the
    // whole entry is compared. The refusal can thus come after bytes were written, and the folder
    // must still end as it was.
    damaged.declared_crc = 0x12345678;
    struct Case {
        const char* what;
        fs::path path;
        std::string message;
    };
    // The wording shows how far an archive got. "is not a valid zip or mod" comes from opening it,
    // "Refused a file with an unsafe name" from looking at one entry's name, and "Failed to
    // install" from extracting. A change that moves a check from one stage to another changes
    // these messages.
    const std::vector<Case> cases = {
        {"a truncated mod", drop("cut.nzm", truncated),
         "cut.nzm is not a valid zip or mod: not a zip archive: no end-of-directory record."},
        {"random bytes", drop("noise.zip", std::string("\x13\x37\xfe\x00garbage", 11)),
         "noise.zip is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
        {"a zero-byte pack", drop("zero.lmz", ""),
         "zero.lmz is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
        {"a parent-folder entry", drop("up.zip", bytes_of(ZipWriter().add("../evil.nzm", nzm("e")))),
         "up.zip is not a valid zip or mod: unsafe entry name: \"../evil.nzm\"."},
        {"an absolute entry", drop("abs.zip", bytes_of(ZipWriter().add("/abs/x.nzm", nzm("e")))),
         "abs.zip is not a valid zip or mod: unsafe entry name: \"/abs/x.nzm\"."},
        {"a drive and backslash entry", drop("drive.zip", bytes_of(ZipWriter().add("C:\\x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in drive.zip: \"C:\\x.nzm\" holds a backslash, which archivers of other "
         "systems write for a folder."},
        {"a name of 1,024 bytes", drop("long.zip", bytes_of(ZipWriter().add(long_name + ".nzm", nzm("e")))),
         "Refused a file with an unsafe name in long.zip: \"" + long_name + ".nzm\" is longer than 1023 bytes."},
        {"two entries of one name",
         drop("dup.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")).add("a.nzm", nzm("b")))),
         "dup.zip is not a valid zip or mod: two entries share one name: \"a.nzm\"."},
        {"a parent folder after a dot", drop("dotup.zip", bytes_of(ZipWriter().add("./../evil.nzm", nzm("e")))),
         "dotup.zip is not a valid zip or mod: unsafe entry name: \"./../evil.nzm\"."},
        {"an entry absolute once its dot is left out",
         drop("dotabs.zip", bytes_of(ZipWriter().add(".//abs/x.nzm", nzm("e")))),
         "dotabs.zip is not a valid zip or mod: unsafe entry name: \".//abs/x.nzm\"."},
        {"a backslash folder", drop("back.zip", bytes_of(ZipWriter().add("Pack\\x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in back.zip: \"Pack\\x.nzm\" holds a backslash, which archivers of other "
         "systems write for a folder."},
        {"an empty folder name", drop("empty.zip", bytes_of(ZipWriter().add("Pack//x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in empty.zip: \"Pack//x.nzm\" has an empty folder name."},
        {"records sharing one stream", drop("shared.zip", bytes_of(shared)),
         "shared.zip is not a valid zip or mod: entries overlap: \"lib1.so\" and \"lib2.so\" share bytes of the "
         "archive."},
        {"a forged size", drop("forged.zip", bytes_of(ZipWriter().add(forged))),
         "Failed to install forged.zip to mod directory: entry too large: \"huge.nzm\": declared size 1099511627776 "
         "is above the limit of 8589934592."},
        {"damaged data", drop("crc.zip", bytes_of(ZipWriter().add(damaged))),
         "Failed to install crc.zip to mod directory: damaged entry data: \"a.nzm\": CRC-32 mismatch."},
        {"a manifest that is not a mod", drop("junk.nzm", bytes_of(ZipWriter().add("mod.json", "[1,2]"))),
         "Unable to install junk.nzm: Mod's mod.json has an invalid schema."},
    };
    // Taken of the data folder, which contains the mods folder but not the drops, so writing the
    // archives does not show in it.
    const auto before = snapshot(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare({c.path});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(result.pending_installations.empty());
        // Compared straight after prepare, with no rollback in between: a refused archive has to
        // clean up by itself, down to the installer's own folder. The outside folder is checked
        // separately because it is not part of the data folder.
        EXPECT_EQ(snapshot(data), before);
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST_F(ModInstallerTest, ExtractionStopsAtTheEntryAndBatchCaps) {
    // A mod of 4 MiB of zeros deflates to a few kilobytes.
    ZipWriter padded;
    // The inner mod is stored and so a little larger than its zeros: 4194304 bytes of them and 347
    // bytes of manifest and zip records make the 4194651 in the messages. The outer archive
    // deflates it, which is what makes the dropped file small.
    padded.add("mod.json", manifest("bomb")).add("zeros.bin", std::string(4 << 20, '\0'));
    const std::string inner = bytes_of(padded);
    ZipWriter bomb;
    bomb.add("bomb.nzm", inner, zarnet_test::ZipMethod::Deflate);
    const fs::path bomb_path = drop("bomb.zip", bytes_of(bomb));
    ASSERT_LT(fs::file_size(bomb_path), 64u * 1024);

    // The batch cap of 1 GiB is far out of reach, so it is the cap of 1 MiB (1048576) for one
    // entry that strikes. The message quotes the declared size, so the small size of the file on
    // disk does not help it past the cap.
    ModInstaller::set_limits({.max_entry_size = 1 << 20, .max_batch_size = uint64_t{1} << 30});
    ModInstaller::Result result = prepare({bomb_path});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Failed to install bomb.zip to mod directory: entry too large: \"bomb.nzm\": "
                                       "declared size 4194651 is above the limit of 1048576."});
    EXPECT_TRUE(mod_files().empty());

    // Each entry fits, the second one no longer fits the batch.
    ZipWriter two;
    two.add("one.nzm", inner, zarnet_test::ZipMethod::Deflate).add("two.nzm", inner, zarnet_test::ZipMethod::Deflate);
    // Now one entry of 4194651 bytes fits its cap of 8 MiB, and the batch may extract 6 MiB
    // (6291456). The first leaves too little for the second, as both together need 8389302 bytes.
    ModInstaller::set_limits({.max_entry_size = 8 << 20, .max_batch_size = 6 << 20});
    result = prepare({drop("two.zip", bytes_of(two))});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Failed to install two.zip to mod directory: \"two.nzm\" (4194651 bytes) would "
                                       "take this installation past the 6291456 bytes it may extract."});
    // The first entry stays pending with its prepared copy although the batch has a message; it is
    // left to the caller to cancel or commit. Both inner files have the id "bomb", but the second
    // is stopped by its size before the shared id can be noticed.
    ASSERT_EQ(result.pending_installations.size(), 1u);
    EXPECT_EQ(result.pending_installations[0].mod_id, "bomb");
    EXPECT_EQ(prepared_files(), std::vector<std::string>{"one.nzm"});
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// An installed Cool Mod 1.0.0, enabled, and updates of it that the scan
// would refuse, dropped and inside a package: each is refused with the
// scan's reason and the installed mod keeps its file, its place in the list
// and its switch.
TEST_F(ModInstallerTest, AnUpdateTheScanWouldRefuseLeavesTheInstalledModListedAndEnabled) {
    zarnet::mods::initialize_mods();
    const std::string installed = nzm("coolmod");
    write_file(mods / "coolmod.nzm", installed);
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    // Switched on first, because a mod that the scan dropped from its list for a moment could come
    // back without its switch. The check after each refused update would not notice that if the
    // mod had never been enabled.
    zarnet::mods::enable_mod("coolmod", true);

    // Starts from a valid manifest of version 1.1.0 and replaces the top-level fields given in
    // changed; an empty object leaves it as it is. Each update thus has one fault, either in a
    // field or in the extra entry.
    const auto update = [](nlohmann::json changed, std::vector<zarnet_test::ZipWriterEntry> extra) {
        nlohmann::json json = nlohmann::json::parse(manifest("coolmod", "Cool Mod", "1.1.0"));
        json.update(changed);
        ZipWriter zip;
        zip.add("mod.json", json.dump());
        for (const auto& e : extra) zip.add(e);
        return bytes_of(zip);
    };
    zarnet_test::ZipWriterEntry damaged_thumb;
    damaged_thumb.name = "thumb.png";
    damaged_thumb.data = "PNG bytes";
    damaged_thumb.declared_crc = 0x12345678;
    zarnet_test::ZipWriterEntry large_thumb;
    large_thumb.name = "thumb.png";
    // One byte over the cap: 16 << 20 is 16777216, and the message reports 16777217. Deflate keeps
    // the file that is dropped small.
    large_thumb.data = std::string((16 << 20) + 1, 'p');
    large_thumb.method = zarnet_test::ZipMethod::Deflate;
    // The mod has one option, "sharp", and its rule refers to an option that does not exist. The
    // manifest is valid JSON with every field present, so the fault is found when the rules
    // between options are checked.
    const nlohmann::json dangling_rule = {
        {"config_schema",
         {{"options",
           {{{"id", "sharp"}, {"name", "Sharp"}, {"type", "Bool"}, {"default", false},
             {"disabled_from", {{"id", "no_such_option"}, {"matches", true}}}}}}}}};
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a damaged thumbnail", update(nlohmann::json::object(), {damaged_thumb}),
         "Mod is an invalid zip file (damaged entry data: \"thumb.png\": CRC-32 mismatch)"},
        {"a thumbnail over its cap", update(nlohmann::json::object(), {large_thumb}),
         "Mod is an invalid zip file (entry too large: \"thumb.png\": declared size 16777217 is above the limit of "
         "16777216)"},
        {"an option disabled by no option", update(dangling_rule, {}),
         "Invalid disable option dependency in mod.json (disabled_from)"},
        {"another game's mod", update({{"game_id", "another-game"}}, {}), "Mod is for a different game (another-game)"},
    };
    for (const Case& c : cases) {
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (packaged ? " in a package" : " dropped"));
            const std::vector<std::string> messages =
                install({packaged ? drop("update.zip", bytes_of(ZipWriter().add("Cool/coolmod.nzm", c.bytes)))
                                  : drop("coolmod.nzm", c.bytes)});
            EXPECT_EQ(messages, std::vector<std::string>{"Unable to install coolmod.nzm" +
                                                         std::string(packaged ? " from update.zip" : "") + ": " +
                                                         c.reason + "."});
            EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
            // The two contents are compared inside EXPECT_TRUE, so a failure prints the short note
            // instead of the binary bytes of both files.
            EXPECT_TRUE(read_file(mods / "coolmod.nzm") == installed) << "the installed file was replaced";
            EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
            EXPECT_TRUE(zarnet::mods::is_mod_enabled("coolmod"));
        }
    }
}

// A name the scan reads as no mod (".nzm" and ".lmz" have no extension to
// it, "..lmz" gives a texture pack the id ".") is refused before anything
// is written, even when it holds an installed mod's id.
TEST_F(ModInstallerTest, NamesTheScanReadsAsNoModAreRefusedAndTheInstalledModStays) {
    zarnet::mods::initialize_mods();
    const std::string installed = nzm("coolmod");
    write_file(mods / "coolmod.nzm", installed);
    ASSERT_EQ(listed().size(), 1u);
    zarnet::mods::enable_mod("coolmod", true);
    const std::string update = nzm("coolmod", "1.1.0");
    const std::string pack = bytes_of(ZipWriter().add("lumir.json", "{}"));
    struct Case {
        const char* what;
        fs::path path;
        std::string message;
    };
    // The first, second and last of these are answered with "No mods found": a dropped name
    // without a mod's extension is opened as a package, and a manifest or texture database at its
    // top is no mod inside it. "..lmz" does have the extension and fails later, over the id taken
    // from its name.
    const std::vector<Case> cases = {
        {"\".nzm\" with the installed mod's id", drop(".nzm", update), "No mods found in .nzm."},
        {"\".lmz\"", drop(".lmz", pack), "No mods found in .lmz."},
        {"\"..lmz\"", drop("..lmz", pack),
         "Unable to install ..lmz: Error reading mod file(s) (its file name gives it the id \".\", which cannot name a "
         "file; rename it)."},
        {"a package's \"Pack/.nzm\"", drop("Pack.zip", bytes_of(ZipWriter().add("Pack/.nzm", update))),
         "No mods found in Pack.zip."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // install() cancels a batch with messages, so the checks after it see the folder as the
        // user would after the refusal. listed() scans again, which means the switch also has to
        // survive a new scan.
        EXPECT_EQ(install({c.path}), std::vector<std::string>{c.message});
        EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
        EXPECT_TRUE(read_file(mods / "coolmod.nzm") == installed) << "the installed file was replaced";
        EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
        EXPECT_TRUE(zarnet::mods::is_mod_enabled("coolmod"));
    }
}

// File names Linux takes are installed as they are: a colon, a backslash, a
// name of the most bytes a file name may have (its prepared copy and the
// previous file's place during the commit fit as well). Nothing is left
// beside them, whether the batch is committed or, beside a refused file,
// rolled back; a name the scan cannot take is refused before it is copied.
TEST_F(ModInstallerTest, FileNamesLinuxTakesInstallAndLeaveNothingBehind) {
    // 251 letters and ".nzm" make exactly the 255 bytes a file name may have on Linux. Any suffix
    // added to it for a temporary copy would make it too long, which is why copies have to keep
    // the name and lie in another folder.
    const std::string longest = std::string(255 - 4, 'n') + ".nzm";
    // 304 bytes, too long for a file name and well below the 1023 bytes allowed for an entry's
    // name. It thus gets past the check on entry names, and it can reach the installer inside an
    // archive but not as a dropped file.
    const std::string too_long = std::string(300, 'n') + ".nzm";
    // The manifest gives the pack the id "hdpack", so the backslash in its file name does no harm.
    // The same file name is used again further down with a pack that has no manifest, and is
    // refused there because the id then comes from the name.
    const std::string named_pack = bytes_of(ZipWriter().add("mod.json", manifest("hdpack")).add("lumir.json", "{}"));
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool packaged;
    };
    const std::vector<Case> cases = {
        {"a colon", "Cool Mod: Remix.nzm", nzm("remix"), false},
        {"a colon in a package", "Cool Mod: Remix.nzm", nzm("remix"), true},
        {"a backslash", "HD\\Pack.lmz", named_pack, false},
        {"255 bytes", longest, nzm("long"), false},
        {"255 bytes in a package", longest, nzm("long"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.packaged ? drop("p.zip", bytes_of(ZipWriter().add("Pack/" + c.name, c.bytes)))
                                         : drop(c.name, c.bytes);
        // Beside a refused file: the batch is rolled back.
        EXPECT_EQ(install({path, drop("notes.txt", "hello")}).size(), 1u);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        // Alone, new and then over itself.
        for (int round = 0; round < 2; round++) {
            // In the second round the same file is already in place and has to go aside under its
            // full name, so this covers the old copy's place as well as the new one's. install()
            // commits without asking, although the file is there.
            const std::vector<std::string> messages = install({path});
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(mod_files(), std::vector<std::string>{c.name});
            EXPECT_EQ(read_file(mods / c.name), c.bytes);
        }
        fs::remove_all(mods);
        fs::create_directories(mods);
    }

    // A texture pack whose file name gives it an id that names no file, and
    // a name longer than the mods folder takes.
    const std::string pack = bytes_of(ZipWriter().add("lumir.json", "{}"));
    EXPECT_EQ(install({drop("HD\\Pack.lmz", pack)}),
              std::vector<std::string>{"Unable to install HD\\Pack.lmz: Error reading mod file(s) (its file name "
                                       "gives it the id \"HD\\Pack\", which cannot name a file; rename it)."});
    EXPECT_EQ(install({drop("long.zip", bytes_of(ZipWriter().add(too_long, nzm("long"))))}),
              std::vector<std::string>{"Refused " + too_long +
                                       " in long.zip: its file name is longer than the 255 bytes the mods folder "
                                       "takes."});
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A name goes to the first file of the batch found good: a refused one
// takes none, and no message calls a file that is not in place installed.
// The same file given twice is installed once.
TEST_F(ModInstallerTest, ANameIsTakenOnlyByAFileFoundGood) {
    // Two kinds of bad file are used: one that is no mod at all and one that is a mod of another
    // game. Neither may reserve the name x.nzm for itself.
    const std::string not_a_mod = bytes_of(ZipWriter().add("readme.txt", "x"));
    nlohmann::json other = nlohmann::json::parse(manifest("x"));
    other["game_id"] = "another-game";
    const std::string other_game = bytes_of(ZipWriter().add("mod.json", other.dump()));
    const fs::path pack = drop("Pack.zip", bytes_of(ZipWriter().add("Pack/hd.lmz", bytes_of(ZipWriter().add(
                                                                          "lumir.json", "{}")))
                                                         .add("Pack/a.nzm", nzm("a"))));
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        std::vector<std::string> messages;
        // The names that must be waiting afterwards, sorted as prepared_files() returns them.
        // Their number is also the number of pending installations expected, since none of these
        // packages has a library.
        std::vector<std::string> prepared;
    };
    // The first two cases end with the good x.nzm prepared, although a bad one of that name came
    // before it, within a package and across two drops. The package given twice yields two files
    // and no message, where comparing names alone would call its second pass a clash. In the last
    // case both files are good and the later one loses, despite its different id.
    const std::vector<Case> cases = {
        {"a package whose first x.nzm is no mod",
         {drop("firstbad.zip", bytes_of(ZipWriter().add("old/x.nzm", not_a_mod).add("new/x.nzm", nzm("x"))))},
         {"Invalid mod (x.nzm) in firstbad.zip."},
         {"x.nzm"}},
        {"a package whose refused x.nzm comes before a dropped one",
         {drop("badpkg.zip", bytes_of(ZipWriter().add("x.nzm", other_game))), drop("x.nzm", nzm("x"))},
         {"Unable to install x.nzm from badpkg.zip: Mod is for a different game (another-game)."},
         {"x.nzm"}},
        {"a package given twice", {pack, pack}, {}, {"a.nzm", "hd.lmz"}},
        {"a good x.nzm before another", {drop("x.nzm", nzm("x")), drop("later.zip", bytes_of(ZipWriter().add("x.nzm", nzm("y"))))},
         {"Refused x.nzm in later.zip: " + (drops / "x.nzm").string() + " has the same file name."},
         {"x.nzm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare(c.paths);
        EXPECT_EQ(result.error_messages, c.messages);
        EXPECT_EQ(prepared_files(), c.prepared);
        EXPECT_EQ(result.pending_installations.size(), c.prepared.size());
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(fs::is_empty(mods));
    }
}

}  // namespace
