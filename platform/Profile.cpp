#include "platform/Profile.h"

#include <algorithm>
#include <charconv>

#include "i18n/Translate.h"

namespace clackwise {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t\v\f\r";

std::string_view Trim(std::string_view Text) {
    const auto First = Text.find_first_not_of(Blanks);
    if (First == std::string_view::npos) return {};
    const auto Last = Text.find_last_not_of(Blanks);
    return Text.substr(First, Last - First + 1);
}

char LowerAscii(char Byte) {
    return (Byte >= 'A' && Byte <= 'Z') ? static_cast<char>(Byte - 'A' + 'a') : Byte;
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
    }
    return true;
}

enum class TLineKind { Blank, Comment, Section, Key, Other };

// One line of a profile text, as offsets into the text.
struct TProfileLine {
    std::size_t Begin = 0;  // first byte of the content
    std::size_t End = 0;    // one past the content, before "\r\n" or "\n"
    std::size_t Next = 0;   // first byte of the following line
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;       // section or key name, trimmed
    std::size_t ValueBegin = 0;  // the trimmed value of a key line
    std::size_t ValueEnd = 0;
};

class TLineScanner {
  public:
    explicit TLineScanner(std::string_view Text)
        : Text_(Text),
          Pos_(Text.starts_with(Bom) ? Bom.size() : 0),
          NextLf_(Text.find('\n', Pos_)),
          NextCr_(Text.find('\r', Pos_)) {}

    // A line ends at "\n", "\r\n" or a lone "\r" (the line end of old Mac files).
    bool Next(TProfileLine& Line) {
        if (Pos_ >= Text_.size()) return false;
        // The next of each kind is looked for (fast, with memchr) only once
        // the scan has passed the last one found: a file with only one kind
        // is still read in one pass.
        if (NextLf_ < Pos_) NextLf_ = Text_.find('\n', Pos_);
        if (NextCr_ < Pos_) NextCr_ = Text_.find('\r', Pos_);
        const auto Break = std::min(NextLf_, NextCr_);
        Line.Begin = Pos_;
        if (Break == std::string_view::npos) {
            Line.End = Line.Next = Text_.size();
        } else {
            Line.End = Break;
            Line.Next = Break + 1;
            if (Text_[Break] == '\r' && Line.Next < Text_.size() && Text_[Line.Next] == '\n')
                ++Line.Next;
        }
        Pos_ = Line.Next;
        Classify(Line);
        return true;
    }

  private:
    void Classify(TProfileLine& Line) const {
        const std::string_view Content = Text_.substr(Line.Begin, Line.End - Line.Begin);
        const std::string_view Trimmed = Trim(Content);
        Line.Name = {};
        if (Trimmed.empty()) {
            Line.Kind = TLineKind::Blank;
            return;
        }
        if (Trimmed.front() == ';') {
            Line.Kind = TLineKind::Comment;
            return;
        }
        if (Trimmed.front() == '[') {
            const auto Close = Trimmed.find(']');
            if (Close != std::string_view::npos) {
                Line.Kind = TLineKind::Section;
                Line.Name = Trim(Trimmed.substr(1, Close - 1));
                return;
            }
        }
        const auto Equals = Content.find('=');
        if (Equals == std::string_view::npos || Trim(Content.substr(0, Equals)).empty()) {
            Line.Kind = TLineKind::Other;
            return;
        }
        Line.Kind = TLineKind::Key;
        Line.Name = Trim(Content.substr(0, Equals));
        const std::string_view Rest = Content.substr(Equals + 1);
        const std::string_view Value = Trim(Rest);
        Line.ValueBegin = Line.Begin + Equals + 1;
        if (!Value.empty()) Line.ValueBegin += static_cast<std::size_t>(Value.data() - Rest.data());
        Line.ValueEnd = Line.ValueBegin + Value.size();
    }

    std::string_view Text_;
    std::size_t Pos_;
    std::size_t NextLf_;
    std::size_t NextCr_;
};

std::string Unquote(std::string_view Value) {
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front()) {
        Value = Value.substr(1, Value.size() - 2);
    }
    return std::string(Value.substr(0, ProfileValueMaxLength));
}

bool HasLineBreak(std::string_view Text) {
    return Text.find_first_of("\r\n") != Text.npos;
}

bool IsStorableSection(std::string_view Section) {
    return !HasLineBreak(Section) && Section.find(']') == Section.npos && Trim(Section) == Section;
}

bool IsStorableKey(std::string_view Key) {
    return !Key.empty() && !HasLineBreak(Key) && Key.find('=') == Key.npos && Key.front() != ';' &&
           Key.front() != '[' && Trim(Key) == Key;
}

// The line end of the file's first line; a file without one gets "\n".
std::string_view LineEndOf(std::string_view Text) {
    const auto Break = Text.find_first_of("\r\n");
    if (Break == Text.npos || Text[Break] == '\n') return "\n";
    return Break + 1 < Text.size() && Text[Break + 1] == '\n' ? "\r\n" : "\r";
}

