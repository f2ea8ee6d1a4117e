/*
 * Turns the raw bytes at the front of a connection's buffer into a request, an error status or a
 * call for more bytes. parseRequest finds the end of the head, has parseHead fill in the request
 * line, query and headers, then uses Content-Length to decide where the body stops. No state
 * survives between calls, so the caller passes the whole unread buffer again as it grows, and the
 * head is parsed anew each time.
 */
#include "http/request_parser.h"

#include <QList>
#include <QUrl>

namespace sw::server {

namespace {

/// A part of the request target, percent-decoded (and '+' read as a space in the query) as UTF-8.
QString decodeComponent(QByteArrayView text, bool plusIsSpace)
{
    if (!text.contains('%') && !(plusIsSpace && text.contains('+'))) {
        return QString::fromUtf8(text);
    }
    QByteArray bytes = text.toByteArray();
    // Must come before percent-decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a
    // b+c".
    if (plusIsSpace) {
        bytes.replace('+', ' ');
    }
    return QUrl::fromPercentEncoding(bytes);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// `text` without white space at either end.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isSpace(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isSpace(text.back())) {
        text.chop(1);
    }
    return text;
}

/// The request line and the header lines; false when they are not HTTP/1.x. `httpMinor` is the version's minor.
bool parseHead(QByteArrayView head, HttpRequest& request, int& httpMinor)
{
    // Lines are split at LF alone; trimming then removes the CR left at the end of each.
    qsizetype lineEnd = head.indexOf('\n');
    const QByteArrayView start = trimmed(lineEnd < 0 ? head : head.first(lineEnd));
    // "METHOD TARGET HTTP/1.x": exactly two single spaces.
    const qsizetype firstSpace = start.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : start.indexOf(' ', firstSpace + 1);
    if (firstSpace < 0 || secondSpace < 0 || start.indexOf(' ', secondSpace + 1) >= 0) {
        return false;
    }
    const QByteArrayView version = start.sliced(secondSpace + 1);
    if (!version.startsWith("HTTP/1.")) {
        return false;
    }
    request.method = start.first(firstSpace).toByteArray();
    httpMinor = version == "HTTP/1.0" ? 0 : 1;
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two bytes are taken from offset 4: "/a".
    const QByteArrayView target = start.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    if (!target.startsWith('/')) {
        return false;
    }
    const qsizetype question = target.indexOf('?');
    // The target is split at '?' before decoding, so an encoded "%3F" stays part of the path.
    request.path = decodeComponent(question < 0 ? target : target.first(question), false);
    if (question >= 0) {
        QByteArrayView rest = target.sliced(question + 1);
        while (true) {
            const qsizetype amp = rest.indexOf('&');
            const QByteArrayView pair = amp < 0 ? rest : rest.first(amp);
            if (!pair.isEmpty()) {
                const qsizetype equals = pair.indexOf('=');
                // Only the first '=' separates: "a=b=c" gives "a" and "b=c". Repeated names stay
                // as separate entries in their order.
                request.query.emplace_back(decodeComponent(equals < 0 ? pair : pair.first(equals), true),
                                           equals < 0 ? QString() : decodeComponent(pair.sliced(equals + 1), true));
            }
            if (amp < 0) {
                break;
            }
            rest = rest.sliced(amp + 1);
        }
    }
    while (lineEnd >= 0) {
        const qsizetype from = lineEnd + 1;
        lineEnd = head.indexOf('\n', from);
        const QByteArrayView line = trimmed(head.sliced(from, (lineEnd < 0 ? head.size() : lineEnd) - from));
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon (-1) as well as one with an empty name (0).
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = trimmed(line.first(colon)).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        // try_emplace leaves an existing value alone, so a repeat is appended to it. Two
        // Content-Length headers become "5, 5", which later fails as a number and gives 400.
        auto [it, inserted] = request.headers.try_emplace(name, value.toByteArray());
        if (!inserted) {
            it->second += ", " + value.toByteArray();
        }
    }
    return true;
}

// Keeps whatever was already parsed, so the caller still has the method and path when it answers;
// headComplete stays false.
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
    // Without a terminator the whole buffer counts as head; with one, its four bytes count too.
    // Exactly maxHeadBytes is still accepted.
    if (headEnd < 0 ? buffer.size() > maxHeadBytes : headEnd + 4 > maxHeadBytes) {
        return failed(std::move(parsed), 431, "request head too large");
    }
    if (headEnd < 0) {
        return parsed;
    }
    int httpMinor = 1;
    if (!parseHead(buffer.first(headEnd), parsed.request, httpMinor)) {
        return failed(std::move(parsed), 400, "malformed request");
    }
    // Bodies are framed by Content-Length alone, so chunked ones are turned away here.
    if (!parsed.request.header("transfer-encoding").isEmpty()) {
        return failed(std::move(parsed), 411, "a request body needs a Content-Length");
    }
    bool ok = true;
    const QByteArray length = parsed.request.header("content-length");
    // Without the header the size is 0 and the request is complete once its head is.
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
    // Set while the status is still incomplete, which lets the caller check the head before the
    // body arrives.
    parsed.headComplete = true;
    parsed.bodySize = size;
    parsed.frameSize = headEnd + 4 + size;
    if (buffer.size() < parsed.frameSize) {
        return parsed;
    }
    // Copied, because the view's bytes belong to the caller, who removes the frame afterwards.
    // Bytes past frameSize belong to the next request.
    parsed.request.body = buffer.sliced(headEnd + 4, size).toByteArray();
    parsed.status = ParsedRequest::Status::complete;
    return parsed;
}

} // namespace sw::server
