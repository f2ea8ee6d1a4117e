/*
 * Talks to the backend's REST, auth and function endpoints and holds the signed-in session. Plain
 * requests go through send(), which asks freshSession() for a usable token when it acts for the
 * user; invokeStream() runs its own request so that the body can be handed out piece by piece.
 * State changes pass through setSession(), which queues the store write and announces the new
 * state. The methods are coroutines, so the client may be destroyed while one is suspended; those
 * that touch members afterwards hold a QPointer and check it on waking.
 */
#include "supabase/supabase_client.h"

#include "core/text/json_text.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace sw::supabase {

namespace {

long long nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

/// A session is refreshed this long before it expires.
constexpr long long kRefreshMarginSeconds = 60;

// A missing key and a value that is not a string both give an empty string, which lets errorOf()
// move on to its next key.
std::string textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json parse(const QByteArray& body)
{
    return parseOutsideJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

bool isCancelled(const std::shared_ptr<CancelToken>& cancel)
{
    return cancel && cancel->isCancelled();
}

SupabaseError cancelledError()
{
    return SupabaseError(0, "cancelled", "The request was cancelled");
}

// Invalid UTF-8 is written as replacement characters; with the default handler dump() would throw.
QByteArray dump(const Json& json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Built outside the coroutines: GCC 12 mis-compiles braced lists of string literals inside co_await expressions.
using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

Headers authHeaders()
{
    return {{QByteArrayLiteral("X-Supabase-Api-Version"), QByteArrayLiteral("2024-01-01")}};
}

Headers restHeaders()
{
    return {{QByteArrayLiteral("Content-Profile"), QByteArrayLiteral("public")}};
}

QByteArray credentials(const std::string& email, const std::string& password)
{
    return dump(Json{{"email", email}, {"password", password}});
}

QByteArray signUpBody(const std::string& email, const std::string& password, const Json& metadata)
{
    return dump(Json{{"email", email}, {"password", password}, {"data", metadata}});
}

QByteArray passwordBody(const std::string& password)
{
    return dump(Json{{"password", password}});
}

QByteArray emailBody(const std::string& email)
{
    return dump(Json{{"email", email}});
}

QByteArray refreshBody(const std::string& token)
{
    return dump(Json{{"refresh_token", token}});
}

} // namespace

// Builds the error from whatever the server sent. {"error_code":"x","msg":"y"} gives code "x" and
// message "y"; an empty body with status 502 gives "HTTP 502"; a body without a known message
// field is quoted up to 500 bytes. The full body is passed along in each case.
SupabaseError errorOf(int status, const QByteArray& body)
{
    const Json json = parse(body);
    std::string code;
    std::string message;
    // error_code is tried before code, and both must be strings, so a numeric code is not taken as
    // the error's code.
    if (json.is_object()) {
        // The auth service's shapes ("code"/"message" or "error_code"/"msg"), PostgREST's, and OAuth's.
        if (json.contains("error_code") && json["error_code"].is_string()) {
            code = json["error_code"].get<std::string>();
        } else if (json.contains("code") && json["code"].is_string()) {
            code = json["code"].get<std::string>();
        }
        // The first key with text wins. The OAuth shape has a short identifier in "error" and the
        // sentence in "error_description", so "error" comes last.
        for (const char* key : {"msg", "message", "error_description", "error"}) {
            message = textOf(json, key);
            if (!message.empty()) {
                break;
            }
        }
    }
    if (message.empty()) {
        message = body.isEmpty() ? "HTTP " + std::to_string(status) : body.left(500).toStdString();
    }
    return SupabaseError(status, code, message, body.toStdString());
}

// ---- queries ----

QueryBuilder::QueryBuilder(SupabaseClient& client, std::string table)
    : _client(client)
    , _table(std::move(table))
{}

QueryBuilder& QueryBuilder::select(std::string columns)
{
    _query.emplace_back("select", std::move(columns));
    // For a write this also asks for the affected rows back: executeText() turns it into the
    // Prefer header.
    _returning = true;
    return *this;
}

QueryBuilder& QueryBuilder::eq(const std::string& column, const std::string& value)
{
    // PostgREST filter syntax: eq("id", "5") becomes id=eq.5. Further calls add further
    // conditions, and all must hold.
    _query.emplace_back(column, "eq." + value);
    return *this;
}

QueryBuilder& QueryBuilder::order(const std::string& column, bool ascending, bool nullsFirst)
{
    // order("created", false, false) becomes order=created.desc.nullslast.
    _query.emplace_back("order", column + (ascending ? ".asc" : ".desc") + (nullsFirst ? ".nullsfirst" : ".nullslast"));
    return *this;
}

QueryBuilder& QueryBuilder::limit(long long count)
{
    _query.emplace_back("limit", std::to_string(count));
    return *this;
}

QueryBuilder& QueryBuilder::single()
{
    // Makes PostgREST answer with one object instead of an array; a result that is not exactly one
    // row comes back as an error status.
    _single = true;
    return *this;
}

QueryBuilder& QueryBuilder::insert(Json row)
{
    return insertText(dump(row));
}

// The text is sent as given, without being parsed or checked here. The insert, update and remove
// calls set the same _method, so the last one decides what the request does.
QueryBuilder& QueryBuilder::insertText(QByteArray rowJson)
{
    _method = "POST";
    _bodyText = std::move(rowJson);
    return *this;
}

QueryBuilder& QueryBuilder::update(Json values)
{
    return updateText(dump(values));
}

QueryBuilder& QueryBuilder::updateText(QByteArray valuesJson)
{
    _method = "PATCH";
    _bodyText = std::move(valuesJson);
    return *this;
}

QueryBuilder& QueryBuilder::remove()
{
    // The rows are chosen by the eq() filters; without one the request addresses the whole table.
    _method = "DELETE";
    return *this;
}

QCoro::Task<Json> QueryBuilder::execute()
{
    const QByteArray text = co_await executeText();
    // A write without select() normally has an empty answer, which becomes a null value instead of
    // going to the parser.
    if (text.isEmpty()) {
        co_return Json();
    }
    co_return parse(text);
}

QCoro::Task<QByteArray> QueryBuilder::executeText()
{
    QUrlQuery query;
    for (const auto& [key, value] : _query) {
        query.addQueryItem(QString::fromStdString(key), QString::fromStdString(value));
    }
    QString path = QStringLiteral("/rest/v1/") + QString::fromStdString(_table);
    if (!query.isEmpty()) {
        path += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }
    Headers headers;
    // PostgREST reads the schema from Accept-Profile on reads and from Content-Profile on writes.
    headers.emplace_back(_method == "GET" ? QByteArrayLiteral("Accept-Profile") : QByteArrayLiteral("Content-Profile"),
                         QByteArrayLiteral("public"));
    if (_single) {
        headers.emplace_back(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.pgrst.object+json"));
    }
    // Without this header PostgREST does not send the written rows back.
    if (_method != "GET" && _returning) {
        headers.emplace_back(QByteArrayLiteral("Prefer"), QByteArrayLiteral("return=representation"));
    }
    // Sent as the user with the default time limit. orThrow() raises failures that brought no HTTP
    // answer; refusals by the server are raised by the status test that follows.
    SupabaseClient::Response r = (co_await _client.send(_method, path, _bodyText, headers, true, -1)).orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    QByteArray answer = std::move(r.body);
    co_return answer;
}

// ---- the client ----

SupabaseClient::SupabaseClient(QString url, QString anonKey, std::shared_ptr<SecretStore> store, QObject* parent)
    : QObject(parent)
    , _url(std::move(url))
    , _anonKey(std::move(anonKey))
    , _store(std::move(store))
{
    // The request paths begin with a slash, so trailing ones are removed here to avoid doubling
    // them.
    while (_url.endsWith(QLatin1Char('/'))) {
        _url.chop(1);
    }
    // Needed for AuthState to travel through queued signal connections.
    qRegisterMetaType<sw::supabase::AuthState>();
}

// The name combines the first label of the host and an explicit port: host "localhost" with port
// 54321 gives "sb-localhost-54321-auth-token". Without a port, port() is -1 and that part is left
// out.
std::string SupabaseClient::storageKey() const
{
    const QUrl url(_url);
    std::string key = "sb-" + url.host().section(QLatin1Char('.'), 0, 0).toStdString();
    if (url.port() > 0) {
        key += "-" + std::to_string(url.port());
    }
    return key + "-auth-token";
}

void SupabaseClient::setSession(AuthEvent event, std::optional<Session> session)
{
    if (_store) {
        // The session is serialised before it is moved into _state below. Having no session erases
        // the stored one only on signedOut; an initialSession that found nothing leaves the store
        // as it is.
        if (session) {
            keep(session->toJson().dump());
        } else if (event == AuthEvent::signedOut) {
            keep(std::nullopt);
        }
    }
    _state = AuthState{event, std::move(session)};
    _announced = true;
    // Coroutines waiting in freshSession() wake on this signal, so refresh() has to clear
    // _refreshing before it calls setSession().
    emit authStateChanged(_state);
}

// Sends one request and waits for the whole answer. An answer with an HTTP status counts as a
// success here, even a 500, so callers must test the status themselves; the error side is for
// requests that got no HTTP answer. A negative timeoutMs selects the client's default.
QCoro::Task<Result<SupabaseClient::Response>>
SupabaseClient::send(QByteArray method,
                     QString path,
                     QByteArray body,
                     std::vector<std::pair<QByteArray, QByteArray>> headers,
                     bool asUser,
                     int timeoutMs,
                     std::shared_ptr<CancelToken> cancel)
{
    if (isCancelled(cancel)) {
        co_return cancelledError();
    }
    QByteArray bearer = _anonKey.toUtf8();
    if (asUser) {
        // The client may be destroyed while the token is being refreshed, and the lines below read
        // its members.
        QPointer<SupabaseClient> self(this);
        const std::optional<Session> session = co_await freshSession();
        if (self == nullptr) {
            co_return SupabaseError(0, "client_gone", "The client was closed");
        }
        // Without a session the request goes out with the anonymous key as bearer. Callers that
        // require a user must check for a session first, as updatePassword() does.
        if (session) {
            bearer = QByteArray::fromStdString(session->accessToken);
        }
    }
    QNetworkRequest request{QUrl(_url + path)};
    request.setRawHeader("apikey", _anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer);
    request.setRawHeader("X-Client-Info", "stepwright/0.1");
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }
    // Applied last because setRawHeader() replaces a header of the same name: endSession() relies
    // on this to put its own Authorization in place of the one above.
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    request.setTransferTimeout(timeoutMs < 0 ? _timeoutMs : timeoutMs);
    // Checked again because the token may have been cancelled during the refresh, before a reply
    // existed to abort. From here to the connect below nothing suspends, so a cancel on this
    // thread cannot fall between them.
    if (isCancelled(cancel)) {
        co_return cancelledError();
    }
    QNetworkReply* reply = _network.sendCustomRequest(request, method, body);
    if (cancel) {
        // With the reply as context object the connection ends when the reply does, so one token
        // can serve many requests.
        QObject::connect(cancel.get(), &CancelToken::cancelled, reply, &QNetworkReply::abort);
    }
    co_await reply;
    reply->deleteLater();
    Response r;
    // The attribute is unset when no HTTP answer came, and toInt() then gives 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->isOpen() ? reply->readAll() : QByteArray(); // an aborted reply is closed
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (r.status == 0) {
        // Cancelling comes first because a transfer timeout and an abort both end in
        // OperationCanceledError; only the token tells them apart.
        if (isCancelled(cancel)) {
            co_return cancelledError();
        }
        const bool timedOut =
            reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        co_return SupabaseError(0, timedOut ? "timeout" : "network", reply->errorString().toStdString());
    }
    co_return r;
}

void SupabaseClient::keep(std::optional<std::string> text)
{
    // The optional is nested: an empty _toKeep means nothing is waiting, while one that holds
    // nullopt means the stored session is to be removed. A newer state replaces a waiting one, so
    // if B and C arrive while A is being written, A and then C reach the store.
    _toKeep = std::move(text);
    if (!_keeping) {
        keepInOrder();
    }
}

QCoro::Task<void> SupabaseClient::keepInOrder()
{
    // One write at a time, the latest state last: a store that answers slowly never ends on an older session.
    _keeping = true;
    QPointer<SupabaseClient> self(this);
    // Store and key are copied so that a write in progress does not depend on the client still
    // existing.
    const std::shared_ptr<SecretStore> store = _store;
    const std::string key = storageKey();
    while (self != nullptr && _toKeep) {
        const std::optional<std::string> text = std::move(*_toKeep);
        // Emptied before the wait: a state that arrives during the write must remain for the next
        // pass, not be cleared after it.
        _toKeep.reset();
        if (text) {
            co_await store->write(key, *text);
        } else {
            co_await store->remove(key);
        }
    }
    if (self != nullptr) {
        // Cleared before the signal, because whenSessionKept() tests it on waking and would
        // otherwise wait again.
        _keeping = false;
        emit sessionKept();
    }
}

QCoro::Task<void> SupabaseClient::whenSessionKept()
{
    QPointer<SupabaseClient> self(this);
    // A loop, since another listener of the signal may already have started a new write.
    while (self != nullptr && _keeping) {
        co_await qCoro(this, &SupabaseClient::sessionKept);
    }
}

QCoro::Task<void> SupabaseClient::restoreSession()
{
    std::optional<Session> stored;
    if (_store) {
        const std::shared_ptr<SecretStore> store = _store;
        QPointer<SupabaseClient> self(this);
        const std::optional<std::string> text = co_await store->read(storageKey());
        if (self == nullptr) {
            co_return;
        }
        if (text) {
            stored = Session::fromJson(parseOutsideJson(*text));
        }
    }
    // Announced even when nothing was stored, so listeners learn that the start-up check is over.
    // An expired session is announced too and refreshed right after.
    setSession(AuthEvent::initialSession, stored);
    if (stored && stored->expiresAt - nowSeconds() < kRefreshMarginSeconds) {
        co_await freshSession();
    }
}

QCoro::Task<Json> SupabaseClient::signUp(const std::string& email, const std::string& password, const Json& metadata)
{
    const QByteArray body = signUpBody(email, password, metadata);
    const Response r =
        (co_await send("POST", QStringLiteral("/auth/v1/signup"), body, authHeaders(), false, -1)).orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    const Json json = parse(r.body);
    // The server may create the account without signing it in, for instance while the address
    // awaits confirmation. The state then stays as it was and the caller gets the plain answer.
    if (std::optional<Session> session = Session::fromJson(json)) {
        setSession(AuthEvent::signedIn, std::move(session));
    }
    co_return json;
}

QCoro::Task<Session> SupabaseClient::signInWithPassword(const std::string& email, const std::string& password)
{
    const QByteArray body = credentials(email, password);
    const Response r =
        (co_await send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body, authHeaders(), false, -1))
            .orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    std::optional<Session> session = Session::fromJson(parse(r.body));
    // A success status alone is not enough: without both tokens and a user id there is nothing to
    // sign in with.
    if (!session) {
        throw SupabaseError(r.status, "bad_answer", "The sign-in answer holds no session");
    }
    setSession(AuthEvent::signedIn, session);
    co_return *session;
}

QCoro::Task<void> SupabaseClient::signOut()
{
    // Copied first, because setSession() clears the state and the server call still needs the
    // token. Listeners see the sign-out before the server has answered.
    const std::optional<Session> session = _state.session;
    setSession(AuthEvent::signedOut, std::nullopt);
    if (!session) {
        co_return;
    }
    const Result<Response> ended = co_await endSession(session->accessToken);
    if (!ended.ok()) {
        co_return; // unreachable: the local session is gone, which is what signing out means here
    }
    const Response& r = ended.value();
    // After an account deletion the server no longer knows the session: that is signed out too.
    if ((r.status < 200 || r.status > 299) && r.status != 401 && r.status != 403 && r.status != 404) {
        throw errorOf(r.status, r.body);
    }
}

QCoro::Task<void> SupabaseClient::resetPasswordForEmail(const std::string& email, const QString& redirectTo)
{
    QString path = QStringLiteral("/auth/v1/recover");
    if (!redirectTo.isEmpty()) {
        // Encoded so that a "?" or "&" in the redirect address does not break up this request's
        // own query.
        path += QStringLiteral("?redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    }
    const QByteArray body = emailBody(email);
    const Response r = (co_await send("POST", path, body, authHeaders(), false, -1)).orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
}

QCoro::Task<void> SupabaseClient::updatePassword(const std::string& password)
{
    // Without this test send() would fall back to the anonymous key.
    if (!_state.session) {
        throw SupabaseError(401, "not_authenticated", "Not signed in");
    }
    const QByteArray body = passwordBody(password);
    const Response r = (co_await send("PUT", QStringLiteral("/auth/v1/user"), body, authHeaders(), true, -1)).orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
}

// Ends the session of the given token, which need not be the one in _state: signOut() has already
// cleared it, and checkPassword() passes a temporary one. Hence asUser is false and the header is
// supplied here.
QCoro::Task<Result<SupabaseClient::Response>> SupabaseClient::endSession(const std::string& accessToken)
{
    Headers headers = authHeaders();
    headers.emplace_back(QByteArrayLiteral("Authorization"), "Bearer " + QByteArray::fromStdString(accessToken));
    co_return co_await send(
        "POST", QStringLiteral("/auth/v1/logout?scope=local"), QByteArrayLiteral("{}"), headers, false, -1);
}

// Tests the password by signing in with the current user's email, without calling setSession(), so
// listeners notice nothing. False means the server said invalid_credentials; other refusals, such
// as a rate limit, are thrown so that they are not mistaken for a wrong password.
QCoro::Task<bool> SupabaseClient::checkPassword(const std::string& password)
{
    if (!_state.session) {
        throw SupabaseError(401, "not_authenticated", "Not signed in");
    }
    const QByteArray body = credentials(_state.session->email(), password);
    const Response r =
        (co_await send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body, authHeaders(), false, -1))
            .orThrow();
    if (r.status == 400) {
        const SupabaseError refused = errorOf(r.status, r.body);
        if (refused.code() == "invalid_credentials") {
            co_return false;
        }
        throw refused;
    }
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    // The proof's own session is not wanted: ended at once, on a best effort.
    if (const std::optional<Session> proof = Session::fromJson(parse(r.body))) {
        // Unreachable now: the session expires on its own.
        static_cast<void>(co_await endSession(proof->accessToken));
    }
    co_return true;
}

// Returns a session good for at least the margin, refreshing it if needed, or nullopt when nobody
// is signed in. With expiresAt at 1000, a call at 940 has 60 seconds left and uses the session as
// it is; a call at 941 has 59 and refreshes.
QCoro::Task<std::optional<Session>> SupabaseClient::freshSession()
{
    QPointer<SupabaseClient> self(this);
    // One refresh runs at a time, and other callers wait for its outcome. The flag is tested again
    // after each signal because a different state change may have caused it, or another waiter may
    // have begun the next refresh.
    while (_refreshing) {
        co_await qCoro(this, &SupabaseClient::authStateChanged);
        if (self == nullptr) {
            co_return std::nullopt;
        }
    }
    if (!_state.session || _state.session->expiresAt - nowSeconds() >= kRefreshMarginSeconds) {
        // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the held session.
        std::optional<Session> copy = _state.session;
        co_return copy;
    }
    co_return co_await refresh(*_state.session);
}

// Exchanges the refresh token for a new session. With the client still alive, each way out clears
// _refreshing and then emits authStateChanged, directly or through setSession(); an exit that
// skipped either step would leave waiters in freshSession() suspended.
QCoro::Task<std::optional<Session>> SupabaseClient::refresh(Session session)
{
    // Set before the first wait, so that a second caller cannot start a refresh alongside this
    // one.
    _refreshing = true;
    // Another process (the command line, a second window) may have rotated the tokens already.
    if (_store) {
        const std::shared_ptr<SecretStore> store = _store;
        QPointer<SupabaseClient> self(this);
        const std::optional<std::string> text = co_await store->read(storageKey());
        if (self == nullptr) {
            co_return std::nullopt;
        }
        if (text) {
            if (std::optional<Session> stored = Session::fromJson(parseOutsideJson(*text));
                stored && stored->userId() == session.userId() && stored->refreshToken != session.refreshToken) {
                // The stored tokens are taken over when they belong to the same user and differ.
                // If they are still fresh no request is needed; if not, the request below uses the
                // stored refresh token, as the one held here may have been used up.
                session = *stored;
                if (session.expiresAt - nowSeconds() >= kRefreshMarginSeconds) {
                    _refreshing = false;
                    setSession(AuthEvent::tokenRefreshed, session);
                    co_return session;
                }
            }
        }
    }
    QPointer<SupabaseClient> self(this);
    // asUser must be false: with true, send() would call freshSession(), which would wait for this
    // very refresh to end.
    const Result<Response> answer = co_await send("POST",
                                                  QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                                  refreshBody(session.refreshToken),
                                                  authHeaders(),
                                                  false,
                                                  -1);
    if (!answer.ok()) {
        // Unreachable: the session is kept and tried again at the next call.
        if (self != nullptr) {
            _refreshing = false;
            // The state has not changed; the signal is repeated to wake the waiters, which then
            // try a refresh themselves.
            emit authStateChanged(_state);
        }
        co_return session;
    }
    const Response& r = answer.value();
    if (self == nullptr) {
        co_return std::nullopt;
    }
    _refreshing = false;
    if (r.status >= 200 && r.status <= 299) {
        // A success status without a readable session falls through to the last lines and is
        // handled like a server error.
        if (std::optional<Session> fresh = Session::fromJson(parse(r.body))) {
            setSession(AuthEvent::tokenRefreshed, fresh);
            co_return fresh;
        }
    }
    if (r.status >= 400 && r.status < 500) {
        // Signing out also removes the stored session, so the refused token is not tried again at
        // the next start.
        setSession(AuthEvent::signedOut, std::nullopt); // the refresh token is no longer good
        co_return std::nullopt;
    }
    emit authStateChanged(_state); // a server error: keep the session
    co_return session;
}

QCoro::Task<Json> SupabaseClient::rpc(const std::string& name, const Json& params)
{
    const QByteArray body = dump(params);
    const Response r =
        (co_await send(
             "POST", QStringLiteral("/rest/v1/rpc/") + QString::fromStdString(name), body, restHeaders(), true, -1))
            .orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    // A database function that returns nothing has an empty body, which becomes a null value.
    co_return r.body.isEmpty() ? Json() : parse(r.body);
}

QCoro::Task<Json> SupabaseClient::invoke(const std::string& name, const Json& body, int timeoutMs)
{
    const QByteArray payload = dump(body);
    const Response r = (co_await send("POST",
                                      QStringLiteral("/functions/v1/") + QString::fromStdString(name),
                                      payload,
                                      Headers(),
                                      true,
                                      timeoutMs))
                           .orThrow();
    if (r.status < 200 || r.status > 299) {
        throw errorOf(r.status, r.body);
    }
    co_return parse(r.body);
}

namespace {

/// The next bytes of a reply's body, once some arrived or the reply ended (empty then). A reply that failed is
/// closed and has nothing more to read.
QCoro::Task<QByteArray> nextBlock(QNetworkReply* reply)
{
    // Waiting is right only while nothing is there yet: for bytes that have already arrived or a
    // reply that has finished, the awaited signal may not come again.
    if (!reply->isFinished() && reply->bytesAvailable() == 0) {
        co_await qCoro(reply).waitForReadyRead(-1);
    }
    co_return reply->isOpen() ? reply->readAll() : QByteArray();
}

} // namespace

// Posts to a function and yields the answer as it arrives: one StreamHead, then blocks of bytes,
// then one StreamEnd. When no HTTP answer comes, the StreamEnd is the only piece. The outcomes
// handled here are reported as pieces, not thrown, and an error status is still a head followed by
// its body, so the reader must look at the status.
QCoro::AsyncGenerator<StreamPiece>
SupabaseClient::invokeStream(std::string name, QByteArray body, std::shared_ptr<CancelToken> cancel, int headTimeoutMs)
{
    // Unlike send(), there is no fallback to the anonymous key: without a session the stream ends
    // at once.
    const std::optional<Session> session = co_await freshSession();
    if (!session) {
        {
            StreamPiece piece = StreamEnd{StreamEnd::Kind::notSignedIn};
            co_yield piece;
        }
        co_return;
    }
    // Checked after the wait for the session, since the connection made further down catches only
    // later cancels.
    if (isCancelled(cancel)) {
        {
            StreamPiece piece = StreamEnd{StreamEnd::Kind::cancelled};
            co_yield piece;
        }
        co_return;
    }
    // A network manager of its own for this call: when the reader lets go of the stream, closing it ends the
    // request whatever state the transfer is in.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(_url + QStringLiteral("/functions/v1/") + QString::fromStdString(name))};
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(session->accessToken));
    request.setRawHeader("apikey", _anonKey.toUtf8());
    request.setRawHeader("X-Client-Info", "stepwright/0.1");
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    QNetworkReply* reply = network.post(request, body);
    if (cancel) {
        QObject::connect(cancel.get(), &CancelToken::cancelled, reply, &QNetworkReply::abort);
    }

    bool headArrived = false;
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&headArrived] { headArrived = true; });
    QTimer headTimer;
    headTimer.setSingleShot(true);
    // Limits the wait for the head alone. Once the headers are in, the timer no longer aborts, so
    // a long stream may pause between blocks for longer than headTimeoutMs.
    QObject::connect(&headTimer, &QTimer::timeout, reply, [&] {
        if (!headArrived) {
            timedOut = true;
            reply->abort();
        }
    });
    headTimer.start(headTimeoutMs);

    // The status is read after this wait because the attribute is not set until the server has
    // answered.
    QByteArray block = co_await nextBlock(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    headTimer.stop();
    if (status == 0) {
        while (!reply->isFinished()) {
            co_await qCoro(reply).waitForFinished();
        }
        {
            // The token is looked at first: a cancel and the head timer both abort the reply, so
            // its error code could not tell them apart.
            StreamPiece piece = StreamEnd{isCancelled(cancel) ? StreamEnd::Kind::cancelled
                                          : timedOut          ? StreamEnd::Kind::timeout
                                                              : StreamEnd::Kind::network};
            co_yield piece;
        }
        co_return;
    }
    // Parameters are cut off and case is levelled: "Text/Event-Stream; charset=utf-8" becomes
    // "text/event-stream".
    const QString mediaType = reply->header(QNetworkRequest::ContentTypeHeader)
                                  .toString()
                                  .section(QLatin1Char(';'), 0, 0)
                                  .trimmed()
                                  .toLower();
    {
        StreamPiece piece = StreamHead{status, mediaType};
        co_yield piece;
    }
    while (true) {
        if (!block.isEmpty()) {
            {
                StreamPiece piece = std::move(block);
                co_yield piece;
            }
            // A moved-from array has no guaranteed content, so it is emptied explicitly before it
            // is used again.
            block.clear();
        }
        // Both tests are needed: a finished reply can still hold unread bytes, and an empty buffer
        // may just mean that the next block is on its way.
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            break;
        }
        block = co_await nextBlock(reply);
    }
    // The end: a cancel, a connection that dropped mid-stream, or the whole body.
    StreamEnd end{StreamEnd::Kind::complete};
    // A cancel that comes after the last byte, but before this point, is still reported as
    // cancelled.
    if (isCancelled(cancel)) {
        end.kind = StreamEnd::Kind::cancelled;
    } else if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError) {
        end.kind = StreamEnd::Kind::network;
    }
    StreamPiece last = end;
    co_yield last;
}

} // namespace sw::supabase
