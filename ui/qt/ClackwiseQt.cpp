// The program's entry: the platform, the hook library, the application
// object and the main window, in that order; the library is freed after the
// window is gone.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/plonqkhlib.h"
#include "history/HistoryCommand.h"
#include "platform/DataFolder.h"
#include "platform/DisplayPlatform.h"
#include "platform/Guard.h"
#include "platform/ProgramLog.h"
#include "platform/WallClock.h"
#include "platform/qt/ApplicationQt.h"
#include "platform/qt/SingleInstanceQt.h"
#include "platform/qt/StatusBusQt.h"
#include "ui/StatusLine.h"
#include "ui/qt/MainWindowQt.h"

namespace {

clackwise::TMainWindow* LiveMainForm = nullptr;

// Qt ends the process with exit() when the X connection breaks; the window
// is never destroyed then, so its settings are saved here.
void SaveSettingsOfLiveForm() {
    if (LiveMainForm == nullptr) return;
    clackwise::TMainWindow* Form = LiveMainForm;
    LiveMainForm = nullptr;
    Form->Form().SaveSettingsOnExit();
    clackwise::LogLine("ended without closing the window; the settings were saved");
}

int UnknownOption(const char* Option) {
    clackwise::LogLine(std::string("unknown option '") + Option + "' (see clackwise --help)");
    return 2;
}

// Qt's own options, which QApplication takes out of the command line: those
// that take the next argument as their value, those that are written with
// theirs after '=', and those that stand alone. A session manager restarts
// the program with -session.
constexpr std::string_view QtOptionsWithValue[] = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-name"};
constexpr std::string_view QtOptionsWithJoinedValue[] = {"-style", "-stylesheet", "-qmljsdebugger"};
constexpr std::string_view QtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb"};

bool IsOneOf(std::string_view Option, std::span<const std::string_view> Names) {
    return std::find(Names.begin(), Names.end(), Option) != Names.end();
}

void PrintHelp() {
    std::puts(
        "Usage: clackwise [--help] [--version]\n"
        "       clackwise --status [--format=text|json] [--follow]\n"
        "       clackwise --export-history=FILE.csv [--days|--minutes]\n"
        "       clackwise --fold-history=DAYS\n"
        "Shows how fast you type, in characters per minute. Settings are kept in\n"
        "./Clackwise.ini in the current directory; the typing history, when it is\n"
        "recorded, in the user's data folder (see the tray menu).\n"
        "--status prints the running Clackwise's figures for a status bar, once or\n"
        "(--follow) at every change; --format=json as Waybar's custom modules read it.\n"
        "--export-history writes every machine's history as CSV, one row a day\n"
        "or a minute; --fold-history keeps only hours for days older than DAYS.\n"
        "Qt's own options (-platform, -display, -session, ...) are accepted as well.");
}

// The first of --help and --version, wherever it stands (the value of a Qt
// option aside), so that it answers beside any other option.
std::string_view AnsweringOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == "--help" || Arg == "-h" || Arg == "--version") return Arg;
        if (IsOneOf(Arg, QtOptionsWithValue)) ++i;
    }
    return {};
}

constexpr std::string_view StatusOption = "--status";
constexpr std::string_view FollowOption = "--follow";
constexpr std::string_view FormatOption = "--format=";

// --status [--format=text|json] [--follow], read from the running Clackwise
// over the session bus; no display is needed.
int StatusCommand(int argc, char** argv) {
    bool Status = false;
    bool Follow = false;
    clackwise::TStatusFormat Format = clackwise::TStatusFormat::Text;
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == StatusOption) {
            Status = true;
        } else if (Arg == FollowOption) {
            Follow = true;
        } else if (Arg.starts_with(FormatOption)) {
            const std::string_view Value = Arg.substr(FormatOption.size());
            if (Value == "json") {
                Format = clackwise::TStatusFormat::Json;
            } else if (Value != "text") {
                clackwise::LogLine("--format is text or json, not '" + std::string(Value) + "'");
                return 2;
            }
        } else {
            return UnknownOption(argv[i]);
        }
    }
    if (!Status) {
        clackwise::LogLine("--follow and --format go with --status");
        return 2;
    }
    QCoreApplication App(argc, argv);
    std::string Error;
    if (!Follow) {
        const std::optional<clackwise::TStatusFigures> Figures = clackwise::ReadStatus(Error);
        if (!Figures) {
            clackwise::LogLine(Error);
            return 1;
        }
        std::puts(clackwise::StatusLine(Figures, Format).c_str());
        return 0;
    }
    // A line at each change the running Clackwise tells (at most one a
    // second), and the stopped line while none runs, so that a bar's module
    // keeps its one process.
    std::optional<std::string> Last;
    bool ToldNone = false;
    const int Code = clackwise::FollowStatus(
        [&](const std::optional<clackwise::TStatusFigures>& Figures) {
            if (!Figures && !ToldNone) {
                clackwise::LogLine("no Clackwise is running in this session yet; waiting for one");
                ToldNone = true;
            }
            std::string Line = clackwise::StatusLine(Figures, Format);
            if (Line == Last) return;
            Last = Line;
            Line += '\n';
            // The bar that read it has gone: so does the follower.
            if (std::fputs(Line.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
                QCoreApplication::exit(1);
        },
        Error);
    if (!Error.empty()) clackwise::LogLine(Error);
    return Code;
}

bool IsStatusCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == StatusOption || Arg == FollowOption || Arg.starts_with(FormatOption))
            return true;
    }
    return false;
}

