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
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "tests/capture/TestHookLibrary.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"

namespace clackwise::plonqkhlib {
namespace {

namespace fs = std::filesystem;

const fs::path TestLibraries = TEST_HOOKLIB_DIR;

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
        const fs::path Dir = TestLibraries / Variant;
        LoadHookLibrary(Dir.string());
        Handle = dlopen((Dir / CLACKWISE_HOOKLIB_FILE_NAME).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!Handle) return nullptr;
        auto State = reinterpret_cast<TestHookRecord* (*)()>(dlsym(Handle, "TestHookState"));
        return State ? State() : nullptr;
    }

    std::vector<Box> Boxes;
    void* Handle = nullptr;
};

TEST_F(BindingTest, FullLibraryPassesCallsAndResultsThrough) {
    TestHookRecord* Hook = Load("full");
    ASSERT_NE(Hook, nullptr);
    EXPECT_FALSE(HookLibraryLoadFailed());
    EXPECT_TRUE(Boxes.empty());

    EXPECT_EQ(InstallKbdHook(0x1234, 1060), 0);
    EXPECT_EQ(Hook->InstallWindow, 0x1234u);
    EXPECT_EQ(Hook->InstallMessage, 1060u);
    Hook->InstallResult = -1;
    EXPECT_EQ(InstallKbdHook(0x1234, 1060), -1);
    EXPECT_EQ(UninstallKbdHook(0x5678), 7);
    EXPECT_EQ(Hook->UninstallWindow, 0x5678u);
}

TEST_F(BindingTest, MissingEntryPointsFallBackWithoutAMessage) {
    const struct {
        const char* Variant;
        int32_t Install, Uninstall;
        int InstallCalls, UninstallCalls;
    } Cases[] = {
        {"no-install", -1, 7, 0, 1},
        {"no-uninstall", 0, 0, 1, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Variant);
        TestHookRecord* Hook = Load(C.Variant);
        ASSERT_NE(Hook, nullptr);
        EXPECT_FALSE(HookLibraryLoadFailed());
        EXPECT_EQ(InstallKbdHook(1, 1060), C.Install);
        EXPECT_EQ(UninstallKbdHook(1), C.Uninstall);
        EXPECT_EQ(Hook->InstallCalls, C.InstallCalls);
        EXPECT_EQ(Hook->UninstallCalls, C.UninstallCalls);
        dlclose(Handle);
        Handle = nullptr;
        FreeHookLibrary();
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(BindingTest, MissingLibraryShowsOneErrorBoxAndFailsSoftly) {
    test::TTempDir Empty;
    LoadHookLibrary(Empty.Path());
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
    LoadHookLibrary((TestLibraries / "no-install").string());  // ignored while loaded
    EXPECT_EQ(InstallKbdHook(1, 1060), 0);

    dlclose(Handle);
    Handle = nullptr;
    FreeHookLibrary();
    EXPECT_EQ(InstallKbdHook(1, 1060), -1);
    EXPECT_EQ(UninstallKbdHook(1), 0);
    EXPECT_EQ(dlopen((TestLibraries / "full" / CLACKWISE_HOOKLIB_FILE_NAME).c_str(),
                     RTLD_NOW | RTLD_NOLOAD),
              nullptr);
}

// The program's search, run in a process of its own (the loader reads
// LD_LIBRARY_PATH at start): the probe sits in bin/, the current directory
// is cwd/ and holds a library, another library is in sys/.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* Dir : {"bin", "cwd", "sys"}) fs::create_directory(Root / Dir);
        fs::copy_file(LOAD_PROBE, Root / "bin/probe");
        const fs::path Library = TestLibraries / "full" / CLACKWISE_HOOKLIB_FILE_NAME;
        fs::copy_file(Library, Root / "cwd/" CLACKWISE_HOOKLIB_FILE_NAME);
        fs::copy_file(Library, Root / "sys/" CLACKWISE_HOOKLIB_FILE_NAME);
    }

    // What the probe printed: the path it loaded the library from, or "failed".
    std::string Probe(const std::optional<std::string>& LibraryPath) {
        test::TChild Probe({Root / "bin/probe"}, {.Env = {{"LD_LIBRARY_PATH", LibraryPath}},
                                                  .Dir = Root / "cwd",
                                                  .CaptureStdout = true});
        std::string Text = Probe.ReadAll(std::chrono::seconds(20));
        if (Probe.Wait() != 0) return "probe did not run";
        while (!Text.empty() && Text.back() == '\n') Text.pop_back();
        return Text;
    }

    std::string In(const char* Dir) const {
        return Root / (std::string(Dir) + "/" CLACKWISE_HOOKLIB_FILE_NAME);
    }

    test::TTempDir Root;
};

TEST_F(SearchTest, CurrentDirectoryIsNeverSearched) {
    const std::string Sys = Root / "sys";
    const struct {
        std::optional<std::string> LibraryPath;
        std::string Expected;
    } Cases[] =
        {
            {std::nullopt, "failed"},
            {"", "failed"},
            {":", "failed"},
            {".", "failed"},
            {"../cwd", "failed"},
            {Sys, In("sys")},
            {".:" + Sys, In("sys")},  // the absolute part still counts
            {":" + Sys + ":", In("sys")},
        };
    for (const auto& C : Cases) {
        EXPECT_EQ(Probe(C.LibraryPath), C.Expected)
            << "LD_LIBRARY_PATH=" << C.LibraryPath.value_or("(unset)");
    }
}

TEST_F(SearchTest, ProgramDirectoryComesFirst) {
    fs::copy_file(TestLibraries / "full" / CLACKWISE_HOOKLIB_FILE_NAME,
                  Root / "bin/" CLACKWISE_HOOKLIB_FILE_NAME);
    EXPECT_EQ(Probe(std::nullopt), In("bin"));
    EXPECT_EQ(Probe(Root / "sys"), In("bin"));
}

// The program looks for the file the build makes, whatever the platform
// calls a shared library.
TEST(HookLibraryFileName, IsTheOneTheBuildMakes) {
    EXPECT_EQ(TDynamicLibrary::ModuleFileName("plonqkhlib"), CLACKWISE_HOOKLIB_FILE_NAME);
}

}  // namespace
}  // namespace clackwise::plonqkhlib
