// The CRT filter without a GPU: settings and their environment override,
// opening the preset library, building chains and setting parameters, the
// HDR mask, and the beam simulator's decisions. The library is the tests'
// stand-in (tests/crt_double), opened at run time like the real one.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_hdr_output.h"
#include "temp_folder.hpp"

namespace {

using Lumir::CrtFilter;
namespace fs = std::filesystem;

// Steering calls of the stand-in library; dlopen of the same file gives the
// filter's own copy, so what is set here is what the filter meets.
struct Double {
    // Every Double opens the same file and so reaches the same loaded library. A temporary
    // Double() inside a test therefore sees the state that the fixture's lib and the filter share.
    void *handle = dlopen(LUMIR_CRT_DOUBLE, RTLD_NOW);
    // F is a function type, not a pointer type. dlsym checks no signature, so each type written
    // below must match the extern "C" definition exactly.
    template <typename F> F *entry(const char *name) { return reinterpret_cast<F *>(dlsym(handle, name)); }
    void fail(const char *what) { entry<void(const char *)>("crt_double_fail")(what); }
    void abi(size_t version) { entry<void(size_t)>("crt_double_set_abi")(version); }
    int count(const char *what) { return entry<int(const char *)>("crt_double_count")(what); }
    float lastSet(const char *name) { return entry<float(const char *)>("crt_double_last_set")(name); }
    void reset() { entry<void()>("crt_double_reset")(); }
};

// What `body` prints on standard error, read through a file: a death
// test's child already has its standard error captured by the framework.
template <typename F> std::string stderrOf(F body) {
    const zarnet_test::TempFolder folder("crt-filter-stderr");
    const std::string path = (folder / "stderr.txt").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    // EXPECT does not stop the function, so this return does. The body is then not run at all, and
    // the caller gets no text.
    if (fd < 0) return {};
    // Text already buffered belongs to the old destination; without this flush it would end up in
    // the file.
    fflush(stderr);
    // Keeps a second descriptor to the real standard error, since the next call makes descriptor 2
    // point at the file.
    const int saved = dup(2);
    dup2(fd, 2);
    body();
    // Must come before descriptor 2 is restored, or text still buffered would miss the file.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Opened anew by path, so reading starts at the beginning, while fd stands at the end of what
    // was written.
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(fd);
    return text;
}

// Gives each test a fresh folder with three presets, a reset library and that folder as the
// working directory. The steering state, the user settings and the working directory belong to the
// whole process, so a test that changes them relies on SetUp and TearDown to put them back.
class CrtFilterTest : public ::testing::Test {
protected:
    Double lib;
    fs::path dir;
    fs::path previous;

    void SetUp() override {
        // A fatal check, because every steering call below goes through this handle.
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        lib.reset();
        CrtFilter::setLibraryFileForTesting(LUMIR_CRT_DOUBLE);
        dir = zarnet_test::make_temp_folder("crt-filter-test");
        fs::create_directories(dir / "crt" / "presets");
        // The two presets differ only in maskstr: "look" has a mask strength of 0.6 to read, and
        // in "plain" that read fails.
        writePreset("look", "TNTC 0\nmaskstr 0.6\n");
        writePreset("plain", "TNTC 0\n");
        writePreset("oru-beam", "HZ_RATIO 1\nGAIN_VS_BLUR 0.5\nINPUT_SCALE 1\n");
        // The beam preset is found by name in the working directory.
        previous = fs::current_path();
        // Also makes relative paths such as crt/presets/plain.slangp resolve to the files written
        // above.
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the folder before it is removed, so the process does not keep a deleted working
        // directory.
        fs::current_path(previous);
        lib.reset();
        // The settings are static and would otherwise reach the filters of the next test.
        CrtFilter::setUserSettings({});
        fs::remove_all(dir);
    }

