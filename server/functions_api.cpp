// /functions/v1: `generate` (JSON, or an event stream for explanations) and `submit-feedback`.
#include "functions_api.h"

#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/steps/generated_json.h"
#include "core/steps/step_registry.h"
#include "core/text/credit_estimate.h"
#include "core/text/json_text.h"
#include "core/text/utf16.h"
#include "core/xml/fm_xml_inspector.h"
#include "core/xml/xml_validator.h"
#include "database.h"
#include "jwt.h"
#include "provider.h"
#include "server_context.h"
#include "tables.h"

#include <QTcpSocket>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

namespace sw::server {

namespace {

constexpr std::size_t kMaxPromptChars = 20000;
constexpr std::size_t kMaxScriptBytes = 5 * 1024 * 1024;

void answer(const std::shared_ptr<HttpExchange>& exchange, int status, const std::string& error)
{
    sendJson(exchange, status, {{"success", false}, {"error", error}});
}

std::optional<std::string> textMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

/// What the checks find in a generated step list, one line each: the linter's rules, and with a project's schema
/// the names the project does not hold.
std::vector<std::string> lintWarnings(const Json& json, const Json& schema)
{
    std::vector<Finding> findings = ScriptLinter::lint(json);
    if (schema.is_object()) {
        const std::vector<Finding> references = ReferenceChecker(schema).checkStepList(json);
        findings.insert(findings.end(), references.begin(), references.end());
    }
    std::vector<std::string> warnings;
    for (const Finding& f : findings) {
        warnings.push_back(f.where.empty() ? f.message : f.message + " (" + f.where + ")");
    }
    return warnings;
}

/// The engine's verdict on a step list: the XML, or the exact reason it cannot be used.
struct Checked
{
    std::optional<std::string> xml;
    std::string error;
};

Checked check(const Json& json)
{
    if (!json.is_object()) {
        return {std::nullopt,
                "(top level): expected object, got " + std::string(json.is_string() ? "text" : "another value")};
    }
    try {
        FmXmlConverter converter(false);
        ConvertedSnippet snippet = convertGeneratedJson(json, converter);
        const ValidationResult validation = XmlValidator().validate(snippet.xml);
        if (!validation.isValid) {
            return {std::nullopt, validationMessage(validation)};
        }
        return {std::move(snippet.xml), {}};
    } catch (const ConversionError& e) {
        return {std::nullopt, e.what()};
    }
}

class FunctionCall : public std::enable_shared_from_this<FunctionCall>
{
public:
    FunctionCall(ServerContext& server,
                 FunctionsApi& room,
                 const HttpRequest& request,
                 const std::shared_ptr<HttpExchange>& exchange,
                 const Caller& caller)
        : _server(server)
        , _room(room)
        , _db(server.database())
        , _body(request.body)
        , _exchange(exchange)
        , _caller(caller)
        , _name(request.path.mid(QStringLiteral("/functions/v1/").size()))
    {}

    ~FunctionCall() { abandon(); }

