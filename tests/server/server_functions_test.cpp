/*
 * Exercises the function endpoints of a running server: generating, improving and explaining
 * scripts, giving feedback, and the credits these cost or earn. The fixture's tests get canned
 * answers from a JSON file the server is pointed to, the OpenAI provider test queues answers on a
 * fake model server, and the last test uses the demo. A typical path is a sign-up, a post to
 * generate, then a read of profiles or generations over REST, so that what the answer claims is
 * compared with what was stored. A new account starts with 5 credits and expected balances are
 * counted from there, so the order of calls inside a test matters.
 */
#include "fake_model_server.h"
#include "server_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>

namespace sw::test {
namespace {

// One script named Tidy with a single Beep step. The adjacent raw strings join into one text with
// no line break. The name matters: the explain requests send no prompt, and the canned explanation
// is found by the word Tidy.
const char* kScript =
    R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Tidy">)"
    R"(<Step enable="True" id="93" name="Beep"></Step></Script></fmxmlsnippet>)";

// Gives the entries of the scripted provider: a mode, a word to match, and then JSON, text in
// chunks or an error, some with a delay. Two are wrong in different ways: "broken" has a number
// where text is expected and cannot be converted, while "typos" converts and leads to warnings.
// Json::array is written out because nlohmann reads a braced list of string-led pairs as an
// object.
Json scriptedResponses()
{
    return {
        {"responses",
         Json::array({
             {{"mode", "generate"}, {"match", "beep"}, {"json", {{"steps", Json::array({{{"step", "Beep"}}})}}}},
             {{"mode", "generate"},
              {"match", "broken"},
              {"json", {{"steps", Json::array({{{"step", "Set Variable"}, {"repetition", 2}}})}}}},
             {{"mode", "generate"},
              {"match", "slow"},
              {"json", {{"steps", Json::array({{{"step", "Beep"}}})}}},
              {"delayMs", 400}},
             {{"mode", "generate"}, {"match", "down"}, {"error", "The model is down."}},
             {{"mode", "generate"},
              {"match", "typos"},
              {"json",
               {{"steps",
                 Json::array({{{"step", "Set Varible"}, {"variable", "$a"}},
                              {{"step", "Set Field"}, {"table", "Contacts"}, {"field", "Nmae"}, {"value", "1"}}})}}}},
             {{"mode", "improve"}, {"match", ""}, {"json", {{"scripts", Json::array({{{"name", "Better"}}})}}}},
             {{"mode", "explain"},
              {"match", "Tidy"},
              {"chunks", Json::array({"One ", "two ", "three."})},
              {"delayMs", 30}},
             {{"mode", "explain"},
              {"match", "Endless"},
              {"chunks", Json::array({"a", "b", "c", "d", "e", "f"})},
              {"delayMs", 300}},
         })}};
}

// Each test gets its own server, client and account, since gtest builds a new fixture object per
// test. The server is declared first, so it is constructed before SetUp signs Ana up, and it is
// destroyed last.
class ServerFunctions : public ::testing::Test
{
protected:
    static ServerProcess::Environment environment(const QString& file)
    {
        return {{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
                {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), file}};
    }

    static QString writeResponses()
    {
        // Static, so the directory outlives this function and is still there when the server reads
        // the file; as a plain local it would be deleted on return. The QFile closes at the end of
        // the function, which puts the text on disk before the server gets the path.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("responses.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(body(scriptedResponses()));
        return path;
    }

    void SetUp() override { ana = signUp(http, server, "ana@example.org"); }

    Response generate(const Json& json, const TestUser* user = nullptr)
    {
        return http.send(
            "POST", server.url() + "/functions/v1/generate", clientHeaders(server, user ? user : &ana), body(json));
    }

    long long credits()
    {
        // Asks the REST endpoint, so a test can compare what was stored with the creditsRemaining
        // it was told. Row 0 is taken without a filter on the id, so this relies on the endpoint
        // showing Ana her own profile first.
        const Response r =
            http.send("GET", server.url() + "/rest/v1/profiles?select=credits", clientHeaders(server, &ana));
        return r.json()[0]["credits"].get<long long>();
    }