// What ends the file's last line before a line is added after it: nothing when
// it has its line end. A lone '\r' at the end ends the line already in a file
// of lone '\r's; elsewhere "\n" joins it, as the rest of the file has "\n"s.
std::string_view LineEndToClose(std::string_view Text, std::string_view LineEnd) {
    if (Text.empty() || Text == Bom || Text.back() == '\n') return {};
    if (Text.back() == '\r') return LineEnd == "\r" ? "" : "\n";
    return LineEnd;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view Text, std::string_view Section,
                                            std::string_view Key) {
    TLineScanner Scanner(Text);
    TProfileLine Line;
    bool InSection = false;
    while (Scanner.Next(Line)) {
        if (Line.Kind == TLineKind::Section) {
            if (InSection) return std::nullopt;  // only the first section of the name counts
            InSection = SameName(Line.Name, Section);
        } else if (InSection && Line.Kind == TLineKind::Key && SameName(Line.Name, Key)) {
            return Unquote(Text.substr(Line.ValueBegin, Line.ValueEnd - Line.ValueBegin));
        }
    }
    return std::nullopt;
}

std::optional<TProfileEdit> PlanProfileWrite(std::string_view Text, std::string_view Section,
                                             std::string_view Key, std::string_view Value) {
    if (!IsStorableSection(Section) || !IsStorableKey(Key) || HasLineBreak(Value)) {
        return std::nullopt;
    }
    const std::string_view LineEnd = LineEndOf(Text);
    const std::string KeyLine = std::string(Key) + "=" + std::string(Value);

    TLineScanner Scanner(Text);
    TProfileLine Line;
    bool InSection = false;
    bool SectionFound = false;
    TProfileLine InsertAfter;  // the section's header or its last key so far
    while (Scanner.Next(Line)) {
        if (Line.Kind == TLineKind::Section) {
            if (InSection) break;
            InSection = !SectionFound && SameName(Line.Name, Section);
            if (InSection) {
                SectionFound = true;
                InsertAfter = Line;
            }
        } else if (InSection && Line.Kind == TLineKind::Key) {
            if (SameName(Line.Name, Key)) {
                // Keep the key as spelled and spaced in the file; replace only its value.
                return TProfileEdit{Line.ValueBegin, Line.ValueEnd, std::string(Value)};
            }
            InsertAfter = Line;
        }
    }

    TProfileEdit Edit;
    if (SectionFound) {
        Edit.Begin = Edit.End = InsertAfter.Next;
        if (InsertAfter.Next == Text.size()) Edit.Insert += LineEndToClose(Text, LineEnd);
        Edit.Insert += KeyLine;
        Edit.Insert += LineEnd;
        return Edit;
    }
    Edit.Begin = Edit.End = Text.size();
    Edit.Insert += LineEndToClose(Text, LineEnd);
    Edit.Insert += "[";
    Edit.Insert += Section;
    Edit.Insert += "]";
    Edit.Insert += LineEnd;
    Edit.Insert += KeyLine;
    Edit.Insert += LineEnd;
    return Edit;
}

std::optional<std::string> SetProfileValue(std::string_view Text, std::string_view Section,
                                           std::string_view Key, std::string_view Value) {
    const auto Edit = PlanProfileWrite(Text, Section, Key, Value);
    if (!Edit) return std::nullopt;
    std::string Result;
    Result.reserve(Text.size() - (Edit->End - Edit->Begin) + Edit->Insert.size());
    Result += Text.substr(0, Edit->Begin);
    Result += Edit->Insert;
    Result += Text.substr(Edit->End);
    return Result;
}

std::optional<int32_t> ParseProfileInteger(std::string_view Text) {
    const char* const End = Text.data() + Text.size();
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        uint32_t Bits = 0;
        const auto [Stop, Error] = std::from_chars(Text.data() + 2, End, Bits, 16);
        if (Error != std::errc() || Stop != End) return std::nullopt;
        return static_cast<int32_t>(Bits);
    }
    if (Text.starts_with('+')) {
        Text.remove_prefix(1);
        if (Text.starts_with('-')) return std::nullopt;
    }
    int32_t Number = 0;
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Number, 10);
    if (Error != std::errc() || Stop != End) return std::nullopt;
    return Number;
}

