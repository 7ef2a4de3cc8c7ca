#include "history/HistoryFiles.h"

#include <algorithm>
#include <cctype>

#include "history/HistoryRecord.h"
#include "history/Sha256.h"
#include "platform/DataFolder.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Prefix = "history-";
constexpr std::string_view Extension = ".sqlite";
constexpr size_t IdLength = 16;
constexpr size_t LabelMax = 40;

bool IsAsciiAlnum(char Byte) {
    return (Byte >= 'a' && Byte <= 'z') || (Byte >= 'A' && Byte <= 'Z') ||
           (Byte >= '0' && Byte <= '9');
}

bool IsLabelByte(char Byte) {
    return IsAsciiAlnum(Byte) || Byte == '-' || static_cast<unsigned char>(Byte) >= 0x80;
}

bool IsLabel(std::string_view Text) {
    return !Text.empty() && Text.size() <= LabelMax &&
           std::all_of(Text.begin(), Text.end(), IsLabelByte);
}

bool IsId(std::string_view Text) {
    return Text.size() == IdLength && std::all_of(Text.begin(), Text.end(), [](char Byte) {
               return (Byte >= '0' && Byte <= '9') || (Byte >= 'a' && Byte <= 'f');
           });
}

// The previous version's host names: '.' never (the domain was cut off).
bool IsLegacyHost(std::string_view Text) {
    return !Text.empty() && Text.size() <= 255 &&
           std::all_of(Text.begin(), Text.end(),
                       [](char Byte) { return IsAsciiAlnum(Byte) || Byte == '-' || Byte == '_'; });
}

// The previous version's SafeMachineName.
std::string LegacyName(std::string_view HostName) {
    std::string Name;
    for (const char Byte : HostName)
        Name += IsAsciiAlnum(Byte) || Byte == '-' || Byte == '_' || Byte == '.' ? Byte : '_';
    if (Name.empty() || Name.front() == '.') Name.insert(0, "machine");
    return Name;
}

bool ContainsNoCase(std::string_view Text, std::string_view Word) {
    return std::search(Text.begin(), Text.end(), Word.begin(), Word.end(), [](char A, char B) {
               return std::tolower(static_cast<unsigned char>(A)) == B;
           }) != Text.end();
}

std::string Stem(const TMachine& Machine) {
    return std::string(Prefix) + Machine.Label + "." + Machine.Id;
}

}  // namespace

TMachine MachineOf(std::string_view InstallationId, std::string_view HostName) {
    TMachine Machine;
    Machine.Host = HostName;
    std::string Source = "clackwise history\n";
    Source +=
        InstallationId.empty() ? "host\n" + std::string(HostName) : std::string(InstallationId);
    Machine.Id = Sha256Hex(Source).substr(0, IdLength);
    for (const char Byte : HostName) {
        if (Machine.Label.size() == LabelMax) break;
        Machine.Label += IsLabelByte(Byte) ? Byte : '-';
    }
    // A UTF-8 sequence cut at the end goes whole.
    std::string& Label = Machine.Label;
    size_t Lead = Label.size();
    while (Lead > 0 && (static_cast<unsigned char>(Label[Lead - 1]) & 0xC0) == 0x80) --Lead;
    if (Lead > 0 && static_cast<unsigned char>(Label[Lead - 1]) >= 0xC0) {
        const auto Byte = static_cast<unsigned char>(Label[Lead - 1]);
        const size_t Need = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : 2;
        if (Label.size() - (Lead - 1) < Need) Label.resize(Lead - 1);
    }
    if (Machine.Label.empty()) Machine.Label = "machine";
    return Machine;
}

TMachine ThisMachine() {
    return MachineOf(InstallationId(), MachineName());
}

fs::path HistoryFileIn(const fs::path& Folder, const TMachine& Machine) {
    return Folder / FromUtf8(Stem(Machine) + std::string(Extension));
}

fs::path HistoryFileIn(const fs::path& Folder, std::string_view HostName) {
    return HistoryFileIn(Folder, MachineOf({}, HostName));
}

fs::path ChoiceFileIn(const fs::path& Folder, const TMachine& Machine) {
    return Folder / ("recording-" + Machine.Id + ".ini");
}

fs::path LockFileIn(const fs::path& Folder, const TMachine& Machine) {
    return Folder / ("recording-" + Machine.Id + ".lock");
}

fs::path BreaksFileIn(const fs::path& Folder, const TMachine& Machine) {
    return Folder / ("breaks-" + Machine.Id + ".ini");
}

fs::path LegacyHistoryFileIn(const fs::path& Folder, std::string_view HostName) {
    return Folder / ("history-" + LegacyName(HostName) + ".sqlite");
}

fs::path LegacyChoiceFileIn(const fs::path& Folder, std::string_view HostName) {
    return Folder / ("recording-" + LegacyName(HostName) + ".ini");
}

fs::path BackupFolderOf(const fs::path& HistoryFile) {
    return HistoryFile.parent_path() / "backups";
}

fs::path BackupFileOf(const fs::path& HistoryFile, int32_t Day) {
    const std::string Stem = Utf8(HistoryFile.stem());
    return BackupFolderOf(HistoryFile) /
           FromUtf8(Stem + "-" + IsoDate(Day) + std::string(Extension));
}

bool IsBackupOf(const fs::path& Candidate, const fs::path& HistoryFile) {
    // "<stem>-YYYY-MM-DD.sqlite"
    const std::string Name = Utf8(Candidate.filename());
    const std::string Stem = Utf8(HistoryFile.stem());
    return Name.size() == Stem.size() + 1 + 10 + Extension.size() &&
           Name.rfind(Stem + "-", 0) == 0 &&
           Name.compare(Name.size() - Extension.size(), Extension.size(), Extension) == 0;
}

TFileName ClassifyFileName(std::string_view Name) {
    TFileName Result;
    if (Name.size() <= Prefix.size() + Extension.size() ||
        Name.substr(0, Prefix.size()) != Prefix ||
        Name.substr(Name.size() - Extension.size()) != Extension)
        return Result;
    const std::string_view Middle =
        Name.substr(Prefix.size(), Name.size() - Prefix.size() - Extension.size());
    if (const size_t Dot = Middle.rfind('.'); Dot != std::string_view::npos) {
        if (IsLabel(Middle.substr(0, Dot)) && IsId(Middle.substr(Dot + 1))) {
            Result.Kind = TFileNameKind::History;
            Result.Machine = {
                std::string(Middle.substr(Dot + 1)), std::string(Middle.substr(0, Dot)), {}};
            return Result;
        }
    } else if (IsLegacyHost(Middle)) {
        Result.Kind = TFileNameKind::History;
        Result.Machine = {"", std::string(Middle), {}};
        return Result;
    }
    Result.Kind =
        ContainsNoCase(Middle, "conflict") ? TFileNameKind::Conflict : TFileNameKind::Foreign;
    return Result;
}

std::string Utf8(const fs::path& Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

fs::path FromUtf8(std::string_view Text) {
    return fs::path(std::u8string(Text.begin(), Text.end()));
}

}  // namespace clackwise::history