    /// The request ends without an answer (the client left, or the server is stopping): its reservation is
    /// refunded, or kept as the charge when streamed text already reached the client.
    void abandon()
    {
        if (_reservation.empty()) {
            return;
        }
        try {
            settle([&] {
                if (_delivered) {
                    // Text was sent before the client left: that is paid for.
                    store(false, Json{{"text", _streamed}}, std::nullopt, _tokens, _cost);
                } else {
                    refund();
                }
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stepwright-server: a reservation could not be settled: %s\n", e.what());
            _reservation.clear();
            _room.endGeneration(_caller.userId);
        }
    }

    void run()
    {
        if (_name != QLatin1String("generate") && _name != QLatin1String("submit-feedback")) {
            sendJson(_exchange, 404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
            return;
        }
        if (_caller.role != "authenticated") {
            answer(_exchange, 401, "Not authenticated");
            return;
        }
        _json = parseOutsideJson(std::string_view(_body.constData(), static_cast<std::size_t>(_body.size())));
        if (!_json.is_object()) {
            answer(_exchange, 422, "The request body must be a JSON object.");
            return;
        }
        if (_name == QLatin1String("generate")) {
            generate();
        } else {
            submitFeedback();
        }
    }

private:
    /// Ends the provider call after the current event: its callback may be what runs now.
    void releaseCall()
    {
        if (_call) {
            QMetaObject::invokeMethod(
                _server.context(), [call = std::shared_ptr<ProviderCall>(std::move(_call))] {}, Qt::QueuedConnection);
        }
    }

    long long credits()
    {
        Statement s = _db.prepare("SELECT credits, locale FROM profiles WHERE id = ?1");
        s.bind(1, _caller.userId);
        if (!s.step()) {
            return -1;
        }
        _locale = s.text(1);
        return s.integer(0);
    }

    void generate()
    {
        const std::string mode = textMember(_json, "mode").value_or("generate");
        const std::string format = textMember(_json, "outputFormat").value_or("steps");
        if (mode != "generate" && mode != "improve" && mode != "explain") {
            answer(_exchange, 422, "Unknown mode \"" + mode + "\".");
            return;
        }
        if (format != "steps" && format != "scripts" && format != "customFunction") {
            answer(_exchange, 422, "Unknown output format \"" + format + "\".");
            return;
        }
        for (const char* key : {"prompt", "scriptXml", "projectId"}) {
            if (_json.contains(key) && !_json[key].is_string() && !_json[key].is_null()) {
                answer(_exchange, 422, std::string("\"") + key + "\" must be text.");
                return;
            }
        }
        _request.mode = mode;
        _request.outputFormat = format;
        _request.prompt = textMember(_json, "prompt").value_or("");
        _request.scriptXml = textMember(_json, "scriptXml").value_or("");
        if (mode != "explain" && _request.prompt.find_first_not_of(" \t\r\n") == std::string::npos) {
            answer(_exchange, 422, "A prompt is required.");
            return;
        }
        if (mode == "explain" && _request.scriptXml.empty()) {
            answer(_exchange, 422, "An explanation needs the script (scriptXml).");
            return;
        }
        if (utf16Length(_request.prompt) > kMaxPromptChars) {
            answer(_exchange, 422, "The prompt is longer than 20,000 characters.");
            return;
        }
        if (_request.scriptXml.size() > kMaxScriptBytes) {
            answer(_exchange, 422, "The script is larger than 5 MB.");
            return;
        }
        // The one price, whatever the client estimated: its estimate only serves its own check before sending.
        _cost = generationCost(mode, _request.scriptXml);
        const Json* schema = nullptr;
        Json schemaJson;
        if (const std::optional<std::string> projectId = textMember(_json, "projectId")) {
            Statement s = _db.prepare("SELECT schema_json FROM user_projects WHERE id = ?1 AND user_id = ?2");
            s.bind(1, *projectId).bind(2, _caller.userId);
            if (!s.step()) {
                // Another user's project is never read, and not told apart from one that does not exist.
                answer(_exchange, 422, "Unknown project.");
                return;
            }
            schemaJson = parseOutsideJson(s.text(0));
            if (schemaJson.is_discarded()) {
                schemaJson = nullptr;
            }
            schema = &schemaJson;
            _schema = schemaJson;
        }
        const long long balance = credits();
        if (balance < 0) {
            answer(_exchange, 401, "Not authenticated");
            return;
        }
        if (balance < _cost) {
            answer(_exchange, 402, "No credits remaining. Purchase more to continue.");
            return;
        }
        if (!_room.beginGeneration(_caller.userId)) {
            answer(_exchange, 429, "A generation is already running.");
            return;
        }
        if (!_room.allowGeneration(_caller.userId)) {
            _room.endGeneration(_caller.userId);
            answer(_exchange, 429, "Please wait a few seconds before generating again.");
            return;
        }
        if (!reserve()) {
            _room.endGeneration(_caller.userId);
            answer(_exchange, 402, "No credits remaining. Purchase more to continue.");
            return;
        }
        _request.locale = _locale == "es" ? "es" : "en";
        _request.systemPrompt =
            buildSystemPrompt(mode, format, schema, _request.locale, _server.config().schemaPromptChars);
        if (mode == "explain") {
            _record = "Explain: " + FmXmlInspector::inspect(_request.scriptXml).scriptName.value_or("script");
            if (_json.value("stream", false) == true) {
                explainStream();
            } else {
                explainOnce();
            }
            return;
        }
        _record = _request.prompt;
        ask();
    }

    void ask()
    {
        auto self = shared_from_this();
        _call = _room.provider().complete(_request, [self](ProviderAnswer a) { self->answered(std::move(a)); });
        watchClient();
    }

    /// A client that leaves is not charged; the provider call ends with it.
    void watchClient()
    {
        if (QTcpSocket* socket = _exchange->socket()) {
            std::weak_ptr<FunctionCall> weak = weak_from_this();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak] {
                if (auto self = weak.lock()) {
                    self->abandon();
                    self->releaseCall();
                }
            });
        }
    }

    void answered(ProviderAnswer a)
    {
        auto keep = shared_from_this();
        releaseCall();
        if (!_exchange->isOpen()) {
            return;
        }
        if (a.error) {
            _tokens += a.tokensUsed;
            fail(std::nullopt);
            answer(_exchange, 500, *a.error);
            return;
        }
        _tokens += a.tokensUsed;
        const Checked checked = check(a.json);
        if (!checked.xml) {
            if (!_repaired) {
                // One repair round with the exact reason.
                _repaired = true;
                _request.repair =
                    std::make_pair(a.json.is_string() ? a.json.get<std::string>() : a.json.dump(), checked.error);
                ask();
                return;
            }
            fail(a.json);
            answer(_exchange, 500, "The generated script could not be used: " + checked.error);
            return;
        }
        const long long remaining = charge(a.json, *checked.xml, std::nullopt);
        Json warnings = Json::array();
        for (const std::string& w : lintWarnings(a.json, _schema)) {
            warnings.push_back(w);
        }
        sendJson(_exchange,
                 200,
                 {{"success", true},
                  {"json", a.json},
                  {"generationId", _generationId},
                  {"creditsRemaining", remaining},
                  {"lintWarnings", warnings}});
    }

    void explainOnce()
    {
        auto self = shared_from_this();
        _call = _room.provider().complete(_request, [self](ProviderAnswer a) {
            self->releaseCall();
            if (!self->_exchange->isOpen()) {
                return;
            }
            self->_tokens = a.tokensUsed;
            if (a.error) {
                self->fail(std::nullopt);
                answer(self->_exchange, 500, *a.error);
                return;
            }
            const long long remaining = self->charge(std::nullopt, std::nullopt, a.text);
            sendJson(self->_exchange,
                     200,
                     {{"success", true},
                      {"text", a.text},
                      {"generationId", self->_generationId},
                      {"creditsRemaining", remaining},
                      {"lintWarnings", Json::array()}});
        });
        watchClient();
    }

    static QByteArray event(const Json& data)
    {
        return "data: " + QByteArray::fromStdString(data.dump(-1, ' ', false, Json::error_handler_t::replace)) + "\n\n";
    }

    void explainStream()
    {
        _exchange->startStream(200,
                               {{"Content-Type", "text/event-stream; charset=utf-8"},
                                {"Cache-Control", "no-cache"},
                                {"Access-Control-Allow-Origin", "*"}});
        auto self = shared_from_this();
        _call = _room.provider().stream(
            _request,
            [self](const std::string& piece) {
                if (!self->_exchange->isOpen() || piece.empty()) {
                    return;
                }
                self->_exchange->write(event({{"type", "text_delta"}, {"text", piece}}));
                // From the first piece sent, the reservation is the charge: the reader has the text.
                self->_delivered = true;
                if (self->_streamed.size() < kMaxScriptBytes) {
                    self->_streamed += piece;
                }
            },
            [self](ProviderAnswer a) {
                self->releaseCall();
                if (!self->_exchange->isOpen()) {
                    return; // the client left: nothing is charged
                }
                self->_tokens = a.tokensUsed;
                if (a.error) {
                    // The explanation did not come to its end: nothing is charged, even for the text sent.
                    self->fail(std::nullopt);
                    self->_exchange->write(event({{"type", "error"}, {"error", *a.error}}));
                    self->_exchange->end();
                    return;
                }
                const long long remaining = self->charge(std::nullopt, std::nullopt, a.text);
                self->_exchange->write(
                    event({{"type", "done"}, {"creditsRemaining", remaining}, {"generationId", self->_generationId}}));
                self->_exchange->end();
            });
        watchClient();
    }

    /// Takes the request's price from the balance before the model is asked, in one conditional update, and
    /// records the reservation so that a server that stops meanwhile gives it back at its next start.
    bool reserve()
    {
        Database::Transaction transaction(_db);
        _db.prepare("UPDATE profiles SET credits = credits - ?1 WHERE id = ?2 AND credits >= ?1")
            .bind(1, static_cast<std::int64_t>(_cost))
            .bind(2, _caller.userId)
            .run();
        if (_db.changes() != 1) {
            return false;
        }
        const std::string id = randomUuid();
        _db.prepare("INSERT INTO pending_charges (id, user_id, credits, created_at) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, id)
            .bind(2, _caller.userId)
            .bind(3, static_cast<std::int64_t>(_cost))
            .bind(4, timestamp())
            .run();
        transaction.commit();
        _reservation = id;
        _server.profileChanged(_caller.userId);
        return true;
    }

    /// Gives the reserved credits back (inside settle's transaction).
    void refund()
    {
        _db.prepare("UPDATE profiles SET credits = credits + ?1 WHERE id = ?2")
            .bind(1, static_cast<std::int64_t>(_cost))
            .bind(2, _caller.userId)
            .run();
    }

    /// Stores the generation row; `charged` is what the user paid for it.
    void store(bool success,
               const std::optional<Json>& json,
               const std::optional<std::string>& xml,
               long long tokens,
               long long charged)
    {
        _generationId = randomUuid();
        _db.prepare(
               "INSERT INTO generations (id, user_id, prompt, type, output_xml, output_json, tokens_used, success, "
               "created_at, credits_charged) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
            .bind(1, _generationId)
            .bind(2, _caller.userId)
            .bind(3, _record)
            .bind(4, _request.mode == "explain" ? std::string("explain") : _request.outputFormat)
            .bind(5, xml)
            .bind(6, json ? std::optional(json->dump(-1, ' ', false, Json::error_handler_t::replace)) : std::nullopt)
            .bind(7, static_cast<std::int64_t>(tokens))
            .bind(8, static_cast<std::int64_t>(success ? 1 : 0))
            .bind(9, timestamp())
            .bind(10, static_cast<std::int64_t>(charged))
            .run();
    }

    /// Ends the reservation: in one transaction, the stored outcome with the refund or the charge.
    void settle(const std::function<void()>& work)
    {
        Database::Transaction transaction(_db);
        work();
        _db.prepare("DELETE FROM pending_charges WHERE id = ?1").bind(1, _reservation).run();
        transaction.commit();
        _reservation.clear();
        _room.endGeneration(_caller.userId);
        _server.profileChanged(_caller.userId);
    }

    /// A failed generation is stored and its reservation refunded in the same transaction.
    void fail(const std::optional<Json>& json)
    {
        settle([&] {
            store(false, json, std::nullopt, _tokens, 0);
            refund();
        });
    }

    /// A delivered generation keeps its reservation as the charge, counts in this month's usage and is stored;
    /// the balance after it.
    long long charge(const std::optional<Json>& json,
                     const std::optional<std::string>& xml,
                     const std::optional<std::string>& text)
    {
        long long remaining = 0;
        settle([&] {
            const std::string month = utcMonth();
            _db.prepare("UPDATE profiles SET generations_this_month = CASE WHEN usage_month = ?1 "
                        "THEN generations_this_month + 1 ELSE 1 END, usage_month = ?1 WHERE id = ?2")
                .bind(1, month)
                .bind(2, _caller.userId)
                .run();
            std::optional<Json> output = json;
            if (text) {
                output = Json{{"text", *text}};
            }
            store(true, output, xml, _tokens, _cost);
            Statement s = _db.prepare("SELECT credits FROM profiles WHERE id = ?1");
            s.bind(1, _caller.userId);
            s.step();
            remaining = s.integer(0);
        });
        return remaining;
    }

    void submitFeedback()
    {
        const std::optional<std::string> id = textMember(_json, "generationId");
        const std::optional<std::string> feedback = textMember(_json, "feedback");
        if (!id || !feedback || (*feedback != "good" && *feedback != "bad")) {
            answer(_exchange, 422, "generationId and feedback (good or bad) are required.");
            return;
        }
        const std::optional<std::string> category = textMember(_json, "feedbackCategory");
        if (category && !isFeedbackCategory(*category)) {
            answer(_exchange, 422, "Unknown feedback category \"" + *category + "\".");
            return;
        }
        const std::optional<std::string> corrected = textMember(_json, "correctedXml");
        const std::optional<std::string> notes = textMember(_json, "feedbackNotes");
        if ((corrected && corrected->size() > kMaxScriptBytes) || (notes && utf16Length(*notes) > kMaxPromptChars)) {
            answer(_exchange, 422, "The feedback is too long.");
            return;
        }
        Database::Transaction transaction(_db);
        Statement s = _db.prepare(
            "SELECT feedback_rewarded, success, credits_charged FROM generations WHERE id = ?1 AND user_id = ?2");
        s.bind(1, *id).bind(2, _caller.userId);
        if (!s.step()) {
            answer(_exchange, 404, "Generation not found.");
            return;
        }
        // Only a generation the backend delivered and charged for can earn a credit, once.
        const bool rewardable = s.integer(0) == 0 && s.integer(1) != 0 && s.integer(2) > 0;
        _db.prepare("UPDATE generations SET feedback = ?1, feedback_category = ?2, corrected_xml = ?3, "
                    "feedback_notes = ?4 WHERE id = ?5")
            .bind(1, *feedback)
            .bind(2, category)
            .bind(3, corrected)
            .bind(4, notes)
            .bind(5, *id)
            .run();
        Json body = {{"success", true}};
        if (rewardable && isDetailedFeedback(category.has_value(), notes.value_or(""))) {
            // Within this month's limit of rewards for the account.
            const std::string month = utcMonth();
            _db.prepare("UPDATE profiles SET credits = credits + 1, pending_feedback_rewards = "
                        "pending_feedback_rewards + 1, feedback_credits_earned = feedback_credits_earned + 1, "
                        "rewards_in_month = CASE WHEN reward_month = ?2 THEN rewards_in_month + 1 ELSE 1 END, "
                        "reward_month = ?2 WHERE id = ?1 AND "
                        "(CASE WHEN reward_month = ?2 THEN rewards_in_month ELSE 0 END) < ?3")
                .bind(1, _caller.userId)
                .bind(2, month)
                .bind(3, static_cast<std::int64_t>(_server.config().feedbackRewardsPerMonth))
                .run();
            if (_db.changes() == 1) {
                _db.prepare("UPDATE generations SET feedback_rewarded = 1 WHERE id = ?1").bind(1, *id).run();
                Statement c = _db.prepare("SELECT credits FROM profiles WHERE id = ?1");
                c.bind(1, _caller.userId);
                if (c.step()) {
                    body["creditsRemaining"] = c.integer(0);
                }
            }
        }
        transaction.commit();
        if (body.contains("creditsRemaining")) {
            _server.profileChanged(_caller.userId);
        }
        sendJson(_exchange, 200, body);
    }

    ServerContext& _server;
    FunctionsApi& _room;
    Database& _db;
    QByteArray _body;
    std::shared_ptr<HttpExchange> _exchange;
    Caller _caller;
    QString _name;
    Json _json;
    Json _schema; ///< the selected project's schema, for the checks of the answer
    ProviderRequest _request;
    std::unique_ptr<ProviderCall> _call;
    std::string _locale = "en";
    std::string _record;
    std::string _generationId;
    long long _cost = 1;
    long long _tokens = 0;
    bool _repaired = false;
    std::string _reservation; ///< the pending charge while a generation runs
    bool _delivered = false;  ///< a streamed explanation sent its first piece
    std::string _streamed;    ///< what was sent of it
};

} // namespace

FunctionsApi::FunctionsApi(ServerContext& server, std::unique_ptr<Provider> provider)
    : _server(server)
    , _provider(std::move(provider))
{
    _clock.start();
}

FunctionsApi::~FunctionsApi() = default;

void FunctionsApi::handle(const HttpRequest& request,
                          const std::shared_ptr<HttpExchange>& exchange,
                          const Caller& caller)
{
    std::make_shared<FunctionCall>(_server, *this, request, exchange, caller)->run();
}

bool FunctionsApi::allowGeneration(const std::string& userId)
{
    const qint64 t = _clock.elapsed();
    const auto it = _lastGeneration.find(userId);
    if (it != _lastGeneration.end() && t - it->second < _server.config().minIntervalMs) {
        return false;
    }
    _lastGeneration[userId] = t;
    return true;
}

} // namespace sw::server
