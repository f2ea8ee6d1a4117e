/*
 * Checks how schema records are written to JSON, read back as part of a stored project row, and
 * refused when the row is malformed. Most tests start from the same sample, turn it into JSON,
 * wrap it in a row and then change one spot before reading it. The difference between an absent
 * value and an empty one runs through these tests, since both must survive the round trip. The
 * last test covers the date-time format, both reading and writing.
 */
#include "core/schema/user_project.h"
#include "core/steps/fm_xml_converter.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// Combines present and absent optional values, such as a table without an id, an auto-enter that
// is empty rather than absent, and lists with no entries. The counts are set by hand and must
// match the tables: 2 tables, and 3 + 1 fields.
SaxmlParseResult sample()
{
    SaxmlParseResult r;
    r.tables = {
        SchemaTable{"Invoices",
                    1,
                    {SchemaField{"Id", "Number", "Normal", "SerialNumber", std::nullopt, 1},
                     SchemaField{"Total", "Number", "Calculated", std::nullopt, "Sum ( Lines::Amount )", 2},
                     SchemaField{"Count", "Number", "Summary", std::nullopt, std::nullopt, std::nullopt}}},
        SchemaTable{"Orphan", std::nullopt, {SchemaField{"Note", "Text", "Normal", "", std::nullopt, 9}}},
    };
    r.relationships = {SchemaRelationship{"Invoices", "Lines", "Equal", "Id", "InvoiceId", false, false},
                       SchemaRelationship{"Invoices", "Lines", "LessThan", "Date", "Date", true, true}};
    r.layouts = {SchemaLayout{"Invoice", 3, "Invoices"}, SchemaLayout{"Blank", std::nullopt, std::nullopt}};
    r.valueLists = {SchemaValueList{"Status", {"Open", "Paid"}}, SchemaValueList{"Names", {}}};
    r.scripts = {SchemaScript{"Post", 4}, SchemaScript{"Loose", std::nullopt}};
    r.customFunctions = {SchemaCustomFunction{"Twice", {"x"}}, SchemaCustomFunction{"Pi", {}}};
    r.tableCount = 2;
    r.fieldCount = 4;
    return r;
}

// The count columns differ on purpose: one holds a number and the other null, which must read as
// no value instead of 0.
SchemaJson row(SchemaJson schema)
{
    return {{"id", "p1"},
            {"user_id", "u1"},
            {"name", "Billing"},
            {"schema_json", std::move(schema)},
            {"table_count", 2},
            {"field_count", nullptr},
            {"created_at", "2026-12-15T11:20:59.123456+01:00"}};
}

TEST(SchemaJson, WritesKeysInOrderAndLeavesOutWhatIsAbsent)
{
    const SchemaJson json = sample().toSchemaJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "version", "tables", "relationships", "layouts", "valueLists", "scripts", "customFunctions"}));
    EXPECT_EQ(json["version"], 2);
    // Comparing the dumped text checks the order of the keys as well as their values. The field
    // type is left out when it is "Normal"; the Summary field below shows it written.
    EXPECT_EQ(json["tables"][0]["fields"][0].dump(),
              R"({"name":"Id","type":"Number","autoEnter":"SerialNumber","id":1})");
    EXPECT_EQ(json["tables"][0]["fields"][2].dump(), R"({"name":"Count","type":"Number","fieldType":"Summary"})");
    // An empty auto-enter is written as "", while the absent table id gets no key at all. Flags
    // that are false and empty lists are written too, as the next checks show.
    EXPECT_EQ(json["tables"][1].dump(),
              R"({"name":"Orphan","fields":[{"name":"Note","type":"Text","autoEnter":"","id":9}]})");
    EXPECT_EQ(
        json["relationships"][0].dump(),
        R"({"leftTable":"Invoices","rightTable":"Lines","joinType":"Equal","leftField":"Id","rightField":"InvoiceId","cascadeCreate":false,"cascadeDelete":false})");
    EXPECT_EQ(json["layouts"][1].dump(), R"({"name":"Blank"})");
    EXPECT_EQ(json["scripts"][1].dump(), R"({"name":"Loose"})");
    EXPECT_EQ(json["customFunctions"][1].dump(), R"({"name":"Pi","params":[]})");
}

