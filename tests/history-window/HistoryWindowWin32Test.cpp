// The Win32 window around the history view, under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryFiles.h"
#include "platform/win32/TextWin32.h"
#include "tests/history-window/HistoryFixture.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryHistorySource.h"
#include "tests/support/SyntheticHistory.h"
#include "tests/support/SyntheticHistoryFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/win32/HistoryWindowWin32.h"

namespace clackwise {
namespace {

// A key as the message loop hands it over: the dialog keys first.
void Press(HWND Root, WPARAM Key) {
    MSG Message{GetFocus(), WM_KEYDOWN, Key, 0, 0, {}};
    if (!IsDialogMessageW(Root, &Message)) {
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
}

std::string TextOf(HWND Window) {
    std::wstring Text(static_cast<size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
    Text.resize(
        static_cast<size_t>(GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()))));
    return win32::Narrow(Text);
}

// Every window here opens on the fixture's today, whatever the real date.
struct HistoryWindowWin32 : testing::Test {
    void SetUp() override { test::SetWallClock(test::LocalNoon(test::FixtureToday())); }
};

TEST_F(HistoryWindowWin32, TabReachesEveryControlAndPanelTheCanvasNamesTheSelectionAndEscCloses) {
    TMemoryHistorySource Source;
    test::AddFixture(Source);
    bool Recording = false;
    THistoryWindowWin32 Window(Source, {"", [&] { return Recording; }, [&] { Recording = true; }});
    Window.Open();
    const HWND Canvas = Window.Control(THistoryControl::PHistory);
    ASSERT_EQ(GetFocus(), Canvas);
    EXPECT_EQ(TextOf(Window.Handle()), "Clackwise – Verlauf");
    EXPECT_TRUE(IsWindowVisible(Window.Control(THistoryControl::CMachine)));

    std::vector<std::string> Visited;
    for (int I = 0; I < 9; ++I) {
        Press(Window.Handle(), VK_TAB);
        const HWND F = GetFocus();
        if (F == Canvas)
            Visited.push_back(std::to_string(static_cast<int>(Window.View().FocusPanel())));
        else
            Visited.push_back(std::to_string(GetDlgCtrlID(F)));
    }
    EXPECT_EQ(Visited,
              (std::vector<std::string>{"1", "2", "3", "206", "207", "202", "204", "208", "0"}));

    // The calendar's selection, moved by the arrows in the calendar year that
    // Page Up shows, named as the canvas's text.
    Press(Window.Handle(), VK_PRIOR);
    Press(Window.Handle(), VK_HOME);
    Press(Window.Handle(), VK_DOWN);
    EXPECT_EQ(TextOf(Canvas).rfind("Freitag, 02.01.2026: 120 Zeichen", 0), 0u) << TextOf(Canvas);

    // The labels' underlined letters take the focus to their choices.
    for (const auto& [Letter, Choice] :
         {std::pair{L'z', THistoryControl::CRange}, std::pair{L'r', THistoryControl::CMachine}}) {
        MSG Message{GetFocus(), WM_SYSCHAR, Letter, LPARAM{1} << 29, 0, {}};
        EXPECT_TRUE(IsDialogMessageW(Window.Handle(), &Message));
        EXPECT_EQ(GetFocus(), Window.Control(Choice)) << static_cast<char>(Letter);
    }
    SetFocus(Canvas);

    Press(Window.Handle(), VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(Window.Handle()));
}

TEST_F(HistoryWindowWin32, TheEmptyStateOffersRecordingAndThePlaceIsKept) {
    test::TTempDir Dir;
    TMemoryHistorySource Source;
    bool Recording = false;
    {
        THistoryWindowWin32 Window(Source, {Dir / "history-window.ini", [&] { return Recording; },
                                            [&] { Recording = true; }});
        Window.Open();
        EXPECT_TRUE(Window.View().ShowsSentence());
        EXPECT_FALSE(IsWindowVisible(Window.Control(THistoryControl::CMachine)));
        const HWND Record = Window.Control(THistoryControl::BRecord);
        ASSERT_TRUE(IsWindowVisible(Record));
        SendMessageW(Record, BM_CLICK, 0, 0);
        EXPECT_TRUE(Recording);
        EXPECT_FALSE(IsWindowVisible(Record));
        MoveWindow(Window.Handle(), 50, 40, 820, 790, TRUE);
        SendMessageW(Window.Control(THistoryControl::CWords), BM_CLICK, 0, 0);
        EXPECT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Words);
        SendMessageW(Window.Handle(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(Window.Handle()));
    }
    THistoryWindowWin32 Window(Source, {Dir / "history-window.ini", {}, {}});
    // Words per minute is kept with the place.
    EXPECT_EQ(Window.View().SpeedUnit(), TSpeedUnit::Words);
    EXPECT_EQ(SendMessageW(Window.Control(THistoryControl::CWords), BM_GETCHECK, 0, 0),
              BST_CHECKED);
    Window.Open();
    RECT R{};
    GetWindowRect(Window.Handle(), &R);
    EXPECT_EQ(R.left, 50);
    EXPECT_EQ(R.top, 40);
    EXPECT_EQ(R.right - R.left, 820);
}

// The width a control's text takes in the control's own font.
int TextWidthIn(HWND Control, std::string Text) {
    std::erase(Text, '&');
    const std::wstring Wide = win32::Widen(Text);
    const HDC Dc = GetDC(Control);
    const HGDIOBJ Old =
        SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Control, WM_GETFONT, 0, 0)));
    SIZE Size{};
    GetTextExtentPoint32W(Dc, Wide.c_str(), static_cast<int>(Wide.size()), &Size);
    SelectObject(Dc, Old);
    ReleaseDC(Control, Dc);
    return Size.cx;
}