    void writePreset(const std::string &name, const std::string &text) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when the filter opens it.
        std::ofstream(dir / "crt" / "presets" / (name + ".slangp")) << text;
    }
    std::string preset(const std::string &name) const { return (dir / "crt" / "presets" / (name + ".slangp")).string(); }

    // Carries exactly one parameter, so each time the settings are sent to a chain, the
    // "parameter" count rises by one.
    static CrtFilter::Settings wanted(const std::string &preset, float tntc = 1.0f, bool beam = false) {
        CrtFilter::Settings s;
        s.enabled = true;
        s.preset = preset;
        s.parameters = {{"TNTC", tntc}};
        s.beam = beam;
        return s;
    }
    // The first two arguments are null because no GPU is involved. Chains can still be built,
    // since the library only stores the device it is handed.
    static CrtFilter makeFilter() { return CrtFilter(nullptr, nullptr, orvane::RenderShaderFormat::SPIRV); }
};

TEST_F(CrtFilterTest, NothingIsAppliedBeforeTheFirstSettingsAndOtherBackendsNeverBuild) {
    CrtFilter filter = makeFilter();
    EXPECT_FALSE(filter.active());
    EXPECT_EQ(lib.count("create"), 0);

    CrtFilter::setUserSettings(wanted(preset("look")));
    // The settings would build a chain under SPIRV. The create count of 0 shows that the METAL
    // filter turns away before it even loads the preset.
    CrtFilter other(nullptr, nullptr, orvane::RenderShaderFormat::METAL);
    EXPECT_FALSE(other.active());
    EXPECT_EQ(lib.count("create"), 0);
    EXPECT_FALSE(Lumir::HdrOutput::status().crt.crtOn);
}

