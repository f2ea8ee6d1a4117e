#pragma once

#include "database.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sw::server {

/// How a column's value is kept in SQLite and written in JSON.
enum class ColumnKind
{
    text,
    uuid,
    integer,
    boolean,   ///< 0 or 1 in SQLite, true or false in JSON
    json,      ///< JSON text in SQLite, the value itself in JSON
    timestamp, ///< ISO 8601 text
};

struct ColumnDef
{
    std::string_view name;
    ColumnKind kind;
    std::string_view pgType;  ///< the type name realtime events report
    bool userWritable;        ///< a user may set it on insert and update (own rows only)
    std::size_t maxBytes = 0; ///< the longest value a user may store (its JSON text for json columns); 0: no limit
};

/// One of the tables the REST interface serves, with the column that ties a row to its user.
struct TableDef
{
    std::string_view name;
    std::string_view ownerColumn;
    std::vector<ColumnDef> columns;
    bool userInserts; ///< users may insert rows (with their own id); generations are the backend's alone

    const ColumnDef* column(std::string_view name) const;
};

/// `profiles`, `generations` and `user_projects`, or null.
const TableDef* findTable(std::string_view name);
const TableDef& profilesTable();

/// The current row of `statement` (whose result columns are `columns`, in order) as a JSON object.
nlohmann::ordered_json rowToJson(const Statement& statement, const std::vector<const ColumnDef*>& columns);

/// Appends the same row as JSON text to `out`: the text of rowToJson's object, written compactly with bad UTF-8
/// replaced, without building the object (REST reads answer this way).
void appendRowJson(std::string& out, const Statement& statement, const std::vector<const ColumnDef*>& columns);

} // namespace sw::server