int WidthOf(HWND Control) {
    RECT R{};
    GetWindowRect(Control, &R);
    return R.right - R.left;
}

std::string ItemOf(HWND Choice, int Index) {
    std::wstring Text(
        static_cast<size_t>(SendMessageW(Choice, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0)) +
            1,
        L'\0');
    Text.resize(static_cast<size_t>(SendMessageW(Choice, CB_GETLBTEXT, static_cast<WPARAM>(Index),
                                                 reinterpret_cast<LPARAM>(Text.data()))));
    return win32::Narrow(Text);
}

TEST_F(HistoryWindowWin32, InEnglishEveryCaptionIsEnglishAndFitsItsControl) {
    test::TLanguageFor English("en");
    TMemoryHistorySource Source;
    test::AddFixture(Source);
    THistoryWindowWin32 Window(Source, {"", [] { return false; }, {}});
    Window.Open();
    EXPECT_EQ(TextOf(Window.Handle()), "Clackwise – History");
    const struct {
        THistoryControl Control;
        const char* Caption;
    } Captions[] = {
        {THistoryControl::LMachine, "&Machine:"},
        {THistoryControl::LRange, "&Range:"},
        {THistoryControl::BRecord, "Turn recording &on"},
        {THistoryControl::BClose, "&Close"},
    };
    const int Edges = 2 * GetSystemMetrics(SM_CXEDGE);
    for (const auto& C : Captions) {
        const HWND Control = Window.Control(C.Control);
        EXPECT_EQ(TextOf(Control), C.Caption);
        EXPECT_LE(TextWidthIn(Control, C.Caption) + (C.Caption[0] == '&' ? 0 : Edges),
                  WidthOf(Control))
            << C.Caption;
    }
    const HWND Range = Window.Control(THistoryControl::CRange),
               Machine = Window.Control(THistoryControl::CMachine);
    const std::vector<std::string> Ranges = {"Last 4 weeks", "Last 3 months", "Last 12 months",
                                             "All time"};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(ItemOf(Range, I), Ranges[static_cast<size_t>(I)]);
        EXPECT_LE(TextWidthIn(Range, Ranges[static_cast<size_t>(I)]) +
                      GetSystemMetrics(SM_CXVSCROLL) + Edges,
                  WidthOf(Range));
    }
    EXPECT_EQ(ItemOf(Machine, 0), "all machines");
    // The canvas's text, what a screen reader reads: the selected day's numbers.
    Press(Window.Handle(), VK_PRIOR);
    Press(Window.Handle(), VK_HOME);
    Press(Window.Handle(), VK_DOWN);
    const std::string Status = TextOf(Window.Control(THistoryControl::PHistory));
    EXPECT_EQ(Status.rfind("Friday, 2 Jan 2026: 120 characters in ", 0), 0u) << Status;
}

