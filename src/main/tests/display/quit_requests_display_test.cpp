// The display's error handler on an X server of the test's own: every error
// the server sends (a property None, a window of the program's gone, an
// extension's request refused) is said once for its kind, in one line naming
// the error and the request, and the program goes on; an error about another
// client's window goes unsaid. Xlib's default handler would end the process
// through exit() at the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "qrv/quit_requests.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "own_desktop.hpp"

namespace {

using qrv_display_test::OwnDesktop;
using qrv_display_test::program_on_path;

struct Refusal {
    const char* name;
    std::function<void(Display* own, Display* other)> make;
    std::vector<std::string> said;  // in the one line said; none: nothing said
};

::Window gone_window(Display* x) {
    const ::Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, window);
    XSync(x, False);
    return window;
}

const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> table = {
        {"a property None (an obsolete requestor's answered as it asked)",
         [](Display* own, Display*) {
             const unsigned char text[] = "ab";
             XChangeProperty(own, DefaultRootWindow(own), None, XA_STRING, 8, PropModeReplace, text, 2);
         },
         {"BadAtom", "X_ChangeProperty", "resource 0x0"}},
        {"a call on the program's own window gone",
         [](Display* own, Display*) { XMapWindow(own, gone_window(own)); },
         {"BadWindow", "X_MapWindow"}},
        {"another call on it",
         [](Display* own, Display*) {
             XSelectInput(own, gone_window(own), StructureNotifyMask);
         },
         {"BadWindow", "X_ChangeWindowAttributes"}},
        {"an extension's request refused",
         [](Display* own, Display*) { XkbSelectEvents(own, XkbUseCoreKbd, ~0u, ~0u); },
         {"BadValue", "XkbSelectEvents"}},
        {"an extension's own error, for a keyboard that is not there",
         [](Display* own, Display*) { XkbLockModifiers(own, 0x99, 0xff, 0xff); },
         {"XkbLatchLockState", "resource 0xff000099"}},
        {"a window of another client gone (a requestor that left before the answer)",
         [](Display* own, Display* other) {
             const unsigned char text[] = "ab";
             XChangeProperty(own, gone_window(other), XA_CUT_BUFFER0, XA_STRING, 8, PropModeReplace, text, 2);
         },
         {}},
    };
    return table;
}

TEST(DisplayErrors, EachIsSaidOnceForItsKindAndTheProgramGoesOn) {
    if (!program_on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    OwnDesktop desktop(320, 240, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    const auto result = zarnet_test::run_in_child([&] {
        Display* own = XOpenDisplay(desktop.display().c_str());
        Display* other = XOpenDisplay(desktop.display().c_str());
        if (own == nullptr || other == nullptr) {
            std::printf("no display\n");
            return;
        }
        qrv::watch_display();
        for (int round = 0; round < 2; ++round) {
            for (const Refusal& refusal : refusals()) {
                std::fprintf(stderr, "--\n");
                refusal.make(own, other);
                XSync(own, False);
            }
        }
        std::fprintf(stderr, "--\n");
        std::printf("went on\n");
        std::fflush(stdout);
        XCloseDisplay(other);
        XCloseDisplay(own);
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "went on\n") << result.err;
    // What each case made, between its mark and the next: in the first
    // round its line, in the second nothing.
    std::vector<std::string> made;
    for (size_t at = result.err.find("--\n"); at != std::string::npos;) {
        const size_t next = result.err.find("--\n", at + 3);
        if (next != std::string::npos) made.push_back(result.err.substr(at + 3, next - at - 3));
        at = next;
    }
    ASSERT_EQ(made.size(), 2 * refusals().size()) << result.err;
    const std::string said = "[gorm64vx] The X server refused a request: ";
    for (size_t i = 0; i < made.size(); ++i) {
        const Refusal& refusal = refusals()[i % refusals().size()];
        const bool again = i >= refusals().size();
        SCOPED_TRACE(std::string(refusal.name) + (again ? ", again" : ""));
        const size_t line = made[i].find(said);
        if (again || refusal.said.empty()) {
            EXPECT_EQ(made[i], "");
            continue;
        }
        ASSERT_EQ(line, 0u) << made[i];
        EXPECT_EQ(made[i].find('\n'), made[i].size() - 1) << made[i];
        for (const std::string& part : refusal.said) EXPECT_NE(made[i].find(part), std::string::npos) << made[i];
    }
}

}  // namespace
