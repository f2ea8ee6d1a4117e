/*
 * Wraps one SQLite connection and its prepared statements, and turns failures to open, prepare,
 * bind, step or execute into DatabaseError. Database::prepare takes a handle from a pool keyed by
 * SQL text, or prepares a new one, and wraps it in a Statement that the caller binds from index 1,
 * steps, and reads from column 0. The destructor of that Statement passes the handle back through
 * giveBack, so it must not outlive its Database. Transaction brackets several such calls and rolls
 * them back unless commit succeeded.
 */
#include "database.h"

#include <sqlite3.h>

namespace sw::server {

namespace {

[[noreturn]] void fail(sqlite3* db, int code)
{
    throw DatabaseError(sqlite3_extended_errcode(db), db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

} // namespace

bool DatabaseError::isConstraint() const
{
    // The low byte of an extended code is the primary code: 2067 (UNIQUE) is 8 * 256 + 19, and 19
    // is SQLITE_CONSTRAINT. Foreign key failures match too.
    return (code & 0xFF) == SQLITE_CONSTRAINT;
}

Statement::Statement(sqlite3* db, std::string_view sql)
    : _db(db)
{
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_statement, nullptr);
    if (rc != SQLITE_OK) {
        fail(db, rc);
    }
}

Statement::Statement(Database& owner, sqlite3_stmt* statement, std::string sql)
    : _db(owner._db)
    , _statement(statement)
    , _owner(&owner)
    , _sql(std::move(sql))
{}

Statement::~Statement()
{
    if (_owner != nullptr && _statement != nullptr) {
        _owner->giveBack(std::move(_sql), _statement);
    } else {
        sqlite3_finalize(_statement);
    }
}

Statement::Statement(Statement&& other) noexcept
    : _db(other._db)
    , _statement(other._statement)
    , _owner(other._owner)
    , _sql(std::move(other._sql))
{
    // With a null handle the source's destructor ends in sqlite3_finalize, which ignores null;
    // otherwise both objects would give back the same statement.
    other._statement = nullptr;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary may be bound.
    const int rc = sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
        fail(_db, rc);
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(_statement, index, value);
    if (rc != SQLITE_OK) {
        fail(_db, rc);
    }
    return *this;
}

Statement& Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(_statement, index);
    if (rc != SQLITE_OK) {
        fail(_db, rc);
    }
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool Statement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(_db, rc);
}

void Statement::run()
{
    while (step()) {
    }
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const
{
    return std::string(textView(column));
}

std::string_view Statement::textView(int column) const
{
    // The text must be fetched before its length, because this call may convert the value and
    // sqlite3_column_bytes then counts the converted UTF-8. NULL becomes an empty view;
    // optionalText keeps the two apart.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    return data == nullptr ? std::string_view()
                           : std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(_statement, column)));
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(_statement, column);
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(_statement);
}

std::string Statement::columnName(int column) const
{
    return sqlite3_column_name(_statement, column);
}

int Statement::columnType(int column) const
{
    return sqlite3_column_type(_statement, column);
}

Database::Database(const std::string& path)
{
    const int rc =
        sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close.
        const std::string message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError(rc, "cannot open the database " + path + ": " + message);
    }
    sqlite3_busy_timeout(_db, 5000);
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
}

Database::~Database()
{
    for (auto& [sql, statements] : _cache) {
        for (sqlite3_stmt* statement : statements) {
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close_v2(_db);
}

Statement Database::prepare(std::string_view sql)
{
    std::string key(sql);
    // A pooled handle leaves the pool while in use, so two live Statements with the same SQL never
    // share a cursor or bindings.
    if (const auto it = _cache.find(key); it != _cache.end() && !it->second.empty()) {
        sqlite3_stmt* statement = it->second.back();
        it->second.pop_back();
        --_cached;
        return Statement(*this, statement, std::move(key));
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(
        _db, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(_db, rc);
    }
    return Statement(*this, statement, std::move(key));
}

void Database::giveBack(std::string sql, sqlite3_stmt* statement)
{
    // Requests build their SQL from a few shapes; a bound keeps whatever varies from growing the cache.
    constexpr std::size_t kMaxCached = 512;
    // Resetting ends a read that stopped before its last row, and the bindings are cleared
    // separately because a reset keeps them.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (_cached >= kMaxCached) {
        sqlite3_finalize(statement);
        return;
    }
    _cache[std::move(sql)].push_back(statement);
    ++_cached;
}

void Database::exec(std::string_view sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(_db, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw DatabaseError(sqlite3_extended_errcode(_db), text);
    }
}

std::int64_t Database::changes() const
{
    return sqlite3_changes64(_db);
}

std::uint32_t Database::dataVersion() const
{
    unsigned int version = 0;
    sqlite3_file_control(_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

int Database::userVersion()
{
    Statement s = prepare("PRAGMA user_version");
    s.step();
    return static_cast<int>(s.integer(0));
}

void Database::setUserVersion(int version)
{
    exec("PRAGMA user_version = " + std::to_string(version));
}

Database::Transaction::Transaction(Database& db)
    : _db(db)
{
    // IMMEDIATE takes the write lock at the start, so what is read inside the transaction cannot
    // be changed by another connection before the write that depends on it.
    _db.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction()
{
    if (!_done) {
        // SQLite may already have rolled back by itself, which makes this ROLLBACK fail, and an
        // exception must not leave a destructor.
        try {
            _db.exec("ROLLBACK");
        } catch (const DatabaseError&) {
        }
    }
}

void Database::Transaction::commit()
{
    _db.exec("COMMIT");
    // Set only after COMMIT succeeded, so a failed commit is still rolled back by the destructor.
    _done = true;
}

} // namespace sw::server
