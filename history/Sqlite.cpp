#include "history/Sqlite.h"

#include <sqlite3.h>

namespace clackwise::history {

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

TDatabase& TDatabase::operator=(TDatabase&& Other) noexcept {
    if (this != &Other) {
        Close();
        Db_ = Other.Db_;
        Other.Db_ = nullptr;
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
}

void TDatabase::Fail(int Code) const {
    throw ESqliteError(Db_ ? sqlite3_extended_errcode(Db_) : Code,
                       Db_ ? sqlite3_errmsg(Db_) : sqlite3_errstr(Code));
}

void TDatabase::Exec(std::string_view Sql) {
    const std::string Text(Sql);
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

std::string FileUri(const std::string& Path, std::string_view Query) {
    // A Windows path "C:/..." needs the URI's own leading slash.
    std::string Uri = Path.size() > 1 && Path[1] == ':' ? "file:/" : "file:";
    for (const char c : Path) {
        if (c == '?' || c == '#' || c == '%') {
            static const char Hex[] = "0123456789ABCDEF";
            Uri += '%';
            Uri += Hex[static_cast<unsigned char>(c) >> 4];
            Uri += Hex[static_cast<unsigned char>(c) & 15];
        } else if (c == '\\') {
            Uri += '/';
        } else {
            Uri += c;
        }
    }
    if (!Query.empty()) {
        Uri += '?';
        Uri += Query;
    }
    return Uri;
}

TStatement::TStatement(TDatabase& Db, std::string_view Sql) : Db_(&Db) {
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
}

int64_t TStatement::Int(int Column) const {
    return sqlite3_column_int64(Stmt_, Column);
}

std::string TStatement::Text(int Column) const {
    const unsigned char* p = sqlite3_column_text(Stmt_, Column);
    return p ? reinterpret_cast<const char*>(p) : std::string();
}

}  // namespace clackwise::history
