// File dialogs against a fake portal on a private session bus and fake
// dialog programs on PATH.

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "filedialog/file_dialog.hpp"
#include "filedialog_testing/fake_dialog_program.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "internal.hpp"

namespace {

using filedialog::Kind;
using filedialog::Outcome;
using filedialog::Request;
using filedialog::Result;
using filedialog_testing::FakeDialogProgram;
using filedialog_testing::FakePortal;
using filedialog_testing::PrivateSessionBus;
using filedialog_testing::ScopedEnv;
using filedialog_testing::TempFolder;
using Paths = std::vector<std::filesystem::path>;

// Every test decides the bus and PATH itself; nothing reaches the desktop's own.
class Dialogs : public ::testing::Test {
protected:
    // `bus`: the address to use, none for no session bus at all.
    void use_bus(const std::optional<std::string>& bus) {
        // XDG_RUNTIME_DIR is moved too, as D-Bus clients may look for a "bus" socket there when no
        // address is set.
        bus_env.emplace("DBUS_SESSION_BUS_ADDRESS", bus);
        runtime_env.emplace("XDG_RUNTIME_DIR", runtime.path().string());
    }
    // Programs come only from `folder` (none: an empty folder).
    void use_programs(const std::optional<std::filesystem::path>& folder) {
        // PATH is replaced, not extended, so an installed zenity or kdialog can't be found by its
        // name. PrivateSessionBus finds dbus-daemon through PATH too, so a test creates its bus
        // before it calls this.
        path_env.emplace("PATH", (folder ? *folder : empty.path()).string());
    }

