#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace sw::supabase {

/// One postgres_changes binding of a channel: event ("UPDATE", "*", ...), schema, table and filter ("id=eq.<id>").
struct ChangeBinding
{
    std::string event;
    std::string schema;
    std::string table;
    std::string filter;
};

/// Phoenix channels over one WebSocket (protocol 2.0.0): joins with postgres_changes bindings and the user's token,
/// heartbeats, token updates, and after a dropped connection a reconnect with back-off (1, 2, 5, 10 s) that joins
/// every channel again.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    RealtimeClient(const QString& projectUrl, const QString& anonKey, QObject* parent = nullptr);
    ~RealtimeClient() override;

    /// Joins `topic` ("realtime:profile_credits") now or as soon as the socket is open; a channel joined again
    /// replaces the earlier one.
    void join(const std::string& topic, std::vector<ChangeBinding> bindings, const std::string& accessToken);
    void leave(const std::string& topic);

    /// A refreshed token for every joined channel (sent at once; kept for rejoins).
    void setAuth(const std::string& accessToken);

    /// Closes the socket and forgets every channel.
    void disconnectAll();

    void setHeartbeatIntervalMs(int ms) { _heartbeat.setInterval(ms); }

    /// For tests: drops the connection as a network failure would.
    void dropConnectionForTest() { _socket.abort(); }

    bool isJoined(const std::string& topic) const;

signals:
    /// The server confirmed a join (after every reconnect too).
    void joined(const QString& topic);
    /// A refused join or a channel the server closed, with its reason.
    void channelError(const QString& topic, const QString& reason);
    /// A database change for one of the channel's bindings: the event's "data" object ("record" is the new row).
    void postgresChange(const QString& topic, const nlohmann::ordered_json& data);

private:
    struct Channel
    {
        std::vector<ChangeBinding> bindings;
        std::string accessToken;
        std::string joinRef;
        bool joined = false;
    };

    void open();
    void sendJoin(const std::string& topic, Channel& channel);
    void send(const nlohmann::ordered_json& frame);
    void received(const QString& text);
    void dropped();
    std::string nextRef();

    QString _socketUrl;
    QWebSocket _socket;
    QTimer _heartbeat;
    QTimer _reconnect;
    std::map<std::string, Channel> _channels;
    std::string _pendingHeartbeat;
    long long _ref = 0;
    int _attempts = 0;
    bool _closing = false;
};

} // namespace sw::supabase
