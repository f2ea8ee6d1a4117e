/*
 * Gives the server its clock texts, its JSON replies and its private data folder. The UTC texts
 * share one formatter, and the month is cut from the same text as the full time, so the two cannot
 * disagree on format or zone. JSON replies end in one function that adds the common headers before
 * answering. No function keeps state between calls.
 */
#include "server_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace sw::server {

long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

/// Now in UTC as ISO 8601 with `fraction` digits (3 or 6) and the given zone suffix.
std::string utcNow(int fraction, const char* zone)
{
    // One reading of the clock gives both the seconds and the fraction, so they belong to the same
    // instant.
    const auto t = std::chrono::system_clock::now();
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() % 1000000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // The star takes its width from `fraction` and keeps leading zeros: 7512 microseconds give
    // "007512" with 6 digits and "007" with 3.
    std::snprintf(text,
                  sizeof text,
                  "%04d-%02d-%02dT%02d:%02d:%02d.%0*lld%s",
                  utc.tm_year + 1900,
                  utc.tm_mon + 1,
                  utc.tm_mday,
                  utc.tm_hour,
                  utc.tm_min,
                  utc.tm_sec,
                  fraction,
                  fraction == 3 ? micros / 1000 : micros,
                  zone);
    return text;
}

} // namespace

std::string timestamp()
{
    return utcNow(6, "+00:00");
}

std::string commitTimestamp()
{
    return utcNow(3, "Z");
}

std::string utcMonth()
{
    return timestamp().substr(0, 7);
}

void sendJson(const std::shared_ptr<HttpExchange>& exchange, int status, const Json& body, HttpHeaders headers)
{
    // Bad UTF-8 is replaced here; the library's default handler would throw instead.
    sendJsonText(exchange,
                 status,
                 QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)),
                 std::move(headers));
}

void sendJsonText(const std::shared_ptr<HttpExchange>& exchange,
                  int status,
                  const QByteArray& body,
                  HttpHeaders headers)
{
    headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    headers.emplace_back("Access-Control-Allow-Origin", "*");
    exchange->respond(status, headers, body);
}

void keepPrivate(const QString& folder)
{
    QDir().mkpath(folder);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A folder needs the execute bit to be entered; its files do not.
    QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner);
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Setting permissions follows a link and would change a file outside the folder.
        if (!entry.isSymLink()) {
            QFile::setPermissions(entry.filePath(), ownerOnly);
        }
    }
}

} // namespace sw::server
