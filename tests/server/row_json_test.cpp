// A row written straight to JSON text (as REST reads answer) against the same row built as a JSON object and dumped:
// every kind of column, and the texts that need escaping or replacing.
#include "database.h"
#include "tables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw::server {
namespace {

using Json = nlohmann::ordered_json;

TEST(RowJson, TextMatchesTheDumpedObject)
{
    using K = ColumnKind;
    const std::vector<ColumnDef> defs = {
        {"name", K::text, "text", false},
        {"count", K::integer, "int4", false},
        {"flag", K::boolean, "bool", false},
        {"data", K::json, "jsonb", false},
        {"at", K::timestamp, "timestamptz", false},
    };

    struct Case
    {
        const char* what;
        std::optional<std::string> name;
        std::optional<std::int64_t> count;
        std::optional<std::int64_t> flag;
        std::optional<std::string> data;
    };

    const Case cases[] = {
        {"plain values", "Ana", 42, 1, R"({"b":[1,2],"a":"x"})"},
        {"nulls everywhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"quotes, backslashes and controls", "say \"hi\"\\\n\t\x01\x7f", -9223372036854775807LL, 0, "null"},
        {"non-ASCII text", "Año — 日本 😀", 0, 7, R"(["é"])"},
        {"bad UTF-8 is replaced",
         std::string("a\xff\xfe"
                     "b\xc3"),
         1,
         0,
         "{}"},
        {"JSON that does not parse is null", "", 1, 1, "{not json"},
    };
    Database db(":memory:");
    db.exec("CREATE TABLE t (name TEXT, count INTEGER, flag INTEGER, data TEXT, at TEXT)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec("DELETE FROM t");
        Statement insert = db.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, '2026-12-18T09:00:00Z')");
        insert.bind(1, c.name).bind(4, c.data);
        c.count ? insert.bind(2, *c.count) : insert.bindNull(2);
        c.flag ? insert.bind(3, *c.flag) : insert.bindNull(3);
        insert.run();

        // Every column once, then one asked for twice (a single key, as in the object).
        std::vector<const ColumnDef*> all;
        for (const ColumnDef& d : defs) {
            all.push_back(&d);
        }
        for (const auto& [columns, sql] : {std::pair{all, std::string("SELECT name, count, flag, data, at FROM t")},
                                           std::pair{std::vector<const ColumnDef*>{&defs[1], &defs[0], &defs[1]},
                                                     std::string("SELECT count, name, count FROM t")}}) {
            Statement select = db.prepare(sql);
            ASSERT_TRUE(select.step());
            std::string text;
            appendRowJson(text, select, columns);
            EXPECT_EQ(text, rowToJson(select, columns).dump(-1, ' ', false, Json::error_handler_t::replace));
        }
    }
}

} // namespace
} // namespace sw::server