    ServerProcess server{environment(writeResponses())};
    HttpClient http;
    TestUser ana;
};

TEST_F(ServerFunctions, GenerateAnswersChargesAndStores)
{
    const Response r = generate({{"prompt", "Make it beep"}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json json = r.json();
    EXPECT_EQ(json["success"], true);
    EXPECT_EQ(json["json"], (Json{{"steps", Json::array({{{"step", "Beep"}}})}}));
    // A new account has 5 credits and this generation costs 1.
    EXPECT_EQ(json["creditsRemaining"], 4);
    EXPECT_TRUE(json["lintWarnings"].is_array());
    const Response rows = http.send("GET",
                                    server.url() + "/rest/v1/generations?select=id,prompt,type,output_xml,success",
                                    clientHeaders(server, &ana));
    ASSERT_EQ(rows.json().size(), 1u);
    EXPECT_EQ(rows.json()[0]["id"], json["generationId"]);
    EXPECT_EQ(rows.json()[0]["prompt"], "Make it beep");
    EXPECT_EQ(rows.json()[0]["type"], "steps");
    EXPECT_EQ(rows.json()[0]["success"], true);
    // The provider answered with JSON steps, so a stored text with name="Beep" shows that the
    // server converted them to XML.
    EXPECT_NE(rows.json()[0]["output_xml"].get<std::string>().find("name=\"Beep\""), std::string::npos);

    // Improve costs the script's estimate, whatever the client estimated, and answers what the model made.
    const Response improved =
        generate({{"prompt", "Better"}, {"mode", "improve"}, {"scriptXml", kScript}, {"estimatedCredits", 3}});
    ASSERT_EQ(improved.status, 200) << improved.body.toStdString();
    // From 4 down to 2: the server charged its own estimate of 2. Had it taken the client's 3, 1
    // would be left.
    EXPECT_EQ(improved.json()["creditsRemaining"], 2);
    EXPECT_TRUE(improved.json()["json"].contains("scripts"));
    EXPECT_EQ(credits(), 2);
}

TEST_F(ServerFunctions, LintWarningsNameWhatTheScriptGetsWrongAgainstTheSelectedProject)
{
    // Prefer: return=representation makes the insert answer with the new row, which is where the
    // project id comes from.
    const Response project =
        http.send("POST",
                  server.url() + "/rest/v1/user_projects?select=id",
                  clientHeaders(server, &ana, {{"Prefer", "return=representation"}}),
                  body({{"name", "Contacts"},
                        {"schema_json",
                         {{"version", 2}, {"tables", {{{"name", "Contacts"}, {"fields", {{{"name", "Name"}}}}}}}}}}));
    const std::string projectId = project.json()[0]["id"].get<std::string>();

    const Response withProject = generate({{"prompt", "typos"}, {"projectId", projectId}});
    ASSERT_EQ(withProject.status, 200) << withProject.body.toStdString();
    // The two places are counted differently: steps[0] is the zero-based place in the model's
    // JSON, step 2 the one-based place in the script. The unknown first step therefore still takes
    // up a place, or the second would be step 1.
    EXPECT_EQ(withProject.json()["lintWarnings"],
              (Json{"Unknown step \"Set Varible\": did you mean \"Set Variable\"? (steps[0])",
                    "Field \"Contacts::Nmae\" is not in the project: did you mean \"Contacts::Name\"? (step 2)"}));

    // Without a project only the script itself is judged.
    const Response alone = generate({{"prompt", "typos"}});
    ASSERT_EQ(alone.status, 200) << alone.body.toStdString();
    EXPECT_EQ(alone.json()["lintWarnings"].size(), 1u);
}

TEST_F(ServerFunctions, RefusalsHaveTheirStatusesAndChargeNothing)
{
    std::string longPrompt(20001, 'x');

    // The statuses tell the causes apart: 422 for a request that cannot be used, 402 when the
    // estimate for the long script exceeds Ana's 5 credits, 500 when the provider fails or has no
    // answer. A prompt of spaces counts as none.
    const struct
    {
        const char* label;
        Json json;
        int status;
    } cases[] = {
        {"an unknown mode", {{"prompt", "beep"}, {"mode", "dream"}}, 422},
        {"an unknown format", {{"prompt", "beep"}, {"outputFormat", "poem"}}, 422},
        {"no prompt", {{"prompt", "   "}}, 422},
        {"a prompt that is not text", {{"prompt", 7}}, 422},
        {"an explanation without a script", {{"mode", "explain"}}, 422},
        {"a prompt too long", {{"prompt", longPrompt}}, 422},
        {"a project that does not exist", {{"prompt", "beep"}, {"projectId", "nope"}}, 422},
        {"more credits than there are",
         {{"prompt", "beep"}, {"mode", "improve"}, {"scriptXml", std::string(80004, 'x')}},
         402},
        {"the model fails", {{"prompt", "the model is down"}}, 500},
        {"no answer for the prompt", {{"prompt", "something nobody scripted"}}, 500},
    };

    for (const auto& c : cases) {
        const Response r = generate(c.json);
        EXPECT_EQ(r.status, c.status) << c.label << ": " << r.body.toStdString();
        EXPECT_EQ(r.json()["success"], false) << c.label;
        EXPECT_TRUE(r.json()["error"].is_string()) << c.label;
    }
    EXPECT_EQ(generate({{"prompt", "the model is down"}}).json()["error"], "The model is down.");
    // Ten cases and one repeat later the balance is untouched, even by the 500s, where the request
    // itself was acceptable and the provider failed.
    EXPECT_EQ(credits(), 5);

    // Another user's project is never read.
    const TestUser bo = signUp(http, server, "bo@example.org");
    const Response project = http.send("POST",
                                       server.url() + "/rest/v1/user_projects?select=id",
                                       clientHeaders(server, &bo, {{"Prefer", "return=representation"}}),
                                       body({{"name", "Bo's"}, {"schema_json", {{"version", 2}}}}));
    const std::string boProject = project.json()[0]["id"].get<std::string>();
    // The same project and prompt are refused for Ana and accepted for Bo, so the 422 comes from
    // the ownership and not from the project's sparse schema. Ana gets the same status as for a
    // project that does not exist.
    EXPECT_EQ(generate({{"prompt", "beep"}, {"projectId", boProject}}).status, 422);
    EXPECT_EQ(generate({{"prompt", "beep"}, {"projectId", boProject}}, &bo).status, 200);

    // The gateway's checks.
    const Response anonymous =
        http.send("POST", server.url() + "/functions/v1/generate", clientHeaders(server), body({{"prompt", "beep"}}));
    EXPECT_EQ(anonymous.status, 401);
    const Response noHeader = http.send(
        "POST", server.url() + "/functions/v1/generate", {{"apikey", server.anonKey()}}, body({{"prompt", "beep"}}));
    EXPECT_EQ(noHeader.json(), (Json{{"code", 401}, {"message", "Missing authorization header"}}));
    const Response forged = http.send("POST",
                                      server.url() + "/functions/v1/generate",
                                      {{"apikey", server.anonKey()}, {"Authorization", "Bearer x.y.z"}},
                                      body({{"prompt", "beep"}}));
    EXPECT_EQ(forged.json(), (Json{{"code", 401}, {"message", "Invalid JWT"}}));
    EXPECT_EQ(http.send("POST", server.url() + "/functions/v1/nothing", clientHeaders(server, &ana), "{}").status, 404);
}

TEST_F(ServerFunctions, AListTheEngineCannotConvertIsAServerErrorWithTheExactPlace)
{
    // The provider's answer has repetition as the number 2. The fault is the model's and not the
    // caller's, hence 500 rather than 422, and no credit is lost.
    const Response r = generate({{"prompt", "broken please"}});
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.json()["error"].get<std::string>().find("steps[0].repetition: expected text, got number"),
              std::string::npos)
        << r.body.toStdString();
    EXPECT_EQ(credits(), 5);
}

TEST_F(ServerFunctions, TwoGenerationsCannotSpendTheSameCredit)
{
    http.send("PATCH",
              server.url() + "/rest/v1/profiles?id=eq." + QString::fromStdString(ana.id),
              clientHeaders(server, &ana),
              "{}");
    // Down to one credit.
    for (int i = 0; i < 4; ++i) {
        // Four generations at 1 credit each take the balance from 5 to 1, so it can pay for just
        // one of the two requests that follow.
        ASSERT_EQ(generate({{"prompt", "beep"}}).status, 200);
    }
    ASSERT_EQ(credits(), 1);
    HttpClient other;
    // http.send returns a finished response, so two calls through it would run one after the
    // other. Posting straight to two network managers puts both requests under way before either
    // is awaited.
    QNetworkRequest request{QUrl(server.url() + "/functions/v1/generate")};
    for (const auto& [name, value] : clientHeaders(server, &ana)) {
        request.setRawHeader(name, value);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* a = http.network().post(request, body({{"prompt", "slow beep"}}));
    QNetworkReply* b = other.network().post(request, body({{"prompt", "slow beep"}}));
    ASSERT_TRUE(waitFor([&] { return a->isFinished() && b->isFinished(); }, 10000));
    const int statusA = a->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const int statusB = b->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Which request wins is left open, so the smaller and the larger status are compared: one 200
    // and one 402. If the balance were checked and charged in separate steps, both could pass and
    // the credit would be spent twice.
    EXPECT_EQ(std::min(statusA, statusB), 200);
    EXPECT_EQ(std::max(statusA, statusB), 402);
    EXPECT_EQ(credits(), 0);
}

TEST_F(ServerFunctions, ExplanationsStreamAndALeavingClientIsNotCharged)
{
    const Response streamed =
        generate({{"mode", "explain"}, {"stream", true}, {"scriptXml", kScript}, {"estimatedCredits", 1}});
    ASSERT_EQ(streamed.status, 200);
    EXPECT_TRUE(streamed.header("content-type").startsWith("text/event-stream"));
    // An event is a line starting with "data: " and its JSON; other lines are skipped, and mid(6)
    // cuts off the six characters of the prefix. The three chunks plus the closing done make four
    // events.
    const QList<QByteArray> blocks = streamed.body.split('\n');
    std::vector<Json> events;
    for (const QByteArray& line : blocks) {
        if (line.startsWith("data: ")) {
            events.push_back(Json::parse(line.mid(6).toStdString()));
        }
    }
    ASSERT_EQ(events.size(), 4u) << streamed.body.toStdString();
    EXPECT_EQ(events[0], (Json{{"type", "text_delta"}, {"text", "One "}}));
    EXPECT_EQ(events[2]["text"], "three.");
    EXPECT_EQ(events[3]["type"], "done");
    EXPECT_EQ(events[3]["creditsRemaining"], 4) << "an explanation costs 1";
    const Response rows =
        http.send("GET", server.url() + "/rest/v1/generations?select=prompt,type", clientHeaders(server, &ana));
    // With no prompt in the request, the stored one is made from the script's name. The single row
    // also shows that a streamed answer is stored as one generation, not one per chunk.
    EXPECT_EQ(rows.json(), (Json::array({{{"prompt", "Explain: Tidy"}, {"type", "explain"}}})));

    // Without "stream" the explanation comes whole.
    const Response whole = generate({{"mode", "explain"}, {"scriptXml", kScript}});
    EXPECT_EQ(whole.json()["text"], "One two three.");

    // A client that leaves before any text is refunded; one that leaves after reading text has paid.
    ASSERT_TRUE(server.grantCredits("ana@example.org", 10));
    // Taken after the grant as the baseline for both rounds. The first round must leave it
    // unchanged, so the second can expect exactly one less.
    const long long before = credits();
    const QByteArray request = body(
        {{"mode", "explain"}, {"stream", true}, {"scriptXml", "<Script name=\"Endless\" includeInMenu=\"True\"/>"}});
    for (const bool readText : {false, true}) {
        // A raw socket can be cut off in the middle of a response. In the first round it leaves
        // once the headers have arrived, in the second once a text_delta has; the 300 ms delay of
        // the Endless entry leaves time to do so.
        QTcpSocket socket;
        socket.connectToHost(QUrl(server.url()).host(), static_cast<quint16>(QUrl(server.url()).port()));
        ASSERT_TRUE(socket.waitForConnected(3000));
        socket.write("POST /functions/v1/generate HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey()
                     + "\r\nAuthorization: Bearer " + ana.accessToken
                     + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(request.size())
                     + "\r\n\r\n" + request);
        QByteArray seen;
        ASSERT_TRUE(waitFor(
            [&] {
                seen += socket.readAll();
                return seen.contains(readText ? "text_delta" : "text/event-stream");
            },
            3000));
        socket.abort();
        // The condition is never true, so this is a plain pause of 600 ms for the server to notice
        // the lost connection and settle the credit.
        waitFor([] { return false; }, 600);
        EXPECT_TRUE(server.running());
        EXPECT_EQ(credits(), readText ? before - 1 : before) << (readText ? "after text" : "before text");
    }
    EXPECT_EQ(generate({{"prompt", "beep"}}).status, 200);
}

TEST_F(ServerFunctions, FeedbackEarnsOneCreditOncePerGeneration)
{
    const std::string id = generate({{"prompt", "beep"}}).json()["generationId"].get<std::string>();
    auto feedback = [&](const Json& json, const TestUser* user = nullptr) {
        return http.send("POST",
                         server.url() + "/functions/v1/submit-feedback",
                         clientHeaders(server, user ? user : &ana),
                         body(json));
    };
    Response r = feedback({{"generationId", id}, {"feedback", "good"}});
    EXPECT_EQ(r.json(), (Json{{"success", true}}));
    r = feedback({{"generationId", id}, {"feedback", "bad"}, {"feedbackCategory", "wrong_logic"}});
    EXPECT_EQ(r.json(), (Json{{"success", true}})) << "no notes, no reward";
    r = feedback({{"generationId", id},
                  {"feedback", "bad"},
                  {"feedbackCategory", "wrong_logic"},
                  {"feedbackNotes", "It loops forever and never stops"}});
    // The generation took the balance from 5 to 4 and the reward brings it back to 5.
    EXPECT_EQ(r.json(), (Json{{"success", true}, {"creditsRemaining", 5}}));
    r = feedback(
        {{"generationId", id}, {"feedback", "bad"}, {"feedbackCategory", "incomplete"}, {"feedbackNotes", "again"}});
    EXPECT_EQ(r.json(), (Json{{"success", true}})) << "once per generation";
    const Response profile =
        http.send("GET",
                  server.url() + "/rest/v1/profiles?select=credits,pending_feedback_rewards,feedback_credits_earned",
                  clientHeaders(server, &ana));
    EXPECT_EQ(profile.json()[0],
              (Json{{"credits", 5}, {"pending_feedback_rewards", 1}, {"feedback_credits_earned", 1}}));
    const Response stored =
        http.send("GET",
                  server.url() + "/rest/v1/generations?select=feedback,feedback_category,feedback_notes",
                  clientHeaders(server, &ana));
    // The last feedback replaces the earlier one even though it earned nothing, so the reward and
    // the stored text are independent.
    EXPECT_EQ(stored.json()[0],
              (Json{{"feedback", "bad"}, {"feedback_category", "incomplete"}, {"feedback_notes", "again"}}));

    const TestUser bo = signUp(http, server, "bo@example.org");
    EXPECT_EQ(
        feedback({{"generationId", id}, {"feedback", "bad"}, {"feedbackCategory", "other"}, {"feedbackNotes", "x"}},
                 &bo)
            .status,
        404);
    EXPECT_EQ(feedback({{"generationId", id}, {"feedback", "meh"}}).status, 422);
    EXPECT_EQ(feedback({{"generationId", id}, {"feedback", "bad"}, {"feedbackCategory", "rude"}}).status, 422);
}

TEST(ServerOpenAiProvider, RepairsOnceWithTheExactErrorAndReportsModelFailures)
{
    // Declared before the server because its address goes into the server's environment; it is
    // therefore also destroyed after it.
    FakeModelServer model;
    ServerProcess server(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("openai")},
                                   {QStringLiteral("STEPWRIGHT_LLM_BASE_URL"), model.baseUrl()},
                                   {QStringLiteral("STEPWRIGHT_LLM_MODEL"), QStringLiteral("test-model")},
                                   {QStringLiteral("STEPWRIGHT_LLM_API_KEY"), QStringLiteral("sk-test")},
                                   {QStringLiteral("STEPWRIGHT_LLM_TIMEOUT_MS"), QStringLiteral("1500")}});
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    auto generate = [&](const Json& json) {
        return http.send("POST", server.url() + "/functions/v1/generate", clientHeaders(server, &ana), body(json));
    };

    // Answers are queued in the order they are needed: the first has repetition as a number and
    // fails to convert, the second is valid. The caller sees just the valid one.
    model.enqueue(
        {200, "application/json", FakeModelServer::chat(R"({"steps":[{"step":"Set Variable","repetition":2}]})"), 0});
    model.enqueue({200,
                   "application/json",
                   FakeModelServer::chat(R"({"steps":[{"step":"Set Variable","variable":"$a","value":"1"}]})"),
                   0});
    Response r = generate({{"prompt", "set a"}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["json"]["steps"][0]["variable"], "$a");
    ASSERT_EQ(model.requests().size(), 2u);
    const Json& first = model.requests()[0];
    EXPECT_EQ(first["model"], "test-model");
    EXPECT_EQ(first["response_format"]["type"], "json_schema");
    // The prompt was just "set a", so the step name in the first message comes from the server's
    // own instructions.
    EXPECT_NE(first["messages"][0]["content"].get<std::string>().find("Set Variable"), std::string::npos);
    const Json& repair = model.requests()[1];
    EXPECT_NE(
        repair["messages"].back()["content"].get<std::string>().find("steps[0].repetition: expected text, got number"),
        std::string::npos);

    // A server that does not take a JSON Schema is asked again with plain JSON output, and remembered.
    model.enqueue(
        {400, "application/json", R"({"error":{"message":"response_format json_schema is not supported"}})", 0});
    model.enqueue({200, "application/json", FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})"), 0});
    r = generate({{"prompt", "beep"}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    // Two requests came before, so the refused one with the schema is at index 2 and the repeat
    // with json_object at index 3.
    ASSERT_EQ(model.requests().size(), 4u);
    EXPECT_EQ(model.requests()[3]["response_format"]["type"], "json_object");

    model.enqueue({503, "application/json", R"({"error":{"message":"overloaded"}})", 0});
    r = generate({{"prompt", "set b"}});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.json()["error"], "The model server answered HTTP 503: overloaded");

    // The answer is held back for 3000 ms, twice the timeout of 1500 ms set above, so the server
    // gives up first.
    model.enqueue({200, "application/json", FakeModelServer::chat("{}"), 3000});
    r = generate({{"prompt", "set c"}});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.json()["error"], "The model did not answer in time.");

    // Streamed explanations pass the model's deltas on.
    model.enqueue({200,
                   "text/event-stream",
                   "data: {\"choices\":[{\"delta\":{\"content\":\"Hello \"}}]}\n\n"
                   "data: {\"choices\":[{\"delta\":{\"content\":\"there\"}}]}\n\ndata: [DONE]\n\n",
                   0});
    r = generate({{"mode", "explain"}, {"stream", true}, {"scriptXml", kScript}});
    EXPECT_NE(r.body.indexOf(R"({"type":"text_delta","text":"Hello "})"), -1) << r.body.toStdString();
    EXPECT_NE(r.body.indexOf(R"({"type":"done")"), -1);
    // The key goes to the model server only; never into the log.
    EXPECT_FALSE(server.log().contains("sk-test"));
}

} // namespace
} // namespace sw::test

namespace sw::test {
namespace {

TEST(ServerDemoProvider, AnswersTheExamplePromptsAndSaysItIsTheDemo)
{
    // The demo answers with a minimum interval between two generations of a user, as a real setup runs.
    ServerProcess server(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("60000")},
                                   {QStringLiteral("STEPWRIGHT_PROVIDER"), QString()}});
    HttpClient http;
    const char* prompts[] = {
        "Create a script that loops through all found records and sets the Status field to \"Reviewed\"",
        "Create a script that duplicates the current record with error handling and shows a dialog on success or "
        "failure",
        "Find all invoices where Status = \"Unpaid\" and export them to a PDF on the desktop",
        "Show a custom dialog asking the user to Approve or Reject, then set the Status field based on their choice",
    };
    int n = 0;
    for (const char* prompt : prompts) {
        // A new user for every prompt, since the 60-second interval counts per user; with one
        // account the second prompt would get 429.
        const TestUser user = signUp(http, server, "user" + std::to_string(n++) + "@example.org");
        const Response r = http.send(
            "POST", server.url() + "/functions/v1/generate", clientHeaders(server, &user), body({{"prompt", prompt}}));
        EXPECT_EQ(r.status, 200) << prompt << ": " << r.body.toStdString();
        EXPECT_EQ(r.json()["lintWarnings"], Json::array()) << prompt;
        const Response again = http.send(
            "POST", server.url() + "/functions/v1/generate", clientHeaders(server, &user), body({{"prompt", prompt}}));
        EXPECT_EQ(again.status, 429) << "a second generation at once";
    }
    // A fresh account again, so that the interval cannot answer first and hide the demo's own
    // refusal.
    const TestUser other = signUp(http, server, "other@example.org");
    const Response unknown = http.send("POST",
                                       server.url() + "/functions/v1/generate",
                                       clientHeaders(server, &other),
                                       body({{"prompt", "Write my tax return"}}));
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.json()["error"],
              "Demo mode: only the example prompts are answered. Connect a model in Settings to write any script.");
    const Response profile =
        http.send("GET", server.url() + "/rest/v1/profiles?select=credits", clientHeaders(server, &other));
    EXPECT_EQ(profile.json()[0]["credits"], 5) << "a failure costs nothing";
}

} // namespace
} // namespace sw::test
