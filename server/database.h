#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sw::server {

/// A failed SQLite call, with SQLite's extended result code.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, const std::string& message)
        : std::runtime_error(message)
        , code(code)
    {}

    int code;

    /// A UNIQUE, PRIMARY KEY or CHECK constraint refused the change.
    bool isConstraint() const;
};

class Database;

/// One prepared statement. Values are bound, never spliced into the SQL text.
class Statement
{
public:
    Statement(sqlite3* db, std::string_view sql);
    /// A statement of `owner`'s cache, handed back to it (reset, its values unbound) when this one ends.
    Statement(Database& owner, sqlite3_stmt* statement, std::string sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    Statement& bind(int index, std::string_view text);

    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }

    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }

    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);
    Statement& bind(int index, const std::optional<std::string>& text);

    /// Steps once: true while a row is there.
    bool step();

    /// Steps to the end (a statement without rows).
    void run();

    bool isNull(int column) const;
    std::string text(int column) const;
    /// The column's text, valid until the statement steps, resets or reads the column as another type.
    std::string_view textView(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::string> optionalText(int column) const;
    int columnCount() const;
    std::string columnName(int column) const;
    int columnType(int column) const; ///< SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL ...

private:
    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
    Database* _owner = nullptr; ///< the cache the statement goes back to, if any
    std::string _sql;
};

/// One SQLite database file, used from one thread. Foreign keys on, write-ahead log, a busy timeout.
class Database
{
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// A statement of this SQL: a prepared one from the cache when there is one (requests repeat the same few
    /// statements, and preparing costs more than running them).
    Statement prepare(std::string_view sql);

    void exec(std::string_view sql);

    /// The number of rows the last statement changed.
    std::int64_t changes() const;

    /// A number that changes whenever the database file changes, by this connection or another (in another process
    /// too), as seen when this connection last began reading. Costs no I/O.
    std::uint32_t dataVersion() const;

    int userVersion();
    void setUserVersion(int version);

    /// A transaction that rolls back unless committed.
    class Transaction
    {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();

    private:
        Database& _db;
        bool _done = false;
    };

private:
    friend class Statement;

    /// Takes back a statement of the cache; finalizes it when the cache is full.
    void giveBack(std::string sql, sqlite3_stmt* statement);

    sqlite3* _db = nullptr;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> _cache;
    std::size_t _cached = 0;
};

} // namespace sw::server
