#pragma once

#include "http_server.h"

#include <QObject>
#include <QWebSocket>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sw::server {

class ServerContext;

/// The realtime service: Phoenix channels over WebSocket (array frames of protocol 2.0.0 and object frames of
/// 1.0.0), with postgres_changes subscriptions. Every update of a profiles row reaches the channels whose binding
/// filters on that row's id and whose token belongs to that user.
class RealtimeHub : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t kMaxBindings = 100;       ///< postgres_changes bindings in one join
    static constexpr std::size_t kMaxChannels = 100;       ///< channels on one connection
    static constexpr int kMaxConnectionsPerKey = 64;       ///< connections opened with one key or token
    static constexpr qint64 kMaxQueuedBytes = 1024 * 1024; ///< unsent frames of one connection

    explicit RealtimeHub(ServerContext& server);
    ~RealtimeHub() override;

    /// Refuses an upgrade without a valid key: {status, JSON body}.
    std::optional<std::pair<int, QByteArray>> checkUpgrade(const HttpRequest& request) const;

    /// Takes over an upgraded connection.
    void adopt(QWebSocket* socket);

    /// Pushes the new row to the subscribers of that user's profile.
    void profileUpdated(const std::string& userId, const nlohmann::ordered_json& row);

    int connectionCount() const { return static_cast<int>(_clients.size()); }

private:
    struct Binding
    {
        long long id;
        std::string event;
        std::string schema;
        std::string table;
        std::string filter;
    };

    struct Channel
    {
        std::string topic;
        nlohmann::ordered_json joinRef;
        std::string userId; ///< from the channel's access token; empty with only the anonymous key
        std::string sessionId;
        long long tokenExpiry = 0;
        std::vector<Binding> bindings;
    };

    struct Client
    {
        QWebSocket* socket;
        bool arrays; ///< the connection speaks protocol 2.0.0 (array frames); follows the client's last frame
        std::map<std::string, Channel> channels;
        std::string key; ///< the key the connection was opened with
    };

    void receive(QWebSocket* socket, const QString& text);
    /// Writes a frame, or closes a client that stopped reading (its queue would pass kMaxQueuedBytes); false then.
    bool send(QWebSocket* socket,
              bool arrays,
              const nlohmann::ordered_json& joinRef,
              const nlohmann::ordered_json& ref,
              const std::string& topic,
              const std::string& event,
              const nlohmann::ordered_json& payload);
    void forget(QWebSocket* socket);
    void closeChannel(Client& client, bool arrays, const std::string& topic, const std::string& reason);

    ServerContext& _server;
    std::map<QWebSocket*, Client> _clients;
    std::map<std::string, int> _connectionsPerKey;
};

} // namespace sw::server
