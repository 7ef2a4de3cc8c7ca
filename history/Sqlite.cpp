#include "history/Sqlite.h"

#include <sqlite3.h>

namespace clackwise::history {

// How often (in steps of SQLite's machine) the budget and the stop are looked at.
constexpr int StepsPerCheck = 1000;

namespace {

int CheckLimit(void* Data) {
    auto* Limit = static_cast<TDatabase::TLimit*>(Data);
    if (Limit->Stop && Limit->Stop->load(std::memory_order_relaxed)) return 1;
    return Limit->Budget > 0 && ++Limit->Used > Limit->Budget ? 1 : 0;
}

int OpenFlags(TAccess Access, bool NoFollow) {
    int Flags = Access == TAccess::Read    ? SQLITE_OPEN_READONLY
                : Access == TAccess::Write ? SQLITE_OPEN_READWRITE
                                           : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (NoFollow) Flags |= SQLITE_OPEN_NOFOLLOW;
    return Flags;
}

}  // namespace

ESqliteError ESqliteError::NotAHistory(const std::string& Why) {
    return ESqliteError(SQLITE_CORRUPT, Why);
}

ESqliteError ESqliteError::Refused(const std::string& Why) {
    return ESqliteError(SQLITE_ERROR, Why);
}

ESqliteError ESqliteError::Interrupted(const std::string& Why) {
    return ESqliteError(SQLITE_INTERRUPT, Why);
}

bool ESqliteError::Busy() const {
    return Primary() == SQLITE_BUSY || Primary() == SQLITE_LOCKED;
}
bool ESqliteError::Full() const {
    return Primary() == SQLITE_FULL;
}
bool ESqliteError::Corrupt() const {
    return Primary() == SQLITE_CORRUPT || Primary() == SQLITE_NOTADB;
}
bool ESqliteError::CannotOpen() const {
    return Primary() == SQLITE_CANTOPEN;
}
bool ESqliteError::Stopped() const {
    return Primary() == SQLITE_INTERRUPT;
}

TDatabase::TDatabase(const std::string& Uri, int Flags) {
    const int Rc = sqlite3_open_v2(Uri.c_str(), &Db_, Flags | SQLITE_OPEN_URI, nullptr);
    if (Rc != SQLITE_OK) {
        const std::string Message = Db_ ? sqlite3_errmsg(Db_) : sqlite3_errstr(Rc);
        const int Code = Db_ ? sqlite3_extended_errcode(Db_) : Rc;
        Close();
        throw ESqliteError(Code, Message);
    }
    sqlite3_extended_result_codes(Db_, 1);
}

TDatabase::TDatabase(const std::string& Uri, TAccess Access, bool NoFollow)
    : TDatabase(Uri, OpenFlags(Access, NoFollow)) {}

TDatabase::TDatabase(TDatabase&& Other) noexcept : Db_(Other.Db_), Limit_(std::move(Other.Limit_)) {
    Other.Db_ = nullptr;
}

TDatabase& TDatabase::operator=(TDatabase&& Other) noexcept {
    if (this != &Other) {
        Close();
        Db_ = Other.Db_;
        Other.Db_ = nullptr;
        Limit_ = std::move(Other.Limit_);
    }
    return *this;
}

TDatabase::~TDatabase() {
    Close();
}

void TDatabase::Close() noexcept {
    if (Db_ == nullptr) return;
    sqlite3_close_v2(Db_);
    Db_ = nullptr;
    Limit_.reset();
}

void TDatabase::Fail(int Code) const {
    throw ESqliteError(Db_ ? sqlite3_extended_errcode(Db_) : Code,
                       Db_ ? sqlite3_errmsg(Db_) : sqlite3_errstr(Code));
}

void TDatabase::Defend(bool Reading, int64_t WorkBudget, const std::atomic<bool>* Stop) {
    const auto Set = [this](int Option, int Value) {
        if (sqlite3_db_config(Db_, Option, Value, nullptr) != SQLITE_OK) Fail(SQLITE_ERROR);
    };
    Set(SQLITE_DBCONFIG_DEFENSIVE, 1);
    Set(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    Set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    if (Reading) {
        Set(SQLITE_DBCONFIG_ENABLE_VIEW, 0);
        Set(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    }
    if (WorkBudget > 0 || Stop) {
        Limit_ = std::make_unique<TLimit>();
        Limit_->Budget = WorkBudget > 0 ? (WorkBudget + StepsPerCheck - 1) / StepsPerCheck : 0;
        Limit_->Stop = Stop;
        sqlite3_progress_handler(Db_, StepsPerCheck, CheckLimit, Limit_.get());
    }
}

void TDatabase::StartWork() {
    if (!Limit_) return;
    Limit_->Used = 0;
    // A statement too short for the progress handler stops here.
    if (Limit_->Stop && Limit_->Stop->load()) throw ESqliteError::Interrupted("interrupted");
}

void TDatabase::BusyTimeout(int Ms) {
    sqlite3_busy_timeout(Db_, Ms);
}

void TDatabase::Interrupt() {
    if (Db_) sqlite3_interrupt(Db_);
}

bool TDatabase::ReadOnly() const {
    return sqlite3_db_readonly(Db_, "main") == 1;
}

bool TDatabase::InTransaction() const {
    return Db_ && sqlite3_get_autocommit(Db_) == 0;
}

int64_t TDatabase::Changes() const {
    return sqlite3_changes64(Db_);
}

void TDatabase::Exec(std::string_view Sql) {
    const std::string Text(Sql);
    StartWork();
    const int Rc = sqlite3_exec(Db_, Text.c_str(), nullptr, nullptr, nullptr);
    if (Rc != SQLITE_OK) Fail(Rc);
}

int64_t TDatabase::QueryInt(std::string_view Sql) {
    TStatement Query(*this, Sql);
    return Query.Step() ? Query.Int(0) : 0;
}

std::string TDatabase::QueryText(std::string_view Sql) {
    TStatement Query(*this, Sql);
    return Query.Step() ? Query.Text(0) : std::string();
}

TTransaction::TTransaction(TDatabase& Db) : Db_(Db) {
    Db_.Exec("BEGIN IMMEDIATE");
}

TTransaction::~TTransaction() {
    if (!Done_ && Db_.InTransaction())
        sqlite3_exec(Db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TTransaction::Commit() {
    Db_.Exec("COMMIT");
    Done_ = true;
}

std::string FileUri(const std::string& Path, std::string_view Query) {
    // A Windows path "C:/..." needs the URI's own leading slash.
    std::string Uri = Path.size() > 1 && Path[1] == ':' ? "file:/" : "file:";
    for (const char Byte : Path) {
        if (Byte == '?' || Byte == '#' || Byte == '%') {
            static const char Hex[] = "0123456789ABCDEF";
            Uri += '%';
            Uri += Hex[static_cast<unsigned char>(Byte) >> 4];
            Uri += Hex[static_cast<unsigned char>(Byte) & 15];
        } else if (Byte == '\\') {
            Uri += '/';
        } else {
            Uri += Byte;
        }
    }
    if (!Query.empty()) {
        Uri += '?';
        Uri += Query;
    }
    return Uri;
}

TStatement::TStatement(TDatabase& Db, std::string_view Sql) : Db_(&Db) {
    Db.StartWork();
    const int Rc =
        sqlite3_prepare_v2(Db.Handle(), Sql.data(), static_cast<int>(Sql.size()), &Stmt_, nullptr);
    if (Rc != SQLITE_OK) Db.Fail(Rc);
}

TStatement::~TStatement() {
    sqlite3_finalize(Stmt_);
}

TStatement& TStatement::Bind(int Index, int64_t Value) {
    const int Rc = sqlite3_bind_int64(Stmt_, Index, Value);
    if (Rc != SQLITE_OK) Db_->Fail(Rc);
    return *this;
}

TStatement& TStatement::Bind(int Index, const std::string& Value) {
    const int Rc = sqlite3_bind_text(Stmt_, Index, Value.c_str(), static_cast<int>(Value.size()),
                                     SQLITE_TRANSIENT);
    if (Rc != SQLITE_OK) Db_->Fail(Rc);
    return *this;
}

bool TStatement::Step() {
    const int Rc = sqlite3_step(Stmt_);
    if (Rc == SQLITE_ROW) return true;
    if (Rc == SQLITE_DONE) return false;
    sqlite3_reset(Stmt_);
    Db_->Fail(Rc);
}

void TStatement::Run() {
    while (Step()) {
    }
}

void TStatement::Reset() {
    sqlite3_reset(Stmt_);
    sqlite3_clear_bindings(Stmt_);
    if (Db_->Limit_) Db_->Limit_->Used = 0;
}

int64_t TStatement::Int(int Column) const {
    return sqlite3_column_int64(Stmt_, Column);
}

bool TStatement::IsNull(int Column) const {
    return sqlite3_column_type(Stmt_, Column) == SQLITE_NULL;
}

std::string TStatement::Text(int Column) const {
    const unsigned char* Value = sqlite3_column_text(Stmt_, Column);
    return Value ? reinterpret_cast<const char*>(Value) : std::string();
}

}  // namespace clackwise::history
