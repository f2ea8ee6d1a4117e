// Connecting a model: the server's `model` commands, settings a running server takes up without a restart, and
// Anthropic's Messages API against a stand-in that is strict about the documented shapes.
#include "fake_model_server.h"
#include "server_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace sw::test {
namespace {

// Runs the server binary both as a command-line tool and as a live server, with a fake model
// service answering from the test's own thread. The command tests save settings in a data
// directory and read them back through later commands, so their steps depend on the order they are
// in; the live-server test changes the same directory under a running process. The Anthropic tests
// install a request checker in the fake service, send generations through the server, and fail at
// teardown if a request broke the checker's rules.
const char* kKey = "sk-live-never-shown-0123456789";

struct Command
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs one command to its end and returns its exit code and both outputs. The data directory is
// appended to the arguments here, so callers leave it out.
Command serverCommand(const QStringList& args, const QString& dataDir, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A provider set in the environment of whoever runs the tests must not reach the command,
    // since the expected results depend on the saved settings alone.
    env.remove(QStringLiteral("STEPWRIGHT_PROVIDER"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY), args + QStringList{QStringLiteral("--data-dir"), dataDir});
    process.write(input);
    // Closing the channel gives the command an end of input after the written bytes; without it,
    // one that reads its input to the end would wait on.
    process.closeWriteChannel();
    // The model stand-in answers from this thread: wait with its events running.
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
    return {process.exitCode(),
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// Splits at each space, so "model show" becomes two arguments. An argument that holds a space, or
// one known at run time such as the fake service's address, needs a list built by hand.
QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

TEST(ServerModelCommands, SetShowAndTestWithoutEverShowingTheKey)
{
    QTemporaryDir dir;
    FakeModelServer model;
    std::string everything;
    // Each command of this test goes through here, so the search for the key at the end covers all
    // they printed, errors included.
    auto run = [&](const QStringList& args, const QByteArray& input = {}) {
        Command c = serverCommand(args, dir.path(), input);
        everything += c.out + c.err;
        return c;
    };
    // A new data directory has no saved settings, so this is the demo default, compared to the
    // last character.
    EXPECT_EQ(run(words("model show")).out,
              "{\"provider\":\"demo\",\"baseUrl\":\"\",\"model\":\"\",\"hasKey\":false}\n");

    // The key is passed on standard input and so is not among the command's arguments.
    Command set = run(QStringList{QStringLiteral("model"),
                                  QStringLiteral("set"),
                                  QStringLiteral("openai"),
                                  QStringLiteral("--base-url"),
                                  model.baseUrl(),
                                  QStringLiteral("--model"),
                                  QStringLiteral("gpt-test"),
                                  QStringLiteral("--api-key-stdin")},
                      QByteArray(kKey) + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const QFileInfo file(dir.filePath(QStringLiteral("model.json")));
    // Masks out the read and write bits of group and others; the remainder must be empty. The
    // owner's own bits are not looked at.
    EXPECT_EQ(
        file.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions())
        << "the settings hold the key: owner only";
    // Compared as JSON, so member order does not matter but an additional member would fail.
    // hasKey reports that a key is saved without giving it.
    const Json shown = Json::parse(run(words("model show")).out);
    EXPECT_EQ(shown,
              (Json{{"provider", "openai"},
                    {"baseUrl", model.baseUrl().toStdString()},
                    {"model", "gpt-test"},
                    {"hasKey", true}}));

    model.enqueue({200, "application/json", FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})"), 0});
    const Command ok = run(words("model test"));
    EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
    // Just the start is compared, because the time that follows differs from run to run.
    EXPECT_TRUE(ok.out.starts_with("ok: openai gpt-test answered in ")) << ok.out;
    // One request in all: neither `model set` nor `model show` contacted the service.
    ASSERT_EQ(model.heads().size(), 1u);
    // The recorded heads are compared in lower case throughout, so the key has to be lowered as
    // well.
    EXPECT_NE(model.heads()[0].indexOf(QByteArray("authorization: bearer ") + QByteArray(kKey).toLower()), -1);

    // A wrong key is the service's reason, and a failure.
    model.enqueue({401, "application/json", R"({"error":{"message":"Incorrect API key provided"}})", 0});
    const Command refused = run(words("model test"));
    EXPECT_EQ(refused.exitCode, 1);
    // The result of a test goes to standard output even when it is a failure; the exit code tells
    // the two apart.
    EXPECT_EQ(refused.out, "The model service refused the key (HTTP 401): Incorrect API key provided\n");

    // The service's models, for choosing one: the saved service, or one named before it is saved.
    model.enqueue({200, "application/json", R"({"object":"list","data":[{"id":"gpt-b"},{"id":"gpt-a"},{"id":7}]})"});
    // The service sends gpt-b, gpt-a and an entry whose id is the number 7. The command prints the
    // two text ids in sorted order and leaves the number out.
    const Command listed = run(words("model list"));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "[\"gpt-a\",\"gpt-b\"]\n");
    EXPECT_TRUE(model.heads().back().startsWith("get /v1/models ")) << model.heads().back().toStdString();
    EXPECT_NE(model.heads().back().indexOf(QByteArray("authorization: bearer ") + QByteArray(kKey).toLower()), -1);
    model.enqueue({404, "application/json", R"({"error":{"message":"no such route"}})"});
    // The service is named on the command line and no key is given; its refusal is explained in
    // the same form as for `model test`, with exit code 1.
    const Command unlisted = run(QStringList{QStringLiteral("model"),
                                             QStringLiteral("list"),
                                             QStringLiteral("openai"),
                                             QStringLiteral("--base-url"),
                                             model.baseUrl()});
    EXPECT_EQ(unlisted.exitCode, 1);
    EXPECT_EQ(unlisted.out, "The model service does not know this model or address (HTTP 404): no such route\n");

    // A service named before it is saved is tested as named (its own key), and nothing is saved.
    model.enqueue({200, "application/json", FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})"), 0});
    const Command named = run(QStringList{QStringLiteral("model"),
                                          QStringLiteral("test"),
                                          QStringLiteral("openai"),
                                          QStringLiteral("--base-url"),
                                          model.baseUrl(),
                                          QStringLiteral("--model"),
                                          QStringLiteral("gpt-named"),
                                          QStringLiteral("--api-key-stdin")},
                              "sk-other-key\n");
    EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
    EXPECT_TRUE(named.out.starts_with("ok: openai gpt-named answered in ")) << named.out;
    // The key given with the named service is the one sent, not the saved one.
    EXPECT_NE(model.heads().back().indexOf("authorization: bearer sk-other-key"), -1);
    // The saved model is still gpt-test, so testing gpt-named did not write the settings.
    EXPECT_EQ(Json::parse(run(words("model show")).out)["model"], "gpt-test");

    // Another model of the same service keeps the key; another address or service starts without one.
    run(QStringList{QStringLiteral("model"),
                    QStringLiteral("set"),
                    QStringLiteral("openai"),
                    QStringLiteral("--base-url"),
                    model.baseUrl(),
                    QStringLiteral("--model"),
                    QStringLiteral("gpt-other")});
    // Provider and address are the same as before and no key was given, so the saved key is kept.
    EXPECT_EQ(Json::parse(run(words("model show")).out)["hasKey"], true);
    // The provider stays openai but the address changes, which is enough to drop the key;
    // otherwise it would be sent to a different service.
    run(words("model set openai --base-url http://127.0.0.1:11434/v1 --model llama3"));
    EXPECT_EQ(Json::parse(run(words("model show")).out)["hasKey"], false);
    run(words("model set anthropic --model claude-test"));
    // No address was given for this provider, so its standard one is filled in.
    EXPECT_EQ(Json::parse(run(words("model show")).out),
              (Json{{"provider", "anthropic"},
                    {"baseUrl", "https://api.anthropic.com"},
                    {"model", "claude-test"},
                    {"hasKey", false}}));

    // Settings that cannot work are refused with the reason, and the file is left as it was.
    for (const char* bad : {"model set openai --model m --base-url ftp://x",
                            "model set openai --base-url http://x/v1",
                            "model set watson --model m",
                            "model set",
                            "model fly"}) {
        // The wording of these refusals is left open: a nonzero exit code and some text on the
        // error output are enough.
        const Command c = run(words(bad));
        EXPECT_NE(c.exitCode, 0) << bad;
        EXPECT_FALSE(c.err.empty()) << bad;
    }
    // The last accepted settings are still there after five refused commands.
    EXPECT_EQ(Json::parse(run(words("model show")).out)["model"], "claude-test");
    EXPECT_EQ(everything.find(kKey), std::string::npos) << "the key was shown";
}

TEST(ServerModelSettings, ARunningServerTakesUpNewSettingsWithoutARestart)
{
    FakeModelServer model;
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QString()}});
    ASSERT_TRUE(server.error().empty()) << server.error();
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    auto generate = [&](const std::string& prompt) {
        return http.send(
            "POST", server.url() + "/functions/v1/generate", clientHeaders(server, &ana), body({{"prompt", prompt}}));
    };
    // The demo says what it is, not how to configure a server.
    Response r = generate("Archive last year's invoices");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.json()["error"],
              "Demo mode: only the example prompts are answered. Connect a model in Settings to write any script.");

    // Written to the directory the running server uses; nothing else tells that server about the
    // change.
    const Command set = serverCommand(QStringList{QStringLiteral("model"),
                                                  QStringLiteral("set"),
                                                  QStringLiteral("openai"),
                                                  QStringLiteral("--base-url"),
                                                  model.baseUrl(),
                                                  QStringLiteral("--model"),
                                                  QStringLiteral("gpt-test"),
                                                  QStringLiteral("--api-key-stdin")},
                                      server.dataDir(),
                                      QByteArray(kKey) + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    model.enqueue({200, "application/json", FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})"), 0});
    // The condition is never met, so this is a pause of 2100 ms with events still running, just
    // over the interval between one user's generations.
    waitFor([] { return false; }, 2100); // one generation every 2 s a user
    r = generate("Archive last year's invoices");
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    // A single request shows that the demo answer above was given without calling the service.
    ASSERT_EQ(model.requests().size(), 1u);
    EXPECT_EQ(model.requests()[0]["model"], "gpt-test");
    EXPECT_FALSE(server.log().contains(kKey));
}

