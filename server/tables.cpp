#include "tables.h"

#include "core/backend/function_contract.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace sw::server {

namespace {

const std::vector<TableDef>& tables()
{
    using K = ColumnKind;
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
        auto& value = row[std::string(c.name)];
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

} // namespace sw::server
