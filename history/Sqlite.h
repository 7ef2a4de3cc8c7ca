// A thin owner of SQLite's connection and statement handles: closed and
// finalised by destructors, errors turned into ESqliteError with SQLite's own
// message and result code. Only what the history needs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace clackwise::history {

class ESqliteError : public std::runtime_error {
  public:
    ESqliteError(int Code, const std::string& Message) : std::runtime_error(Message), Code_(Code) {}
    // SQLite's extended result code.
    int Code() const { return Code_; }
    // The primary result code (SQLITE_FULL, SQLITE_BUSY, ...).
    int Primary() const { return Code_ & 0xff; }

  private:
    int Code_;
};

class TDatabase {
  public:
    TDatabase() = default;
    // Opens Uri (a "file:" URI) with the given sqlite3_open_v2 flags
    // (SQLITE_OPEN_URI is added); throws on failure.
    TDatabase(const std::string& Uri, int Flags);
    TDatabase(TDatabase&& Other) noexcept : Db_(Other.Db_) { Other.Db_ = nullptr; }
    TDatabase& operator=(TDatabase&& Other) noexcept;
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;
    ~TDatabase();

    bool IsOpen() const { return Db_ != nullptr; }
    void Close() noexcept;
    sqlite3* Handle() const { return Db_; }

    // Runs every statement of Sql; throws on the first error.
    void Exec(std::string_view Sql);
    // The first column of the first row of Sql as an integer (0 with no row).
    int64_t QueryInt(std::string_view Sql);
    // The first column of the first row of Sql as text ("" with no row).
    std::string QueryText(std::string_view Sql);

    [[noreturn]] void Fail(int Code) const;

  private:
    sqlite3* Db_ = nullptr;
};

// A "file:" URI for a path, with its reserved characters escaped, so a
// folder named with '?' or '#' is still that folder; Query is appended as is.
std::string FileUri(const std::string& Path, std::string_view Query = {});

class TStatement {
  public:
    TStatement(TDatabase& Db, std::string_view Sql);
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement();

    TStatement& Bind(int Index, int64_t Value);
    TStatement& Bind(int Index, const std::string& Value);
    // Steps once: true with a row to read, false when done; throws on error.
    bool Step();
    // Steps until done.
    void Run();
    void Reset();

    int64_t Int(int Column) const;
    std::string Text(int Column) const;

  private:
    TDatabase* Db_;
    sqlite3_stmt* Stmt_ = nullptr;
};

}  // namespace clackwise::history
