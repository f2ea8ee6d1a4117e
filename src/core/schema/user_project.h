#pragma once

#include "core/schema/schema_model.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace sw {

using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

/// Reads an ISO 8601 date-time ("2026-12-15T11:20:59.123456+00:00", "...Z", a blank instead of "T", a date
/// alone). A time without an offset is taken as UTC. Absent when the text is not such a date-time.
std::optional<TimePoint> parseIsoDateTime(std::string_view text);

/// "2026-12-15T11:20:59.123456+00:00": the form the backend writes, read back by parseIsoDateTime.
std::string formatIsoDateTime(TimePoint time);

/// One row of the backend's user_projects table with its stored schema.
struct UserProject
{
    std::string id;
    std::string userId;
    std::string name;
    std::vector<SchemaTable> tables;
    std::vector<SchemaRelationship> relationships;
    std::vector<SchemaLayout> layouts;
    std::vector<SchemaValueList> valueLists;
    std::vector<SchemaScript> scripts;
    std::vector<SchemaCustomFunction> customFunctions;
    std::optional<std::int64_t> tableCount;
    std::optional<std::int64_t> fieldCount;
    TimePoint createdAt;

    /// Reads a row; a schema without "version" (or below 2) yields its tables only. Throws JsonReadError.
    static UserProject fromJson(const SchemaJson& row);

    /// The schema again as a version-2 schema object (what the reference checker reads).
    SchemaJson schemaJson() const;
};

} // namespace sw