// Runs each way of failing through two settings changes and one availability query, then compares
// everything printed with the reason the query returned.
TEST_F(CrtFilterTest, MissingOrMismatchedLibrarySaysSoOnceAndLeavesThePlainPathAndTheProbeAgrees) {
    struct Case {
        const char *name;
        std::string file;
        size_t abi;            // set through the steering call (the stand-in this test holds open)
        const char *forcedAbi; // set through the environment (null: not)
        const char *reason;
    } cases[] = {
        {"missing", "/nonexistent/libqrvcrt.so", 2, nullptr, "/nonexistent/libqrvcrt.so"},
        {"wrong interface version", LUMIR_CRT_DOUBLE, 3, nullptr, "it has interface version 3, 2 is needed"},
        // A library nobody else holds open: after the failed load it is no
        // longer loaded.
        {"wrong interface version, closed again", LUMIR_CRT_DOUBLE_PARTIAL, 2, "3",
         "it has interface version 3, 2 is needed"},
        {"an entry point missing", LUMIR_CRT_DOUBLE_PARTIAL, 2, nullptr,
         "it lacks the entry point libra_vk_filter_chain_frame"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lib.reset();
        // Has to follow reset(), which puts the version back to 2. It steers only the library that
        // lib holds; the partial one is another file with its own state, hence the environment
        // variable.
        lib.abi(c.abi);
        if (c.forcedAbi != nullptr) setenv("LUMIR_CRT_DOUBLE_ABI", c.forcedAbi, 1);
        CrtFilter::setLibraryFileForTesting(c.file);
        CrtFilter filter = makeFilter();
        testing::internal::CaptureStderr();
        // Two different settings give the filter two occasions to try the library, so a message
        // printed per attempt would appear twice.
        CrtFilter::setUserSettings(wanted(preset("look")));
        EXPECT_FALSE(filter.active());
        CrtFilter::setUserSettings(wanted(preset("plain")));
        EXPECT_FALSE(filter.active());
        // The settings page asks the same, silently, and gets the same reason.
        std::string why;
        EXPECT_FALSE(CrtFilter::libraryAvailable(why));
        const std::string err = testing::internal::GetCapturedStderr();
        // Unset before the first fatal check, so that a failing case does not pass the forced
        // version on to later tests.
        unsetenv("LUMIR_CRT_DOUBLE_ABI");
        const std::string line = "[qrv crt] The CRT preset library " + c.file + " could not be loaded (";
        ASSERT_NE(err.find(line), std::string::npos) << err;
        // Searches again from one character past the first match, so a hit means a second copy of
        // the line. The ASSERT above ensures there is a first match to start from.
        EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "printed twice:\n" << err;
        EXPECT_NE(err.find(line + c.reason), std::string::npos) << err;
        // Ties the two answers together: the printed line must contain the very text that
        // libraryAvailable returned.
        EXPECT_NE(err.find(line + why + "); the CRT filter is unavailable.\n"), std::string::npos) << why;
        EXPECT_NE(err.find("); the CRT filter is unavailable.\n"), std::string::npos) << err;
        EXPECT_EQ(lib.count("create"), 0);
        if (c.file == LUMIR_CRT_DOUBLE_PARTIAL) {
            // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the
            // process. Such a handle adds a reference, which is why it is closed again.
            void *still = dlopen(c.file.c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_EQ(still, nullptr) << "the library stays loaded after its failed load";
            if (still != nullptr) dlclose(still);
        }
    }
    // The same process can go from an unusable library to a working one, and the reason comes back
    // empty on success.
    CrtFilter::setLibraryFileForTesting(LUMIR_CRT_DOUBLE);
    lib.reset();
    std::string why;
    EXPECT_TRUE(CrtFilter::libraryAvailable(why)) << why;
    EXPECT_EQ(why, "");
}

// Each case makes one library call fail, checks the message and whether the filter still runs,
// then lifts the failure and sends the same settings again.
TEST_F(CrtFilterTest, InjectedFailuresReportTheirLabelAndKeepTheFilterOff) {
    struct Case {
        const char *failure;
        std::string message;
        bool active; // a failed parameter set or read leaves the chain usable
    } cases[] = {
        {"create", "[qrv crt] Loading preset " + preset("look") + " failed: injected preset failure", false},
        {"chain", "[qrv crt] Creating the filter chain for " + preset("look") + " failed: injected chain failure",
         false},
        {"parameter", "[qrv crt] Setting parameter TNTC failed: injected parameter failure for TNTC", true},
        {"read", "[qrv crt] Reading parameter maskstr failed: injected read failure", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        lib.reset();
        // Set after reset(), which would clear it.
        lib.fail(c.failure);
        CrtFilter filter = makeFilter();
        testing::internal::CaptureStderr();
        CrtFilter::setUserSettings(wanted(preset("look")));
        EXPECT_EQ(filter.active(), c.active);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message + "\n"), std::string::npos) << err;

        // A failed chain is retried at the next settings change, not before.
        lib.fail("");
        // Lifting the failure alone must change nothing: the two cases without a chain stay off
        // until the settings are sent again, even though these are equal to the old ones.
        EXPECT_EQ(filter.active(), c.active);
        CrtFilter::setUserSettings(wanted(preset("look")));
        EXPECT_TRUE(filter.active());
    }
}

TEST_F(CrtFilterTest, PresetWithoutMaskStrengthReportsTheReadAndKeepsGainOne) {
    CrtFilter filter = makeFilter();
    testing::internal::CaptureStderr();
    CrtFilter::setUserSettings(wanted(preset("plain")));
    EXPECT_TRUE(filter.active());
    // With no mask strength to start from there is nothing to adjust, so the update must not print
    // an [qrv hdr] line.
    filter.updateHdrMask();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qrv crt] Reading parameter maskstr failed: no parameter maskstr\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("[qrv hdr]"), std::string::npos) << err;
}

