/*
 * Describes the served tables in one static list and turns SQLite rows into JSON by it. A table is
 * found by name, then its columns, and the column pointers tell the row writers how to read each
 * cell. Cell i is read with the kind of `columns[i]`, so the query must select those columns in
 * that order. One writer builds an object and the other appends text; a change to how either
 * treats a value belongs in both.
 */
#include "tables.h"

#include "core/backend/function_contract.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sw::server {

namespace {

/// Whether `text` may be written between quotes as it is: printable ASCII without a quote or a backslash.
bool plainJsonString(std::string_view text)
{
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such text fails here and
    // goes through the JSON library, which also replaces bad sequences. An empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    });
}

void appendJsonValue(std::string& out, const nlohmann::ordered_json& value)
{
    // Compact, with UTF-8 kept as it is: the same settings sendJson uses, so both ways give the
    // same text.
    out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::vector<TableDef>& tables()
{
    using K = ColumnKind;
    // Built on the first call and constant afterwards, so pointers to its tables and columns can
    // be kept while the program runs. "profiles" must stay first, because profilesTable() takes
    // the front entry. A column without a fifth value gets `maxBytes` 0, which means no limit.
    static const std::vector<TableDef> all = {
        {"profiles",
         "id",
         {
             {"id", K::uuid, "uuid", false},
             {"email", K::text, "text", false},
             {"plan", K::text, "text", false},
             {"stripe_customer_id", K::text, "text", false},
             {"credits", K::integer, "int4", false},
             {"generations_this_month", K::integer, "int4", false},
             {"generations_limit", K::integer, "int4", false},
             {"created_at", K::timestamp, "timestamptz", false},
             {"has_purchased", K::boolean, "bool", false},
             {"feedback_credits_earned", K::integer, "int4", false},
             {"pending_feedback_rewards", K::integer, "int4", true},
             {"locale", K::text, "text", true, 16},
         },
         false},
        {"generations",
         "user_id",
         {
             {"id", K::uuid, "uuid", false},
             {"user_id", K::uuid, "uuid", false},
             {"prompt", K::text, "text", false},
             {"type", K::text, "text", false},
             {"output_xml", K::text, "text", false},
             {"output_json", K::json, "jsonb", false},
             {"tokens_used", K::integer, "int4", false},
             {"success", K::boolean, "bool", false},
             // What the user says of a generation is theirs to change; the rest is the backend's record.
             {"feedback", K::text, "text", true, 16},
             {"feedback_category", K::text, "text", true, 32},
             {"corrected_xml", K::text, "text", true, 5 * 1024 * 1024},
             {"feedback_notes", K::text, "text", true, 80000},
             {"created_at", K::timestamp, "timestamptz", false},
         },
         false},
        {"user_projects",
         "user_id",
         {
             {"id", K::uuid, "uuid", false},
             {"user_id", K::uuid, "uuid", true},
             {"name", K::text, "text", true, 4096},
             {"schema_json", K::json, "jsonb", true, backend::kMaxSchemaBytes},
             {"table_count", K::integer, "int4", true},
             {"field_count", K::integer, "int4", true},
             {"created_at", K::timestamp, "timestamptz", false},
         },
         true},
    };
    return all;
}

} // namespace

// The pointer leads into this table's own vector, so it lives no longer than the table. Names are
// compared exactly; "Email" does not find "email".
const ColumnDef* TableDef::column(std::string_view wanted) const
{
    for (const ColumnDef& c : columns) {
        if (c.name == wanted) {
            return &c;
        }
    }
    return nullptr;
}

const TableDef* findTable(std::string_view name)
{
    for (const TableDef& t : tables()) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

const TableDef& profilesTable()
{
    return tables().front();
}

nlohmann::ordered_json rowToJson(const Statement& statement, const std::vector<const ColumnDef*>& columns)
{
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = *columns[i];
        const int index = static_cast<int>(i);
        // A column named twice finds its existing key: the later cell overwrites the value and the
        // key keeps its first place.
        auto& value = row[std::string(c.name)];
        // Handled before the kind is looked at, so that NULL stays null and does not pass for 0,
        // false or an empty text.
        if (statement.isNull(index)) {
            value = nullptr;
            continue;
        }
        switch (c.kind) {
        case ColumnKind::integer:
            value = statement.integer(index);
            break;
        case ColumnKind::boolean:
            value = statement.integer(index) != 0;
            break;
        case ColumnKind::json:
            // With exceptions off, broken text gives a discarded value, which becomes null below,
            // so one bad cell does not fail the whole row.
            value = nlohmann::ordered_json::parse(statement.text(index), nullptr, false);
            if (value.is_discarded()) {
                value = nullptr;
            }
            break;
        default:
            value = statement.text(index);
            break;
        }
    }
    return row;
}

void appendRowJson(std::string& out, const Statement& statement, const std::vector<const ColumnDef*>& columns)
{
    out += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = *columns[i];
        const int index = static_cast<int>(i);
        // A column asked for twice is one key, as in the object.
        if (std::any_of(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i), [&](const ColumnDef* d) {
                return d->name == c.name;
            })) {
            continue;
        }
        // No written value ends in an opening brace, so `out` ends in one only before the row's
        // first pair. This holds too when `out` already carries earlier rows.
        if (out.back() != '{') {
            out += ',';
        }
        // Column names are ours: plain ASCII.
        out += '"';
        out += c.name;
        out += "\":";
        if (statement.isNull(index)) {
            out += "null";
            continue;
        }
        switch (c.kind) {
        case ColumnKind::integer:
            out += std::to_string(statement.integer(index));
            break;
        case ColumnKind::boolean:
            out += statement.integer(index) != 0 ? "true" : "false";
            break;
        case ColumnKind::json: {
            // Parsed and written again rather than copied, so that stored spacing goes, as in the
            // object's text: { "a": 1 } becomes {"a":1}. Text that does not parse is written as
            // null.
            const auto value = nlohmann::ordered_json::parse(statement.textView(index), nullptr, false);
            appendJsonValue(out, value.is_discarded() ? nlohmann::ordered_json() : value);
            break;
        }
        default: {
            const std::string_view text = statement.textView(index);
            // Text such as a UUID needs no escaping and is copied straight between quotes. A text
            // like a"b takes the slower way and comes out as a\"b.
            if (plainJsonString(text)) {
                out += '"';
                out += text;
                out += '"';
            } else {
                appendJsonValue(out, std::string(text));
            }
            break;
        }
        }
    }
    out += '}';
}

} // namespace sw::server
