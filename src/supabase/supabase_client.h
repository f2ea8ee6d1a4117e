#pragma once

#include "supabase/cancel_token.h"
#include "supabase/result.h"
#include "supabase/secret_store.h"
#include "supabase/session.h"
#include "supabase/supabase_error.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sw::supabase {

using Json = nlohmann::ordered_json;

enum class AuthEvent
{
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
};

struct AuthState
{
    AuthEvent event = AuthEvent::initialSession;
    std::optional<Session> session;
};

/// The head of a function's streamed answer: its status and media type (lower case, without parameters).
struct StreamHead
{
    int status = 0;
    QString mediaType;
};

/// How a function's streamed answer ended.
struct StreamEnd
{
    enum class Kind
    {
        complete,    ///< the body arrived whole
        notSignedIn, ///< nobody is signed in: nothing was sent
        timeout,     ///< no head within the time limit
        network,     ///< the server was out of reach, or the connection dropped
        cancelled,   ///< the caller's token fired
    };

    Kind kind = Kind::complete;
};

/// One event of a streamed answer: the head first (unless it ends before one), then blocks of the body as they
/// arrive, then its end.
using StreamPiece = std::variant<StreamHead, QByteArray, StreamEnd>;

class SupabaseClient;

/// A PostgREST request under construction: `client.from("profiles").select("*").eq("id", id).single().execute()`.
class QueryBuilder
{
public:
    QueryBuilder(SupabaseClient& client, std::string table);

    QueryBuilder& select(std::string columns = "*");
    QueryBuilder& eq(const std::string& column, const std::string& value);
    /// Descending or ascending, with rows without a value last unless `nullsFirst`.
    QueryBuilder& order(const std::string& column, bool ascending, bool nullsFirst = false);
    QueryBuilder& limit(long long count);
    /// Exactly one row, answered as an object (PGRST116 otherwise).
    QueryBuilder& single();
    QueryBuilder& insert(Json row);
    /// The row already written as JSON text (built away from the event loop when it is large).
    QueryBuilder& insertText(QByteArray rowJson);
    QueryBuilder& update(Json values);
    QueryBuilder& updateText(QByteArray valuesJson);
    QueryBuilder& remove();

    /// The rows (a list), the row (single), or null for writes that return nothing. Throws SupabaseError.
    QCoro::Task<Json> execute();
    /// The same, answering the body's text: for answers large enough to be parsed away from the event loop.
    QCoro::Task<QByteArray> executeText();

private:
    SupabaseClient& _client;
    std::string _table;
    QByteArray _method = "GET";
    std::vector<std::pair<std::string, std::string>> _query;
    QByteArray _bodyText; ///< the request's JSON body, empty for reads and deletions
    bool _single = false;
    bool _returning = false;
};

/// The one client of a Supabase project (or of stepwright-server): auth with a session kept in a SecretStore and
/// refreshed before it expires, REST tables and procedures, and edge functions. Every failure is a SupabaseError.
class SupabaseClient : public QObject
{
    Q_OBJECT

public:
    SupabaseClient(QString url, QString anonKey, std::shared_ptr<SecretStore> store, QObject* parent = nullptr);

    const QString& url() const { return _url; }

    const QString& anonKey() const { return _anonKey; }

    /// The key the session is stored under: "sb-<first label of the host>-auth-token" as the official clients
    /// name it, with the port when the address names one, so that two local servers never share a session.
    std::string storageKey() const;

    // ---- auth ----

