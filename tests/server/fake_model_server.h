/*
 * Plays the model service on a loopback port, so client code can be tested without a network.
 * Tests queue answers first; each complete request is recorded, passed to the optional check and
 * then takes the next answer from the front of the queue. An answer is either written whole or
 * rendered from a scripted entry, as one reply or as a timed event stream depending on what the
 * request asked for. Everything runs on Qt's event loop, so the test has to keep it turning while
 * it waits.
 */
#pragma once

// An OpenAI-compatible chat-completions server written for the tests: it answers from a queue, and keeps the
// requests it got.

#include "server_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <variant>

namespace sw::test {

class FakeModelServer
{
public:
    /// A whole answer, written as it is.
    struct Answer
    {
        // Everything has a default, so Answer(429) is enough for a refusal with an empty body. The
        // content length is added when the answer is written and must not be among the extra
        // headers.
        Answer(int status = 200,
               QByteArray contentType = "application/json",
               QByteArray body = {},
               int delayMs = 0,
               QByteArray headers = {})
            : status(status)
            , contentType(std::move(contentType))
            , body(std::move(body))
            , delayMs(delayMs)
            , headers(std::move(headers))
        {}

        int status;
        QByteArray contentType;
        QByteArray body;
        int delayMs;
        QByteArray headers; ///< more header lines, each ending in "\r\n"
    };

    FakeModelServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    // The path of a request is not looked at when answering: any address on this port takes the
    // next answer from the queue.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(_server.serverPort()); }

    void enqueue(Answer answer) { _answers.emplace_back(std::move(answer)); }

    /// An answer as a case table scripts it, shaped by the request (streamed or not): {"json"} (the message),
    /// {"text"}, {"raw"} (the whole body), {"chunks"} (a stream's pieces, `delayMs` before each; joined when not
    /// streamed), {"status"} (a refusal); "delayMs" before the answer, "usage" as total_tokens.
    void enqueueScripted(Json entry) { _answers.emplace_back(std::move(entry)); }

    // Drops only the answers not yet used; recorded requests, heads and violations stay.
    void clear() { _answers.clear(); }

    /// A check of each request (its head in lower case, its body): a non-empty text is a violation of the service's
    /// documented shape, answered with 400 and kept in `violations()`.
    void setCheck(std::function<std::string(const QByteArray& head, const Json& body)> check)
    {
        _check = std::move(check);
    }

    const std::vector<std::string>& violations() const { return _violations; }

    // Entry i here and entry i of heads() belong to the same request. Requests refused by the
    // check are kept as well, and a body that is not JSON is kept as a discarded value.
    const std::vector<Json>& requests() const { return _requests; }

    const std::vector<QByteArray>& heads() const { return _heads; }

    static QByteArray chat(const std::string& content)
    {
        return body({{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})},
                     {"usage", {{"total_tokens", 42}}}});
    }