// ---- Anthropic's Messages API ----

/// What the Messages API documents of a request; the first thing that differs.
std::string messagesViolation(const QByteArray& head, const Json& body)
{
    if (!head.startsWith("post /v1/messages ")) {
        return "not POST /v1/messages: " + head.left(head.indexOf('\r')).toStdString();
    }
    // The leading line break ties each match to the start of a header line, so the same words
    // inside another header's value do not count.
    for (const char* header :
         {"\r\nx-api-key: anthropic-key", "\r\nanthropic-version: 2023-06-01", "\r\ncontent-type: application/json"}) {
        if (head.indexOf(header) < 0) {
            return std::string("missing header") + header;
        }
    }
    // The key belongs in x-api-key; a bearer header as well would mean the request was built as
    // for the OpenAI-style service.
    if (head.indexOf("\r\nauthorization:") >= 0) {
        return "an Authorization header";
    }
    if (!body.is_object() || !body.value("model", Json()).is_string()) {
        return "no model";
    }
    // contains() has to come first: reading a missing key of a const JSON object with [] is not
    // allowed.
    if (!body.contains("max_tokens") || !body["max_tokens"].is_number_integer() || body["max_tokens"] <= 0) {
        return "max_tokens must be a positive integer";
    }
    if (!body.contains("system") || !body["system"].is_string() || body["system"].get<std::string>().empty()) {
        return "the instructions belong in the top-level system field";
    }
    if (!body.contains("messages") || !body["messages"].is_array() || body["messages"].empty()) {
        return "no messages";
    }
    // The expected role flips after each message, so user, assistant, user passes and two user
    // messages in a row fail at the second.
    std::string expected = "user";
    for (const Json& m : body["messages"]) {
        if (!m.is_object() || m.value("role", "") != expected || !m.contains("content")) {
            return "messages must alternate user and assistant, from user: " + m.dump().substr(0, 80);
        }
        expected = expected == "user" ? "assistant" : "user";
    }
    // Alternation alone would accept user, assistant. The array is known to be non-empty here, so
    // back() is valid.
    if (body["messages"].back()["role"] != "user") {
        return "the last message must be the user's";
    }
    // A request without tools, such as an explanation, skips these rules and may be streamed.
    if (body.contains("tools")) {
        const Json& tools = body["tools"];
        if (!tools.is_array() || tools.size() != 1 || tools[0].value("name", "") != "step_list"
            || !tools[0].contains("input_schema") || tools[0]["input_schema"].value("type", "") != "object") {
            return "the step list tool is not as documented";
        }
        // The whole object is compared, so a tool_choice that leaves the decision to the model
        // fails.
        if (body.value("tool_choice", Json()) != Json{{"type", "tool"}, {"name", "step_list"}}) {
            return "the tool is not forced";
        }
        if (body.contains("stream")) {
            return "a step list is not streamed";
        }
    }
    return {};
}

