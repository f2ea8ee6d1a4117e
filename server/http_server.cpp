#include "http_server.h"

#include "http/request_parser.h"

#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <sys/resource.h>

namespace sw::server {

namespace {

constexpr qint64 kSocketBufferBytes = 256 * 1024;

/// A header name or value with every CR, LF and NUL removed: nothing a handler puts in a header can end it or
/// start another.
QByteArray headerSafe(const QByteArray& text)
{
    QByteArray safe = text;
    safe.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return safe;
}

QByteArray headLines(int status, const HttpHeaders& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        head += headerSafe(name) + ": " + headerSafe(value) + "\r\n";
    }
    return head;
}

/// The most connections the descriptor limit leaves room for (a few stay free for the database, the mailbox
/// and the listening socket).
int connectionsAllowed(int wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const long long room = static_cast<long long>(limit.rlim_cur) - 32;
        return static_cast<int>(std::max<long long>(8, std::min<long long>(wanted, room)));
    }
    return wanted;
}

} // namespace

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray HttpRequest::header(QByteArrayView lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
}

QString HttpRequest::queryValue(const QString& name) const
{
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// ---- one connection ----

/// Reads requests one after the other from a socket and hands each to the server's handler; the next request is
/// read only once the previous one was answered.
class HttpConnection : public QObject
{
public:
    HttpConnection(HttpServer* server, QTcpSocket* socket)
        : QObject(server)
        , _server(server)
        , _socket(socket)
    {
        socket->setParent(this);
        socket->setReadBufferSize(kSocketBufferBytes);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
        connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::gone);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
        waitIdle();
    }

    void readSome()
    {
        if (_busy || _socket == nullptr) {
            return;
        }
        if (_first && tryUpgrade()) {
            return;
        }
        const QByteArray more = _socket->readAll();
        if (!more.isEmpty() && _bodyNeeded >= 0) {
            _timer.start(HttpServer::kBodyProgressTimeoutMs); // the body moves on
        }
        _buffer.append(more);
        process();
    }

private:
    /// Waiting for a next request: the idle limit, or the head limit once its first byte is there.
    void waitIdle()
    {
        if (_busy) {
            _timer.stop();
        } else if (_buffer.isEmpty()) {
            _timer.start(HttpServer::kIdleTimeoutMs);
        } else if (!_headStarted) {
            _headStarted = true;
            _timer.start(HttpServer::kHeadTimeoutMs);
        }
    }

    void timedOut()
    {
        if (_socket == nullptr || _busy) {
            return;
        }
        if (_buffer.isEmpty() && _bodyNeeded < 0) {
            _socket->disconnectFromHost(); // idle keep-alive
            return;
        }
        refuse(408, _bodyNeeded < 0 ? "the request head did not arrive in time" : "the request body stalled");
    }

    void gone()
    {
        _socket = nullptr;
        deleteLater();
    }

    /// A WebSocket upgrade as the connection's first request goes to the WebSocket server untouched.
    bool tryUpgrade()
    {
        const QByteArray peeked = _socket->peek(HttpServer::kMaxHeadBytes);
        if (!peeked.isEmpty() && !_headStarted) {
            _headStarted = true;
            _timer.start(HttpServer::kHeadTimeoutMs);
        }
        const ParsedRequest parsed = parseRequest(peeked, HttpServer::kMaxHeadBytes, _server->_maxBodyBytes);
        if (parsed.status == ParsedRequest::Status::incomplete && !parsed.headComplete) {
            // Wait for the rest of the head before deciding; one that fills the peek is refused by process().
            return peeked.size() < HttpServer::kMaxHeadBytes;
        }
        if (!parsed.headComplete) {
            return false; // process() answers what is wrong with it
        }
        const HttpRequest& request = parsed.request;
        const qsizetype headEnd = parsed.frameSize - parsed.bodySize - 4;
        if (request.header("upgrade").toLower() != "websocket" || _server->_webSocketPath.isEmpty()
            || request.path != _server->_webSocketPath) {
            return false;
        }
        _first = false;
        if (_server->_upgradeCheck) {
            if (const auto refusal = _server->_upgradeCheck(request)) {
                // Refused: read the handshake as an ordinary request and answer it.
                _buffer.append(_socket->readAll());
                _buffer.remove(0, headEnd + 4);
                _keepAlive = false;
                _busy = true;
                auto exchange = makeExchange(request);
                exchange->respond(refusal->first, {{"Content-Type", "application/json"}}, refusal->second);
                return true;
            }
        }
        log(request.method, request.path, 101, 0);
        QTcpSocket* socket = _socket;
        disconnect(socket, nullptr, this, nullptr);
        socket->setParent(nullptr);
        socket->setReadBufferSize(0);
        _socket = nullptr;
        _timer.stop();
        _handedOver = true;
        // The connection is counted until the WebSocket's own socket goes.
        QPointer<HttpServer> server = _server;
        connect(socket, &QObject::destroyed, _server, [server] {
            if (server != nullptr) {
                server->connectionClosed();
            }
        });
        _server->_webSockets.handleConnection(socket);
        deleteLater();
        return true;
    }

    void process()
    {
        while (!_busy && _socket != nullptr) {
            ParsedRequest parsed = parseRequest(_buffer, HttpServer::kMaxHeadBytes, _server->_maxBodyBytes);
            _request = std::move(parsed.request);
            if (parsed.status == ParsedRequest::Status::error) {
                refuse(parsed.errorStatus, parsed.errorMessage);
                return;
            }
            if (!parsed.headComplete) {
                waitIdle();
                return;
            }
            _first = false;
            if (_bodyNeeded < 0) {
                // The head has just arrived.
                _keepAlive = parsed.keepAlive;
                if (parsed.bodySize > HttpServer::kUncheckedBodyBytes && _server->_headCheck) {
                    // Nobody sends a large body without the key: checked before a byte of it is read.
                    _request.peer = _socket->peerAddress();
                    if (const auto refusal = _server->_headCheck(_request)) {
                        _keepAlive = false;
                        _busy = true;
                        auto exchange = makeExchange(_request);
                        exchange->respond(refusal->first, {{"Content-Type", "application/json"}}, refusal->second);
                        return;
                    }
                }
                _bodyNeeded = parsed.bodySize;
                _timer.start(HttpServer::kBodyProgressTimeoutMs);
            }
            if (parsed.status != ParsedRequest::Status::complete) {
                return;
            }
            _buffer.remove(0, parsed.frameSize);
            _bodyNeeded = -1;
            _request.peer = _socket->peerAddress();
            _busy = true;
            _headStarted = false;
            _timer.stop();
            auto exchange = makeExchange(_request);
            _server->_handler(_request, exchange);
        }
        waitIdle();
    }

    std::shared_ptr<HttpExchange> makeExchange(const HttpRequest& request)
    {
        QPointer<HttpConnection> self(this);
        QElapsedTimer clock;
        clock.start();
        const QByteArray method = request.method;
        const QString path = request.path;
        return std::make_shared<HttpExchange>(_socket, method, path, [self, clock, method, path](int status) {
            if (self == nullptr) {
                return;
            }
            self->log(method, path, status, clock.elapsed());
            self->answered();
        });
    }

    void answered()
    {
        _busy = false;
        if (_socket == nullptr) {
            return;
        }
        if (!_keepAlive) {
            _socket->disconnectFromHost();
            return;
        }
        waitIdle();
        // The next request may already be waiting.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_socket != nullptr) {
                    _buffer.append(_socket->readAll());
                    process();
                }
            },
            Qt::QueuedConnection);
    }

    void refuse(int status, const QByteArray& message)
    {
        _keepAlive = false;
        _busy = true;
        _timer.stop();
        HttpRequest request = _request;
        if (request.method.isEmpty()) {
            request.method = "-";
        }
        auto exchange = makeExchange(request);
        exchange->respond(status,
                          {{"Content-Type", "application/json"}},
                          R"({"code":)" + QByteArray::number(status) + R"(,"message":")" + message + "\"}");
    }

    void log(const QByteArray& method, const QString& path, int status, qint64 ms) const
    {
        if (_server->_logging) {
            // Percent-encoded, so that no path can write a line of its own into the log or a terminal.
            std::fprintf(stderr,
                         "%s %s %d %lldms\n",
                         QUrl::toPercentEncoding(QString::fromLatin1(method), "").constData(),
                         QUrl::toPercentEncoding(path, "/").constData(),
                         status,
                         static_cast<long long>(ms));
        }
    }

    HttpServer* _server;
    QPointer<QTcpSocket> _socket;
    QByteArray _buffer;
    HttpRequest _request;
    qsizetype _bodyNeeded = -1;
    bool _busy = false;
    bool _keepAlive = true;
    bool _first = true;
    bool _headStarted = false; ///< the head timer runs for the request being read
    bool _handedOver = false;  ///< the socket went to the WebSocket server
    QTimer _timer;

