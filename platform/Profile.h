// Profile files: INI text with [Section] headers and Key=Value lines, read
// and written key by key.
//
// Section and key names match without regard to (ASCII) case; spaces and
// tabs around names and values are ignored; a value in one pair of matching
// quotes ('...' or "...") is read without them; values read are cut to
// ProfileValueMaxLength characters. Lines starting with ';' are comments.
// Lines end at LF, CRLF or a lone CR.
// Only the first section of a name and the first key of a name in it count.
// Keys before the first section belong to no section.
//
// A write replaces the key's line in place, or adds the key after the last
// key of its section, or adds the section at the end of the file; every other
// byte of the file stays as it was, and new lines take the file's own line
// end. Each write replaces the whole file atomically, so a failed or
// interrupted write leaves the old file whole.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace clackwise {

inline constexpr std::size_t ProfileValueMaxLength = 2047;

// The profile layer's write error.
class EIniFileException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// --- The file format on text in memory (no files involved) ---

// The value of Key in Section of Text, trimmed, unquoted and cut to
// ProfileValueMaxLength; nullopt when the section or key is missing.
std::optional<std::string> FindProfileValue(std::string_view Text, std::string_view Section,
                                            std::string_view Key);

// Text with Key in Section set to Value; nullopt when the names or the value
// cannot be stored as given (line breaks, a key with '=' or starting with ';'
// or '[', a section with ']', an empty key, spaces around a name).
std::optional<std::string> SetProfileValue(std::string_view Text, std::string_view Section,
                                           std::string_view Key, std::string_view Value);

// One write as an edit of the text: the bytes [Begin, End) give way to Insert.
// What SetProfileValue does, without a copy of the whole text.
struct TProfileEdit {
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::string Insert;
};
std::optional<TProfileEdit> PlanProfileWrite(std::string_view Text, std::string_view Section,
                                             std::string_view Key, std::string_view Value);

// An integer in decimal (optional sign) or in hexadecimal after "0x"/"0X"
// (up to 32 bits, taken as a two's-complement pattern, so 0xFFFFFFFF is -1);
// nullopt for anything else, including numbers out of the 32-bit range.
std::optional<int32_t> ParseProfileInteger(std::string_view Text);

// --- The file's encoding ---

// A file is 8-bit text (UTF-8 with or without its byte order mark, or any
// single-byte code), or UTF-16 after a byte order mark, as Notepad saves
// "Unicode". The format functions above read UTF-16 files as UTF-8 text, and
// a write puts the file back in the encoding it came in. Every code unit
// survives the round trip, lone surrogates (carried as their three-byte
// forms) and an odd last byte included.
struct TProfileEncoding {
    enum class TKind { Bytes, Utf16Le, Utf16Be };
    TKind Kind = TKind::Bytes;
    std::string OddByte;  // a UTF-16 file's incomplete last code unit, kept as it was
};

// Turns the file's bytes into the text the format functions read, in place,
// and says how they were encoded. 8-bit files stay as they are.
TProfileEncoding DecodeProfileFile(std::string& Content);

// The file's bytes for Text in Encoding. Bytes that are not UTF-8 become
// U+FFFD in a UTF-16 file.
std::string EncodeProfileFile(std::string_view Text, const TProfileEncoding& Encoding);

// --- The profile functions on files ---

// Default when the file cannot be read or holds no such key; never throws.
std::string GetPrivateProfileString(std::string_view Section, std::string_view Key,
                                    std::string_view Default, const std::string& FileName);

// Writes the file back in its own encoding (TProfileEncoding); a new file is
// 8-bit. Creates the file when it is missing; through a symbolic link the file it
// points to is replaced, keeping its permissions. False when the file cannot
// be written; the old file is then left as it was.
//
// Symbolic links are followed only where another user cannot turn them
// against this one: a link is the effective user's own or root's (for root:
// its own only), and in a sticky world-writable directory only as the kernel
// would follow it there. A link must lead to an existing file of the
// effective user (root: of anyone), never to a file yet to be made. Reads
// follow links by the same rule; a link that breaks it reads as no file.
bool WritePrivateProfileString(std::string_view Section, std::string_view Key,
                               std::string_view Value, const std::string& FileName);

// The whole file as it is on disk, read once; false when it is missing or
// cannot be read. Each platform's file half defines it.
bool ReadProfileFile(const std::string& FileName, std::string& Content);

// The file's text, read once and decoded (DecodeProfileFile); false as above.
bool ReadProfileText(const std::string& FileName, std::string& Text);

// Removes what writes killed half way left beside the file: only this
// layer's temporary files of that file, the effective user's own, that no
// live writer holds. Nothing else is touched; never throws.
void RemoveStaleProfileTemporaries(const std::string& FileName) noexcept;

// The INI file class over the profile functions: each call reads or writes
// the file by its name, at the moment of the call.
class TIniFile {
  public:
    explicit TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}

    const std::string& FileName() const { return FileName_; }

    std::string ReadString(std::string_view Section, std::string_view Ident,
                           std::string_view Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
    // Read as an integer; any value other than 0 is true.
    bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

    // Throw EIniFileException ("In <file> kann nicht geschrieben werden").
    void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
    void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

  private:
    std::string FileName_;
};

// The INI file read once, for several reads from memory: TIniFile's reads as
// the file was when this was made (a missing or unreadable file is empty).
class TMemIniFile {
  public:
    explicit TMemIniFile(const std::string& FileName);

    std::string ReadString(std::string_view Section, std::string_view Ident,
                           std::string_view Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

  private:
    std::string Text_;
};

}  // namespace clackwise
