#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sw::server {

/// One HTTP request as it arrived: the target split into its decoded path and its query pairs (decoded, in order).
struct HttpRequest
{
    QByteArray method;
    QString path;
    std::vector<std::pair<QString, QString>> query;

    /// Orders header names and finds them by view, without a copy.
    struct NameLess
    {
        using is_transparent = void;

        bool operator()(QByteArrayView a, QByteArrayView b) const { return a.compare(b) < 0; }
    };

    std::map<QByteArray, QByteArray, NameLess> headers; ///< names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(QByteArrayView lowerName) const;

    /// The first query value of `name`, or a null string.
    QString queryValue(const QString& name) const;
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

/// The answer side of one request. It may outlive the handler that received it (an answer that waits for a
/// provider), and it knows when the client has gone: then every write is dropped.
class HttpExchange
{
public:
    HttpExchange(QTcpSocket* socket, QByteArray method, QString path, std::function<void(int)> finished);
    ~HttpExchange();

    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    /// A whole answer.
    void respond(int status, const HttpHeaders& headers, const QByteArray& body);

    /// An answer whose body follows in pieces (chunked): `write` each piece, then `end`.
    void startStream(int status, const HttpHeaders& headers);
    void write(const QByteArray& piece);
    void end();

    /// The client is still connected and no answer was finished yet.
    bool isOpen() const;

    /// The socket, to watch for the client leaving (disconnected()); null once it is gone.
    QTcpSocket* socket() const { return _socket; }

    bool answered() const { return _answered; }

    /// `startStream` began the answer.
    bool isStreaming() const { return _streaming; }

private:
    QPointer<QTcpSocket> _socket;
    QByteArray _method;
    QString _path;
    std::function<void(int)> _finished;
    int _status = 0;
    bool _answered = false;
    bool _streaming = false;
};

using HttpHandler = std::function<void(const HttpRequest&, const std::shared_ptr<HttpExchange>&)>;

/// A small HTTP/1.1 server: keep-alive, Content-Length bodies bounded before they are read (413 and the connection
/// closed), chunked answers for event streams, WebSocket upgrades handed to a QWebSocketServer, one log line per
/// request on standard error (method, path, status, milliseconds; never a query, header or body).
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    /// A body larger than this is read only once the head's credentials were accepted.
    static constexpr qsizetype kUncheckedBodyBytes = 64 * 1024;
    static constexpr int kHeadTimeoutMs = 10 * 1000;         ///< from a head's first byte to its end
    static constexpr int kBodyProgressTimeoutMs = 30 * 1000; ///< the longest pause while a body arrives
    static constexpr int kIdleTimeoutMs = 60 * 1000;         ///< a keep-alive connection with nothing to do
    static constexpr int kAcceptPauseMs = 100;               ///< after the process ran out of descriptors

    /// `maxConnections` is lowered to what the process's descriptor limit leaves room for.
    explicit HttpServer(qsizetype maxBodyBytes, int maxConnections = 512, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;

    void setHandler(HttpHandler handler) { _handler = std::move(handler); }

    /// Decides whether a WebSocket upgrade to `path` is accepted; an answer of {status, body} refuses it.
    using UpgradeCheck = std::function<std::optional<std::pair<int, QByteArray>>(const HttpRequest&)>;
    void setWebSocketPath(QString path, UpgradeCheck check);

    QWebSocketServer* webSockets() { return &_webSockets; }

    /// Decides from the head alone whether a request with a large body may send it; an answer of {status, JSON
    /// body} refuses it before a byte of the body is read.
    using HeadCheck = std::function<std::optional<std::pair<int, QByteArray>>(const HttpRequest&)>;

    void setHeadCheck(HeadCheck check) { _headCheck = std::move(check); }

    /// Open connections (HTTP and WebSocket) and the most there may be.
    int openConnections() const { return _open; }

    int maxConnections() const { return _maxConnections; }

    /// Quiet servers log nothing (tests that start many).
    void setLogging(bool on) { _logging = on; }

private:
    void accept();
    void connectionClosed();

    QTcpServer _tcp;
    QWebSocketServer _webSockets;
    HttpHandler _handler;
    QString _webSocketPath;
    UpgradeCheck _upgradeCheck;
    HeadCheck _headCheck;
    qsizetype _maxBodyBytes;
    int _maxConnections;
    int _open = 0;
    bool _stopping = false;
    bool _logging = true;

    friend class HttpConnection;
};

/// The reason phrase of a status.
QByteArray reasonPhrase(int status);

} // namespace sw::server