namespace {

constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";

void AppendUtf8(std::string& Out, uint32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

bool IsHighSurrogate(uint32_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t Unit) {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// The next code point of UTF-8 text at Pos, surrogates in their three-byte
// form included; U+FFFD (one byte taken) for anything that is not UTF-8.
uint32_t NextCodePoint(std::string_view Text, std::size_t& Pos) {
    const auto Byte = [&](std::size_t Index) { return static_cast<unsigned char>(Text[Index]); };
    const unsigned char Lead = Byte(Pos);
    const int Length = Lead < 0x80   ? 1
                       : Lead < 0xC2 ? 0
                       : Lead < 0xE0 ? 2
                       : Lead < 0xF0 ? 3
                       : Lead < 0xF5 ? 4
                                     : 0;
    if (Length == 1) return Text[Pos++] & 0x7F;
    if (Length == 0 || Pos + static_cast<std::size_t>(Length) > Text.size()) {
        ++Pos;
        return 0xFFFD;
    }
    uint32_t Code = Lead & (0x7F >> Length);
    for (int I = 1; I < Length; ++I) {
        const unsigned char Next = Byte(Pos + static_cast<std::size_t>(I));
        if ((Next & 0xC0) != 0x80) {
            ++Pos;
            return 0xFFFD;
        }
        Code = (Code << 6) | (Next & 0x3F);
    }
    const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Code < Least[Length] || Code > 0x10FFFF) {
        ++Pos;
        return 0xFFFD;
    }
    Pos += static_cast<std::size_t>(Length);
    return Code;
}

}  // namespace

TProfileEncoding DecodeProfileFile(std::string& Content) {
    TProfileEncoding Encoding;
    const std::string_view Bytes = Content;
    if (Bytes.starts_with(Utf16LeBom)) {
        Encoding.Kind = TProfileEncoding::TKind::Utf16Le;
    } else if (Bytes.starts_with(Utf16BeBom)) {
        Encoding.Kind = TProfileEncoding::TKind::Utf16Be;
    } else {
        return Encoding;
    }
    const bool Little = Encoding.Kind == TProfileEncoding::TKind::Utf16Le;
    const std::size_t Units = (Bytes.size() - 2) / 2;
    const auto Unit = [&](std::size_t Index) -> uint32_t {
        const auto Low = static_cast<unsigned char>(Bytes[2 + 2 * Index + (Little ? 0 : 1)]);
        const auto High = static_cast<unsigned char>(Bytes[2 + 2 * Index + (Little ? 1 : 0)]);
        return static_cast<uint32_t>(High << 8 | Low);
    };
    std::string Text;
    Text.reserve(Units * 3 / 2);
    for (std::size_t I = 0; I < Units; ++I) {
        const uint32_t First = Unit(I);
        if (IsHighSurrogate(First) && I + 1 < Units && IsLowSurrogate(Unit(I + 1))) {
            AppendUtf8(Text, 0x10000 + ((First - 0xD800) << 10) + (Unit(I + 1) - 0xDC00));
            ++I;
        } else {
            AppendUtf8(Text, First);  // a lone surrogate keeps its place as itself
        }
    }
    if (Bytes.size() % 2 != 0) Encoding.OddByte = std::string(Bytes.substr(Bytes.size() - 1));
    Content = std::move(Text);
    return Encoding;
}

std::string EncodeProfileFile(std::string_view Text, const TProfileEncoding& Encoding) {
    if (Encoding.Kind == TProfileEncoding::TKind::Bytes) return std::string(Text);
    const bool Little = Encoding.Kind == TProfileEncoding::TKind::Utf16Le;
    std::string Bytes(Little ? Utf16LeBom : Utf16BeBom);
    Bytes.reserve(2 + Text.size() * 2 + Encoding.OddByte.size());
    const auto Put = [&](uint32_t Unit) {
        const char Low = static_cast<char>(Unit & 0xFF);
        const char High = static_cast<char>(Unit >> 8);
        Bytes += Little ? Low : High;
        Bytes += Little ? High : Low;
    };
    for (std::size_t Pos = 0; Pos < Text.size();) {
        const uint32_t Code = NextCodePoint(Text, Pos);
        if (Code >= 0x10000) {
            Put(0xD800 + ((Code - 0x10000) >> 10));
            Put(0xDC00 + ((Code - 0x10000) & 0x3FF));
        } else {
            Put(Code);
        }
    }
    Bytes += Encoding.OddByte;
    return Bytes;
}

bool ReadProfileText(const std::string& FileName, std::string& Text) {
    if (!ReadProfileFile(FileName, Text)) return false;
    DecodeProfileFile(Text);
    return true;
}

std::string GetPrivateProfileString(std::string_view Section, std::string_view Key,
                                    std::string_view Default, const std::string& FileName) {
    try {
        std::string Text;
        if (!ReadProfileText(FileName, Text)) return std::string(Default);
        if (auto Value = FindProfileValue(Text, Section, Key)) return std::move(*Value);
    } catch (const std::exception&) {
        // Out of memory on a huge file: the same as an unreadable one.
    }
    return std::string(Default);
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
    return GetPrivateProfileString(Section, Ident, Default, FileName_);
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                              int32_t Default) const {
    return ParseProfileInteger(ReadString(Section, Ident, "")).value_or(Default);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

TMemIniFile::TMemIniFile(const std::string& FileName) {
    try {
        if (!ReadProfileText(FileName, Text_)) Text_.clear();
    } catch (const std::exception&) {
        Text_.clear();  // out of memory on a huge file: the same as an unreadable one
    }
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) const {
    if (auto Value = FindProfileValue(Text_, Section, Ident)) return std::move(*Value);
    return std::string(Default);
}

int32_t TMemIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                                 int32_t Default) const {
    return ParseProfileInteger(ReadString(Section, Ident, "")).value_or(Default);
}

bool TMemIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value) {
    if (!WritePrivateProfileString(Section, Ident, Value, FileName_)) {
        throw EIniFileException(TrFormat("In %s kann nicht geschrieben werden", FileName_));
    }
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

}  // namespace clackwise