    /// Reads the stored session (if any) and announces it; an expired one is refreshed first.
    QCoro::Task<void> restoreSession();
    /// The auth service's answer: a session (signed in at once) or a user (confirmation needed).
    QCoro::Task<Json> signUp(const std::string& email, const std::string& password, const Json& metadata);
    QCoro::Task<Session> signInWithPassword(const std::string& email, const std::string& password);
    /// Clears the local session first; the server's 401, 403 or 404 still count as signed out.
    QCoro::Task<void> signOut();
    QCoro::Task<void> resetPasswordForEmail(const std::string& email, const QString& redirectTo);
    /// Sets a new password for the signed-in user (PUT /auth/v1/user); the server ends the user's other sessions.
    QCoro::Task<void> updatePassword(const std::string& password);
    /// Whether `password` is the signed-in user's password, asked of the auth service as a password sign-in whose
    /// session is ended at once and never replaces this client's own. False for wrong credentials; other failures
    /// throw SupabaseError.
    QCoro::Task<bool> checkPassword(const std::string& password);
    /// The session, refreshed when it expires within a minute (one refresh at a time); null when signed out.
    QCoro::Task<std::optional<Session>> freshSession();

    const AuthState& authState() const { return _state; }

    /// Whether a state was announced yet (restoreSession, a sign-in or a sign-out has run): before that,
    /// authState() is only the initial value.
    bool hasAuthState() const { return _announced; }

    std::optional<Session> currentSession() const { return _state.session; }

    /// Finishes once the store holds the latest session (at once for files; a credential store may take a moment).
    /// A program that ends right after signing in waits for it.
    QCoro::Task<void> whenSessionKept();

    // ---- REST and functions ----

    QueryBuilder from(std::string table) { return QueryBuilder(*this, std::move(table)); }

    QCoro::Task<Json> rpc(const std::string& name, const Json& params);
    /// POST /functions/v1/<name>; a status outside 200-299 is a SupabaseError with the status and the body.
    QCoro::Task<Json> invoke(const std::string& name, const Json& body, int timeoutMs = 180000);

    /// POST /functions/v1/<name> as the signed-in user, its answer given as it arrives. `headTimeoutMs` bounds the
    /// wait for the head; the body may take as long as it takes. A reader that stops iterating ends the request.
    QCoro::AsyncGenerator<StreamPiece>
    invokeStream(std::string name, QByteArray body, std::shared_ptr<CancelToken> cancel, int headTimeoutMs);

    /// Time limit of ordinary calls (not of function calls, which take their own).
    void setTransferTimeout(int ms) { _timeoutMs = ms; }

    struct Response
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };

    /// One HTTP exchange with the project: the answer, whatever its status, or the failure to reach it as a
    /// SupabaseError (code "timeout", "network", or "cancelled" when `cancel` fired first).
    QCoro::Task<Result<Response>> send(QByteArray method,
                                       QString path,
                                       QByteArray body,
                                       std::vector<std::pair<QByteArray, QByteArray>> headers,
                                       bool asUser,
                                       int timeoutMs,
                                       std::shared_ptr<CancelToken> cancel = {});

signals:
    /// Every change of the authentication state; the latest is authState().
    void authStateChanged(const sw::supabase::AuthState& state);

    /// The store caught up with the latest session.
    void sessionKept();

private:
    void setSession(AuthEvent event, std::optional<Session> session);
    /// Has the store keep `text` (none: forget the session), after whatever it is keeping now.
    void keep(std::optional<std::string> text);
    QCoro::Task<void> keepInOrder();
    /// Ends the session of `accessToken` on the server (a local sign-out); the server's answer.
    QCoro::Task<Result<Response>> endSession(const std::string& accessToken);
    QCoro::Task<std::optional<Session>> refresh(Session session);

    QString _url;
    QString _anonKey;
    std::shared_ptr<SecretStore> _store;
    QNetworkAccessManager _network;
    AuthState _state;
    bool _refreshing = false;
    bool _announced = false;
    std::optional<std::optional<std::string>> _toKeep; ///< the next state for the store, once it is free
    bool _keeping = false;
    int _timeoutMs = 30000;
};

/// The error of an auth, REST or function answer with a status outside 200-299.
SupabaseError errorOf(int status, const QByteArray& body);

} // namespace sw::supabase
