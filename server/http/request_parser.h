#pragma once

#include "http_server.h"

#include <QByteArray>
#include <QByteArrayView>

namespace sw::server {

/// What the bytes at the front of a connection's buffer hold: nothing complete yet, a request (its head, and its
/// body once all of it is there), or an error to answer with before the connection closes.
struct ParsedRequest
{
    enum class Status
    {
        incomplete, ///< more bytes are needed (the head, or the body of a known head)
        complete,   ///< `request` holds head and body; `frameSize` bytes were used
        error,      ///< `errorStatus` and `errorMessage` say why; the connection is answered and closed
    };

    Status status = Status::incomplete;
    bool headComplete = false; ///< the head was read: `request` holds it and `bodySize` is known
    HttpRequest request;
    qsizetype bodySize = 0;  ///< the Content-Length
    qsizetype frameSize = 0; ///< head and body, once the head is known
    bool keepAlive = true;   ///< what the request asked of the connection (HTTP/1.0 closes unless asked)
    int errorStatus = 0;     ///< 400 malformed, 411 a body without Content-Length, 413 too large, 431 head too large
    QByteArray errorMessage;
};

/// Reads one request from the front of `buffer`: a head of at most `maxHeadBytes` ending in an empty line, and a
/// body of exactly its Content-Length, which must not pass `maxBodyBytes`. The request target is split into its
/// decoded path and query; header names are kept in lower case, repeated headers joined with ", ".
ParsedRequest parseRequest(QByteArrayView buffer, qsizetype maxHeadBytes, qsizetype maxBodyBytes);

} // namespace sw::server