TEST(SchemaJson, ReadsBackEqualRecords)
{
    const SaxmlParseResult written = sample();
    const UserProject project = UserProject::fromJson(row(written.toSchemaJson()));
    EXPECT_EQ(project.tables, written.tables);
    EXPECT_EQ(project.relationships, written.relationships);
    EXPECT_EQ(project.layouts, written.layouts);
    EXPECT_EQ(project.valueLists, written.valueLists);
    EXPECT_EQ(project.scripts, written.scripts);
    EXPECT_EQ(project.customFunctions, written.customFunctions);
    EXPECT_EQ(project.id, "p1");
    EXPECT_EQ(project.userId, "u1");
    EXPECT_EQ(project.name, "Billing");
    EXPECT_EQ(project.tableCount, 2);
    // A null count in the row reads as absent and is not worked out from the tables.
    EXPECT_EQ(project.fieldCount, std::nullopt);
    // And the schema it holds is the schema that was written.
    EXPECT_EQ(project.schemaJson(), written.toSchemaJson());
}

TEST(SchemaJson, VersionOneYieldsTablesOnly)
{
    for (SchemaJson schema : {sample().toSchemaJson(), sample().toSchemaJson()}) {
        // Without a version the schema is read as version 1, so the other lists are ignored
        // although they are still in the JSON.
        schema.erase("version");
        const UserProject v1 = UserProject::fromJson(row(schema));
        EXPECT_EQ(v1.tables.size(), 2u);
        EXPECT_TRUE(v1.relationships.empty() && v1.layouts.empty() && v1.valueLists.empty() && v1.scripts.empty()
                    && v1.customFunctions.empty());
    }
    SchemaJson schema = sample().toSchemaJson();
    // An explicit 1 must behave like an absent version.
    schema["version"] = 1;
    EXPECT_TRUE(UserProject::fromJson(row(schema)).layouts.empty());
}

TEST(SchemaJson, MissingOptionalListsAndFlagsReadAsEmpty)
{
    SchemaJson schema = sample().toSchemaJson();
    schema.erase("layouts");
    // A null list counts the same as one that is not there.
    schema["scripts"] = nullptr;
    schema["relationships"][0].erase("cascadeCreate");
    schema["relationships"][0].erase("cascadeDelete");
    // This field was "Calculated" in the sample, so reading "Normal" shows that the default was
    // used.
    schema["tables"][0]["fields"][1].erase("fieldType");
    const UserProject p = UserProject::fromJson(row(schema));
    EXPECT_TRUE(p.layouts.empty());
    EXPECT_TRUE(p.scripts.empty());
    EXPECT_FALSE(p.relationships[0].cascadeCreate);
    EXPECT_FALSE(p.relationships[0].cascadeDelete);
    EXPECT_EQ(p.tables[0].fields[1].fieldType, "Normal");
}

