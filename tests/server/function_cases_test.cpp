// The table of cases both backends answer alike (tests/data/functions/cases.json), run against a stepwright-server
// whose model is a scripted OpenAI-compatible server. The hosted functions run the same table under Deno
// (supabase/tests/contract_test.ts).
#include "fake_model_server.h"
#include "server_support.h"

#include <QDir>
#include <QFile>

#include <regex>
#include <set>
#include <sqlite3.h>

namespace sw::test {
namespace {

// Each entry of the JSON table becomes one parameterized test with a server, a scripted model and
// a user of its own. A test sets the scene (a project, earlier generations), reads the user's
// rows, credits and the model's request count, sends the one request under test, then compares the
// answer and the differences with the entry's expectations. Those readings have to come after the
// setup and before the request, or the setup would count as its effect. The table is parsed once
// and shared by the test generator, the fixture and the test names, which refer to entries by
// index.
const Json& table()
{
    static const Json t = [] {
        QFile file(QStringLiteral(STEPWRIGHT_SOURCE_DIR "/tests/data/functions/cases.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return Json::object();
        }
        const QByteArray text = file.readAll();
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object, so caseIndexes() treats it like a missing file.
        return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    }();
    return t;
}

std::vector<std::size_t> caseIndexes()
{
    std::vector<std::size_t> indexes;
    // A table that is absent or has another shape gives no indexes and so no case tests; IsThere,
    // at the end, turns that into a failure.
    if (table().is_object() && table().contains("cases")) {
        for (std::size_t i = 0; i < table()["cases"].size(); ++i) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

/// The body with the case's placeholders filled in.
Json filled(const Json& value, const std::map<std::string, std::string>& names)
{
    // A placeholder has to be the whole string: "$project" is replaced, while the same word inside
    // a longer text stays as written.
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The prefix is six characters, so "$long:5" gives "xxxxx".
        if (text.starts_with("$long:")) {
            return std::string(std::stoul(text.substr(6)), 'x');
        }
        if (text == "$script") {
            return table()["script"];
        }
        const auto it = names.find(text);
        return it != names.end() ? Json(it->second) : value;
    }
    Json out = value;
    if (value.is_array() || value.is_object()) {
        for (auto it = out.begin(); it != out.end(); ++it) {
            *it = filled(*it, names);
        }
    }
    return out;
}

/// Whether `actual` (text, or any value as its JSON) matches the pattern.
bool matches(const Json& actual, const std::string& pattern)
{
    // dump() would put quotes round a string, so text is taken bare; 12 is matched as 12 and null
    // as null. The search is unanchored: a pattern that must cover the whole text needs ^ and $.
    const std::string text = actual.is_string() ? actual.get<std::string>() : actual.dump();
    return std::regex_search(text, std::regex(pattern));
}

// Compares just the members named in `equal` or `patterns` and ignores others in `actual`. Either
// argument may be null, which skips its half.
void checkMembers(const std::string& where, const Json& actual, const Json& equal, const Json& patterns)
{
    if (equal.is_object()) {
        for (const auto& [key, value] : equal.items()) {
            // An absent member is compared as null, so an expected null accepts a member that is
            // null or not there.
            EXPECT_EQ(actual.is_object() && actual.contains(key) ? actual[key] : Json(), value) << where << " " << key;
        }
    }
    if (patterns.is_object()) {
        for (const auto& [key, pattern] : patterns.items()) {
            const Json value = actual.is_object() && actual.contains(key) ? actual[key] : Json();
            EXPECT_TRUE(matches(value, pattern.get<std::string>())) << where << " " << key << ": " << value.dump();
        }
    }
}

// An absent key gives a null value, over which a range loop and items() run zero times, so callers
// need no check first. It is static because a reference to it is returned.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    const auto it = object.find(key);
    return it != object.end() ? *it : none;
}

class FunctionCases : public ::testing::TestWithParam<std::size_t>
{
protected:
    // Credits are set per case (5 if not named), the budget for the whole table (2000 if not
    // named). The interval of 0 lets setup requests and the request under test follow each other
    // at once.
    FunctionCases()
        : server({{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("openai")},
                  {QStringLiteral("STEPWRIGHT_LLM_BASE_URL"), model.baseUrl()},
                  {QStringLiteral("STEPWRIGHT_LLM_MODEL"), QStringLiteral("scripted")},
                  {QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("0")},
                  {QStringLiteral("STEPWRIGHT_SIGNUP_CREDITS"),
                   QString::number(table()["cases"][GetParam()].value("credits", 5))},
                  {QStringLiteral("STEPWRIGHT_LLM_BUDGET_MS"), QString::number(table().value("budgetMs", 2000))}},
                 true)
    {}

    Response send(const std::string& function, const QByteArray& method, const TestUser* user, const QByteArray& data)
    {
        return http.send(method,
                         server.url() + "/functions/v1/" + QString::fromStdString(function),
                         clientHeaders(server, user),
                         data,
                         10000);
    }

    long long credits(const TestUser& user)
    {
        const Response r =
            http.send("GET", server.url() + "/rest/v1/profiles?select=credits", clientHeaders(server, &user));
        return r.json()[0]["credits"].get<long long>();
    }

    /// The user's generation rows, read from the server's database (what a row was charged is not served).
    Json rows(const TestUser& user)
    {
        Json out = Json::array();
        sqlite3* db = nullptr;
        const std::string path = QDir(server.dataDir()).filePath(QStringLiteral("stepwright.sqlite3")).toStdString();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, so it is closed here too.
            sqlite3_close(db);
            ADD_FAILURE() << "the server's database cannot be read";
            return out;
        }
        // The server is still running and may hold a lock; wait up to five seconds for it instead
        // of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, prompt, type, output_xml, output_json, tokens_used, success, credits_charged "
                           "FROM generations WHERE user_id = ?1",
                           -1,
                           &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, user.id.c_str(), -1, SQLITE_TRANSIENT);
        auto text = [&](int column) -> Json {
            // sqlite3_column_text gives a null pointer for NULL, from which no std::string can be
            // made.
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                return nullptr;
            }
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const Json json = text(4);
            // success becomes a boolean because the JSON number 1 does not equal true.
            out.push_back({{"id", text(0)},
                           {"prompt", text(1)},
                           {"type", text(2)},
                           {"output_xml", text(3)},
                           {"output_json", json.is_null() ? json : Json::parse(json.get<std::string>())},
                           {"tokens_used", sqlite3_column_int64(statement, 5)},
                           {"success", sqlite3_column_int64(statement, 6) != 0},
                           {"credits_charged", sqlite3_column_int64(statement, 7)}});
        }
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }

