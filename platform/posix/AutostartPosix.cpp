// Start at login on Linux desktops: $XDG_CONFIG_HOME/autostart/clackwise.desktop
// (XDG autostart), with Path= the folder to start in.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "i18n/Translate.h"
#include "platform/Autostart.h"

namespace clackwise {

namespace fs = std::filesystem;

namespace {

fs::path AutostartFolder() {
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative value.
    if (Config != nullptr && Config[0] == '/') return fs::path(Config) / "autostart";
    const char* Home = std::getenv("HOME");
    if (Home == nullptr || Home[0] != '/')
        throw std::runtime_error(Tr("Kein Home-Ordner (HOME) für den Autostart-Eintrag"));
    return fs::path(Home) / ".config" / "autostart";
}

fs::path EntryFile() {
    return AutostartFolder() / "clackwise.desktop";
}

// A desktop entry's string value: backslash, line ends and tabs escaped.
std::string StringValue(const std::string& Text) {
    std::string Result;
    for (char C : Text) {
        switch (C) {
            case '\\':
                Result += "\\\\";
                break;
            case '\n':
                Result += "\\n";
                break;
            case '\r':
                Result += "\\r";
                break;
            case '\t':
                Result += "\\t";
                break;
            default:
                Result += C;
        }
    }
    // A leading space would be taken as part of the separator.
    if (!Result.empty() && Result[0] == ' ') Result.replace(0, 1, "\\s");
    return Result;
}

// One argument of Exec=: quoted, with the characters desktop entries
// reserve inside quotes escaped, and % doubled, so that no folder or
// program name can add an argument or a field code.
std::string ExecArgument(const std::string& Argument) {
    std::string Quoted = "\"";
    for (char C : Argument) {
        if (C == '"' || C == '`' || C == '$' || C == '\\') Quoted += '\\';
        if (C == '%') Quoted += '%';
        Quoted += C;
    }
    return StringValue(Quoted + "\"");
}

std::string Program() {
    std::error_code Error;
    const fs::path Exe = fs::read_symlink("/proc/self/exe", Error);
    if (Error)
        throw std::runtime_error(std::string(Tr("Wo das Programm liegt, ist nicht festzustellen")) +
                                 ": " + Error.message());
    return Exe.string();
}

}  // namespace

bool AutostartEnabled() {
    try {
        std::error_code Error;
        return fs::is_regular_file(EntryFile(), Error);
    } catch (const std::runtime_error&) {
        return false;
    }
}

void SetAutostart(bool On, const fs::path& Folder) {
    const fs::path File = EntryFile();
    std::error_code Error;
    if (!On) {
        fs::remove(File, Error);
        if (Error)
            throw std::runtime_error(TrFormat("%s kann nicht entfernt werden", File.string()) +
                                     ": " + Error.message());
        return;
    }
    fs::create_directories(File.parent_path(), Error);
    if (Error)
        throw std::runtime_error(
            TrFormat("%s kann nicht angelegt werden", File.parent_path().string()) + ": " +
            Error.message());
    const std::string Text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Clackwise\n"
        "Comment=Shows how fast you type in every application, in characters per minute\n"
        "Comment[de]=Zeigt, wie schnell Sie in allen Programmen tippen, in Zeichen pro Minute\n"
        "Exec=" +
        ExecArgument(Program()) +
        "\n"
        "Path=" +
        StringValue(Folder.string()) +
        "\n"
        "Icon=clackwise\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // Written beside it and renamed over it, so a session never starts from
    // half an entry.
    const fs::path Temporary = File.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Text;
        Out.close();
        if (!Out) {
            const int Cause = errno;
            fs::remove(Temporary, Error);
            throw std::runtime_error(
                TrFormat("In %s kann nicht geschrieben werden", File.string()) + ": " +
                std::strerror(Cause));
        }
    }
    fs::rename(Temporary, File, Error);
    if (Error) {
        const std::string Cause = Error.message();
        fs::remove(Temporary, Error);
        throw std::runtime_error(TrFormat("In %s kann nicht geschrieben werden", File.string()) +
                                 ": " + Cause);
    }
}

}  // namespace clackwise