    TempFolder runtime;  // holds no "bus" socket
    TempFolder empty;
    // Declared after the folders, so they are destroyed first, while the folders still exist.
    std::optional<ScopedEnv> bus_env, runtime_env, path_env;
};

// Text for a failed check: the outcome's name, the paths in brackets, each followed by ";" as in
// "[/a;/b;]", then the detail.
std::string describe(const Result& result) {
    std::string text = std::string(filedialog::outcome_name(result.outcome)) + " [";
    for (const auto& path : result.paths) text += path.string() + ";";
    return text + "] " + result.detail;
}

// One row: what is asked, what the portal is told to answer, and the result run() must give. The
// URIs matter only with Answer::Choose.
struct PortalCase {
    const char* name;
    Kind kind;
    FakePortal::Answer answer;
    std::vector<std::string> uris;
    Outcome outcome;
    Paths paths;
};

// In the first row "%20" is a space, "%C3%A9" the two UTF-8 bytes of one letter, and "%231" is
// "%23" and then a plain 1, giving "#1". A URI that names no local file is skipped, but if none is
// left the outcome is Failed, not Cancelled. The last row expects a refused call to fail rather
// than pass to a dialog program.
const PortalCase portal_cases[] = {
    {"chosen_file_decoded_to_a_path", Kind::OpenFile, FakePortal::Answer::Choose,
     {"file:///tmp/My%20Games/%C3%A9t%C3%A9%20%231.z64"}, Outcome::Chosen, {"/tmp/My Games/\xC3\xA9t\xC3\xA9 #1.z64"}},
    {"localhost_host", Kind::OpenFile, FakePortal::Answer::Choose, {"file://localhost/srv/rom.n64"}, Outcome::Chosen,
     {"/srv/rom.n64"}},
    {"several_files_in_order", Kind::OpenFiles, FakePortal::Answer::Choose,
     {"file:///b/two.z64", "file:///a/one.z64"}, Outcome::Chosen, {"/b/two.z64", "/a/one.z64"}},
    {"other_uris_are_skipped", Kind::OpenFiles, FakePortal::Answer::Choose,
     {"https://example.org/x.z64", "file:///a/one.z64"}, Outcome::Chosen, {"/a/one.z64"}},
    {"no_local_file_fails", Kind::OpenFile, FakePortal::Answer::Choose, {"file://server/share/x.z64"},
     Outcome::Failed, {}},
    {"cancelled", Kind::OpenFile, FakePortal::Answer::Cancel, {}, Outcome::Cancelled, {}},
    {"portal_error", Kind::OpenFile, FakePortal::Answer::Fail, {}, Outcome::Failed, {}},
    {"call_refused", Kind::SaveFile, FakePortal::Answer::RefuseCall, {}, Outcome::Failed, {}},
};

class PortalAnswers : public Dialogs, public ::testing::WithParamInterface<PortalCase> {};

TEST_P(PortalAnswers, ReachTheCallerAsSent) {
    const PortalCase& c = GetParam();
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    if (c.answer == FakePortal::Answer::Choose) portal.choose(c.uris);
    else portal.set_answer(c.answer);
    // A dialog program would answer otherwise: the portal's answer must win.
    FakeDialogProgram zenity("zenity", "/from/zenity\n", 0);
    use_bus(bus.address());
    use_programs(zenity.folder());

    const Result result = filedialog::run(Request{c.kind, "", {}});
    EXPECT_EQ(result.outcome, c.outcome) << describe(result);
    EXPECT_EQ(result.paths, c.paths) << describe(result);
    // The script writes its arguments first thing, so an empty list shows that it was not run with
    // any.
    EXPECT_TRUE(zenity.arguments().empty());
    // The fake records a call only past its refusal branches, so a refused call leaves calls()
    // empty.
    if (c.answer != FakePortal::Answer::RefuseCall) {
        ASSERT_EQ(portal.calls().size(), 1u);
        EXPECT_EQ(portal.calls()[0].multiple, c.kind == Kind::OpenFiles);
        EXPECT_TRUE(portal.calls()[0].modal);
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PortalAnswers, ::testing::ValuesIn(portal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, RequestsReachThePortalWithTheirKindTitleAndFilters) {
    PrivateSessionBus bus;
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    portal.set_answer(FakePortal::Answer::Cancel);
    use_bus(bus.address());
    use_programs(std::nullopt);

    // The extension list is expected to lose its blanks and leading dots: "dds, .png" becomes
    // "*.dds" and "*.png".
    filedialog::run(Request{Kind::SaveFile, "", {{"LMZ Files", "lmz"}, {"Images", "dds, .png"}}});
    filedialog::run(Request{Kind::PickFolder, "Texture pack", {}});
    filedialog::run(Request{Kind::OpenFile, "", {}});
    const std::vector<FakePortal::Call> calls = portal.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    // An empty title is replaced by one that fits the kind; a given title goes through unchanged.
    EXPECT_EQ(calls[0].title, "Save File");
    using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(calls[0].filters, (Filters{{"LMZ Files", {"*.lmz"}}, {"Images", {"*.dds", "*.png"}}}));
    // Picking a folder uses the OpenFile method too; the directory option tells them apart.
    EXPECT_EQ(calls[1].method, "OpenFile");
    EXPECT_EQ(calls[1].title, "Texture pack");
    EXPECT_TRUE(calls[1].directory);
    EXPECT_FALSE(calls[2].directory);
    EXPECT_FALSE(calls[2].multiple);
    EXPECT_TRUE(calls[2].filters.empty());
}

// Where no portal answers, a dialog program does; without one nothing is available.
struct FallbackCase {
    const char* name;
    // NoBus sets no address, UnreachableBus names a socket that doesn't exist, BusWithoutPortal
    // runs a bus where nobody owns the portal's name, and PortalWithoutChooser has an owner that
    // answers the call as an unknown method.
    enum Bus { NoBus, UnreachableBus, BusWithoutPortal, PortalWithoutChooser } bus;
    const char* program;  // null: none installed
    const char* output;
    int status;
    Outcome outcome;
    Paths paths;
};

// The path is the program's output without its final newline. Exit status 1 reads as a cancel and
// 5 as a failure, and a relative path fails even with status 0.
const FallbackCase fallback_cases[] = {
    {"no_bus_no_program", FallbackCase::NoBus, nullptr, "", 0, Outcome::Unavailable, {}},
    {"unreachable_bus_no_program", FallbackCase::UnreachableBus, nullptr, "", 0, Outcome::Unavailable, {}},
    {"no_portal_no_program", FallbackCase::BusWithoutPortal, nullptr, "", 0, Outcome::Unavailable, {}},
    {"no_chooser_no_program", FallbackCase::PortalWithoutChooser, nullptr, "", 0, Outcome::Unavailable, {}},
    {"no_bus_zenity", FallbackCase::NoBus, "zenity", "/home/u/My Games/r\xC3\xA9.z64\n", 0, Outcome::Chosen,
     {"/home/u/My Games/r\xC3\xA9.z64"}},
    {"no_portal_zenity", FallbackCase::BusWithoutPortal, "zenity", "/a.z64\n", 0, Outcome::Chosen, {"/a.z64"}},
    {"no_chooser_kdialog", FallbackCase::PortalWithoutChooser, "kdialog", "/b.z64\n", 0, Outcome::Chosen,
     {"/b.z64"}},
    {"zenity_cancelled", FallbackCase::NoBus, "zenity", "", 1, Outcome::Cancelled, {}},
    {"zenity_error", FallbackCase::NoBus, "zenity", "", 5, Outcome::Failed, {}},
    {"relative_answer", FallbackCase::NoBus, "kdialog", "rom.z64\n", 0, Outcome::Failed, {}},
};

class Fallback : public Dialogs, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, AnswersWhereNoPortalDoes) {
    const FallbackCase& c = GetParam();
    // Filled only as the row needs. They are destroyed in reverse order, so the portal leaves the
    // bus before the daemon is stopped.
    std::optional<PrivateSessionBus> bus;
    std::optional<FakePortal> portal;
    std::optional<FakeDialogProgram> program;
    switch (c.bus) {
    case FallbackCase::NoBus: use_bus(std::nullopt); break;
    // The folder is empty, so connecting to this well-formed address fails.
    case FallbackCase::UnreachableBus: use_bus("unix:path=" + (empty.path() / "no-socket").string()); break;
    case FallbackCase::BusWithoutPortal:
    case FallbackCase::PortalWithoutChooser:
        bus.emplace();
        ASSERT_FALSE(bus->address().empty());
        if (c.bus == FallbackCase::PortalWithoutChooser) {
            portal.emplace(bus->address());
            portal->set_answer(FakePortal::Answer::NoChooser);
        }
        use_bus(bus->address());
        break;
    }
    if (c.program != nullptr) program.emplace(c.program, c.output, c.status);
    use_programs(program ? std::optional(program->folder()) : std::nullopt);

    const Result result = filedialog::run(Request{Kind::OpenFile, "", {}});
    EXPECT_EQ(result.outcome, c.outcome) << describe(result);
    EXPECT_EQ(result.paths, c.paths) << describe(result);
    if (c.outcome == Outcome::Unavailable) EXPECT_FALSE(result.detail.empty());
    // Shows that the program was really started, as its script is what writes the record.
    if (program) EXPECT_FALSE(program->arguments().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Fallback, ::testing::ValuesIn(fallback_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, DialogProgramsGetTheRequestAsArguments) {
    use_bus(std::nullopt);
    const Request several{Kind::OpenFiles, "", {{"Images", "dds,png"}}};
    {
        FakeDialogProgram zenity("zenity", "/x/one.dds\n/x/two.png\n", 0);
        use_programs(zenity.folder());
        const Result result = filedialog::run(several);
        EXPECT_EQ(result.paths, (Paths{"/x/one.dds", "/x/two.png"})) << describe(result);
        // The separator argument holds a real newline, matching the one path a line that the fake
        // prints.
        EXPECT_EQ(zenity.arguments(), (std::vector<std::string>{"--file-selection", "--title=Open Files",
                                                                "--multiple", "--separator=\n",
                                                                "--file-filter=Images | *.dds *.png"}));
        filedialog::run(Request{Kind::SaveFile, "Save library", {}});
        // The script rewrites its record on each run, so only the second request's arguments are
        // seen. No filters were given, so no filter argument is expected.
        EXPECT_EQ(zenity.arguments(), (std::vector<std::string>{"--file-selection", "--title=Save library", "--save",
                                                                "--confirm-overwrite"}));
    }
    FakeDialogProgram kdialog("kdialog", "/x/one.dds\n/x/two.png\n", 0);
    use_programs(kdialog.folder());
    EXPECT_EQ(filedialog::run(several).paths, (Paths{"/x/one.dds", "/x/two.png"}));
    // kdialog takes the patterns before the name, the other way round from zenity. The empty
    // argument fills the start folder's place, so that the filter comes second.
    EXPECT_EQ(kdialog.arguments(), (std::vector<std::string>{"--title", "Open Files", "--multiple", "--separate-output",
                                                             "--getopenfilename", "", "*.dds *.png|Images"}));
    // One file asked for: the first line only.
    EXPECT_EQ(filedialog::run(Request{Kind::OpenFile, "", {}}).paths, (Paths{"/x/one.dds"}));
    // Filters mean nothing for a folder and must not reach the program.
    filedialog::run(Request{Kind::PickFolder, "", {{"Ignored", "x"}}});
    EXPECT_EQ(kdialog.arguments(), (std::vector<std::string>{"--title", "Select Folder", "--getexistingdirectory"}));
}

TEST_F(Dialogs, CancelAllEndsAnOpenPortalDialogAndClosesItsRequest) {
    PrivateSessionBus bus;
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    // The call gets its handle but no Response, so the dialog stays open until cancel_all().
    portal.set_answer(FakePortal::Answer::Hold);
    use_bus(bus.address());
    use_programs(std::nullopt);
    // run() blocks until the dialog ends, so it needs a thread of its own.
    auto running = std::async(std::launch::async, [] { return filedialog::run(Request{}); });
    // Without this wait the cancel could come before there is a dialog to end.
    portal.wait_for_calls(1);
    filedialog::cancel_all();
    EXPECT_EQ(running.get().outcome, Outcome::Cancelled);
    // run() may return before the portal's thread has counted the Close, so the test waits for the
    // count instead of comparing it.
    portal.wait_for_close_requests(1);
}

TEST_F(Dialogs, CancelAllEndsAnOpenDialogProgram) {
    use_bus(std::nullopt);
    FakeDialogProgram zenity = FakeDialogProgram::holding("zenity");
    use_programs(zenity.folder());
    auto running = std::async(std::launch::async, [] { return filedialog::run(Request{}); });
    // Waits until the script has recorded its arguments and opened the FIFO, which also lets it go
    // on to sleep. Without it the cancel could come before the program runs.
    zenity.wait_until_started();
    filedialog::cancel_all();
    EXPECT_EQ(running.get().outcome, Outcome::Cancelled);
}

TEST(FileUris, DecodeToLocalPathsOnly) {
    struct Case {
        const char* uri;
        std::optional<std::filesystem::path> path;
    };
    // nullopt means the URI must be refused. Hex digits may be in either case, so "%2a" and "%2A"
    // both give "*". "%2" is cut short and "%zz" isn't hex. "%00" would end the path early in C
    // calls, and "%2F" would turn into a separator that the URI didn't have. A host other than
    // localhost, a missing "//", another scheme and a query are refused as well.
    const Case cases[] = {
        {"file:///plain/path.z64", "/plain/path.z64"},
        {"file:///with%20space/%C3%A9.z64", "/with space/\xC3\xA9.z64"},
        {"file:///upper%2a%2Alower", "/upper**lower"},
        {"file://localhost/x", "/x"},
        {"file://otherhost/x", std::nullopt},
        {"file:/x", std::nullopt},
        {"http:///x", std::nullopt},
        {"file:///bad%2", std::nullopt},
        {"file:///bad%zz", std::nullopt},
        {"file:///nul%00byte", std::nullopt},
        {"file:///escaped%2Fslash", std::nullopt},
        {"file:///query?x=1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(filedialog::detail::path_from_file_uri(c.uri), c.path) << c.uri;
}

}  // namespace