    // The query has no ORDER BY, so new rows are found by comparing ids from before and after, not
    // by position.
    static std::set<std::string> idsOf(const Json& rows)
    {
        std::set<std::string> ids;
        for (const Json& row : rows) {
            ids.insert(row["id"].get<std::string>());
        }
        return ids;
    }

    // The order of these members matters: the server's settings use model.baseUrl(), so the model
    // must be built first, and it is then destroyed after the server.
    FakeModelServer model;
    ServerProcess server;
    HttpClient http;
};

TEST_P(FunctionCases, AnswerAsTheTableSays)
{
    const Json& c = table()["cases"][GetParam()];
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::string email = "case" + std::to_string(GetParam()) + "@example.org";
    const TestUser user = signUp(http, server, email);
    ASSERT_FALSE(user.id.empty());
    std::map<std::string, std::string> names;
    // The Prefer header and select=id bring back the new row's id, which stands in for $project in
    // the case's bodies.
    if (c.contains("project")) {
        const Response project =
            http.send("POST",
                      server.url() + "/rest/v1/user_projects?select=id",
                      clientHeaders(server, &user, {{"Prefer", "return=representation"}}),
                      body({{"user_id", user.id}, {"name", "Case"}, {"schema_json", c["project"]}}));
        ASSERT_EQ(project.status, 201) << project.body.toStdString();
        names["$project"] = project.json()[0]["id"].get<std::string>();
    }
    // Setup requests run in order and their answers are not checked. $generationId is overwritten
    // whenever one adds a row, so a later body can use the id of an earlier generation.
    for (const Json& before : member(c, "before")) {
        const std::set<std::string> known = idsOf(rows(user));
        for (const Json& answer : before["model"]) {
            model.enqueueScripted(answer);
        }
        send("generate", "POST", &user, body(filled(before["body"], names)));
        for (const Json& row : rows(user)) {
            if (!known.contains(row["id"].get<std::string>())) {
                names["$generationId"] = row["id"].get<std::string>();
            }
        }
    }
    const std::set<std::string> known = idsOf(rows(user));
    const long long creditsBefore = credits(user);
    model.clear();
    for (const Json& answer : member(c, "model")) {
        model.enqueueScripted(answer);
    }
    // Read after clear(), so that the difference at the end counts the calls made for the request
    // under test.
    const std::size_t callsBefore = model.requests().size();
    QByteArray data;
    // bodyText goes out as it stands, with no placeholders filled, so a case can send text that is
    // not JSON. A case with neither member sends an empty body.
    if (c.contains("bodyText")) {
        data = QByteArray::fromStdString(c["bodyText"].get<std::string>());
    } else if (c.contains("body")) {
        data = body(filled(c["body"], names));
    }
    const Response r = send(c.value("function", std::string("generate")),
                            QByteArray::fromStdString(c.value("method", std::string("POST"))),
                            c.value("auth", std::string()) == "none" ? nullptr : &user,
                            data);
    const Json& expect = c["expect"];
    ASSERT_EQ(r.status, expect["status"].get<int>()) << r.body.left(300).toStdString();
    for (const auto& [name, value] : member(expect, "headers").items()) {
        EXPECT_EQ(r.header(QByteArray::fromStdString(name)).toStdString(), value.get<std::string>()) << name;
    }
    for (const auto& [name, pattern] : member(expect, "headersMatch").items()) {
        EXPECT_TRUE(matches(r.header(QByteArray::fromStdString(name)).toStdString(), pattern.get<std::string>()))
            << name;
    }
    if (expect.contains("bodyText")) {
        EXPECT_EQ(r.body.toStdString(), expect["bodyText"].get<std::string>());
    }
    // A streamed answer is read line by line, keeping what follows the six characters "data: ".
    // Such a case does not reach the body checks in the other branch.
    if (expect.contains("events") || expect.contains("lastEvent")) {
        std::vector<Json> events;
        for (const QByteArray& block : r.body.split('\n')) {
            if (block.startsWith("data: ")) {
                events.push_back(Json::parse(block.mid(6).toStdString(), nullptr, false));
            }
        }
        if (expect.contains("events")) {
            ASSERT_EQ(events.size(), expect["events"].size()) << r.body.toStdString();
            for (std::size_t i = 0; i < events.size(); ++i) {
                checkMembers("event " + std::to_string(i), events[i], expect["events"][i], Json());
            }
        }
        if (expect.contains("lastEvent")) {
            ASSERT_FALSE(events.empty());
            checkMembers("last event", events.back(), expect["lastEvent"], Json());
        }
    } else if (expect.contains("body") || expect.contains("bodyExactly") || expect.contains("bodyMatches")
               || expect.contains("bodyHas")) {
        const Json json = r.json();
        // bodyExactly fails on an extra member, while "body" below compares just the members it
        // lists.
        if (expect.contains("bodyExactly")) {
            EXPECT_EQ(json, expect["bodyExactly"]);
        }
        checkMembers("body", json, member(expect, "body"), member(expect, "bodyMatches"));
        for (const Json& key : member(expect, "bodyHas")) {
            EXPECT_TRUE(json.contains(key.get<std::string>())) << "body has " << key;
        }
    }
    // With 5 credits before and 4 after, the charge is 1.
    if (expect.contains("charged")) {
        EXPECT_EQ(creditsBefore - credits(user), expect["charged"].get<long long>()) << "charged";
    }
    if (expect.contains("stored") || expect.contains("storedMatches")) {
        std::vector<Json> added;
        for (const Json& row : rows(user)) {
            if (!known.contains(row["id"].get<std::string>())) {
                added.push_back(row);
            }
        }
        // A null "stored" means that no row may be added. member() gives null for a missing key as
        // well, so contains() has to tell the two apart.
        if (expect.contains("stored") && expect["stored"].is_null()) {
            EXPECT_EQ(added.size(), 0u) << "rows added";
        } else {
            ASSERT_EQ(added.size(), 1u) << "rows added";
            checkMembers("stored", added[0], member(expect, "stored"), member(expect, "storedMatches"));
        }
    }
    if (expect.contains("modelCalls")) {
        EXPECT_EQ(model.requests().size() - callsBefore, expect["modelCalls"].get<std::size_t>()) << "model calls";
    }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info)
{
    // GoogleTest wants unique names without spaces or punctuation, so those are dropped and the
    // next character is capitalized: "no body: 400" becomes "NoBody400". Two cases whose names
    // differ just in punctuation would collide.
    std::string name;
    bool upper = true;
    for (const char ch : table()["cases"][info.param]["name"].get<std::string>()) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FunctionCases, ::testing::ValuesIn(caseIndexes()), caseName);

TEST(FunctionCaseTable, IsThere)
{
    ASSERT_FALSE(caseIndexes().empty()) << "tests/data/functions/cases.json is missing or not a table";
}

} // namespace
} // namespace sw::test
