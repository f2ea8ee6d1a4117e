/*
 * Converts the schema records to and from JSON, with one fromJson and toJson pair for each record
 * type. Reading goes through the json_reading helpers, and a table has its field list read as
 * SchemaField records. Writing fills an ordered JSON object, so the keys come out in the order of
 * the assignments, and an optional member without a value leaves no key.
 * SaxmlParseResult::toSchemaJson puts the record lists together under one versioned object. The
 * functions share no state.
 */
#include "core/schema/schema_model.h"

#include "core/schema/json_reading.h"

namespace sw {

using json_reading::array;
using json_reading::boolean;
using json_reading::listOf;
using json_reading::optionalInteger;
using json_reading::optionalString;
using json_reading::string;
using json_reading::strings;

SchemaField SchemaField::fromJson(const SchemaJson& json)
{
    SchemaField f;
    f.name = string(json, "name");
    f.type = string(json, "type");
    // An absent "fieldType" reads as "Normal", the value that toJson leaves out, so both places
    // must keep the same default.
    f.fieldType = optionalString(json, "fieldType").value_or("Normal");
    f.autoEnter = optionalString(json, "autoEnter");
    f.calc = optionalString(json, "calc");
    f.id = optionalInteger(json, "id");
    return f;
}

SchemaJson SchemaField::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    j["type"] = type;
    if (fieldType != "Normal") {
        j["fieldType"] = fieldType;
    }
    // The test is for presence, not content: an optional that holds an empty text is still written
    // and survives a round trip.
    if (autoEnter) {
        j["autoEnter"] = *autoEnter;
    }
    if (calc) {
        j["calc"] = *calc;
    }
    if (id) {
        j["id"] = *id;
    }
    return j;
}

SchemaTable SchemaTable::fromJson(const SchemaJson& json)
{
    SchemaTable t;
    t.name = string(json, "name");
    t.fields = listOf<SchemaField>(array(json, "fields"), "fields");
    t.id = optionalInteger(json, "id");
    return t;
}

SchemaJson SchemaTable::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    // Starting from array() makes a table without fields give [] here; a default SchemaJson would
    // stay null.
    SchemaJson list = SchemaJson::array();
    for (const SchemaField& f : fields) {
        list.push_back(f.toJson());
    }
    j["fields"] = std::move(list);
    if (id) {
        j["id"] = *id;
    }
    return j;
}

SchemaRelationship SchemaRelationship::fromJson(const SchemaJson& json)
{
    SchemaRelationship r;
    r.leftTable = string(json, "leftTable");
    r.rightTable = string(json, "rightTable");
    r.joinType = string(json, "joinType");
    r.leftField = string(json, "leftField");
    r.rightField = string(json, "rightField");
    // Both flags pass false as the fallback, the same value the struct starts with; toJson writes
    // them in either state.
    r.cascadeCreate = boolean(json, "cascadeCreate", false);
    r.cascadeDelete = boolean(json, "cascadeDelete", false);
    return r;
}

SchemaJson SchemaRelationship::toJson() const
{
    SchemaJson j;
    j["leftTable"] = leftTable;
    j["rightTable"] = rightTable;
    j["joinType"] = joinType;
    j["leftField"] = leftField;
    j["rightField"] = rightField;
    j["cascadeCreate"] = cascadeCreate;
    j["cascadeDelete"] = cascadeDelete;
    return j;
}

SchemaLayout SchemaLayout::fromJson(const SchemaJson& json)
{
    SchemaLayout l;
    l.name = string(json, "name");
    l.id = optionalInteger(json, "id");
    l.baseTable = optionalString(json, "baseTable");
    return l;
}

SchemaJson SchemaLayout::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    if (id) {
        j["id"] = *id;
    }
    if (baseTable) {
        j["baseTable"] = *baseTable;
    }
    return j;
}

SchemaValueList SchemaValueList::fromJson(const SchemaJson& json)
{
    SchemaValueList v;
    v.name = string(json, "name");
    v.values = strings(json, "values");
    return v;
}

SchemaJson SchemaValueList::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    j["values"] = values;
    return j;
}

SchemaScript SchemaScript::fromJson(const SchemaJson& json)
{
    SchemaScript s;
    s.name = string(json, "name");
    s.id = optionalInteger(json, "id");
    return s;
}

SchemaJson SchemaScript::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    if (id) {
        j["id"] = *id;
    }
    return j;
}

SchemaCustomFunction SchemaCustomFunction::fromJson(const SchemaJson& json)
{
    SchemaCustomFunction c;
    c.name = string(json, "name");
    c.params = strings(json, "params");
    return c;
}

SchemaJson SchemaCustomFunction::toJson() const
{
    SchemaJson j;
    j["name"] = name;
    j["params"] = params;
    return j;
}

namespace {

// Keeps the order of the items and gives [] for an empty vector. T needs a toJson() that returns a
// SchemaJson.
template <typename T>
SchemaJson listJson(const std::vector<T>& items)
{
    SchemaJson list = SchemaJson::array();
    for (const T& item : items) {
        list.push_back(item.toJson());
    }
    return list;
}

} // namespace

// The counts and the error are not part of this JSON. A failed result would come out as a version
// with six empty arrays, so check `error` before calling.
SchemaJson SaxmlParseResult::toSchemaJson() const
{
    SchemaJson j;
    // UserProject::fromJson reads the lists after "tables" only from version 2 on; a lower number
    // here would lose them on the way back.
    j["version"] = 2;
    j["tables"] = listJson(tables);
    j["relationships"] = listJson(relationships);
    j["layouts"] = listJson(layouts);
    j["valueLists"] = listJson(valueLists);
    j["scripts"] = listJson(scripts);
    j["customFunctions"] = listJson(customFunctions);
    return j;
}

} // namespace sw
