// /functions/v1: `generate` (JSON, or an event stream for explanations) and `submit-feedback`.
#include "functions_api.h"

#include "core/backend/function_contract.h"
#include "core/text/json_text.h"
#include "core/xml/ecma_space.h"
#include "database.h"
#include "jwt.h"
#include "provider.h"
#include "server_context.h"
#include "tables.h"

#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

namespace sw::server {

namespace {

void answer(const std::shared_ptr<HttpExchange>& exchange, int status, std::string_view error)
{
    sendJson(exchange, status, {{"success", false}, {"error", error}});
}

// One call of a function, from its checks to its answer. The callbacks given to the provider hold
// a shared_ptr to it, while the budget timer and the socket watch hold only weak ones, so neither
// keeps a finished call alive. A non-empty _reservation means that credits are taken, a
// pending_charges row exists and the user's generation slot is held; settle ends all three
// together. Each way out of a running generation therefore goes through settle, by charge, fail or
// abandon.
class FunctionCall : public std::enable_shared_from_this<FunctionCall>
{
public:
    // The body, caller and name are kept as members because a generation goes on after handle
    // returns. The name is what follows the prefix, so "/functions/v1/generate" gives "generate";
    // the prefix itself is not checked here.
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

    // The last resort for a call dropped with its reservation still open. abandon can run here
    // because neither it nor settle uses shared_from_this, which no longer works in a destructor.
    ~FunctionCall() { abandon(); }

    /// The request ends without an answer (the client left, or the server is stopping): its reservation is
    /// refunded, or kept as the charge when streamed text already reached the client.
    void abandon()
    {
        // Empty when nothing was reserved or the outcome is already settled, so a disconnect
        // followed by the destructor settles once.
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
            // A failure before the commit leaves the pending_charges row in place for the next
            // start. Clearing the id stops the destructor from trying again, and the slot is freed
            // so that the user is not locked out until then.
            _reservation.clear();
            _room.endGeneration(_caller.userId);
        }
    }

