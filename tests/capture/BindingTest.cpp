// The binding to the hook library: loading, the fallbacks of missing entry
// points, the one message box when the library is missing, and where the
// library is looked for (never the current directory).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/plonqkhlib.h"
#include "platform/MessageBox.h"
#include "tests/capture/TestHookLibrary.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"

namespace clackwise::plonqkhlib {
namespace {

namespace fs = std::filesystem;

const fs::path kTestLibraries = TEST_HOOKLIB_DIR;

struct Box {
    std::string Text, Caption;
    TMessageBoxIcon Icon;
};

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxHandler(
            [this](const std::string& Text, const std::string& Caption, TMessageBoxIcon Icon) {
                Boxes.push_back({Text, Caption, Icon});
            });
    }
    void TearDown() override {
        if (Handle) dlclose(Handle);
        FreeHookLibrary();
        SetMessageBoxHandler({});
    }

    // Loads one of the stand-in libraries and returns its record.
    TestHookRecord* Load(const std::string& Variant) {
        const fs::path dir = kTestLibraries / Variant;
        LoadHookLibrary(dir.string());
        Handle = dlopen((dir / "libplonqkhlib.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!Handle) return nullptr;
        auto state = reinterpret_cast<TestHookRecord* (*)()>(dlsym(Handle, "TestHookState"));
        return state ? state() : nullptr;
    }

    std::vector<Box> Boxes;
    void* Handle = nullptr;
};

TEST_F(BindingTest, FullLibraryPassesCallsAndResultsThrough) {
    TestHookRecord* hook = Load("full");
    ASSERT_NE(hook, nullptr);
    EXPECT_FALSE(HookLibraryLoadFailed());
    EXPECT_TRUE(Boxes.empty());

    EXPECT_EQ(InstallKbdHook(0x1234, 1060), 0);
    EXPECT_EQ(hook->InstallWindow, 0x1234u);
    EXPECT_EQ(hook->InstallMessage, 1060u);
    hook->InstallResult = -1;
    EXPECT_EQ(InstallKbdHook(0x1234, 1060), -1);
    EXPECT_EQ(UninstallKbdHook(0x5678), 7);
    EXPECT_EQ(hook->UninstallWindow, 0x5678u);
}

TEST_F(BindingTest, MissingEntryPointsFallBackWithoutAMessage) {
    const struct {
        const char* Variant;
        int32_t Install, Uninstall;
        int InstallCalls, UninstallCalls;
    } cases[] = {
        {"no-install", -1, 7, 0, 1},
        {"no-uninstall", 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Variant);
        TestHookRecord* hook = Load(c.Variant);
        ASSERT_NE(hook, nullptr);
        EXPECT_FALSE(HookLibraryLoadFailed());
        EXPECT_EQ(InstallKbdHook(1, 1060), c.Install);
        EXPECT_EQ(UninstallKbdHook(1), c.Uninstall);
        EXPECT_EQ(hook->InstallCalls, c.InstallCalls);
        EXPECT_EQ(hook->UninstallCalls, c.UninstallCalls);
        dlclose(Handle);
        Handle = nullptr;
        FreeHookLibrary();
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(BindingTest, MissingLibraryShowsOneErrorBoxAndFailsSoftly) {
    test::TTempDir empty;
    LoadHookLibrary(empty.Path());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Could not load DLL: PLONQKHLIB");
    EXPECT_EQ(Boxes[0].Caption, "Error");
    EXPECT_EQ(Boxes[0].Icon, TMessageBoxIcon::Error);
    EXPECT_TRUE(HookLibraryLoadFailed());
    EXPECT_EQ(InstallKbdHook(1, 1060), -1);
    EXPECT_EQ(UninstallKbdHook(1), 0);

    // The failure outlives the end of the run, where the exit code is chosen.
    FreeHookLibrary();
    EXPECT_TRUE(HookLibraryLoadFailed());
    EXPECT_EQ(Boxes.size(), 1u);

    // A later load that works clears it.
    ASSERT_NE(Load("full"), nullptr);
    EXPECT_FALSE(HookLibraryLoadFailed());
}

TEST_F(BindingTest, FreeingUnloadsAndLoadingTwiceKeepsTheFirst) {
    ASSERT_NE(Load("full"), nullptr);
    LoadHookLibrary((kTestLibraries / "no-install").string());  // ignored while loaded
    EXPECT_EQ(InstallKbdHook(1, 1060), 0);

    dlclose(Handle);
    Handle = nullptr;
    FreeHookLibrary();
    EXPECT_EQ(InstallKbdHook(1, 1060), -1);
    EXPECT_EQ(UninstallKbdHook(1), 0);
    EXPECT_EQ(
        dlopen((kTestLibraries / "full" / "libplonqkhlib.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
        nullptr);
}

// The program's search, run in a process of its own (the loader reads
// LD_LIBRARY_PATH at start): the probe sits in bin/, the current directory
// is cwd/ and holds a library, another library is in sys/.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"bin", "cwd", "sys"}) fs::create_directory(Root / dir);
        fs::copy_file(LOAD_PROBE, Root / "bin/probe");
        const fs::path library = kTestLibraries / "full" / "libplonqkhlib.so";
        fs::copy_file(library, Root / "cwd/libplonqkhlib.so");
        fs::copy_file(library, Root / "sys/libplonqkhlib.so");
    }

    // What the probe printed: the path it loaded the library from, or "failed".
    std::string Probe(const std::optional<std::string>& LibraryPath) {
        test::TChild probe({Root / "bin/probe"}, {.Env = {{"LD_LIBRARY_PATH", LibraryPath}},
                                                  .Dir = Root / "cwd",
                                                  .CaptureStdout = true});
        std::string text = probe.ReadAll(std::chrono::seconds(20));
        if (probe.Wait() != 0) return "probe did not run";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::string In(const char* Dir) const {
        return Root / (std::string(Dir) + "/libplonqkhlib.so");
    }

    test::TTempDir Root;
};

TEST_F(SearchTest, CurrentDirectoryIsNeverSearched) {
    const std::string sys = Root / "sys";
    const struct {
        std::optional<std::string> LibraryPath;
        std::string Expected;
    } cases[] =
        {
            {std::nullopt, "failed"},
            {"", "failed"},
            {":", "failed"},
            {".", "failed"},
            {"../cwd", "failed"},
            {sys, In("sys")},
            {".:" + sys, In("sys")},  // the absolute part still counts
            {":" + sys + ":", In("sys")},
        };
    for (const auto& c : cases) {
        EXPECT_EQ(Probe(c.LibraryPath), c.Expected)
            << "LD_LIBRARY_PATH=" << c.LibraryPath.value_or("(unset)");
    }
}

TEST_F(SearchTest, ProgramDirectoryComesFirst) {
    fs::copy_file(kTestLibraries / "full" / "libplonqkhlib.so", Root / "bin/libplonqkhlib.so");
    EXPECT_EQ(Probe(std::nullopt), In("bin"));
    EXPECT_EQ(Probe(Root / "sys"), In("bin"));
}

}  // namespace
}  // namespace clackwise::plonqkhlib
