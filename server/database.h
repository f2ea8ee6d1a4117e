#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

/// One prepared statement. Values are bound, never spliced into the SQL text.
class Statement
{
public:
    Statement(sqlite3* db, std::string_view sql);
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
    std::int64_t integer(int column) const;
    std::optional<std::string> optionalText(int column) const;
    int columnCount() const;
    std::string columnName(int column) const;
    int columnType(int column) const; ///< SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL ...

private:
    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
};

/// One SQLite database file, used from one thread. Foreign keys on, write-ahead log, a busy timeout.
class Database
{
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql) { return Statement(_db, sql); }

    void exec(std::string_view sql);

    /// The number of rows the last statement changed.
    std::int64_t changes() const;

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
    sqlite3* _db = nullptr;
};

} // namespace sw::server