// A complete, unstreamed answer whose one content block calls step_list with `input` as its
// arguments. Json::array is spelled out because a braced list of pairs that start with text can be
// read as an object.
QByteArray toolAnswer(const Json& input)
{
    return body(
        {{"id", "msg_1"},
         {"type", "message"},
         {"role", "assistant"},
         {"model", "claude-test"},
         {"content", Json::array({{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "step_list"}, {"input", input}}})},
         {"stop_reason", "tool_use"},
         {"usage", {{"input_tokens", 120}, {"output_tokens", 30}}}});
}

// Frames each pair as a server-sent event: an event line, a data line and a blank line, which ends
// the event. A list of pairs keeps the order and allows a name twice, as the text deltas need; a
// JSON object would do neither.
QByteArray events(const std::vector<std::pair<const char*, Json>>& list)
{
    QByteArray out;
    for (const auto& [name, data] : list) {
        out += QByteArray("event: ") + name + "\ndata: " + body(data) + "\n\n";
    }
    return out;
}

class ServerAnthropic : public ::testing::Test
{
protected:
    // The interval is set to 0 because the tests send several generations in a row as the same
    // user.
    ServerAnthropic()
        : server({{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("anthropic")},
                  {QStringLiteral("STEPWRIGHT_LLM_BASE_URL"), model.baseUrl()},
                  {QStringLiteral("STEPWRIGHT_LLM_MODEL"), QStringLiteral("claude-test")},
                  {QStringLiteral("STEPWRIGHT_LLM_API_KEY"), QStringLiteral("anthropic-key")},
                  {QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("0")}})
    {
        // Set before the first generation, so that each one is checked.
        model.setCheck(messagesViolation);
        ana = signUp(http, server, "ana@example.org");
    }

