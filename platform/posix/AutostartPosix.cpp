// Start at login on Linux desktops: $XDG_CONFIG_HOME/autostart/clackwise.desktop
// (XDG autostart), with Path= the folder to start in.
//
// A desktop entry is UTF-8 and its strings hold no control characters but
// the escaped line ends and tabs; GLib ignores a Path= that is not UTF-8, and
// refuses an entry whose program, with a "%" written as "%%", it cannot find.
// A folder or a program path that cannot be written so is refused with a
// message, and no entry is written.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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
    for (char Byte : Text) {
        switch (Byte) {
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
                Result += Byte;
        }
    }
    // A leading space would be taken as part of the separator.
    if (!Result.empty() && Result[0] == ' ') Result.replace(0, 1, "\\s");
    return Result;
}

// One argument of Exec=: quoted, with the characters desktop entries
// reserve inside quotes escaped, so that no program name can add an
// argument. It holds no "%" (Writable), so no field code either.
std::string ExecArgument(const std::string& Argument) {
    std::string Quoted = "\"";
    for (char Byte : Argument) {
        if (Byte == '"' || Byte == '`' || Byte == '$' || Byte == '\\') Quoted += '\\';
        Quoted += Byte;
    }
    return StringValue(Quoted + "\"");
}

bool IsUtf8(const std::string& Text) {
    for (size_t I = 0; I < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[I]);
        size_t Length = 0;
        uint32_t Code = 0;
        if (Lead < 0x80) {
            ++I;
            continue;
        }
        if (Lead >= 0xC2 && Lead <= 0xDF) {
            Length = 2;
            Code = Lead & 0x1Fu;
        } else if (Lead >= 0xE0 && Lead <= 0xEF) {
            Length = 3;
            Code = Lead & 0x0Fu;
        } else if (Lead >= 0xF0 && Lead <= 0xF4) {
            Length = 4;
            Code = Lead & 0x07u;
        } else {
            return false;
        }
        if (I + Length > Text.size()) return false;
        for (size_t Offset = 1; Offset < Length; ++Offset) {
            const auto Next = static_cast<unsigned char>(Text[I + Offset]);
            if ((Next & 0xC0) != 0x80) return false;
            Code = (Code << 6) | (Next & 0x3Fu);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if ((Length == 3 && Code < 0x800) || (Length == 4 && Code < 0x10000) ||
            (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF)
            return false;
        I += Length;
    }
    return true;
}

// The name as a message can show it: bytes that are not UTF-8 as \xNN.
std::string Shown(const std::string& Name) {
    if (IsUtf8(Name)) return Name;
    std::string Result;
    for (char Char : Name) {
        const auto Byte = static_cast<unsigned char>(Char);
        if (Byte < 0x80) {
            Result += Char;
        } else {
            char Escape[5];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
            Result += Escape;
        }
    }
    return Result;
}

// Throws the message for the user when Path cannot stand in a desktop
// entry's string: not UTF-8, or a control character other than the line
// ends and the tab, which are written escaped.
void CheckWritable(const std::string& Path, const char* Refusal) {
    bool Control = false;
    for (char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        if ((Byte < 0x20 && Char != '\n' && Char != '\r' && Char != '\t') || Byte == 0x7F)
            Control = true;
    }
    if (Control || !IsUtf8(Path))
        throw std::runtime_error(TrFormat(Refusal, Shown(Path)) + ": " +
                                 (Control ? Tr("sein Name enthält ein Steuerzeichen")
                                          : Tr("sein Name ist kein gültiges UTF-8")));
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
    const std::string Exe = Program();
    const std::string Where = Folder.string();
    CheckWritable(Where, TrNoop("Der Autostart-Eintrag kann den Ordner %s nicht nennen"));
    CheckWritable(Exe, TrNoop("Der Autostart-Eintrag kann das Programm %s nicht nennen"));
    // Written as "%%", as the rules have it, GLib looks for the program with
    // both signs and does not find it.
    if (Exe.find('%') != std::string::npos)
        throw std::runtime_error(
            TrFormat("Der Autostart-Eintrag kann das Programm %s nicht nennen", Exe) + ": " +
            Tr("sein Pfad enthält ein Prozentzeichen; legen Sie Clackwise in einen Ordner ohne "
               "eines"));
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
        ExecArgument(Exe) +
        "\n"
        "Path=" +
        StringValue(Where) +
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