// Follows the library's counters through a series of settings changes. "chain" counts the chains
// built and "free" those released, so together they show what was rebuilt and what was kept.
TEST_F(CrtFilterTest, ParameterChangeResendsWithoutRebuildAndBeamChainIsKept) {
    CrtFilter filter = makeFilter();
    testing::internal::CaptureStderr();
    CrtFilter::setUserSettings(wanted(preset("look"), 1.0f));
    ASSERT_TRUE(filter.active());
    EXPECT_EQ(lib.count("chain"), 1);
    EXPECT_EQ(lib.lastSet("TNTC"), 1.0f);

    CrtFilter::setUserSettings(wanted(preset("look"), 0.0f));
    ASSERT_TRUE(filter.active());
    EXPECT_EQ(lib.count("chain"), 1);
    // One TNTC sent with the first build and one with the change; the chain count of 1 above shows
    // that both went to the same chain.
    EXPECT_EQ(lib.count("parameter"), 2);
    EXPECT_EQ(lib.lastSet("TNTC"), 0.0f);

    // Beam on builds the beam chain once; off and on again reuses it.
    CrtFilter::setUserSettings(wanted(preset("look"), 0.0f, true));
    ASSERT_TRUE(filter.active());
    // The main chain plus the beam chain.
    EXPECT_EQ(lib.count("chain"), 2);
    CrtFilter::setUserSettings(wanted(preset("look"), 0.0f, false));
    ASSERT_TRUE(filter.active());
    CrtFilter::setUserSettings(wanted(preset("look"), 0.0f, true));
    ASSERT_TRUE(filter.active());
    EXPECT_EQ(lib.count("chain"), 2);
    // Nothing was released so far, so switching the beam off only set its chain aside.
    EXPECT_EQ(lib.count("free"), 0);

    // Another preset rebuilds the main chain only.
    CrtFilter::setUserSettings(wanted(preset("plain"), 0.0f, true));
    ASSERT_TRUE(filter.active());
    EXPECT_EQ(lib.count("chain"), 3);
    // The one chain released is the old main chain. Had the beam chain been rebuilt too, the
    // counts would be 4 and 2.
    EXPECT_EQ(lib.count("free"), 1);
    // The text is not needed, but the capture must be ended: the framework allows only one at a
    // time.
    testing::internal::GetCapturedStderr();
}

