#pragma once

#include "core/text/json_error.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sw {

using SchemaJson = nlohmann::ordered_json;

/// A stored record could not be read: a required key is missing or holds the wrong JSON type.
/// The message names the key, e.g. "tables[0].fields[2].name: expected string".
class JsonReadError : public JsonError
{
public:
    using JsonError::JsonError;

    JsonReadError(JsonError error)
        : JsonError(std::move(error))
    {}

    /// The same error as the reader of the enclosing value `outer` reports it.
    JsonReadError(const std::string& outer, const JsonReadError& inner)
        : JsonError(inner.pathWithin(outer), inner.problem(), inner.expected(), inner.got())
    {}
};

struct SchemaField
{
    std::string name;
    std::string type = "Text";
    std::string fieldType = "Normal"; ///< "Normal", "Calculated" or "Summary"
    std::optional<std::string> autoEnter;
    std::optional<std::string> calc;
    std::optional<std::int64_t> id;

    static SchemaField fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaField&) const = default;
};

struct SchemaTable
{
    std::string name;
    std::optional<std::int64_t> id;
    std::vector<SchemaField> fields;

    static SchemaTable fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaTable&) const = default;
};

/// One join predicate of a relationship; a relationship with several predicates is several records.
struct SchemaRelationship
{
    std::string leftTable;
    std::string rightTable;
    std::string joinType = "Equal";
    std::string leftField;
    std::string rightField;
    bool cascadeCreate = false;
    bool cascadeDelete = false;

    static SchemaRelationship fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaRelationship&) const = default;
};

struct SchemaLayout
{
    std::string name;
    std::optional<std::int64_t> id;
    std::optional<std::string> baseTable;

    static SchemaLayout fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaLayout&) const = default;
};

struct SchemaValueList
{
    std::string name;
    std::vector<std::string> values;

    static SchemaValueList fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaValueList&) const = default;
};

struct SchemaScript
{
    std::string name;
    std::optional<std::int64_t> id;

    static SchemaScript fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaScript&) const = default;
};

struct SchemaCustomFunction
{
    std::string name;
    std::vector<std::string> params;

    static SchemaCustomFunction fromJson(const SchemaJson& json);
    SchemaJson toJson() const;
    bool operator==(const SchemaCustomFunction&) const = default;
};

/// The result of parsing a "Save a Copy as XML" export: either a schema (error absent) or an error with every
/// list empty and both counts 0.
struct SaxmlParseResult
{
    std::vector<SchemaTable> tables;
    std::vector<SchemaRelationship> relationships;
    std::vector<SchemaLayout> layouts;
    std::vector<SchemaValueList> valueLists;
    std::vector<SchemaScript> scripts;
    std::vector<SchemaCustomFunction> customFunctions;
    std::int64_t tableCount = 0;
    std::int64_t fieldCount = 0;
    std::optional<std::string> error;

    /// The version-2 schema JSON: "version", "tables", "relationships", "layouts", "valueLists", "scripts",
    /// "customFunctions", in this order.
    SchemaJson toSchemaJson() const;
    bool operator==(const SaxmlParseResult&) const = default;
};

/// What the import of an export file gives: the counts, and the whole parse result on success. The tables are
/// the parse result's own (held once, not copied).
struct DdrParseResult
{
    const std::vector<SchemaTable>& tables() const
    {
        static const std::vector<SchemaTable> none;
        return saxmlResult ? saxmlResult->tables : none;
    }

    std::int64_t tableCount = 0;
    std::int64_t fieldCount = 0;
    std::optional<std::string> error;
    std::optional<SaxmlParseResult> saxmlResult;
};

} // namespace sw