    void run()
    {
        // The name is checked before the role, so an unknown function answers 404 to an anonymous
        // caller too.
        if (_name != QLatin1String("generate") && _name != QLatin1String("submit-feedback")) {
            sendJson(_exchange, 404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
            return;
        }
        if (_caller.role != "authenticated") {
            answer(_exchange, 401, backend::message::notAuthenticated);
            return;
        }
        _json = parseOutsideJson(std::string_view(_body.constData(), static_cast<std::size_t>(_body.size())));
        // Text that does not parse is not an object either, so it gets the same 422 as a JSON
        // array or number.
        if (!_json.is_object()) {
            answer(_exchange, 422, backend::message::notAnObject);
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
        // Moving the pointer out empties _call at once, so a repair round can store its own call
        // and a second release does nothing. The queued lambda does no work: the provider call is
        // destroyed with it, after the running callback has returned. The shared_ptr makes the
        // lambda copyable.
        if (_call) {
            QMetaObject::invokeMethod(
                _server.context(), [call = std::shared_ptr<ProviderCall>(std::move(_call))] {}, Qt::QueuedConnection);
        }
    }

    // Returns the balance, or -1 when the user has no profile, since 0 is a real balance. It also
    // loads _locale, which generate needs later for the prompt.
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

    // The checks run from the request's form to the user's project, balance, running generation
    // and interval, and only then are credits taken. Up to reserve a refusal has nothing to
    // refund. Once it has succeeded, the outcome must go through settle.
    void generate()
    {
        auto checked = backend::checkGenerateRequest(_json);
        if (const auto* refusal = std::get_if<backend::Refusal>(&checked)) {
            answer(_exchange, refusal->status, refusal->error);
            return;
        }
        _generate = std::get<backend::GenerateRequest>(std::move(checked));
        _request.mode = _generate.mode;
        _request.outputFormat = _generate.outputFormat;
        _request.prompt = _generate.prompt;
        _request.scriptXml = _generate.scriptXml;
        _cost = _generate.cost;
        _record = _generate.record;
        // A null pointer means that no project was chosen, while a pointer to JSON null means that
        // the project's schema could not be parsed. schemaJson is declared outside the block
        // because systemPrompt reads it through this pointer; the copy in _schema lasts until the
        // answer is checked.
        const Json* schema = nullptr;
        Json schemaJson;
        if (const std::optional<std::string>& projectId = _generate.projectId) {
            Statement s = _db.prepare("SELECT schema_json FROM user_projects WHERE id = ?1 AND user_id = ?2");
            s.bind(1, *projectId).bind(2, _caller.userId);
            if (!s.step()) {
                // Another user's project is never read, and not told apart from one that does not exist.
                answer(_exchange, 422, backend::message::unknownProject);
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
            answer(_exchange, 401, backend::message::notAuthenticated);
            return;
        }
        // An early refusal that uses up neither the slot nor the interval. The check that counts
        // is the condition in reserve's update, as the balance may change in between.
        if (balance < _cost) {
            answer(_exchange, 402, backend::message::noCredits);
            return;
        }
        if (!_room.beginGeneration(_caller.userId)) {
            answer(_exchange, 429, backend::message::running);
            return;
        }
        // Asked after the slot is taken, because a granted request restarts the user's interval,
        // and one refused for a running generation should not. From here to reserve a refusal must
        // free the slot by hand: with _reservation still empty, abandon would not do it.
        if (!_room.allowGeneration(_caller.userId)) {
            _room.endGeneration(_caller.userId);
            answer(_exchange, 429, backend::message::wait);
            return;
        }
        if (!reserve()) {
            _room.endGeneration(_caller.userId);
            answer(_exchange, 402, backend::message::noCredits);
            return;
        }
        _request.locale = std::string(backend::promptLocale(_locale));
        _request.systemPrompt = backend::systemPrompt(
            _generate.mode, _generate.outputFormat, schema, _request.locale, _server.config().schemaPromptChars);
        startBudget();
        if (_generate.mode == "explain") {
            if (_generate.stream) {
                explainStream();
            } else {
                explainOnce();
            }
            return;
        }
        ask();
    }

    /// The model, its repair round and a streamed explanation share one time budget; past it the call ends, nothing
    /// is charged, and the client is told so.
    void startBudget()
    {
        _budget = std::make_unique<QTimer>();
        _budget->setSingleShot(true);
        // A weak pointer, since the timer belongs to this object. The timer is not stopped after
        // an answer; if it still fires, cut finds the reservation empty and returns.
        std::weak_ptr<FunctionCall> weak = weak_from_this();
        QObject::connect(_budget.get(), &QTimer::timeout, _server.context(), [weak] {
            if (auto self = weak.lock()) {
                self->cut(backend::message::tooLong);
            }
        });
        _budget->start(static_cast<int>(_server.config().budgetMs));
    }

    /// Ends a running generation that cannot finish (out of time, or an explanation too long): not charged, the
    /// client told why.
    void cut(std::string_view why)
    {
        // Keeps the object alive to the end of the function, even if dropping the provider call
        // releases the other references.
        auto keep = shared_from_this();
        releaseCall();
        // An empty reservation means that the outcome was settled before the timer fired. With a
        // closed exchange nobody can be told, and the settling is left to abandon.
        if (_reservation.empty() || !_exchange->isOpen()) {
            return;
        }
        // Settled before the client is told, so the refund is committed when the error arrives. It
        // also empties _reservation, so a later disconnect cannot turn streamed text into a
        // charge.
        fail(_lastAnswer);
        // A started stream has already given status 200, so the reason can only follow as an
        // event.
        if (_exchange->isStreaming()) {
            _exchange->write(event({{"type", "error"}, {"error", why}}));
            _exchange->end();
        } else {
            answer(_exchange, 500, why);
        }
    }

    // Runs once for the first answer and at most once more for the repair, with _request.repair
    // then set. The second round watches the socket again, which is harmless because abandon
    // settles only once.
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
            // The socket is the context object, so the connection ends with it. The locked pointer
            // keeps this object alive across both calls; abandon decides by _delivered between
            // refund and charge.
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
        // The client has gone, so nothing is charged or sent here; abandon settles the reservation
        // on the disconnect or in the destructor.
        if (!_exchange->isOpen()) {
            return;
        }
        if (a.error) {
            // Tokens add up over both rounds: 900 for the first answer and 400 for the repair are
            // stored as 1300. If the repair round itself fails, the row keeps the step list of the
            // first round.
            _tokens += a.tokensUsed;
            fail(_lastAnswer);
            answer(_exchange, 500, *a.error);
            return;
        }
        _tokens += a.tokensUsed;
        _lastAnswer = a.json;
        backend::AnswerVerdict verdict = backend::checkAnswer(a.json, _schema);
        // Without XML the answer is unusable. The first time the model gets its own answer back
        // with the error; the second time the generation fails, so the provider is asked at most
        // twice.
        if (!verdict.xml) {
            if (!_repaired) {
                // One repair round with the exact reason.
                _repaired = true;
                _request.repair = backend::repairOf(a.json, verdict.error);
                ask();
                return;
            }
            fail(a.json);
            answer(_exchange, 500, std::string(backend::message::unusable) + verdict.error);
            return;
        }
        // The charge is committed before the answer goes out, and it also sets _generationId,
        // which the body below reads.
        const long long remaining = charge(a.json, *verdict.xml, std::nullopt);
        sendJson(_exchange,
                 200,
                 {{"success", true},
                  {"json", a.json},
                  {"generationId", _generationId},
                  {"creditsRemaining", remaining},
                  {"lintWarnings", verdict.lintWarnings},
                  {"findings", findingsJson(verdict.findings)}});
    }

    /// Why an explanation the model finished cannot be delivered, if it cannot.
    static std::optional<std::string_view> explanationProblem(const std::string& text)
    {
        // The limit counts bytes, not characters, and exactly the limit still passes, as it does
        // for the pieces of a stream. Text of nothing but white space counts as empty.
        if (text.size() > backend::kMaxExplanationBytes) {
            return backend::message::explanationTooLong;
        }
        if (trimEcmaSpace(text).empty()) {
            return backend::message::emptyExplanation;
        }
        return std::nullopt;
    }

    // Asks once, without a repair round, so the token count is assigned rather than added. The
    // text is stored as an object with a "text" key, and the answer has the same two lists as a
    // step answer, left empty.
    void explainOnce()
    {
        auto self = shared_from_this();
        _call = _room.provider().complete(_request, [self](ProviderAnswer a) {
            self->releaseCall();
            if (!self->_exchange->isOpen()) {
                return;
            }
            self->_tokens = a.tokensUsed;
            const std::optional<std::string_view> problem =
                a.error ? std::optional<std::string_view>(*a.error) : explanationProblem(a.text);
            if (problem) {
                self->fail(std::nullopt);
                answer(self->_exchange, 500, *problem);
                return;
            }
            const long long remaining = self->charge(std::nullopt, std::nullopt, a.text);
            sendJson(self->_exchange,
                     200,
                     {{"success", true},
                      {"text", a.text},
                      {"generationId", self->_generationId},
                      {"creditsRemaining", remaining},
                      {"lintWarnings", Json::array()},
                      {"findings", Json::array()}});
        });
        watchClient();
    }

    static QByteArray event(const Json& data)
    {
        // A blank line ends an event in the stream. The JSON stays on one line, with line breaks
        // inside the text escaped, so a piece containing a blank line cannot end its event early.
        // Invalid UTF-8 is replaced, because dump would otherwise throw.
        return "data: " + QByteArray::fromStdString(data.dump(-1, ' ', false, Json::error_handler_t::replace)) + "\n\n";
    }

    // The stream opens before the model is asked, so from here on failures travel as error events
    // and not as a status. It ends with either a "done" or an "error" event while the client is
    // still there.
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
                // An empty piece is skipped so that it cannot set _delivered, which would charge a
                // client that leaves before receiving any text.
                if (!self->_exchange->isOpen() || piece.empty()) {
                    return;
                }
                // Checked before the write, so the text sent never exceeds the limit. With a limit
                // of 100 bytes and 90 sent, a piece of 10 passes and one of 11 ends the
                // generation.
                if (self->_streamed.size() + piece.size() > backend::kMaxExplanationBytes) {
                    self->releaseCall();
                    self->cut(backend::message::explanationTooLong);
                    return;
                }
                self->_exchange->write(event({{"type", "text_delta"}, {"text", piece}}));
                // From the first piece sent, the reservation is the charge: the reader has the text.
                self->_delivered = true;
                self->_streamed += piece;
            },
            [self](ProviderAnswer a) {
                self->releaseCall();
                if (!self->_exchange->isOpen()) {
                    return; // the client left: nothing is charged
                }
                self->_tokens = a.tokensUsed;
                // The pieces actually sent are judged and stored, not the text of the final
                // answer, so the row matches what the client read.
                const std::optional<std::string_view> problem =
                    a.error ? std::optional<std::string_view>(*a.error) : explanationProblem(self->_streamed);
                if (problem) {
                    // The explanation did not come to its end: nothing is charged, even for the text sent.
                    self->fail(std::nullopt);
                    self->_exchange->write(event({{"type", "error"}, {"error", *problem}}));
                    self->_exchange->end();
                    return;
                }
                // Charged before the "done" event, which carries the new balance and the id of the
                // stored row.
                const long long remaining = self->charge(std::nullopt, std::nullopt, self->_streamed);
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
        // Check and subtraction are one statement, so the balance cannot go below zero. With a
        // price of 2, a balance of 3 becomes 1 and one row changes; a balance of 1 matches no row,
        // and returning false rolls the transaction back.
        _db.prepare("UPDATE profiles SET credits = credits - ?1 WHERE id = ?2 AND credits >= ?1")
            .bind(1, static_cast<std::int64_t>(_cost))
            .bind(2, _caller.userId)
            .run();
        // Must be read before the INSERT below, which would replace the count with its own.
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
        // Set only after the commit, so an exception before it leaves no id and abandon cannot
        // refund credits that were never taken.
        _reservation = id;
        _server.profileChanged(_caller.userId);
        return true;
    }

    /// Gives the reserved credits back (inside settle's transaction).
    void refund()
    {
        // Adds the price instead of restoring the old balance, which may have changed meanwhile: 5
        // minus 2 is 3, a feedback reward makes it 4, and the refund gives 6.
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
        // Each stored outcome gets a new id, kept in _generationId for the answer, so this has to
        // run before the answer is built. A missing XML or JSON is stored as NULL.
        _generationId = randomUuid();
        _db.prepare(
               "INSERT INTO generations (id, user_id, prompt, type, output_xml, output_json, tokens_used, success, "
               "created_at, credits_charged) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
            .bind(1, _generationId)
            .bind(2, _caller.userId)
            .bind(3, _record)
            .bind(4, _generate.recordType)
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
        // The outcome and the removal of the pending row commit together. Apart, a stop between
        // them could leave a settled generation that is refunded again at the next start. If the
        // work throws, both roll back and _reservation stays set, so abandon can still settle it.
        Database::Transaction transaction(_db);
        work();
        _db.prepare("DELETE FROM pending_charges WHERE id = ?1").bind(1, _reservation).run();
        transaction.commit();
        // The state in memory follows only after the commit: the slot opens for the next
        // generation, and the profile is announced with the balance already final.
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
            // The right-hand sides see the row as it was before the update, so the CASE still
            // compares the old usage_month. A count of 7 becomes 8 in the same month and 1 in a
            // new one.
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
            // The price was already taken by reserve, so the balance is read and not reduced
            // again: 10 credits with a price of 2 were 8 from the start of the generation and
            // remain 8.
            Statement s = _db.prepare("SELECT credits FROM profiles WHERE id = ?1");
            s.bind(1, _caller.userId);
            s.step();
            remaining = s.integer(0);
        });
        return remaining;
    }

