/*
 * Keeps a set of channels alive over one WebSocket and turns incoming frames into signals.
 * _channels holds what the caller wants joined, not what is joined now: join() records a channel
 * there, and the connected handler sends a join frame for each recorded one, so first connections
 * and reconnects take the same path. An ended connection runs dropped(), which clears
 * per-connection state and arms the back-off timer that leads back to open(). Replies are matched
 * to requests by the numbers from nextRef(), and _closing tells a wanted shutdown from a lost
 * connection.
 */
#include "supabase/realtime_client.h"

#include "core/text/json_text.h"

#include <QUrl>

namespace sw::supabase {

using Json = nlohmann::ordered_json;

namespace {

constexpr int kHeartbeatMs = 25000;
constexpr int kBackoffMs[] = {1000, 2000, 5000, 10000};

} // namespace

RealtimeClient::RealtimeClient(const QString& projectUrl, const QString& anonKey, QObject* parent)
    : QObject(parent)
{
    QString url = projectUrl;
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    if (url.startsWith(QLatin1String("https://"))) {
        url = QStringLiteral("wss://") + url.mid(8);
    } else if (url.startsWith(QLatin1String("http://"))) {
        url = QStringLiteral("ws://") + url.mid(7);
    }
    _socketUrl = url + QStringLiteral("/realtime/v1/websocket?apikey=")
                 + QString::fromLatin1(QUrl::toPercentEncoding(anonKey)) + QStringLiteral("&vsn=2.0.0");
    _heartbeat.setInterval(kHeartbeatMs);
    _reconnect.setSingleShot(true);
    connect(&_socket, &QWebSocket::connected, this, [this] {
        // A connection that opens ends the back-off series, so the next drop waits 1 second again.
        _attempts = 0;
        _heartbeat.start();
        for (auto& [topic, channel] : _channels) {
            sendJoin(topic, channel);
        }
    });
    connect(&_socket, &QWebSocket::disconnected, this, &RealtimeClient::dropped);
    connect(&_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::received);
    connect(&_heartbeat, &QTimer::timeout, this, [this] {
        if (!_pendingHeartbeat.empty()) {
            // The last heartbeat went unanswered: the connection is dead even if the socket does not know it yet.
            _socket.abort();
            return;
        }
        // The number stays set until received() sees its reply. If the next tick still finds it,
        // one whole interval has gone by without an answer.
        _pendingHeartbeat = nextRef();
        send(Json::array({nullptr, _pendingHeartbeat, "phoenix", "heartbeat", Json::object()}));
    });
    connect(&_reconnect, &QTimer::timeout, this, &RealtimeClient::open);
}

RealtimeClient::~RealtimeClient()
{
    // The signals are cut before abort(), because abort() can emit disconnected and would call
    // dropped() on an object that is being destroyed.
    _closing = true;
    _socket.disconnect(this);
    _socket.abort();
}

std::string RealtimeClient::nextRef()
{
    return std::to_string(++_ref);
}

void RealtimeClient::open()
{
    // A socket that is connecting or closing is left alone as well. A join() made while connecting
    // needs no second open(), since the connected handler joins what is recorded.
    if (_closing || _socket.state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    _socket.open(QUrl(_socketUrl));
}

void RealtimeClient::send(const Json& frame)
{
    // Frames are dropped, not queued, while there is no connection. Joins survive this because
    // they are rebuilt from _channels on the next connect.
    if (_socket.state() == QAbstractSocket::ConnectedState) {
        _socket.sendTextMessage(QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
}

void RealtimeClient::sendJoin(const std::string& topic, Channel& channel)
{
    // Each join gets a fresh number, so a late reply to an earlier join of the same topic no
    // longer matches in received().
    channel.joinRef = nextRef();
    channel.joined = false;
    Json changes = Json::array();
    for (const ChangeBinding& b : channel.bindings) {
        changes.push_back({{"event", b.event}, {"schema", b.schema}, {"table", b.table}, {"filter", b.filter}});
    }
    Json payload = {{"config",
                     {{"broadcast", {{"ack", false}, {"self", false}}},
                      {"presence", {{"key", ""}, {"enabled", false}}},
                      {"postgres_changes", changes},
                      {"private", false}}}};
    if (!channel.accessToken.empty()) {
        payload["access_token"] = channel.accessToken;
    }
    send(Json::array({channel.joinRef, channel.joinRef, topic, "phx_join", payload}));
}

void RealtimeClient::join(const std::string& topic, std::vector<ChangeBinding> bindings, const std::string& accessToken)
{
    // This makes the client usable again after disconnectAll(). If the old socket is still
    // closing, open() returns at once, and dropped() then schedules the reconnect because _closing
    // is false and a channel is recorded.
    _closing = false;
    Channel& channel = _channels[topic];
    channel.bindings = std::move(bindings);
    channel.accessToken = accessToken;
    if (_socket.state() == QAbstractSocket::ConnectedState) {
        sendJoin(topic, channel);
    } else {
        open();
    }
}

void RealtimeClient::leave(const std::string& topic)
{
    const auto it = _channels.find(topic);
    if (it == _channels.end()) {
        return;
    }
    // Sent before the erase because the frame needs the channel's joinRef. Once the entry is gone,
    // received() ignores late frames for this topic.
    send(Json::array({it->second.joinRef, nextRef(), topic, "phx_leave", Json::object()}));
    _channels.erase(it);
}

void RealtimeClient::setAuth(const std::string& accessToken)
{
    for (auto& [topic, channel] : _channels) {
        // A channel that is not joined just stores the token; sendJoin() puts it in the next join
        // frame.
        channel.accessToken = accessToken;
        if (channel.joined) {
            send(Json::array({channel.joinRef, nextRef(), topic, "access_token", {{"access_token", accessToken}}}));
        }
    }
}

void RealtimeClient::disconnectAll()
{
    // Must be set before the socket closes, otherwise dropped() could treat the close as a lost
    // connection.
    _closing = true;
    _channels.clear();
    _reconnect.stop();
    _heartbeat.stop();
    _socket.close();
}

bool RealtimeClient::isJoined(const std::string& topic) const
{
    const auto it = _channels.find(topic);
    return it != _channels.end() && it->second.joined;
}

void RealtimeClient::dropped()
{
    _heartbeat.stop();
    // A number left over from the old connection would make the first heartbeat tick of the new
    // one abort it.
    _pendingHeartbeat.clear();
    for (auto& [topic, channel] : _channels) {
        channel.joined = false;
    }
    if (_closing || _channels.empty()) {
        return;
    }
    // The index stops at the last entry: _attempts 0, 1, 2, 3 give 1000, 2000, 5000, 10000 ms, and
    // 4 or more stays at 10000.
    const int delay = kBackoffMs[std::min<int>(_attempts, static_cast<int>(std::size(kBackoffMs)) - 1)];
    ++_attempts;
    _reconnect.start(delay);
}

void RealtimeClient::received(const QString& text)
{
    const Json frame = parseOutsideJson(text.toStdString());
    // A frame is [join number, request number, topic, event, payload]; other shapes are ignored.
    if (!frame.is_array() || frame.size() != 5 || !frame[2].is_string() || !frame[3].is_string()) {
        return;
    }
    const std::string topic = frame[2].get<std::string>();
    const std::string event = frame[3].get<std::string>();
    const Json& payload = frame[4];
    if (topic == "phoenix") {
        if (event == "phx_reply" && frame[1].is_string() && frame[1].get<std::string>() == _pendingHeartbeat) {
            _pendingHeartbeat.clear();
        }
        return;
    }
    const auto it = _channels.find(topic);
    if (it == _channels.end()) {
        return;
    }
    Channel& channel = it->second;
    const QString qtopic = QString::fromStdString(topic);
    // Only the reply to the current join counts here. Replies to token updates and leaves carry
    // other numbers and fall through without effect.
    if (event == "phx_reply" && frame[1].is_string() && frame[1].get<std::string>() == channel.joinRef) {
        if (payload.is_object() && payload.value("status", std::string()) == "ok") {
            channel.joined = true;
            emit joined(qtopic);
        } else {
            const Json response = payload.is_object() ? payload.value("response", Json::object()) : Json::object();
            emit channelError(qtopic,
                              QString::fromStdString(response.is_object()
                                                         ? response.value("reason", std::string("join refused"))
                                                         : std::string("join refused")));
        }
    } else if (event == "postgres_changes" && payload.is_object() && payload.contains("data")
               && payload["data"].is_object()) {
        emit postgresChange(qtopic, payload["data"]);
    } else if (event == "system" && payload.is_object() && payload.value("status", std::string()) == "error") {
        emit channelError(qtopic, QString::fromStdString(payload.value("message", std::string("channel error"))));
    } else if (event == "phx_close" || event == "phx_error") {
        // The entry stays in _channels, so the channel is joined again on the next connection;
        // until then setAuth() only stores tokens for it.
        channel.joined = false;
    }
}

} // namespace sw::supabase
