/*
 * Reads a stored project row from JSON and writes its schema back, with a strict date-time reader
 * and writer beside it. UserProject::fromJson checks the row and its nested schema first, then
 * fills the record, and parses the creation time last. The schema's version decides whether more
 * than the tables is read, while schemaJson writes version 2 whatever was read. Errors inside the
 * schema are rethrown with "schema_json" in front of their path.
 */
#include "core/schema/user_project.h"

#include "core/schema/json_reading.h"

#include <cstdio>

namespace sw {

namespace {

// Reads exactly `count` ASCII digits from position `at`, without sign or blanks. False when the
// text ends too early or another character turns up; `value` may then hold a partial number, so
// callers must not use it.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<TimePoint> parseIsoDateTime(std::string_view text)
{
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The four year digits are tried first and the length of at least 10 next, so text[4] and
    // text[7] are read only when they exist.
    if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-'
        || !digits(text, 8, 2, d)) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses dates the calendar does not have: 2026-02-29 stops here although its digits are well
    // formed.
    if (!date.ok()) {
        return std::nullopt;
    }
    // Position 10 is just behind the date. When the text ends there, the time stays 00:00 UTC of
    // that day.
    std::size_t i = 10;
    microseconds fraction{0};
    minutes offset{0};
    if (i < text.size()) {
        if ((text[i] != 'T' && text[i] != 't' && text[i] != ' ') || !digits(text, i + 1, 2, h) || i + 3 >= text.size()
            || text[i + 3] != ':' || !digits(text, i + 4, 2, mi)) {
            return std::nullopt;
        }
        // Steps over the separator, two hour digits, the colon and two minute digits: from 10 to
        // 16.
        i += 6;
        if (i < text.size() && text[i] == ':') {
            if (!digits(text, i + 1, 2, s)) {
                return std::nullopt;
            }
            i += 3;
            if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
                ++i;
                std::int64_t micros = 0;
                int places = 0;
                const std::size_t start = i;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    // Digits after the sixth are read but dropped, so .1234567 becomes 123456
                    // microseconds, cut and not rounded.
                    if (places < 6) {
                        micros = micros * 10 + (text[i] - '0');
                        ++places;
                    }
                    ++i;
                }
                if (i == start) {
                    return std::nullopt;
                }
                // Fills short fractions up to microseconds: .5 gives micros 5 after one place and
                // 500000 after five more rounds.
                for (; places < 6; ++places) {
                    micros *= 10;
                }
                fraction = microseconds{micros};
            }
        }
        // digits() lets through 00 to 99, so the ranges are checked here. A leap second written as
        // 60 is refused, and so is hour 24.
        if (h > 23 || mi > 59 || s > 59) {
            return std::nullopt;
        }
        if (i < text.size()) {
            if (text[i] == 'Z' || text[i] == 'z') {
                ++i;
            } else if (text[i] == '+' || text[i] == '-') {
                const int sign = text[i] == '-' ? -1 : 1;
                int oh = 0;
                int om = 0;
                if (!digits(text, i + 1, 2, oh)) {
                    return std::nullopt;
                }
                i += 3;
                if (i < text.size() && text[i] == ':') {
                    ++i;
                }
                if (i < text.size()) {
                    if (!digits(text, i, 2, om)) {
                        return std::nullopt;
                    }
                    i += 2;
                }
                if (oh > 23 || om > 59) {
                    return std::nullopt;
                }
                // The sign covers hours and minutes together: -03:30 gives -(3 * 60 + 30) = -210
                // minutes.
                offset = minutes{sign * (oh * 60 + om)};
            }
        }
        // Whatever is left over, such as a trailing blank, makes the whole text invalid.
        if (i != text.size()) {
            return std::nullopt;
        }
    }
    // The offset is subtracted to reach UTC: 11:20+02:00 is 680 - 120 = 560 minutes, thus 09:20.
    return TimePoint{sys_days{date}} + hours{h} + minutes{mi} + seconds{s} + fraction - offset;
}

std::string formatIsoDateTime(TimePoint time)
{
    using namespace std::chrono;
    // floor rounds towards the past, so a time before 1970 gets its own day and the time of day
    // stays non-negative; a plain cast would round towards 1970.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{time - day};
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lld+00:00",
                  static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

UserProject UserProject::fromJson(const SchemaJson& row)
{
    using namespace json_reading;
    if (!row.is_object()) {
        fail("row", "object");
    }
    const SchemaJson* schema = member(row, "schema_json");
    if (schema == nullptr || !schema->is_object()) {
        fail("schema_json", "object");
    }
    std::int64_t version = 1;
    try {
        // The version is read before any list because it decides which of them are looked at;
        // without one the schema counts as version 1.
        version = optionalInteger(*schema, "version").value_or(1);
    } catch (const JsonReadError& e) {
        throw JsonReadError("schema_json", e);
    }

    UserProject p;
    p.id = string(row, "id");
    p.userId = string(row, "user_id");
    p.name = string(row, "name");
    // Runs one read and puts "schema_json" in front of the path of a JsonReadError, so the message
    // leads from the row down to the bad key.
    auto inSchema = [&](auto read) {
        try {
            read();
        } catch (const JsonReadError& e) {
            throw JsonReadError("schema_json", e);
        }
    };
    inSchema([&] { p.tables = listOf<SchemaTable>(array(*schema, "tables"), "tables"); });
    if (version >= 2) {
        inSchema([&] {
            auto optionalList = [&](std::string_view key, auto& target) {
                using Item = typename std::decay_t<decltype(target)>::value_type;
                // A list that is not there leaves the target empty, but one that is there must
                // read without error.
                if (member(*schema, key) != nullptr) {
                    target = listOf<Item>(array(*schema, key), key);
                }
            };
            optionalList("relationships", p.relationships);
            optionalList("layouts", p.layouts);
            optionalList("valueLists", p.valueLists);
            optionalList("scripts", p.scripts);
            optionalList("customFunctions", p.customFunctions);
        });
    }
    p.tableCount = optionalInteger(row, "table_count");
    p.fieldCount = optionalInteger(row, "field_count");
    const std::string created = string(row, "created_at");
    const std::optional<TimePoint> when = parseIsoDateTime(created);
    if (!when) {
        fail("created_at", "ISO 8601 date-time");
    }
    p.createdAt = *when;
    return p;
}

// Holds the schema only; the ids, the name, the counts and the creation time stay out. Lists
// without items are written as [].
SchemaJson UserProject::schemaJson() const
{
    SchemaJson schema = SchemaJson::object();
    schema["version"] = 2;
    const auto list = [&](const char* key, const auto& items) {
        SchemaJson array = SchemaJson::array();
        for (const auto& item : items) {
            array.push_back(item.toJson());
        }
        schema[key] = std::move(array);
    };
    list("tables", tables);
    list("relationships", relationships);
    list("layouts", layouts);
    list("valueLists", valueLists);
    list("scripts", scripts);
    list("customFunctions", customFunctions);
    return schema;
}

} // namespace sw