public:
    ~HttpConnection() override
    {
        if (!_handedOver && _server != nullptr) {
            _server->connectionClosed();
        }
    }
};

// ---- the answer side ----

HttpExchange::HttpExchange(QTcpSocket* socket, QByteArray method, QString path, std::function<void(int)> finished)
    : _socket(socket)
    , _method(std::move(method))
    , _path(std::move(path))
    , _finished(std::move(finished))
{}

HttpExchange::~HttpExchange()
{
    if (!_answered && _finished) {
        // The handler dropped the request without an answer, or the client left before one.
        _answered = true;
        if (_socket != nullptr && !_streaming) {
            respond(500, {{"Content-Type", "application/json"}}, R"({"code":500,"message":"no answer"})");
            return;
        }
        _finished(_status != 0 ? _status : 499);
    }
}

bool HttpExchange::isOpen() const
{
    return _socket != nullptr && _socket->state() == QAbstractSocket::ConnectedState && !_answered;
}

void HttpExchange::respond(int status, const HttpHeaders& headers, const QByteArray& body)
{
    if (_answered && _streaming) {
        return;
    }
    _answered = true;
    _status = status;
    if (_socket != nullptr) {
        QByteArray head = headLines(status, headers);
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        _socket->write(head);
        if (_method != "HEAD") {
            _socket->write(body);
        }
    }
    if (_finished) {
        auto finished = std::move(_finished);
        _finished = nullptr;
        finished(status);
    }
}