// "All time" over years is read a slice at a time, each slice a message the
// window posts itself: the loop finishes it.
TEST_F(HistoryWindowWin32, AllTimeOverYearsIsReadToItsEnd) {
    TMemoryHistorySource Source;
    const TDayNumber Today = test::FixtureToday();
    GenerateHistory(Today - 4 * 366, Today, 3, 30,
                    [&](const TMinuteRecord& M) { Source.Add("buero", M); });
    THistoryWindowWin32 Window(Source, {"", {}, {}});
    Window.Open();
    const HWND Range = Window.Control(THistoryControl::CRange);
    SendMessageW(Range, CB_SETCURSEL, 3, 0);
    SendMessageW(Window.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Range), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Range));
    ASSERT_EQ(Window.View().Range(), THistoryRange::Everything);
    for (int Turn = 0; Turn < 200 && Window.View().ReadsPending(); ++Turn) {
        MSG Message;
        while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&Message);
            DispatchMessageW(&Message);
        }
        Sleep(5);
    }
    EXPECT_FALSE(Window.View().ReadsPending());
    EXPECT_GT(Source.HourQueries, 1);  // more than one slice
}

// The canvas's pixels as the screen has them, and saved as a bitmap file.
TEST_F(HistoryWindowWin32, TheCanvasShowsTheViewsPixels) {
    TMemoryHistorySource Source;
    const TDayNumber Today = test::FixtureToday();
    GenerateHistory(Today - 500, Today, 7, 300,
                    [&](const TMinuteRecord& M) { Source.Add("buero", M); });
    THistoryWindowWin32 Window(Source, {"", {}, {}});
    Window.Open();
    const HWND Canvas = Window.Control(THistoryControl::PHistory);
    SetFocus(nullptr);  // no selection frame over today's
    UpdateWindow(Window.Handle());
    RECT Client{};
    GetClientRect(Canvas, &Client);
    const HDC Screen = GetDC(Canvas);
    const HDC Memory = CreateCompatibleDC(Screen);
    BITMAPINFO Info{};
    Info.bmiHeader = {
        sizeof Info.bmiHeader, Client.right, -Client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* Bits = nullptr;
    const HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    const HGDIOBJ Old = SelectObject(Memory, Bitmap);
    BitBlt(Memory, 0, 0, Client.right, Client.bottom, Screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* Pixels = static_cast<const uint32_t*>(Bits);
    const TViewRect Cell = Window.View().CalendarCellRect(Today);
    EXPECT_EQ(Pixels[(Cell.Y - 1) * Client.right + Cell.X - 1] & 0xffffff, 0xffffffu);
    // For a look: the window's canvas as a bitmap file in the current folder.
    if (std::FILE* Out = std::fopen("history-window-win32.bmp", "wb")) {
        const uint32_t Size = static_cast<uint32_t>(Client.right * Client.bottom * 4);
        BITMAPFILEHEADER File{0x4d42, static_cast<DWORD>(14 + 40 + Size), 0, 0, 14 + 40};
        std::fwrite(&File, sizeof File, 1, Out);
        std::fwrite(&Info.bmiHeader, sizeof Info.bmiHeader, 1, Out);
        std::fwrite(Bits, 1, Size, Out);
        std::fclose(Out);
    }
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    ReleaseDC(Canvas, Screen);
}

// Runs the thread's messages until Done holds, for at most ten seconds.
template <typename F>
bool PumpUntil(F Done) {
    const DWORD Until = GetTickCount() + 10000;
    while (!Done()) {
        if (static_cast<LONG>(GetTickCount() - Until) > 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG Message;
        while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&Message);
            DispatchMessageW(&Message);
        }
    }
    return true;
}

TEST_F(HistoryWindowWin32, TheOpenWindowShowsAFileSyncedInAndLeavesItOutOnceItBreaks) {
    test::TTempDir Dir;
    THistoryReaderSource Source(Dir.Path());
    THistoryWindowWin32 Window(Source, {"", {}, {}, Dir.Path()});
    Window.Open();
    ASSERT_TRUE(PumpUntil([&] { return !Window.View().Waiting(); }));
    EXPECT_TRUE(Window.View().Days().empty());

    const TDayNumber Today = test::FixtureToday();
    std::string Error;
    ASSERT_GT(WriteSyntheticHistory(Dir.Path(), "laptop", Today - 5, Today, 1, 50, Error), 0)
        << Error;
    ASSERT_TRUE(PumpUntil([&] { return !Window.View().Days().empty(); }));

    const std::string File = history::HistoryFileIn(Dir.Path(), "laptop").string();
    test::WriteFile(File, std::string(std::filesystem::file_size(File), 'x'));
    ASSERT_TRUE(PumpUntil(
        [&] { return Window.View().Days().empty() && !Window.View().ProblemsText().empty(); }));
    EXPECT_NE(Window.View().ProblemsText().find("history-laptop"), std::string::npos)
        << Window.View().ProblemsText();
}

}  // namespace
}  // namespace clackwise