private:
    /// A scripted entry as the pieces to write, `delayMs` before each (one piece unless streamed).
    static std::pair<std::vector<QByteArray>, int> render(const Json& entry, bool stream)
    {
        const int delay = entry.value("delayMs", 0);
        auto whole = [](int status, const QByteArray& type, const QByteArray& content) {
            return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type + "\r\nContent-Length: "
                   + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" + content;
        };
        // The order of these tests decides when an entry has several keys: "status" wins over
        // "raw", then come "chunks", "text" and "json". The first two give one plain reply even
        // when a stream was asked for.
        if (entry.contains("status")) {
            return {
                {whole(entry["status"].get<int>(), "application/json", R"({"error":{"message":"scripted failure"}})")},
                delay};
        }
        if (entry.contains("raw")) {
            return {{whole(200, "application/json", body(entry["raw"]))}, delay};
        }
        Json usage = entry.contains("usage") ? Json{{"total_tokens", entry["usage"]}} : Json();
        std::vector<std::string> pieces;
        if (entry.contains("chunks")) {
            pieces = entry["chunks"].get<std::vector<std::string>>();
        } else {
            pieces.push_back(entry.contains("text") ? entry["text"].get<std::string>() : entry["json"].dump());
        }
        if (!stream) {
            std::string content;
            for (const std::string& p : pieces) {
                content += p;
            }
            Json reply = {{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}};
            if (!usage.is_null()) {
                reply["usage"] = usage;
            }
            return {{whole(200, "application/json", body(reply))}, delay};
        }
        // The head is a piece of its own, so the client can see the stream open before any
        // content. Two chunks give three pieces: the head, the first event, and the second event
        // with the closing lines attached.
        std::vector<QByteArray> out{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"};
        for (const std::string& p : pieces) {
            out.push_back("data: " + body({{"choices", Json::array({{{"delta", {{"content", p}}}}})}}) + "\n\n");
        }
        // Usage and the end mark are added to the last piece and not sent as pieces of their own,
        // so they bring no further delay. The usage event has an empty choices list.
        if (!usage.is_null()) {
            out.back() += "data: " + body({{"choices", Json::array()}, {"usage", usage}}) + "\n\n";
        }
        out.back() += "data: [DONE]\n\n";
        return {out, delay};
    }

    void accept()
    {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // TCP may deliver a request in several parts, so each connection collects its bytes
            // here until the request is complete. The handler shares ownership, which keeps the
            // buffer alive after accept() returns.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype head = buffer->indexOf("\r\n\r\n");
                if (head < 0) {
                    return;
                }
                const QByteArray lower = buffer->left(head).toLower();
                const qsizetype at = lower.indexOf("content-length:");
                // 15 is the length of "content-length:", so the text from there to the line end is
                // the number. Without that header the body counts as empty.
                const qsizetype length =
                    at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                // The 4 is the blank line after the head: a head of 150 bytes and a body of 20 are
                // complete at 174 bytes.
                if (buffer->size() < head + 4 + length) {
                    return;
                }
                // The last argument turns exceptions off, so a body that cannot be parsed gives a
                // discarded value instead of throwing inside a Qt handler.
                const Json request = Json::parse(buffer->mid(head + 4, length).toStdString(), nullptr, false);
                _requests.push_back(request);
                _heads.push_back(lower);
                if (_check) {
                    if (const std::string violation = _check(lower, request); !violation.empty()) {
                        _violations.push_back(violation);
                        // Returns before the queue is touched, so a refused request does not use
                        // up an answer meant for the next one.
                        const QByteArray refusal =
                            body({{"type", "error"},
                                  {"error", {{"type", "invalid_request_error"}, {"message", violation}}}});
                        socket->write("HTTP/1.1 400 X\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(refusal.size()) + "\r\nConnection: close\r\n\r\n" + refusal);
                        socket->disconnectFromHost();
                        return;
                    }
                }
                // With an empty queue the client gets a clear 500 at once rather than waiting for
                // its own time-out.
                std::variant<Answer, Json> next =
                    Answer{500, "application/json", R"({"error":{"message":"no answer queued"}})", 0};
                if (!_answers.empty()) {
                    next = std::move(_answers.front());
                    _answers.pop_front();
                }
                if (const Answer* answer = std::get_if<Answer>(&next)) {
                    // The answer is copied, since the local one is gone when the timer fires. With
                    // the socket as context, the timer does nothing once the socket has been
                    // destroyed.
                    QTimer::singleShot(answer->delayMs, socket, [socket, answer = *answer] {
                        socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                                      + " X\r\nContent-Type: " + answer.contentType + "\r\n" + answer.headers
                                      + "Content-Length: " + QByteArray::number(answer.body.size())
                                      + "\r\nConnection: close\r\n\r\n" + answer.body);
                        socket->disconnectFromHost();
                    });
                    return;
                }
                // value() throws on anything but an object, so the type is tested first; a body
                // that is no object counts as not streamed.
                const bool stream = request.is_object() && request.value("stream", false);
                auto [pieces, delay] = render(std::get<Json>(next), stream);
                // The head at once when streaming; each piece `delay` after the one before; then the end.
                const int first = stream ? 0 : delay;
                for (std::size_t i = 0; i < pieces.size(); ++i) {
                    // The timers all start now, so each time counts from the request, not from the
                    // piece before. Three streamed pieces with a delay of 50 go out at 0, 50 and
                    // 100 ms; an unstreamed reply goes out once, at 50 ms.
                    const int when = first + (stream && i > 0 ? delay * static_cast<int>(i) : 0);
                    QTimer::singleShot(when, socket, [socket, piece = pieces[i], last = i + 1 == pieces.size()] {
                        socket->write(piece);
                        // A stream announces no length, so closing the connection is what ends its
                        // body.
                        if (last) {
                            socket->disconnectFromHost();
                        }
                    });
                }
            });
        }
    }

    QTcpServer _server;
    std::deque<std::variant<Answer, Json>> _answers;
    std::vector<Json> _requests;
    std::vector<QByteArray> _heads;
    std::function<std::string(const QByteArray&, const Json&)> _check;
    std::vector<std::string> _violations;
};

} // namespace sw::test