TEST(SchemaJson, RefusesRowsItCannotRead)
{
    struct Case
    {
        const char* label;
        // Spoils one place in a fresh, valid row, so the error can come only from that place.
        std::function<void(SchemaJson&)> damage;
        std::string message;
    };

    // Messages name the full path from the row down, with indexes counted from 0, so fields[1] is
    // the second field. Unlike the optional lists, "tables" is required. A schema given as the
    // string "{}" is refused and not parsed as JSON text, and neither 1.5 nor "2" is converted to
    // an integer.
    const std::vector<Case> cases = {
        {"no tables", [](SchemaJson& r) { r["schema_json"].erase("tables"); }, "schema_json.tables: expected array"},
        {"schema not an object", [](SchemaJson& r) { r["schema_json"] = "{}"; }, "schema_json: expected object"},
        {"field name missing",
         [](SchemaJson& r) { r["schema_json"]["tables"][0]["fields"][1].erase("name"); },
         "schema_json.tables[0].fields[1].name: expected string"},
        {"id not an integer",
         [](SchemaJson& r) { r["schema_json"]["layouts"][0]["id"] = 1.5; },
         "schema_json.layouts[0].id: expected integer"},
        {"value not a string",
         [](SchemaJson& r) { r["schema_json"]["valueLists"][0]["values"][1] = 5; },
         "schema_json.valueLists[0].values[1]: expected string"},
        {"created_at not a date",
         [](SchemaJson& r) { r["created_at"] = "yesterday"; },
         "created_at: expected ISO 8601 date-time"},
        {"name missing", [](SchemaJson& r) { r.erase("name"); }, "name: expected string"},
        {"count not an integer", [](SchemaJson& r) { r["table_count"] = "2"; }, "table_count: expected integer"},
        {"version not an integer",
         [](SchemaJson& r) { r["schema_json"]["version"] = "2"; },
         "schema_json.version: expected integer"},
    };
    for (const Case& c : cases) {
        SchemaJson r = row(sample().toSchemaJson());
        c.damage(r);
        try {
            UserProject::fromJson(r);
            // Reached only if no exception came; without it a row read by mistake would pass
            // unnoticed.
            ADD_FAILURE() << c.label << ": read without error";
        } catch (const JsonReadError& e) {
            EXPECT_EQ(e.what(), c.message) << c.label;
            // The parts of the message, for callers that point at the place.
            EXPECT_EQ(e.path() + ": " + e.problem(), c.message) << c.label;
        }
    }

    // The converter's errors have the same form, with what was found.
    try {
        // The first step is valid and the second has a number for its name, so the path must say
        // steps[1].
        FmXmlConverter(false).convert({{"steps", {{{"step", "Beep"}}, {{"step", 5}}}}});
        ADD_FAILURE() << "a step named by a number converted";
    } catch (const JsonError& e) {
        EXPECT_EQ(e.path(), "steps[1].step");
        EXPECT_EQ(e.expected(), "text");
        EXPECT_EQ(e.got(), "number");
    }
}

TEST(IsoDateTime, ReadsWhatTheBackendWrites)
{
    using namespace std::chrono;
    // 11:20:59 UTC. The cases below are written relative to this moment.
    const TimePoint base = sys_days{2026y / 12 / 15} + 11h + 20min + 59s;

    struct Case
    {
        const char* text;
        std::optional<TimePoint> expected;
    };

    // An offset is taken off to reach UTC: 12:20:59+01:00 is 11:20:59, and 10:50:59-0030 becomes
    // the same by adding 30 minutes. A time without an offset is read as UTC, and one without
    // seconds as second 0, hence base - 59s. Fraction digits after the sixth are cut, not rounded,
    // so .1234567 gives 123456 microseconds. February 30 and hour 25 are refused instead of
    // rolling over, as are a bare "+" and trailing text.
    const Case cases[] = {
        {"2026-12-15T11:20:59Z", base},
        {"2026-12-15T11:20:59+00:00", base},
        {"2026-12-15T12:20:59+01:00", base},
        {"2026-12-15T10:50:59-0030", base},
        {"2026-12-15 11:20:59", base},
        {"2026-12-15T11:20:59.123456", base + 123456us},
        {"2026-12-15T11:20:59.5Z", base + 500ms},
        {"2026-12-15T11:20:59.1234567+00", base + 123456us},
        {"2026-12-15", TimePoint{sys_days{2026y / 12 / 15}}},
        {"2026-12-15T11:20", base - 59s},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2026-12-15T25:00:00Z", std::nullopt},
        {"2026-12-15T11:20:59+", std::nullopt},
        {"2026-12-15T11:20:59 junk", std::nullopt},
        {"15/12/2026", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseIsoDateTime(c.text), c.expected) << c.text;
        if (c.expected) {
            // The written text may differ from the one read, so it is the moment that is compared,
            // by parsing again.
            EXPECT_EQ(parseIsoDateTime(formatIsoDateTime(*c.expected)), c.expected) << "written back: " << c.text;
        }
    }
    // Output is in UTC with the offset spelled +00:00 instead of Z.
    EXPECT_EQ(formatIsoDateTime(base + 123456us), "2026-12-15T11:20:59.123456+00:00");
}

} // namespace
} // namespace sw
