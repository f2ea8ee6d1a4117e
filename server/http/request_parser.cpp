#include "http/request_parser.h"

#include <QList>
#include <QUrl>

namespace sw::server {

namespace {

QString decodeComponent(QByteArray text, bool plusIsSpace)
{
    if (plusIsSpace) {
        text.replace('+', ' ');
    }
    return QUrl::fromPercentEncoding(text);
}

/// The request line and the header lines; false when they are not HTTP/1.x. `httpMinor` is the version's minor.
bool parseHead(const QByteArray& head, HttpRequest& request, int& httpMinor)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) {
        return false;
    }
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
        return false;
    }
    request.method = start[0];
    httpMinor = start[2] == "HTTP/1.0" ? 0 : 1;
    const QByteArray& target = start[1];
    if (!target.startsWith('/')) {
        return false;
    }
    const qsizetype question = target.indexOf('?');
    request.path = decodeComponent(question < 0 ? target : target.left(question), false);
    if (question >= 0) {
        for (const QByteArray& pair : target.mid(question + 1).split('&')) {
            if (pair.isEmpty()) {
                continue;
            }
            const qsizetype equals = pair.indexOf('=');
            request.query.emplace_back(decodeComponent(equals < 0 ? pair : pair.left(equals), true),
                                       equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1), true));
        }
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto [it, inserted] = request.headers.emplace(name, value);
        if (!inserted) {
            it->second += ", " + value;
        }
    }
    return true;
}

ParsedRequest failed(ParsedRequest parsed, int status, QByteArray message)
{
    parsed.status = ParsedRequest::Status::error;
    parsed.errorStatus = status;
    parsed.errorMessage = std::move(message);
    return parsed;
}

} // namespace

ParsedRequest parseRequest(QByteArrayView buffer, qsizetype maxHeadBytes, qsizetype maxBodyBytes)
{
    ParsedRequest parsed;
    const qsizetype headEnd = buffer.indexOf(QByteArrayView("\r\n\r\n"));
    if (headEnd < 0 ? buffer.size() > maxHeadBytes : headEnd + 4 > maxHeadBytes) {
        return failed(std::move(parsed), 431, "request head too large");
    }
    if (headEnd < 0) {
        return parsed;
    }
    int httpMinor = 1;
    if (!parseHead(buffer.first(headEnd).toByteArray(), parsed.request, httpMinor)) {
        return failed(std::move(parsed), 400, "malformed request");
    }
    if (!parsed.request.header("transfer-encoding").isEmpty()) {
        return failed(std::move(parsed), 411, "a request body needs a Content-Length");
    }
    bool ok = true;
    const QByteArray length = parsed.request.header("content-length");
    const qlonglong size = length.isEmpty() ? 0 : length.trimmed().toLongLong(&ok);
    if (!ok || size < 0) {
        return failed(std::move(parsed), 400, "bad Content-Length");
    }
    if (size > maxBodyBytes) {
        // Refused before a byte of the body is read.
        return failed(
            std::move(parsed), 413, "request body larger than " + QByteArray::number(maxBodyBytes >> 20) + " MiB");
    }
    const QByteArray connection = parsed.request.header("connection").toLower();
    parsed.keepAlive = httpMinor >= 1 ? !connection.contains("close") : connection.contains("keep-alive");
    parsed.headComplete = true;
    parsed.bodySize = size;
    parsed.frameSize = headEnd + 4 + size;
    if (buffer.size() < parsed.frameSize) {
        return parsed;
    }
    parsed.request.body = buffer.sliced(headEnd + 4, size).toByteArray();
    parsed.status = ParsedRequest::Status::complete;
    return parsed;
}

} // namespace sw::server
