// The engine compiled to WebAssembly (what the hosted functions run) decides as the native engine (what the local
// server runs): the same calls, answered byte for byte alike. The calls: random step lists over the whole catalogue
// (the round-trip test's documents), some spoiled the ways models spoil them, checked with and without a project's
// schema; and request bodies, valid and hostile.
#include "../support/step_list_generator.h"
#include "core/backend/engine_api.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw {
namespace {

using Json = nlohmann::ordered_json;

/// One engine call: the function and its input exactly.
using Call = std::pair<std::string, std::string>;

/// A copy of `value` with one text somewhere inside spoiled: a control character, a number instead, or removed.
void spoil(Json& value, std::mt19937& random)
{
    // Pointers into the tree itself, so the chosen text can be replaced in place. They stay valid
    // because nothing changes the tree until one is picked.
    std::vector<Json*> texts;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(Json&)> collect = [&](Json& v) {
        if (v.is_string()) {
            texts.push_back(&v);
        }
        // Iterating an object visits its values, so member names are not collected and cannot be
        // spoiled.
        if (v.is_structured()) {
            for (Json& child : v) {
                collect(child);
            }
        }
    };
    collect(value);
    // Without a text there is nothing to spoil, and the modulo below would divide by zero.
    if (texts.empty()) {
        return;
    }
    Json& target = *texts[random() % texts.size()];
    switch (random() % 3) {
    case 0:
        // The control character goes into the value; dump() later writes it as an escape, so the
        // JSON around it stays well formed.
        target = target.get<std::string>() + "\x01";
        break;
    case 1:
        target = 42;
        break;
    default:
        target = nullptr;
        break;
    }
}

// Builds the same list on every run from one fixed seed. Adding, dropping or reordering a random
// draw changes the documents that follow it.
std::vector<Call> calls()
{
    const Json schema = {
        {"tables",
         Json::array({{{"name", "Contacts"}, {"fields", Json::array({{{"name", "Name"}, {"type", "Text"}}})}}})},
        {"layouts", Json::array({{{"name", "Contacts"}}})},
        {"scripts", Json::array({{{"name", "Tidy"}}})}};
    test::DocumentBuilder builder(20261216);
    // A reference to the builder's own generator, so the choices made here and the builder's texts
    // draw from one sequence.
    std::mt19937& random = builder.texts().random();
    std::vector<Call> out;
    for (int i = 0; i < 1000; ++i) {
        Json answer = {{"steps", builder.stepList(1 + static_cast<int>(random() % 12))}};
        // Of every ten documents, number 3 becomes a script and number 7 a custom function; the
        // other eight stay step lists. Over 1000 rounds that is 100, 100 and 800.
        if (i % 10 == 3) {
            // The right side is built in full, with the steps copied out of the old answer, before
            // the assignment replaces it.
            answer = {{"scripts", Json::array({{{"name", builder.text("name")}, {"steps", answer["steps"]}}})}};
        } else if (i % 10 == 7) {
            // About half of these get a blank parameter between the semicolons, which the
            // converter refuses, so refusals do not come from spoiling alone.
            answer = {{"customFunctions",
                       Json::array({{{"name", builder.text("name")},
                                     {"parameters", random() % 2 ? "a;;b" : "a;b"},
                                     {"calculation", builder.text("body")}}})}};
        }
        if (random() % 5 == 0) {
            spoil(answer, random);
        }
        const bool withSchema = random() % 2 == 0;
        // The answer is dumped twice: `content` is a text that itself holds JSON, inside the JSON
        // of the call. Without a schema the member is present but null.
        out.emplace_back("checkAnswer",
                         Json{{"content", answer.dump()}, {"schema", withSchema ? schema : Json()}}.dump());
    }
    // Request bodies: whole, cut short, with a byte that is not UTF-8, or of the wrong kinds.
    const std::vector<std::string> bodies = {
        R"({"prompt": "Beep"})",
        R"({"prompt": " ", "mode": "generate"})",
        "{\"prompt\": \"\xC2\xA0\"}",
        "{\"prompt\": \"a\xFF\"}",
        R"({"prompt": "x", "estimatedCredits": 2.0})",
        R"({"prompt": "x", "estimatedCredits": 1e400})",
        R"({"mode": "explain", "scriptXml": "<fmxmlsnippet><Script includeInMenu=\"True\" name=\"Ré\"/></fmxmlsnippet>", "stream": true})",
        R"({"mode": "improve", "prompt": "better", "scriptXml": "<x/>", "outputFormat": "scripts"})",
        R"({"generationId": "g", "feedback": "bad", "feedbackCategory": "other", "feedbackNotes": "  twenty characters here  "})",
        R"({"prompt": "\ud800"})",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]",
        "",
        "null",
    };
    // Both request checks get every body whole and cut to half its bytes, whichever check it was
    // written for: 13 bodies give 52 calls. The first body has 18 bytes, so its half is the 9
    // bytes {"prompt".
    for (const std::string& body : bodies) {
        for (const char* function : {"checkGenerateRequest", "checkFeedbackRequest"}) {
            out.emplace_back(function, body);
            out.emplace_back(function, body.substr(0, body.size() / 2));
        }
    }
    out.emplace_back(
        "systemPrompt",
        Json{{"mode", "generate"}, {"outputFormat", "scripts"}, {"schema", schema}, {"locale", "es"}}.dump());
    out.emplace_back("systemPrompt", Json{{"mode", "explain"}, {"schema", schema}, {"schemaChars", 10}}.dump());
    out.emplace_back("contract", "{}");
    // A pasted script goes to the model as its step list, read by the same reader in both builds.
    out.emplace_back(
        "chatMessages",
        R"({"mode": "improve", "prompt": "p", "system": "s", "scriptXml": "<fmxmlsnippet type=\"FMObjectList\"><Step enable=\"True\" id=\"76\" name=\"Set Field\"><Calculation><![CDATA[1]]></Calculation><Field table=\"T\" id=\"2\" name=\"F\"/></Step><Step enable=\"True\" id=\"1\" name=\"Perform Script\"><Script id=\"9\"/></Step></fmxmlsnippet>"})");
    out.emplace_back("chatMessages", R"({"mode": "explain", "system": "s", "scriptXml": "<Step "})");
    out.emplace_back("readStreamData",
                     R"({"data": " {\"choices\":[{\"delta\":{\"content\":\"é\"}}],\"usage\":{\"total_tokens\":7}}"})");
    out.emplace_back("readModelReply", R"({"status": 429, "body": "{\"error\": {\"message\": \"slow down\"}}"})");
    out.emplace_back(
        "readAnthropicReply",
        R"({"status": 200, "mode": "generate", "body": "{\"content\": [{\"type\": \"tool_use\", \"input\": {\"steps\": []}}], \"usage\": {\"input_tokens\": 3, \"output_tokens\": 4}}"})");
    out.emplace_back(
        "readAnthropicEvent",
        R"({"data": "{\"type\": \"error\", \"error\": {\"type\": \"overloaded_error\", \"message\": \"busy\"}}"})");
    out.emplace_back(
        "anthropicRequest",
        R"({"model": "m", "mode": "generate", "messages": [{"role": "system", "content": "s"}, {"role": "user", "content": "p"}]})");
    return out;
}

