// Shared pieces of the preset editor tests: windows to host an editor in,
// a fake portal session for the file dialogs, and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"

namespace editor_test {

// A fixed window for one editor part (the program gives the editors none).
template <typename F> void hostWindow(const char *name, ImVec2 position, ImVec2 size, F &&body) {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(name);
    body();
    ImGui::End();
}

// The file dialogs go to a fake portal on a bus of the test's own.
class PortalSession {
public:
    PortalSession() : portal_(bus_.address()) {
        busEnv_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        runtimeEnv_.emplace("XDG_RUNTIME_DIR", runtime_.path().string());
        pathEnv_.emplace("PATH", empty_.path().string());
    }
    filedialog_testing::FakePortal &portal() { return portal_; }
    bool ok() const { return !bus_.address().empty() && portal_.ok(); }
    void choose(const std::filesystem::path &path) { portal_.choose({"file://" + path.string()}); }

private:
    filedialog_testing::PrivateSessionBus bus_;
    filedialog_testing::FakePortal portal_;
    filedialog_testing::TempFolder runtime_, empty_;
    std::optional<filedialog_testing::ScopedEnv> busEnv_, runtimeEnv_, pathEnv_;
};

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace editor_test
