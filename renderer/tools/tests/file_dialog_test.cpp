// The tools' file dialogs against a fake desktop portal on a private bus:
// what each dialog asks the portal, what comes back, and isOpen.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "filedialog/file_dialog.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "lumir/lumir_file_dialog.h"

namespace {

using filedialog_testing::FakePortal;
using filedialog_testing::PrivateSessionBus;
using filedialog_testing::ScopedEnv;
using filedialog_testing::TempFolder;
using Lumir::FileDialog;
using Lumir::FileFilter;
using Patterns = std::vector<std::pair<std::string, std::vector<std::string>>>;

// No dialog programs on PATH and no bus but the test's own.
class ToolDialogs : public testing::Test {
protected:
    // The overrides are fixture members, so they stay in force until the test body has ended. Call
    // this before the first dialog; std::nullopt, as one test below passes, means there is no
    // session bus to offer.
    void useBus(const std::optional<std::string> &address) {
        busEnv.emplace("DBUS_SESSION_BUS_ADDRESS", address);
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.path().string());
        pathEnv.emplace("PATH", empty.path().string());
    }
    // Declared before the overrides because members are destroyed in reverse order: the folders
    // must outlast the variables that point into them.
    TempFolder runtime, empty;
    std::optional<ScopedEnv> busEnv, runtimeEnv, pathEnv;
};

TEST_F(ToolDialogs, EachDialogAsksThePortalAndReturnsTheChoice) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    useBus(bus.address());

    portal.choose({"file:///tmp/presets/lights.json"});
    EXPECT_EQ(FileDialog::getOpenFilename({{"JSON", "json"}}), "/tmp/presets/lights.json");
    portal.choose({"file:///tmp/packs"});
    EXPECT_EQ(FileDialog::getDirectoryPath(), "/tmp/packs");
    // The portal answers with URIs, so this case checks that %20 comes back as a space in the
    // plain path.
    portal.choose({"file:///tmp/new%20library"});
    EXPECT_EQ(FileDialog::getSaveFilename({{"LMZ Files", "lmz"}, {"Image Files", "dds,png"}}), "/tmp/new library")
        << "no extension is added";
    // A cancelled dialog returns an empty string, yet the portal still records its request, which
    // makes four calls below.
    portal.set_answer(FakePortal::Answer::Cancel);
    EXPECT_EQ(FileDialog::getOpenFilename({}), "");
    EXPECT_FALSE(FileDialog::isOpen);

    const std::vector<FakePortal::Call> calls = portal.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "OpenFile");
    EXPECT_FALSE(calls[0].directory);
    // Each extension becomes a glob pattern, and a comma-separated list such as "dds,png" becomes
    // two patterns under one filter name.
    EXPECT_EQ(calls[0].filters, (Patterns{{"JSON", {"*.json"}}}));
    EXPECT_EQ(calls[1].method, "OpenFile");
    EXPECT_TRUE(calls[1].directory);
    EXPECT_EQ(calls[2].method, "SaveFile");
    EXPECT_EQ(calls[2].filters, (Patterns{{"LMZ Files", {"*.lmz"}}, {"Image Files", {"*.dds", "*.png"}}}));
    EXPECT_TRUE(calls[3].filters.empty()) << "no filter: every file";
    for (const FakePortal::Call &call : calls) {
        EXPECT_TRUE(call.modal);
        EXPECT_FALSE(call.multiple);
    }
}

TEST_F(ToolDialogs, IsOpenOnlyWhileADialogRuns) {
    PrivateSessionBus bus;
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    portal.set_answer(FakePortal::Answer::Hold);
    useBus(bus.address());

    EXPECT_FALSE(FileDialog::isOpen);
    // The dialog call blocks while the portal holds its answer, so it runs on another thread and
    // this one looks at isOpen.
    auto running = std::async(std::launch::async, [] { return FileDialog::getSaveFilename({{"JSON", "json"}}); });
    // Wait until the request has reached the portal; without this the check could run before the
    // other thread has opened anything.
    portal.wait_for_calls(1);
    EXPECT_TRUE(FileDialog::isOpen);
    // This ends the held dialog. It must come before running.get(), which waits for the dialog
    // call to return.
    filedialog::cancel_all();
    EXPECT_EQ(running.get(), "");
    EXPECT_FALSE(FileDialog::isOpen);
}

TEST_F(ToolDialogs, WithoutAnyDialogNothingIsChosenAndOneLineSaysWhy) {
    useBus(std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileDialog::getOpenFilename({{"JSON", "json"}}), "");
    const std::string message = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start, so this is a prefix test. It also rules out
    // an empty message, for which the next check would compare npos with npos and pass.
    EXPECT_EQ(message.rfind("[lumir] No file dialog is available", 0), 0u) << message;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_FALSE(FileDialog::isOpen);
}

TEST_F(ToolDialogs, AfterFinishDialogsReturnAtOnceUntilInitialized) {
    PrivateSessionBus bus;
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    portal.choose({"file:///tmp/x.json"});
    useBus(bus.address());
    // finish() and initialize() act on state shared by the whole process, so initialize() must
    // follow here or later tests would get no dialogs.
    FileDialog::finish();
    EXPECT_EQ(FileDialog::getOpenFilename({}), "");
    FileDialog::initialize();
    EXPECT_EQ(FileDialog::getOpenFilename({}), "/tmp/x.json");
    // Only the dialog after initialize() reached the portal; the one before it returned without
    // asking.
    EXPECT_EQ(portal.calls().size(), 1u);
}

} // namespace