    void submitFeedback()
    {
        auto checked = backend::checkFeedbackRequest(_json);
        if (const auto* refusal = std::get_if<backend::Refusal>(&checked)) {
            answer(_exchange, refusal->status, refusal->error);
            return;
        }
        const backend::FeedbackRequest request = std::get<backend::FeedbackRequest>(std::move(checked));
        const std::string& id = request.generationId;
        // Opened before the row is read, so two submissions for one generation cannot both find it
        // unrewarded. The early return below rolls back without having changed anything.
        Database::Transaction transaction(_db);
        Statement s = _db.prepare(
            "SELECT feedback_rewarded, success, credits_charged FROM generations WHERE id = ?1 AND user_id = ?2");
        s.bind(1, id).bind(2, _caller.userId);
        // A generation of another user gets the same 404 as one that does not exist.
        if (!s.step()) {
            answer(_exchange, 404, backend::message::generationNotFound);
            return;
        }
        // Only a generation the backend delivered and charged for can earn a credit, once.
        const bool earns = backend::feedbackEarnsCredit(request, s.integer(0) != 0, s.integer(1) != 0, s.integer(2));
        // The feedback is stored whether or not it earns a credit, and a later submission
        // overwrites the earlier one.
        _db.prepare("UPDATE generations SET feedback = ?1, feedback_category = ?2, corrected_xml = ?3, "
                    "feedback_notes = ?4 WHERE id = ?5")
            .bind(1, request.feedback)
            .bind(2, request.category)
            .bind(3, request.correctedXml)
            .bind(4, request.notes)
            .bind(5, id)
            .run();
        Json body = {{"success", true}};
        if (earns) {
            // Within this month's limit of rewards for the account.
            const std::string month = utcMonth();
            // The limit is part of the update's condition. With a limit of 3, a count of 2 in the
            // same month becomes 3 and one of 3 matches no row; a count from another month is
            // taken as 0 and restarts at 1.
            _db.prepare("UPDATE profiles SET credits = credits + 1, pending_feedback_rewards = "
                        "pending_feedback_rewards + 1, feedback_credits_earned = feedback_credits_earned + 1, "
                        "rewards_in_month = CASE WHEN reward_month = ?2 THEN rewards_in_month + 1 ELSE 1 END, "
                        "reward_month = ?2 WHERE id = ?1 AND "
                        "(CASE WHEN reward_month = ?2 THEN rewards_in_month ELSE 0 END) < ?3")
                .bind(1, _caller.userId)
                .bind(2, month)
                .bind(3, static_cast<std::int64_t>(_server.config().feedbackRewardsPerMonth))
                .run();
            // The generation is marked as rewarded only when the credit was really given. Past the
            // monthly limit the feedback is still saved, and feedback_rewarded keeps its value.
            if (_db.changes() == 1) {
                _db.prepare("UPDATE generations SET feedback_rewarded = 1 WHERE id = ?1").bind(1, id).run();
                Statement c = _db.prepare("SELECT credits FROM profiles WHERE id = ?1");
                c.bind(1, _caller.userId);
                if (c.step()) {
                    body["creditsRemaining"] = c.integer(0);
                }
            }
        }
        transaction.commit();
        // The key is present only after a reward, so it also tells whether the balance changed.
        // The announcement waits for the commit.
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
    backend::GenerateRequest _generate;
    ProviderRequest _request;
    // Let go through releaseCall and not reset directly, since its own callback may be running.
    std::unique_ptr<ProviderCall> _call;
    std::unique_ptr<QTimer> _budget;
    std::optional<Json> _lastAnswer; ///< the model's last step list, stored with a failure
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
    // allowGeneration measures its times from here, so the intervals do not carry over a restart.
    _clock.start();
}

// Defined here, where Provider is a complete type, as the unique_ptr needs to delete it.
FunctionsApi::~FunctionsApi() = default;

void FunctionsApi::handle(const HttpRequest& request,
                          const std::shared_ptr<HttpExchange>& exchange,
                          const Caller& caller)
{
    // The call must be owned by a shared_ptr for shared_from_this to work. This temporary one goes
    // when run returns, so a call refused at once ends here, and a generation lives on through the
    // provider's callbacks.
    std::make_shared<FunctionCall>(_server, *this, request, exchange, caller)->run();
}

bool FunctionsApi::allowGeneration(const std::string& userId)
{
    const qint64 t = _clock.elapsed();
    const auto it = _lastGeneration.find(userId);
    // With an interval of 5000 ms and the last generation at 10000, a request at 12000 is refused
    // and one at 15000 is allowed. A refusal leaves the recorded time alone, so repeated tries do
    // not prolong the wait. A user without an entry passes.
    if (it != _lastGeneration.end() && t - it->second < _server.config().minIntervalMs) {
        return false;
    }
    _lastGeneration[userId] = t;
    return true;
}

} // namespace sw::server