// Writes the calls to a file, lets Node run the module over them, then makes the same calls in
// this process and compares the answers in order.
TEST(EngineModule, DecidesAsTheNativeEngine)
{
    const QString module = QStringLiteral(STEPWRIGHT_ENGINE_MODULE);
    ASSERT_TRUE(QFile::exists(module)) << "the engine's WebAssembly module is missing: scripts/build-wasm builds it";
    const std::vector<Call> all = calls();
    Json encoded = Json::array();
    // Base64 carries the inputs because some are not valid UTF-8, on which dump() would throw.
    // `encoded` is an array, so the two-item list is appended as one pair.
    for (const auto& [function, input] : all) {
        encoded.push_back({function, QByteArray::fromStdString(input).toBase64().toStdString()});
    }
    QTemporaryDir dir;
    QFile callsFile(dir.filePath(QStringLiteral("calls.json")));
    ASSERT_TRUE(callsFile.open(QIODevice::WriteOnly));
    callsFile.write(QByteArray::fromStdString(encoded.dump()));
    // Closing flushes the data; Node opens the file by name and must find it complete.
    callsFile.close();

    QProcess node;
    node.start(QStringLiteral(STEPWRIGHT_NODE_BINARY),
               {QStringLiteral(STEPWRIGHT_SOURCE_DIR "/tests/support/engine_module_run.mjs"),
                module,
                callsFile.fileName(),
                dir.filePath(QStringLiteral("answers.json"))});
    // The limit is in milliseconds, five minutes for the whole batch. The wait also fails when the
    // program could not be started.
    ASSERT_TRUE(node.waitForFinished(300000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    QFile answersFile(dir.filePath(QStringLiteral("answers.json")));
    ASSERT_TRUE(answersFile.open(QIODevice::ReadOnly));
    const Json answers = Json::parse(answersFile.readAll().toStdString());
    // Answers carry no names and are matched by position, so the counts must agree before the loop
    // indexes them.
    ASSERT_EQ(answers.size(), all.size());

    int refused = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string native = backend::callEngine(all[i].first, all[i].second);
        const std::string wasm =
            QByteArray::fromBase64(QByteArray::fromStdString(answers[i].get<std::string>())).toStdString();
        if (wasm != native) {
            std::size_t at = 0;
            // Finds the first differing byte. When one answer is a prefix of the other, the loop
            // stops at the shorter one's end.
            while (at < wasm.size() && at < native.size() && wasm[at] == native[at]) {
                ++at;
            }
            // Shows up to 200 bytes before the difference and 200 from it on: a difference at 1000
            // prints bytes 800 to 1199. The test against 200 keeps the unsigned subtraction from
            // wrapping.
            const std::size_t from = at < 200 ? 0 : at - 200;
            FAIL() << all[i].first << " answers differ at byte " << at << "\n native: " << native.substr(from, 400)
                   << "\n module: " << wasm.substr(from, 400) << "\n input: " << all[i].second.substr(0, 2000);
        }
        refused += native.starts_with(R"({"ok":false)") ? 1 : 0;
    }
    // Both kinds of verdict were compared, not only one.
    EXPECT_GT(refused, 100);
    // The list holds 1062 calls, so fewer than 562 may be refused and more than 500 must be
    // accepted.
    EXPECT_LT(refused, static_cast<int>(all.size()) - 500);
}

} // namespace
} // namespace sw