    // Runs after each test while the model still exists. The message is evaluated just when the
    // expectation fails, so front() is not called on an empty list.
    ~ServerAnthropic() override { EXPECT_TRUE(model.violations().empty()) << model.violations().front(); }

    Response generate(const Json& json)
    {
        return http.send("POST", server.url() + "/functions/v1/generate", clientHeaders(server, &ana), body(json));
    }

    // The model comes before the server because the server's settings take its address.
    FakeModelServer model;
    ServerProcess server;
    HttpClient http;
    TestUser ana;
};

TEST_F(ServerAnthropic, StepListsComeThroughTheForcedToolWithOneRepair)
{
    model.enqueue({200, "application/json", toolAnswer({{"steps", Json::array({{{"step", "Beep"}}})}}), 0});
    Response r = generate({{"prompt", "Beep once"}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["json"], (Json{{"steps", Json::array({{{"step", "Beep"}}})}}));
    EXPECT_EQ(model.requests()[0]["max_tokens"], 8192);

    // An answer the engine cannot convert is repaired once, in the turns the API allows.
    const Json blank = {
        {"customFunctions", Json::array({{{"name", "f"}, {"parameters", "a;;b"}, {"calculation", "1"}}})}};
    model.enqueue({200, "application/json", toolAnswer(blank), 0});
    model.enqueue({200, "application/json", toolAnswer({{"steps", Json::array({{{"step", "Beep"}}})}}), 0});
    r = generate({{"prompt", "A function"}, {"outputFormat", "customFunction"}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const Json& repair = model.requests().back();
    // The repair is a second request with three turns: the user's prompt, the model's rejected
    // answer, and a user turn that carries the reason. The reason is therefore looked for in the
    // last one, index 2.
    ASSERT_EQ(repair["messages"].size(), 3u);
    EXPECT_NE(repair["messages"][2]["content"].get<std::string>().find("parameter 2 has no name"), std::string::npos);

    // An answer without the tool's block is a clear failure.
    model.enqueue({200,
                   "application/json",
                   body({{"type", "message"}, {"content", Json::array({{{"type", "text"}, {"text", "Sure!"}}})}}),
                   0});
    r = generate({{"prompt", "Beep"}});
    EXPECT_EQ(r.status, 500);
    // The service answered with status 200 and plain text; without the tool's block this still
    // ends as an error for the client.
    EXPECT_EQ(r.json()["error"], "The model answered without the step list.");
}

TEST_F(ServerAnthropic, ExplanationsStreamTheirEventsAndCountTheUsage)
{
    const char* script =
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Ring"><Step enable="True" id="93" name="Beep"></Step></Script></fmxmlsnippet>)";
    // The full event sequence of one message, including a ping, which carries no text. The text
    // arrives in two pieces, "It " and "beeps.".
    model.enqueue(
        {200,
         "text/event-stream",
         events({{"message_start",
                  {{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 50}, {"output_tokens", 1}}}}}}},
                 {"content_block_start", {{"type", "content_block_start"}, {"index", 0}}},
                 {"ping", {{"type", "ping"}}},
                 {"content_block_delta",
                  {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "It "}}}}},
                 {"content_block_delta",
                  {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "beeps."}}}}},
                 {"content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}},
                 {"message_delta", {{"type", "message_delta"}, {"usage", {{"output_tokens", 7}}}}},
                 {"message_stop", {{"type", "message_stop"}}}}),
         0});
    Response r = generate({{"mode", "explain"}, {"stream", true}, {"scriptXml", script}});
    ASSERT_EQ(r.status, 200);
    // The client gets a flat text_delta with the text beside the type, not the nested delta the
    // service sent, so the server rewrites each piece. The trailing space must survive or the
    // words would run together.
    EXPECT_NE(r.body.indexOf(R"({"type":"text_delta","text":"It "})"), -1) << r.body.toStdString();
    EXPECT_NE(r.body.indexOf(R"({"type":"done")"), -1) << r.body.toStdString();
    EXPECT_EQ(model.requests()[0]["stream"], true);
    // Explanations are plain text, so the step list tool must not be offered.
    EXPECT_FALSE(model.requests()[0].contains("tools"));

    // An error event ends the stream with its reason, and nothing is charged.
    model.enqueue(
        {200,
         "text/event-stream",
         events({{"message_start", {{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 5}}}}}}},
                 {"error", {{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}}}}),
         0});
    r = generate({{"mode", "explain"}, {"stream", true}, {"scriptXml", script}});
    // The failure arrives as an event in the stream's body. Its text joins the server's wording
    // for overloaded_error with the service's own message.
    EXPECT_NE(
        r.body.indexOf(R"({"type":"error","error":"The model service is overloaded; try again shortly: Overloaded"})"),
        -1)
        << r.body.toStdString();
}

