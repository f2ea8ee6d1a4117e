/*
 * Keeps the open WebSocket connections and the Phoenix channels joined on them, and pushes changed
 * profile rows to the channels entitled to them. A connection passes `checkUpgrade` first, then
 * `adopt` registers it and ties its signals to `receive` and `forget`. `receive` turns a text
 * message into joins, token changes and leaves, which edit the client's channel map;
 * `profileUpdated` later walks those maps to pick recipients. `_clients` and `_connectionsPerKey`
 * have to change together, or the limit per key drifts. Outgoing frames go through `send`, which
 * never removes a client itself, so it may be called while the maps are being walked.
 */
#include "realtime.h"

#include "core/text/json_text.h"
#include "jwt.h"
#include "server_context.h"
#include "tables.h"

#include <QUrlQuery>

#include <functional>

namespace sw::server {

namespace {

// Used for single frames and for whole messages alike, so a message split into many small frames
// is held to the same 1,048,576 bytes.
constexpr qint64 kMaxFrameBytes = 1024 * 1024;
constexpr std::size_t kMaxFrameItems = 10000; ///< values in one message's arrays and objects

std::string keyOf(const QUrl& url)
{
    // Percent escapes are decoded, so `a%2Eb` yields `a.b`; a URL without the parameter yields an
    // empty string.
    return QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toStdString();
}

/// The subscription id of a binding: a number below 2^27 from its fields, as the hosted service hands out.
long long
bindingId(const std::string& event, const std::string& schema, const std::string& table, const std::string& filter)
{
    // A separator follows each field, so that the pairs "ab", "c" and "a", "bc" do not run
    // together into the same key.
    std::string key;
    for (const std::string* part : {&event, &schema, &table, &filter}) {
        key.append(*part).push_back('\x1f');
    }
    const std::size_t hash = std::hash<std::string>()(key);
    // The mask keeps the low 27 bits, giving 0 to 134217727. Equal fields give the same id
    // throughout one run of the process, so a client that joins again gets its old ids back.
    return static_cast<long long>(hash & ((1u << 27) - 1));
}

// A missing key, a null and a value of another type all come back as an empty string, so callers
// test for emptiness alone.
std::string textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

RealtimeHub::RealtimeHub(ServerContext& server)
    : _server(server)
{}

RealtimeHub::~RealtimeHub()
{
    // The signals are cut first, so a socket that closes during teardown cannot call `forget` and
    // change the map under this loop.
    for (auto& [socket, client] : _clients) {
        socket->disconnect(this);
        socket->deleteLater();
    }
}

// An empty result means the upgrade may go on. Nothing is counted here: the count rises in
// `adopt`, once the connection exists.
std::optional<std::pair<int, QByteArray>> RealtimeHub::checkUpgrade(const HttpRequest& request) const
{
    std::string key = request.queryValue(QStringLiteral("apikey")).toStdString();
    if (key.empty()) {
        key = request.header("x-api-key").toStdString();
    }
    if (key.empty()) {
        return std::pair{401, QByteArray(R"({"error":"API key is missing"})")};
    }
    const JwtSigner::Verified verified = _server.signer().verify(key, nowSeconds());
    // Tested before the claims, so that an expired key gets its own message instead of the one
    // about missing fields.
    if (verified.failure == JwtSigner::Failure::expired) {
        return std::pair{401, QByteArray(R"({"error":"Token has expired"})")};
    }
    if (!verified.claims || !verified.claims->contains("role")) {
        return std::pair{401, QByteArray(R"({"error":"Fields `role` and `exp` are required in JWT"})")};
    }
    const auto open = _connectionsPerKey.find(key);
    // With 64 connections already open for a key, the next one is answered 429.
    if (open != _connectionsPerKey.end() && open->second >= kMaxConnectionsPerKey) {
        return std::pair{429, QByteArray(R"({"error":"Too many connections for this key"})")};
    }
    return std::nullopt;
}

void RealtimeHub::adopt(QWebSocket* socket)
{
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    const QUrlQuery query(socket->requestUrl());
    const std::string key = keyOf(socket->requestUrl());
    ++_connectionsPerKey[key];
    // The version in the URL only sets the first guess at the frame format; `receive` replaces it
    // with the format of each well-formed message. The key is stored so that `forget` lowers the
    // same counter that was raised above.
    _clients.emplace(
        socket, Client{socket, query.queryItemValue(QStringLiteral("vsn")).startsWith(QLatin1String("2.")), {}, key});
    connect(
        socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { receive(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
}

// A second call for the same socket finds no entry and does nothing, so the counter cannot be
// lowered twice.
void RealtimeHub::forget(QWebSocket* socket)
{
    const auto it = _clients.find(socket);
    if (it == _clients.end()) {
        return;
    }
    // Dropping the entry at zero keeps the map from growing with keys that no longer have a
    // connection.
    if (--_connectionsPerKey[it->second.key] <= 0) {
        _connectionsPerKey.erase(it->second.key);
    }
    _clients.erase(it);
    // Deletion is deferred because this runs inside a signal that the socket itself is emitting.
    socket->deleteLater();
}

bool RealtimeHub::send(QWebSocket* socket,
                       bool arrays,
                       const Json& joinRef,
                       const Json& ref,
                       const std::string& topic,
                       const std::string& event,
                       const Json& payload)
{
    Json frame;
    if (arrays) {
        // The array form has five fixed positions; the object form below carries no join
        // reference.
        frame = Json::array({joinRef, ref, topic, event, payload});
    } else {
        frame = {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    }
    // Invalid UTF-8 is replaced instead of raising an exception, which `dump` does by default.
    const QString text = QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (socket->bytesToWrite() + text.size() > kMaxQueuedBytes) {
        // A client that does not read would make the server hold everything sent to it. Closed once the
        // current event is done, since the caller may be walking the list of clients.
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
        return false;
    }
    socket->sendTextMessage(text);
    return true;
}

void RealtimeHub::closeChannel(Client& client, bool arrays, const std::string& topic, const std::string& reason)
{
    // Sends the reason and then the close event, and erases the channel last. An unknown topic is
    // ignored.
    const auto it = client.channels.find(topic);
    if (it == client.channels.end()) {
        return;
    }
    const Json joinRef = it->second.joinRef;
    // "realtime:profile" becomes "profile". The cut is valid because `receive` stores no channel
    // whose topic lacks the prefix.
    std::string name = topic.substr(std::string_view("realtime:").size());
    send(client.socket,
         arrays,
         joinRef,
         nullptr,
         topic,
         "system",
         {{"extension", "system"}, {"status", "error"}, {"message", reason}, {"channel", name}});
    send(client.socket, arrays, joinRef, joinRef, topic, "phx_close", Json::object());
    client.channels.erase(it);
}

void RealtimeHub::receive(QWebSocket* socket, const QString& text)
{
    // A message for a socket that `forget` has already dropped is ignored.
    const auto clientIt = _clients.find(socket);
    if (clientIt == _clients.end()) {
        return;
    }
    Client& client = clientIt->second;
    const std::string bytes = text.toStdString();
    // Used before the message's own topic and references are known, so it answers on "phoenix"
    // with null references, in the format of the client's last message.
    auto refuse = [&](const std::string& reason) {
        send(socket,
             client.arrays,
             nullptr,
             nullptr,
             "phoenix",
             "phx_reply",
             {{"status", "error"}, {"response", {{"reason", reason}}}});
    };
    // Counted on the raw text, before a tree of values is built from it.
    if (!jsonItemsWithin(bytes, kMaxFrameItems)) {
        // Far more than any message of the protocol holds (a join with its hundred bindings is a few hundred).
        refuse("the message holds more than " + std::to_string(kMaxFrameItems) + " values");
        return;
    }
    const Json frame = parseOutsideJson(bytes);
    // A failed parse has two outcomes: text nested too deeply gets an answer here, while other
    // malformed text matches neither message shape below and is dropped silently.
    if (frame.is_discarded() && !jsonDepthWithin(bytes)) {
        refuse("the message nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return;
    }
    Json joinRef;
    Json ref;
    std::string topic;
    std::string event;
    Json payload;
    bool arrays = false;
    if (frame.is_array() && frame.size() == 5 && frame[2].is_string() && frame[3].is_string()) {
        arrays = true;
        joinRef = frame[0];
        ref = frame[1];
        topic = frame[2].get<std::string>();
        event = frame[3].get<std::string>();
        payload = frame[4];
    } else if (frame.is_object() && frame.contains("topic") && frame["topic"].is_string() && frame.contains("event")
               && frame["event"].is_string()) {
        topic = frame["topic"].get<std::string>();
        event = frame["event"].get<std::string>();
        payload = frame.value("payload", Json::object());
        ref = frame.value("ref", Json());
        joinRef = frame.value("join_ref", Json());
    } else {
        return; // not a Phoenix message: ignored, as the Phoenix socket does
    }
    // Remembered for pushes that answer no message, such as those of `profileUpdated`.
    client.arrays = arrays;
    if (!payload.is_object()) {
        // The later calls to `value` throw on anything but an object, so a null or scalar payload
        // is treated as an empty one.
        payload = Json::object();
    }
    auto reply = [&](const char* status, const Json& response) {
        send(socket, arrays, joinRef, ref, topic, "phx_reply", {{"status", status}, {"response", response}});
    };

    if (topic == "phoenix") {
        if (event == "heartbeat") {
            reply("ok", Json::object());
        }
        return;
    }
    if (!topic.starts_with("realtime:")) {
        reply("error", {{"reason", "unmatched topic"}});
        return;
    }

    if (event == "phx_join") {
        // Joining a topic again replaces its channel and adds none, so it is allowed even at the
        // limit: with 100 channels a known topic passes and a new one is refused.
        if (client.channels.size() >= kMaxChannels && !client.channels.contains(topic)) {
            reply("error", {{"reason", "TooManyChannels: Too many channels"}});
            return;
        }
        // Built aside and stored only after the checks have passed, so a refused rejoin leaves the
        // earlier channel as it was.
        Channel channel;
        channel.topic = topic;
        channel.joinRef = joinRef;
        const std::string token = textOf(payload, "access_token");
        // Without a token the join still succeeds, but the channel keeps an empty user id and so
        // matches no user's row in `profileUpdated`.
        if (!token.empty()) {
            std::string reason;
            const std::optional<Caller> caller = _server.callerOfToken(token, &reason);
            if (!caller) {
                reply("error", {{"reason", "InvalidJWTToken: " + reason}});
                return;
            }
            channel.userId = caller->userId;
            channel.sessionId = caller->sessionId;
            channel.tokenExpiry = caller->expiresAt;
        }
        Json answered = Json::array();
        const Json config = payload.value("config", Json::object());
        const Json changes = config.is_object() ? config.value("postgres_changes", Json::array()) : Json::array();
        if (changes.is_array() && changes.size() > kMaxBindings) {
            reply(
                "error",
                {{"reason", "TooManyBindings: at most " + std::to_string(kMaxBindings) + " postgres_changes a join"}});
            return;
        }
        if (changes.is_array()) {
            for (const Json& change : changes) {
                if (!change.is_object()) {
                    continue;
                }
                const std::string event = textOf(change, "event");
                // A missing event becomes "*" before the id is computed, so leaving it out and
                // writing "*" give the same binding.
                Binding b{0,
                          event.empty() ? std::string(1, '*') : event,
                          textOf(change, "schema"),
                          textOf(change, "table"),
                          textOf(change, "filter")};
                b.id = bindingId(b.event, b.schema, b.table, b.filter);
                Json entry = {{"id", b.id}, {"event", b.event}, {"schema", b.schema}, {"table", b.table}};
                if (change.contains("filter")) {
                    entry["filter"] = b.filter;
                }
                answered.push_back(entry);
                channel.bindings.push_back(std::move(b));
            }
        }
        // Read now, because the channel is moved into the map on the next line.
        const bool hasChanges = !channel.bindings.empty();
        client.channels[topic] = std::move(channel);
        reply("ok", {{"postgres_changes", answered}});
        if (hasChanges) {
            send(socket,
                 arrays,
                 joinRef,
                 nullptr,
                 topic,
                 "system",
                 {{"extension", "postgres_changes"},
                  {"status", "ok"},
                  {"message", "Subscribed to PostgreSQL"},
                  {"channel", topic.substr(std::string_view("realtime:").size())}});
        }
        return;
    }

    const auto channelIt = client.channels.find(topic);
    // Replaces the token of a joined channel without a new join. Success is silent; a refused
    // token closes the channel.
    if (event == "access_token") {
        if (channelIt == client.channels.end()) {
            return;
        }
        std::string reason;
        const std::string token = textOf(payload, "access_token");
        const std::optional<Caller> caller = _server.callerOfToken(token, &reason);
        if (!caller) {
            closeChannel(client, arrays, topic, reason.empty() ? "Invalid token" : reason);
            return;
        }
        // A channel that belongs to a user cannot pass to another user, but one joined without a
        // token may gain its user here.
        if (caller->role == "authenticated" && !channelIt->second.userId.empty()
            && caller->userId != channelIt->second.userId) {
            closeChannel(client, arrays, topic, "The token belongs to another user");
            return;
        }
        // The three fields change together, since `profileUpdated` checks the session against the
        // user and the expiry.
        channelIt->second.userId = caller->userId;
        channelIt->second.sessionId = caller->sessionId;
        channelIt->second.tokenExpiry = caller->expiresAt;
        return; // the service answers nothing
    }
    if (event == "phx_leave") {
        reply("ok", Json::object());
        if (channelIt != client.channels.end()) {
            // Copied because the channel that holds it is erased before the close event is sent.
            const Json channelJoinRef = channelIt->second.joinRef;
            client.channels.erase(channelIt);
            send(socket, arrays, channelJoinRef, channelJoinRef, topic, "phx_close", Json::object());
        }
        return;
    }
    // Other events on a joined channel get no answer; on a topic that is not joined they get an
    // error.
    if (channelIt == client.channels.end()) {
        reply("error", {{"reason", "unmatched topic"}});
    }
}

void RealtimeHub::profileUpdated(const std::string& userId, const Json& row)
{
    if (row.is_null()) {
        return;
    }
    const std::string filter = "id=eq." + userId;
    Json columns = Json::array();
    for (const ColumnDef& c : profilesTable().columns) {
        columns.push_back({{"name", c.name}, {"type", c.pgType}});
    }
    const long long now = nowSeconds();
    for (auto& [socket, client] : _clients) {
        const bool arrays = client.arrays;
        // Topics are collected and closed after the loop, because `closeChannel` erases from the
        // map being walked.
        std::vector<std::string> expired;
        for (auto& [topic, channel] : client.channels) {
            if (channel.userId != userId) {
                continue; // another user's token, or only the anonymous key: the row is not theirs to see
            }
            // The expiry second itself counts as expired: with an expiry of 1000, a row pushed at
            // 1000 is withheld. This comes before the bindings are looked at, so a stale channel
            // is closed even if none of them match.
            if (channel.tokenExpiry <= now || !_server.sessionAlive(channel.sessionId, channel.userId)) {
                expired.push_back(topic);
                continue;
            }
            Json ids = Json::array();
            for (const Binding& b : channel.bindings) {
                // An empty schema or filter in the binding matches too; the table has to be named.
                if ((b.event == "UPDATE" || b.event == "*") && (b.schema == "public" || b.schema.empty())
                    && b.table == "profiles" && (b.filter == filter || b.filter.empty())) {
                    ids.push_back(b.id);
                }
            }
            if (ids.empty()) {
                continue;
            }
            const Json data = {{"schema", "public"},
                               {"table", "profiles"},
                               {"type", "UPDATE"},
                               {"commit_timestamp", commitTimestamp()},
                               {"columns", columns},
                               {"record", row},
                               {"old_record", {{"id", userId}}},
                               {"errors", nullptr}};
            // A channel gets one message however many of its bindings match, with all their ids
            // listed in it.
            send(socket, arrays, nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", data}});
        }
        for (const std::string& topic : expired) {
            closeChannel(client, arrays, topic, "Token has expired or its session has ended");
        }
    }
}

} // namespace sw::server
