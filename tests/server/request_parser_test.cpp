// The HTTP request parser on byte inputs: what each yields (a request, a wait for more, or the error the connection
// answers with), the frame it used, and how the target and headers are read.
#include "http/request_parser.h"

#include <gtest/gtest.h>

namespace sw::server {
namespace {

using Status = ParsedRequest::Status;

// Equals 65536 bytes. One case sends a byte more without ever ending the head, the other ends a
// head of more than this size, so both ways of exceeding it must give 431.
constexpr qsizetype kMaxHead = 64 * 1024;
// Equals 1048576 bytes, so the 1048577 in the body-limit case is exactly one byte over.
constexpr qsizetype kMaxBody = 1 << 20;

TEST(RequestParser, EachInputYieldsItsStatusAndFrame)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        Status status;
        // Separate from the status: a request can be incomplete with a known head, and the error
        // cases here all expect false.
        bool headComplete;
        qsizetype frameSize; ///< checked once the head is known
        int errorStatus;
    };

    // Both heads end with the blank line. The second promises 5 body bytes, so its frame is
    // post.size() + 5 even when just "abc" has arrived: the frame size is known from the head,
    // before the body is there.
    const QByteArray get = "GET /rest/v1/profiles HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray post = "POST /functions/v1/generate HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    const Case cases[] = {
        {"a whole request without a body", get, Status::complete, true, get.size(), 0},
        {"a pipelined request after it is not part of the frame", get + get, Status::complete, true, get.size(), 0},
        {"a head still arriving", "GET / HTTP/1.1\r\nHost: x\r\n", Status::incomplete, false, 0, 0},
        {"nothing yet", "", Status::incomplete, false, 0, 0},
        {"a known head whose body is still arriving", post + "abc", Status::incomplete, true, post.size() + 5, 0},
        {"a whole request with a body", post + "abcde", Status::complete, true, post.size() + 5, 0},
        {"a request line of one word", "GARBAGE\r\n\r\n", Status::error, false, 0, 400},
        {"a protocol other than HTTP/1.x", "GET / HTTP/2.0\r\n\r\n", Status::error, false, 0, 400},
        {"a target that is not a path", "GET http://example.org/ HTTP/1.1\r\n\r\n", Status::error, false, 0, 400},
        {"a header line without a colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", Status::error, false, 0, 400},
        {"a header line with an empty name", "GET / HTTP/1.1\r\n: value\r\n\r\n", Status::error, false, 0, 400},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Status::error, false, 0, 411},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Status::error, false, 0, 400},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", Status::error, false, 0, 400},
        {"a body over the limit", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", Status::error, false, 0, 413},
        {"a head over the limit that never ends", QByteArray(kMaxHead + 1, 'a'), Status::error, false, 0, 431},
        {"a head over the limit that ends",
         "GET / HTTP/1.1\r\nX: " + QByteArray(kMaxHead, 'a') + "\r\n\r\n",
         Status::error,
         false,
         0,
         431},
    };
    for (const Case& c : cases) {
        const ParsedRequest parsed = parseRequest(c.bytes, kMaxHead, kMaxBody);
        EXPECT_EQ(parsed.status, c.status) << c.name;
        EXPECT_EQ(parsed.headComplete, c.headComplete) << c.name;
        EXPECT_EQ(parsed.errorStatus, c.errorStatus) << c.name;
        if (c.headComplete) {
            EXPECT_EQ(parsed.frameSize, c.frameSize) << c.name;
        }
    }
}

TEST(RequestParser, TheTargetIsDecodedAndTheHeadersKeptInLowerCase)
{
    // The query ends in a lone & before the space, which must not count as a fourth pair after
    // redirect_to, q and flag.
    const ParsedRequest parsed =
        parseRequest("GET /auth/v1/a%20b+c?redirect_to=https%3A%2F%2Fx.org%2F&q=a+b%26c&flag&"
                     " HTTP/1.1\r\nX-Api-Key: one\r\nx-api-key: two\r\nContent-Length: 0\r\n\r\n",
                     kMaxHead,
                     kMaxBody);
    ASSERT_EQ(parsed.status, Status::complete);
    EXPECT_EQ(parsed.request.method, "GET");
    EXPECT_EQ(parsed.request.path, QStringLiteral("/auth/v1/a b+c")) << "a plus in the path stays a plus";
    EXPECT_EQ(parsed.request.queryValue(QStringLiteral("redirect_to")), QStringLiteral("https://x.org/"));
    // The query is split at & before it is decoded, otherwise the %26 would cut this value short.
    // Here, unlike in the path, a plus means a space: a+b%26c becomes a b&c.
    EXPECT_EQ(parsed.request.queryValue(QStringLiteral("q")), QStringLiteral("a b&c"));
    EXPECT_EQ(parsed.request.query.size(), 3u) << "an empty pair is no pair";
    EXPECT_TRUE(parsed.request.queryValue(QStringLiteral("flag")).isNull());
    // Two lines whose names differ in case end up under one lower-case name, joined in the order
    // they came.
    EXPECT_EQ(parsed.request.header("x-api-key"), "one, two");
    EXPECT_TRUE(parsed.request.body.isEmpty());
}

TEST(RequestParser, TheConnectionStaysOpenAsTheVersionAndHeaderSay)
{
    // HTTP/1.1 stays open unless told to close, and HTTP/1.0 closes unless told to stay open. The
    // last row writes Keep-Alive with capitals, so the header's value has to be compared without
    // regard to case.
    const struct
    {
        QByteArray head;
        bool keepAlive;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };

    for (const auto& c : cases) {
        const ParsedRequest parsed = parseRequest(c.head, kMaxHead, kMaxBody);
        ASSERT_EQ(parsed.status, Status::complete) << c.head.constData();
        EXPECT_EQ(parsed.keepAlive, c.keepAlive) << c.head.constData();
    }
}

TEST(RequestParser, TheBodyIsExactlyItsLength)
{
    const ParsedRequest parsed =
        parseRequest("POST /rest/v1/rpc/x HTTP/1.1\r\nContent-Length: 4\r\n\r\n{\"a\"}NEXT", kMaxHead, kMaxBody);
    ASSERT_EQ(parsed.status, Status::complete);
    // Content-Length is 4, so the body stops after the second quote, although that cuts the JSON
    // short; the closing brace and NEXT lie past the frame.
    EXPECT_EQ(parsed.request.body, "{\"a\"");
    EXPECT_EQ(parsed.bodySize, 4);
}

} // namespace
} // namespace sw::server
