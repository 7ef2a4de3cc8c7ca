// libFuzzer target for the profile reader and writer. Input: one byte that
// picks the section and key, one that picks the value and whether to go
// through a real file as well, then the file text.
//
// Checks, besides no crash and no hang: values read are at most 2047
// characters; a write stores exactly the value given and changes no other
// key; every line outside the written key survives (one line replaced, or the
// key added, or the section added at the end); writing again changes nothing;
// the file functions give the same results as the text functions.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Profile.h"

namespace {

using namespace clackwise;

constexpr std::array<std::string_view, 6> Keys = {"Minimized", "IgnoreModifiers", "Zoom",
                                                  "Max01",     "Max10",           "Max60"};
constexpr std::array<std::string_view, 12> Values = {
    "0", "1", "-1", "2147483647", "-2147483648", "25", "0x1F4", "", "a b", "x=y", "[s]", ";c"};
constexpr std::string_view Bom = "\xEF\xBB\xBF";

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "check failed: %s\n", What);
        abort();
    }
}

// Lines as a reader of the file sees them, independent of the code under test.
std::vector<std::string_view> LinesOf(std::string_view Text) {
    if (Text.starts_with(Bom)) Text.remove_prefix(Bom.size());
    // A line ends at LF, CRLF or a lone CR.
    std::vector<std::string_view> Lines;
    while (!Text.empty()) {
        const auto Break = Text.find_first_of("\r\n");
        Lines.push_back(Text.substr(0, Break));
        if (Break == Text.npos) break;
        const bool Crlf = Text[Break] == '\r' && Break + 1 < Text.size() && Text[Break + 1] == '\n';
        Text.remove_prefix(Break + (Crlf ? 2 : 1));
    }
    return Lines;
}

void CheckNoLineLost(std::string_view Before, std::string_view After, std::string_view Section,
                     const std::string& KeyLine) {
    const auto Old = LinesOf(Before);
    const auto New = LinesOf(After);
    if (New.size() == Old.size()) {  // one line replaced in place, or none
        std::size_t Changed = 0;
        for (std::size_t I = 0; I < Old.size(); ++I) Changed += Old[I] != New[I];
        Check(Changed <= 1, "more than one line changed");
    } else if (New.size() == Old.size() + 1) {  // the key added inside its section
        std::size_t I = 0;
        while (I < Old.size() && Old[I] == New[I]) ++I;
        Check(New[I] == KeyLine, "added line is not the key");
        for (; I < Old.size(); ++I) Check(Old[I] == New[I + 1], "line lost after added key");
    } else if (New.size() == Old.size() + 2) {  // the section added at the end
        for (std::size_t I = 0; I < Old.size(); ++I) Check(Old[I] == New[I], "line lost");
        Check(New[Old.size()] == "[" + std::string(Section) + "]", "added line is not the section");
        Check(New[Old.size() + 1] == KeyLine, "added line is not the key");
    } else {
        Check(false, "unexpected number of lines");
    }
    Check(Before.starts_with(Bom) == After.starts_with(Bom), "byte order mark changed");
}

// A private directory for the file checks, on tmpfs where there is one: the
// writer flushes every file to disk, which a disk makes slow.
const std::string& Directory() {
    static char Path[4096];
    static const std::string Name = [] {
        const char* Base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
        std::snprintf(Path, sizeof Path, "%s/profile-fuzzer-XXXXXX", Base ? Base : "/tmp");
        if (mkdtemp(Path) == nullptr) abort();
        atexit([] {
            std::string File = std::string(Path) + "/a.ini";
            unlink(File.c_str());
            rmdir(Path);
        });
        return std::string(Path);
    }();
    return Name;
}

// Through files, a UTF-16 file is the text it decodes to, written back in
// its own encoding; any other file is the text itself.
void CheckFiles(std::string_view Text, std::string_view Section, std::string_view Key,
                std::string_view Value, std::string Expected) {
    std::string Decoded(Text);
    const TProfileEncoding Encoding = DecodeProfileFile(Decoded);
    Check(EncodeProfileFile(Decoded, Encoding) == Text, "the encoding does not round trip");
    if (Encoding.Kind != TProfileEncoding::TKind::Bytes) {
        const auto After = SetProfileValue(Decoded, Section, Key, Value);
        Check(After.has_value(), "storable value refused");
        Expected = EncodeProfileFile(*After, Encoding);
    }
    const std::string File = Directory() + "/a.ini";
    FILE* Out = std::fopen(File.c_str(), "wb");
    if (Out == nullptr) abort();
    std::fwrite(Text.data(), 1, Text.size(), Out);
    std::fclose(Out);
    Check(GetPrivateProfileString(Section, Key, "\x01", File) ==
              FindProfileValue(Decoded, Section, Key).value_or("\x01"),
          "file read differs from text read");
    Check(WritePrivateProfileString(Section, Key, Value, File), "file write failed");
    std::string Written;
    FILE* In = std::fopen(File.c_str(), "rb");
    if (In == nullptr) abort();
    char Buffer[4096];
    std::size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, In)) > 0) Written.append(Buffer, Got);
    std::fclose(In);
    Check(Written == Expected, "file write differs from text write");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) return 0;
    const std::string_view Section = (Data[0] & 0x80) ? "other" : "Clackwise";
    const std::string_view Key = Keys[(Data[0] & 0x7F) % Keys.size()];
    const std::string_view Value = Values[(Data[1] & 0x7F) % Values.size()];
    const bool ThroughFiles = (Data[1] & 0x80) != 0;
    const std::string_view Text(reinterpret_cast<const char*>(Data) + 2, Size - 2);

    std::array<std::optional<std::string>, Keys.size()> Before;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        Before[I] = FindProfileValue(Text, Section, Keys[I]);
        if (Before[I]) {
            Check(Before[I]->size() <= ProfileValueMaxLength, "value longer than 2047");
            if (auto Number = ParseProfileInteger(*Before[I])) {
                Check(ParseProfileInteger(std::to_string(*Number)) == Number,
                      "integer does not round trip");
            }
        }
    }

    const auto After = SetProfileValue(Text, Section, Key, Value);
    Check(After.has_value(), "storable value refused");
    Check(FindProfileValue(*After, Section, Key) == Value, "written value not read back");
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        if (Keys[I] != Key) {
            Check(FindProfileValue(*After, Section, Keys[I]) == Before[I], "other key changed");
        }
    }
    CheckNoLineLost(Text, *After, Section, std::string(Key) + "=" + std::string(Value));
    Check(SetProfileValue(*After, Section, Key, Value) == After, "second write changed the text");

    if (ThroughFiles) CheckFiles(Text, Section, Key, Value, *After);
    return 0;
}