TEST_F(ServerAnthropic, EachRefusalIsExplained)
{
    // `headers` holds raw lines, each with its own line break, that are added to the fake answer;
    // it is empty where none are needed.
    struct Case
    {
        int status;
        QByteArray headers;
        const char* type;
        const char* expected;
    };

    // The service's message is the same in each row, so the differences in the expected text come
    // from the status and, for 429, from retry-after: 20 becomes "try again in 20 s".
    const Case cases[] = {
        {401, "", "authentication_error", "The model service refused the key (HTTP 401): invalid x-api-key"},
        {403, "", "permission_error", "The model service refused access with this key (HTTP 403): invalid x-api-key"},
        {404,
         "",
         "not_found_error",
         "The model service does not know this model or address (HTTP 404): invalid x-api-key"},
        {429,
         "retry-after: 20\r\n",
         "rate_limit_error",
         "The model service is limiting requests (HTTP 429); try again in 20 s: invalid x-api-key"},
        {529,
         "",
         "overloaded_error",
         "The model service is overloaded (HTTP 529); try again shortly: invalid x-api-key"},
        {400, "", "invalid_request_error", "The model service refused the request (HTTP 400): invalid x-api-key"},
    };
    for (const Case& c : cases) {
        model.enqueue({c.status,
                       "application/json",
                       body({{"type", "error"}, {"error", {{"type", c.type}, {"message", "invalid x-api-key"}}}}),
                       0,
                       c.headers});
        const Response r = generate({{"prompt", "Beep"}});
        // Whatever status the service gave, the client sees 500 and finds the original number in
        // the text.
        EXPECT_EQ(r.status, 500) << c.status;
        EXPECT_EQ(r.json()["error"], c.expected);
    }
}

} // namespace
} // namespace sw::test