// Each row runs in its own process: the override is read once per process.
TEST_F(CrtFilterTest, EnvironmentOverrideTable) {
    // A fresh process, not a fork: this process has read the switches already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // crt and srcw are the values of QRV_CRT and QRV_CRT_SRCW, null meaning unset. Of the width
    // texts "0", "1", "abc" and "3", only "3" changes the scale from 1.
    struct Row {
        const char *crt;
        const char *srcw;
        bool enabled;
        std::string loaded; // path of the preset the filter loads; empty: none
        int32_t widthScale;
    } rows[] = {
        {"0", nullptr, false, "", 1},
        {"look", nullptr, true, preset("look"), 1},
        {"crt/presets/plain.slangp", "0", true, preset("plain"), 1},
        {"crt/presets/plain.slangp", "1", true, preset("plain"), 1},
        {"crt/presets/plain.slangp", "abc", true, preset("plain"), 1},
        {"", "3", false, "", 1}, // empty: no override, user settings (none yet)
        {nullptr, "3", false, "", 1},
    };
    // A named string, because the row stores only a pointer to its characters.
    const std::string absolute = preset("look");
    Row absoluteRow{absolute.c_str(), "3", true, preset("look"), 3};
    auto check = [&](const Row &row) {
        // With an override, the filter's state, width scale and preset must match the row; the
        // applied preset keeps the text as given ("look"), while the load message shows the full
        // path. Without one, the row's enabled and widthScale are not compared: the user's "plain"
        // preset must be active instead. Expectations failing in the child would not reach the
        // parent, so the verdict travels as the exit code.
        EXPECT_EXIT(
            {
                unsetenv("QRV_CRT_BEAM");
                if (row.crt != nullptr) setenv("QRV_CRT", row.crt, 1);
                else unsetenv("QRV_CRT");
                if (row.srcw != nullptr) setenv("QRV_CRT_SRCW", row.srcw, 1);
                else unsetenv("QRV_CRT_SRCW");
                CrtFilter::setUserSettings(wanted(preset("plain")));
                CrtFilter filter = makeFilter();
                bool active = false;
                const std::string err = stderrOf([&] { active = filter.active(); });
                const bool overridden = row.crt != nullptr && row.crt[0] != '\0';
                bool ok = !overridden || (active == row.enabled &&
                                          filter.appliedSettings().sourceWidthScale == row.widthScale &&
                                          filter.appliedSettings().preset == row.crt);
                if (!row.loaded.empty())
                    ok = ok && err.find("[qrv crt] Loaded preset " + row.loaded + " in ") != std::string::npos;
                if (!overridden) ok = ok && active && filter.appliedSettings().preset == preset("plain");
                if (!ok) fprintf(stdout, "%s", err.c_str());
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "QRV_CRT=" << (row.crt ? row.crt : "(unset)") << " QRV_CRT_SRCW=" << (row.srcw ? row.srcw : "(unset)");
    };
    for (const Row &row : rows) check(row);
    check(absoluteRow);
}

TEST_F(CrtFilterTest, HdrMaskOverrideCompensatesTheBrightnessOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&]() -> bool {
        // Set before the filter is made, in a process started for this check alone.
        setenv("QRV_HDR_MASK", "0.3", 1);
        Lumir::HdrOutput::setActive(true, {true, 1000.0f, 400.0f, 200.0f});
        CrtFilter filter = makeFilter();
        bool ok = false;
        // The second updateHdrMask meets unchanged conditions, so the line checked below may
        // appear only once.
        const std::string err = stderrOf([&] {
            CrtFilter::setUserSettings(wanted(preset("look")));
            ok = filter.active();
            filter.updateHdrMask();
            filter.updateHdrMask();
        });
        const std::string line = "[qrv hdr] CRT mask strength 0.30 (preset 0.60), gain 0.75: peak ";
        // The line shows both strengths, the forced 0.30 and the preset's own 0.60. The second
        // search starts just past the first hit and must find nothing.
        ok = ok && err.find(line) != std::string::npos && err.find(line, err.find(line) + 1) == std::string::npos;
        // The library must have received the forced 0.3, while the status goes on reporting the
        // preset's 0.6.
        ok = ok && Double().lastSet("maskstr") == 0.3f && Lumir::HdrOutput::status().crt.crtOn &&
             Lumir::HdrOutput::status().crt.maskStrength == 0.6f;
        if (!ok) fprintf(stdout, "%s", err.c_str());
        return ok;
    };
    EXPECT_EXIT(std::exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// With a peak of 300 nits and the preset's 0.6, the mask the headroom
// allows moves by about 0.003 per nit of paper white.
TEST_F(CrtFilterTest, MaskChangesBelowTheThresholdSetNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&]() -> bool {
        // Either variable, if set in the shell that runs the tests, could replace the values this
        // test steers.
        unsetenv("QRV_HDR_MASK");
        unsetenv("QRV_HDR_PAPER");
        using Lumir::HdrOutput;
        // Changes only the paper white between updates; the display values given to setActive stay
        // as they are.
        auto paperWhite = [](float nits) {
            HdrOutput::setUserSettings({true, Lumir::QrvLogic::HdrPicture::Custom, nits});
        };
        paperWhite(200.0f);
        HdrOutput::setActive(true, {true, 300.0f, 300.0f, 200.0f});
        CrtFilter filter = makeFilter();
        CrtFilter::setUserSettings(wanted(preset("look")));
        bool ok = filter.active();
        float first = 0, unchanged = 0, moved = 0;
        const std::string err = stderrOf([&] {
            filter.updateHdrMask();
            first = Double().lastSet("maskstr");
            // 1.3 nits more at about 0.003 per nit is the 0.004.
            paperWhite(201.3f); // 0.004 less mask
            filter.updateHdrMask();
            unchanged = Double().lastSet("maskstr");
            // 10 nits above the start at about 0.003 per nit takes the mask from 0.90 to 0.87, far
            // enough to be sent.
            paperWhite(210.0f);
            filter.updateHdrMask();
            moved = Double().lastSet("maskstr");
        });
        size_t lines = 0;
        // Steps one character past each hit, so every occurrence is counted once.
        for (size_t at = err.find("CRT mask strength"); at != std::string::npos; at = err.find("CRT mask strength", at + 1))
            lines++;
        // unchanged is compared exactly because no set may have happened in between, so both must
        // be the same stored value. The two lines belong to the first and third updates; the
        // middle one prints nothing.
        ok = ok && std::fabs(first - 0.9f) < 0.001f && unchanged == first && std::fabs(moved - 0.87f) < 0.001f &&
             lines == 2;
        if (!ok) fprintf(stdout, "%f %f %f\n%s", first, unchanged, moved, err.c_str());
        return ok;
    };
    EXPECT_EXIT(std::exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The ratio is the display rate divided by the CRT rate: 144 / 60 = 2.4. While interpolating, the
// target replaces the 60, so 240 Hz with target 120 gives 2.0 and not 4.0. A ratio of 0 stands for
// an inactive beam.
TEST(CrtBeamTest, DecisionRatioAndStatusLines) {
    struct Row {
        uint32_t hz;
        bool vsync;
        bool interpolating;
        uint32_t target;
        double ratio;
        float gainVsBlur;
        const char *line;
    } rows[] = {
        {144, true, false, 0, 2.4, 0.54f,
         "Beam simulator active: 144 Hz display, 2.400 refreshes per 60 Hz CRT refresh."},
        {120, true, false, 0, 2.0, 0.5f, "Beam simulator active: 120 Hz display, 2.000 refreshes per 60 Hz CRT refresh."},
        {100, true, false, 0, 0.0, 0.0f,
         "Beam simulator inactive: the display refresh rate (100 Hz) must be 120 Hz or higher."},
        {144, false, false, 0, 0.0, 0.0f, "Beam simulator inactive: it needs V-Sync."},
        {240, true, true, 120, 2.0, 0.5f,
         "Beam simulator active: 240 Hz display, 2.000 refreshes per 120 Hz CRT refresh (frame interpolation)."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        const auto d = Lumir::QrvLogic::decideBeam(row.hz, row.vsync, row.interpolating, row.target);
        EXPECT_DOUBLE_EQ(d.refreshesPerCrt, row.ratio);
        // An inactive row has no ratio to compute a gain from, so its 0.0 is only a filler.
        if (row.ratio > 0) EXPECT_FLOAT_EQ(Lumir::CrtBeam::gainVsBlur(row.ratio), row.gainVsBlur);
        EXPECT_EQ(Lumir::CrtBeam::statusLine(d, row.hz, row.interpolating), row.line);
    }
}

TEST(CrtBeamTest, CrtRefreshIndexNeverSplitsAnEvenRatioEarly) {
    // 2.0 counts as 2.001: refreshes 0-2 are CRT refresh 0, 3-4 refresh 1.
    const uint64_t even[] = {0, 0, 0, 1, 1, 2};
    // Refresh 2 is the one that matters: 2 / 2.001 is just under 1 and stays in CRT refresh 0,
    // where an exact 2.0 would already give 1. Refresh 4 likewise stays in 1, and 5 / 2.001 is
    // about 2.5, so it falls in 2.
    for (uint64_t n = 0; n < 6; n++) EXPECT_EQ(Lumir::CrtBeam::crtRefreshIndex(n, 2.0), even[n]) << n;
    const uint64_t odd[] = {0, 0, 0, 1, 1, 2, 2}; // 2.4 stays 2.4
    // Here 2 / 2.4 is about 0.83 and 3 / 2.4 is 1.25, so the step falls between refreshes 2 and 3
    // without any adjustment.
    for (uint64_t n = 0; n < 7; n++) EXPECT_EQ(Lumir::CrtBeam::crtRefreshIndex(n, 2.4), odd[n]) << n;
}

// Walks through the two-image scheme: one image is being shown, the other takes new frames, and
// they change roles only when the CRT refresh index moves on.
TEST(CrtBeamTest, InputsNeverOverwriteTheOneBeingScannedOut) {
    Lumir::CrtBeam::Inputs in;
    EXPECT_EQ(in.writeTarget(), 0u); // nothing shown: the current one
    // The first frame becomes the shown one directly, since there is no earlier image to protect.
    in.written(0);
    EXPECT_TRUE(in.ready);
    in.refresh(0);
    EXPECT_EQ(in.current, 0u);

    // Two frames within one CRT refresh: the second replaces the pending one.
    EXPECT_EQ(in.writeTarget(), 1u);
    in.written(1);
    EXPECT_TRUE(in.pendingValid);
    // The pending image is not on screen yet, so writing it again is allowed and the newer frame
    // wins.
    EXPECT_EQ(in.writeTarget(), 1u);
    in.written(1);
    in.refresh(0); // same CRT refresh: still scanning input 0
    EXPECT_EQ(in.current, 0u);
    EXPECT_TRUE(in.pendingValid);
    in.refresh(1); // a new CRT refresh switches the pending frame in
    EXPECT_EQ(in.current, 1u);
    EXPECT_FALSE(in.pendingValid);
    // The roles are swapped: image 1 is shown now, so image 0 is free for writing.
    EXPECT_EQ(in.writeTarget(), 0u);

    in.clear(); // a recreated input or a frame drawn without the beam
    EXPECT_FALSE(in.ready);
    // clear() keeps the current index at 1. With nothing ready there is no image to protect, so
    // the next write goes to the current one, as at the start.
    EXPECT_EQ(in.writeTarget(), 1u);
}

TEST_F(CrtFilterTest, BeamDecisionSetsItsParametersAndPrintsOnce) {
    CrtFilter filter = makeFilter();
    testing::internal::CaptureStderr();
    CrtFilter::setUserSettings(wanted(preset("look"), 1.0f, true));
    // The arguments are the display rate, V-Sync, interpolation and its target, as in the decision
    // table above.
    filter.setDisplayConditions(144, true, false, 0);
    EXPECT_TRUE(filter.beamActive());
    // Asked twice under the same conditions, so the checks at the end can tell a line printed per
    // change from one printed per call.
    EXPECT_TRUE(filter.beamActive());
    EXPECT_FLOAT_EQ(lib.lastSet("HZ_RATIO"), 2.4f);
    EXPECT_FLOAT_EQ(lib.lastSet("GAIN_VS_BLUR"), 0.54f);
    // Below 120 Hz the beam must switch off, although the settings still ask for it.
    filter.setDisplayConditions(100, true, false, 0);
    EXPECT_FALSE(filter.beamActive());
    EXPECT_FALSE(filter.beamActive());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string active = "[qrv crt] Beam simulator active: 144 Hz display, 2.400 refreshes per 60 Hz CRT refresh.\n";
    const std::string inactive =
        "[qrv crt] Beam simulator inactive: the display refresh rate (100 Hz) must be 120 Hz or higher.\n";
    // Found first with a fatal check, because the search for a second copy starts from this
    // position.
    ASSERT_NE(err.find(active), std::string::npos) << err;
    EXPECT_EQ(err.find(active, err.find(active) + 1), std::string::npos) << err;
    ASSERT_NE(err.find(inactive), std::string::npos) << err;
    EXPECT_EQ(err.find(inactive, err.find(inactive) + 1), std::string::npos) << err;
}

} // namespace
