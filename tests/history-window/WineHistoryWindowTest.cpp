// The Win32 history window's own tests need a display: they run here under
// Wine on a private Xvfb with a window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/WineSession.h"

namespace clackwise {
namespace {

TEST(WineHistoryWindow, TheWin32WindowsTestsPassOnADisplay) {
    test::TWineSession Session(CLACKWISE_WINE_PREFIX, CLACKWISE_WINE_RUN, /*Tray=*/false);
    const auto Program = Session.Start(
        CLACKWISE_WINDOWS_BIN "/clackwise_history_window_win32_test.exe", {}, Session.Scratch());
    const int Code = Program->Wait(std::chrono::seconds(120));
    const std::string Output = Program->Output();
    EXPECT_EQ(Code, 0) << Output << Program->Errors();
    EXPECT_NE(Output.find("[  PASSED  ]"), std::string::npos) << Output;
    // The canvas as Wine showed it, kept for a look.
    std::error_code Ignored;
    std::filesystem::copy_file(Session.Scratch() + "/history-window-win32.bmp",
                               CLACKWISE_SCREENSHOT_DIR "/history-window-win32.bmp",
                               std::filesystem::copy_options::overwrite_existing, Ignored);
}

}  // namespace
}  // namespace clackwise