// Answers --help and --version, runs the commands (the history's, the status
// line), and refuses anything that is neither Qt's nor ours, all before any
// display is looked for, so that exit code 2 always means an unknown option.
// Qt's choices of platform and display are made the environment's here, for
// the checks that come before Qt. -1: go on.
int CommandLine(int argc, char** argv) {
    if (const std::string_view Answer = AnsweringOption(argc, argv); !Answer.empty()) {
        if (Answer == "--version")
            std::puts("clackwise " CLACKWISE_VERSION);
        else
            PrintHelp();
        return 0;
    }
    if (const std::vector<std::string> Args(argv + 1, argv + argc);
        clackwise::history::IsHistoryCommand(Args)) {
        std::string Message;
        const int Code = clackwise::history::RunHistoryCommand(
            Args, clackwise::UserDataFolder(), clackwise::history::ThisMachine(),
            clackwise::WallClockMs() / 1000, Message);
        if (!Message.empty()) clackwise::LogLine(Message);
        return Code;
    }
    if (IsStatusCommand(argc, argv)) return StatusCommand(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (IsOneOf(Arg, QtOptionsWithValue)) {
            if (i + 1 >= argc) {
                clackwise::LogLine(std::string("option '") + argv[i] + "' needs a value");
                return 2;
            }
            const char* Value = argv[++i];
            if (Arg == "-platform") setenv("QT_QPA_PLATFORM", Value, 1);
            if (Arg == "-display") setenv("DISPLAY", Value, 1);
            continue;
        }
        const std::size_t Equals = Arg.find('=');
        if (IsOneOf(Arg, QtFlags) ||
            (Equals != Arg.npos && IsOneOf(Arg.substr(0, Equals), QtOptionsWithJoinedValue)))
            continue;
        return UnknownOption(argv[i]);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace clackwise;

    if (const int Answered = CommandLine(argc, argv); Answered >= 0) return Answered;
    if (const std::string Problem = PrepareDisplayPlatform(); !Problem.empty()) {
        LogLine(Problem);
        return 1;
    }
    QApplication App(argc, argv);
    ReleaseDisplayProbe();                        // Qt's own connection stands now
    if (argc > 1) return UnknownOption(argv[1]);  // one Qt did not take after all
    QApplication::setApplicationName(QStringLiteral("Clackwise"));
    QGuiApplication::setDesktopFileName(QStringLiteral("clackwise"));

    // One instance per settings file: a second start here shows the first
    // one's window instead, before it loads, reads or shows anything.
    TSingleInstance Instance;
    if (Instance.Claim(QDir::currentPath()) == TSingleInstance::TClaim::HandedOver) return 0;

    plonqkhlib::LoadHookLibrary();
    {
        TApplication Application;
        Application.Initialize();
        Application.SetTitle(QStringLiteral("Clackwise"));
        std::unique_ptr<TMainWindow> MainForm = Application.CreateForm<TMainWindow>();
        LiveMainForm = MainForm.get();
        std::atexit(SaveSettingsOfLiveForm);
        Instance.OnShowRequest = [&MainForm] {
            Guarded([&] { MainForm->Form().AnotherStartHere(nullptr); });
        };
        Application.Run();
        Instance.OnShowRequest = nullptr;
        LiveMainForm = nullptr;
        MainForm.reset();
    }
    plonqkhlib::FreeHookLibrary();
    return plonqkhlib::HookLibraryLoadFailed() ? 255 : 0;
}
