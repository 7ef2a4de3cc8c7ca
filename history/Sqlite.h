// A thin owner of SQLite's connection and statement handles: closed and
// finalised by destructors, errors turned into ESqliteError with SQLite's own
// message and result code, a transaction that rolls back on unwind, and the
// defensive settings for a file someone else may have made. Only what the
// history needs; the only unit that includes <sqlite3.h>.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace clackwise::history {

class ESqliteError : public std::runtime_error {
  public:
    ESqliteError(int Code, const std::string& Message) : std::runtime_error(Message), Code_(Code) {}
    // A file that is not what the history wrote (SQLite's "corrupt").
    static ESqliteError NotAHistory(const std::string& Why);
    // Refused for a reason of the history's own (SQLite's generic error).
    static ESqliteError Refused(const std::string& Why);
    // Stopped on request, as an interrupted statement is.
    static ESqliteError Interrupted(const std::string& Why);

    // SQLite's extended result code.
    int Code() const { return Code_; }
    // The primary result code (SQLITE_FULL, SQLITE_BUSY, ...).
    int Primary() const { return Code_ & 0xff; }

    bool Busy() const;        // another connection holds the lock
    bool Full() const;        // the disk is full
    bool Corrupt() const;     // damaged, or not a database at all
    bool CannotOpen() const;  // the file cannot be opened (or is a link, opened without following)
    bool Stopped() const;     // interrupted: the budget of work ran out, or a stop was asked for

  private:
    int Code_;
};

enum class TAccess {
    Read,    // read-only
    Write,   // read and write an existing file
    Create,  // read and write, made when missing
};

class TDatabase {
  public:
    TDatabase() = default;
    // Opens Uri (a "file:" URI) with the given sqlite3_open_v2 flags
    // (SQLITE_OPEN_URI is added); throws on failure.
    TDatabase(const std::string& Uri, int Flags);
    // The same with the history's own words; NoFollow refuses a link
    // anywhere in the path.
    TDatabase(const std::string& Uri, TAccess Access, bool NoFollow = false);
    TDatabase(TDatabase&& Other) noexcept;
    TDatabase& operator=(TDatabase&& Other) noexcept;
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;
    ~TDatabase();

    bool IsOpen() const { return Db_ != nullptr; }
    void Close() noexcept;
    sqlite3* Handle() const { return Db_; }

    // What a file written by someone else may not do to the reader: no
    // writes to the schema (SQLITE_DBCONFIG_DEFENSIVE), no functions called
    // from its schema (trusted_schema off), no extensions, and with Reading
    // no views or triggers at all. Every statement then runs within
    // WorkBudget steps of SQLite's machine (about one row each; 0: no
    // limit), and ends as soon as *Stop turns true (Stop may be null).
    void Defend(bool Reading, int64_t WorkBudget = 0, const std::atomic<bool>* Stop = nullptr);
    // Waits up to Ms for another connection's lock.
    void BusyTimeout(int Ms);
    // Stops the statement running now, from any thread.
    void Interrupt();
    bool ReadOnly() const;
    bool InTransaction() const;
    // Rows changed by the last statement.
    int64_t Changes() const;

    // Runs every statement of Sql; throws on the first error.
    void Exec(std::string_view Sql);
    // The first column of the first row of Sql as an integer (0 with no row).
    int64_t QueryInt(std::string_view Sql);
    // The first column of the first row of Sql as text ("" with no row).
    std::string QueryText(std::string_view Sql);

    [[noreturn]] void Fail(int Code) const;
    // A new statement's budget of work starts; throws when a stop was asked for.
    void StartWork();

    // The budget and the stop, as the progress handler sees them.
    struct TLimit {
        int64_t Budget = 0;  // in checks
        int64_t Used = 0;
        const std::atomic<bool>* Stop = nullptr;
    };

  private:
    friend class TStatement;
    sqlite3* Db_ = nullptr;
    // Apart from the connection, so that a moved connection keeps it.
    std::unique_ptr<TLimit> Limit_;
};

// A write transaction (BEGIN IMMEDIATE): committed by Commit(), rolled
// back if it is left without (an exception, an early return).
class TTransaction {
  public:
    explicit TTransaction(TDatabase& Db);
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    ~TTransaction();
    void Commit();

  private:
    TDatabase& Db_;
    bool Done_ = false;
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
    // Whether the column is NULL (Int() would read it as 0).
    bool IsNull(int Column) const;
    std::string Text(int Column) const;

  private:
    TDatabase* Db_;
    sqlite3_stmt* Stmt_ = nullptr;
};

}  // namespace clackwise::history