void HttpExchange::startStream(int status, const HttpHeaders& headers)
{
    _streaming = true;
    _status = status;
    if (_socket == nullptr) {
        return;
    }
    QByteArray head = headLines(status, headers);
    head += "Transfer-Encoding: chunked\r\n\r\n";
    _socket->write(head);
    _socket->flush();
}

void HttpExchange::write(const QByteArray& piece)
{
    if (!isOpen() || piece.isEmpty()) {
        return;
    }
    _socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    _socket->flush();
}

void HttpExchange::end()
{
    if (_answered) {
        return;
    }
    _answered = true;
    if (_socket != nullptr) {
        _socket->write("0\r\n\r\n");
        _socket->flush();
    }
    if (_finished) {
        auto finished = std::move(_finished);
        _finished = nullptr;
        finished(_status);
    }
}

// ---- the server ----

HttpServer::HttpServer(qsizetype maxBodyBytes, int maxConnections, QObject* parent)
    : QObject(parent)
    , _webSockets(QStringLiteral("stepwright-server"), QWebSocketServer::NonSecureMode)
    , _maxBodyBytes(maxBodyBytes)
    , _maxConnections(connectionsAllowed(maxConnections))
{
    connect(&_tcp, &QTcpServer::newConnection, this, &HttpServer::accept);
    // Out of descriptors: the listening socket stays readable, so accepting pauses briefly instead of spinning.
    connect(&_tcp, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        _tcp.pauseAccepting();
        QTimer::singleShot(kAcceptPauseMs, this, [this] {
            if (_open < _maxConnections) {
                _tcp.resumeAccepting();
            }
        });
    });
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return _tcp.listen(address, port);
}

quint16 HttpServer::port() const
{
    return _tcp.serverPort();
}

void HttpServer::setWebSocketPath(QString path, UpgradeCheck check)
{
    _webSocketPath = std::move(path);
    _upgradeCheck = std::move(check);
}

void HttpServer::accept()
{
    while (_open < _maxConnections) {
        QTcpSocket* socket = _tcp.nextPendingConnection();
        if (socket == nullptr) {
            return;
        }
        ++_open;
        auto* connection = new HttpConnection(this, socket);
        if (socket->bytesAvailable() > 0) {
            connection->readSome();
        }
    }
    // Full: the rest wait in the system's queue until a connection closes.
    _tcp.pauseAccepting();
}

HttpServer::~HttpServer()
{
    // Connections end while the listening socket still exists.
    _stopping = true;
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

void HttpServer::connectionClosed()
{
    --_open;
    if (_stopping) {
        return;
    }
    if (_open < _maxConnections) {
        _tcp.resumeAccepting();
        // Connections that queued meanwhile are taken now rather than at the next new one.
        QMetaObject::invokeMethod(this, &HttpServer::accept, Qt::QueuedConnection);
    }
}

} // namespace sw::server
