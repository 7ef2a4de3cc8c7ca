#include "tests/support/WineSession.h"

#include <filesystem>
#include <stdexcept>

#include "tests/support/Wait.h"

namespace clackwise::test {

namespace {

constexpr const char* Wine = "/usr/lib/wine/wine64";
constexpr const char* WineServer = "/usr/lib/wine/wineserver";

std::string Quoted(const std::string& Text) {
    std::string Result = "'";
    for (char C : Text) Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Result + "'";
}

}  // namespace

TWineSession::TWineSession(const std::string& TemplatePrefix, const std::string& WineRunScript,
                           TWineDesktop Desktop) {
    // The build's prefix, made once for all tests (the script waits for another
    // test that is making it).
    if (test::Run({"bash", WineRunScript, TemplatePrefix}).find("ready") == std::string::npos)
        throw std::runtime_error("the Wine prefix " + TemplatePrefix + " cannot be made");
    // The clone lives beside the build's prefix, on its file system, so that
    // the system's files (630 MB, DLLs most of it) can be hard links wherever
    // the temporary folder is; only the registry is copied, which wineserver
    // rewrites. Where that file system has no hard links, a copy.
    const std::string Sessions =
        std::filesystem::path(TemplatePrefix).parent_path().string() + "/wine-sessions";
    std::filesystem::create_directories(Sessions);
    Clone_ = std::make_unique<TTempDir>(Sessions);
    Prefix_ = Clone_->Path() + "/prefix";
    const std::string From = Quoted(TemplatePrefix), To = Quoted(Prefix_);
    const std::string Clone =
        "{ cp -al " + From + " " + To + " || { rm -rf " + To + " && cp -a --reflink=auto " + From +
        " " + To + "; }; } 2>&1 && for f in " + To + "/*.reg; do cp --remove-destination " + From +
        "/\"$(basename \"$f\")\" \"$f\" 2>&1; done && echo cloned";
    if (const std::string Said = test::Run({"sh", "-c", Clone});
        Said.find("cloned") == std::string::npos)
        throw std::runtime_error("cannot clone the Wine prefix " + TemplatePrefix + " into " +
                                 Prefix_ + ": " + Said);
    // A stock prefix: Wine does not find its Tahoma by itself here.
    if (!Desktop.Tahoma) {
        for (const char* Font : {"tahoma.ttf", "tahomabd.ttf"})
            std::filesystem::remove(Prefix_ + "/drive_c/windows/Fonts/" + Font);
    }

    Xvfb_ = std::make_unique<XvfbServer>("1024x768x24");
    Display_ = Xvfb_->Display();
    // Its notes about menus it cannot find are kept from the test's output.
    WindowManager_ = std::make_unique<TChild>(
        std::vector<std::string>{"openbox", "--sm-disable"},
        TChildOptions{.Env = {{"DISPLAY", Display_}, {"XDG_CONFIG_HOME", Temp_.Path()}},
                      .CaptureStderr = true});
    if (!WaitUntil([&] { return SelectionOwner(Display_, "WM_S0") != 0; }))
        throw std::runtime_error("openbox did not come up");
    if (Desktop.Tray) {
        Trayer_ = std::make_unique<TTrayer>(Display_);
        if (!Trayer_->Ready()) throw std::runtime_error("trayer did not come up");
    }
    // The prefix's wineserver and services up before any test's clock runs:
    // on a busy machine they take many seconds.
    if (!Run("C:\\windows\\system32\\cmd.exe", {"/c", "exit"}, std::chrono::seconds(120)))
        throw std::runtime_error("Wine does not start in " + Prefix_);
    if (Desktop.Dpi != 96) {
        // Where Wine reads the screen's DPI; its programs started from now on see it.
        const std::string Dpi = std::to_string(Desktop.Dpi);
        for (const char* Key : {"HKCU\\Control Panel\\Desktop", "HKCC\\Software\\Fonts"}) {
            if (!Run("C:\\windows\\system32\\reg.exe",
                     {"add", Key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", Dpi, "/f"}))
                throw std::runtime_error("cannot set Wine's DPI in " + Prefix_);
        }
    }
}

TWineSession::~TWineSession() {
    // Every Wine process of this prefix, explorer and its tray icons with them.
    test::Run({WineServer, "-k"}, {{"WINEPREFIX", Prefix_}});
    Trayer_.reset();
    WindowManager_.reset();
    Xvfb_.reset();
}

TEnv TWineSession::WineEnvironment() const {
    return {{"DISPLAY", Display_},
            {"WINEPREFIX", Prefix_},
            {"WINEARCH", "win64"},
            {"WINEDEBUG", "-all"},
            // No menu entries for the installer's shortcuts on the developer's desktop.
            {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"}};
}

TWineSession::TProgram::TProgram(const TWineSession& Session, const std::string& Program,
                                 const std::vector<std::string>& Args, const std::string& Directory,
                                 const TEnv& Env) {
    std::vector<std::string> Argv{Wine, Program};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    TEnv Changes = Session.WineEnvironment();
    for (const auto& [Name, Value] : Env) Changes[Name] = Value;
    Child_ = std::make_unique<TChild>(
        Argv, TChildOptions{
                  .Env = Changes, .Dir = Directory, .CaptureStdout = true, .CaptureStderr = true});
}

int TWineSession::TProgram::Wait(std::chrono::milliseconds Limit) {
    return Child_->Wait(Limit).value_or(-1);
}

std::string TWineSession::TProgram::Errors() {
    return Child_->Stderr();
}

std::string TWineSession::TProgram::Output() {
    return Child_->ReadAll(std::chrono::seconds(5));
}

std::unique_ptr<TWineSession::TProgram> TWineSession::Start(const std::string& Program,
                                                            const std::vector<std::string>& Args,
                                                            const std::string& Directory,
                                                            const TEnv& Env) const {
    return std::make_unique<TProgram>(*this, Program, Args, Directory, Env);
}

std::optional<std::string> TWineSession::Run(const std::string& Program,
                                             const std::vector<std::string>& Args,
                                             std::chrono::milliseconds Limit) const {
    TProgram Child(*this, Program, Args, Scratch());
    std::string Output = Child.Output();
    if (Child.Wait(Limit) != 0) return std::nullopt;
    return Output;
}

std::string TWineSession::RunOnDisplay(const std::vector<std::string>& Argv) const {
    return test::Run(Argv, {{"DISPLAY", Display_}});
}

std::string TWineSession::WindowsPath(const std::string& Path) {
    std::string Result = "Z:" + Path;
    for (char& C : Result)
        if (C == '/') C = '\\';
    return Result;
}

}  // namespace clackwise::test
