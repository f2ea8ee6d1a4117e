/*
 * Checks the server's realtime channel end to end: a user signs up over HTTP, joins a channel over
 * a WebSocket, changes a profile through the REST interface and waits for the matching change
 * event. Each test starts a server of its own, so accounts do not carry over. Where silence is the
 * expected result, a real update is made first, followed by a short wait for an event that must
 * not come.
 */
#include "server_support.h"

#include <QWebSocket>

#include <thread>

namespace sw::test {
namespace {

// A frame is an array of join reference, message reference, topic, event and payload; the join
// uses ref for the first two. The token comes from watcher and the row filter from watchedId, so a
// test can pair one user's token with another user's row.
Json joinFrame(const TestUser& watcher, const std::string& watchedId, const std::string& ref = "1")
{
    return Json::array({ref,
                        ref,
                        "realtime:profile_credits",
                        "phx_join",
                        {{"config",
                          {{"broadcast", {{"ack", false}, {"self", false}}},
                           {"presence", {{"key", ""}, {"enabled", false}}},
                           {"postgres_changes",
                            Json::array({{{"event", "UPDATE"},
                                          {"schema", "public"},
                                          {"table", "profiles"},
                                          {"filter", "id=eq." + watchedId}}})},
                           {"private", false}}},
                         {"access_token", watcher.accessToken.toStdString()}}});
}

// Causes the UPDATE on profiles that the joins subscribe to. The 204 check matters for the silence
// tests too, since a failed update would send no event either.
void setLocale(HttpClient& http, const ServerProcess& server, const TestUser& user, const char* locale)
{
    const Response r = http.send("POST",
                                 server.url() + "/rest/v1/rpc/update_profile_locale",
                                 clientHeaders(server, &user),
                                 body({{"p_locale", locale}}));
    EXPECT_EQ(r.status, 204);
}

TEST(ServerRealtime, AProfileUpdateReachesItsOwnersChannel)
{
    ServerProcess server;
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    RealtimeSocket socket(server, server.anonKey());
    ASSERT_TRUE(socket.connected());

    socket.send(joinFrame(ana, ana.id));
    const std::optional<Json> reply = socket.next("phx_reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], "1");
    EXPECT_EQ((*reply)[4]["status"], "ok");
    const Json bindings = (*reply)[4]["response"]["postgres_changes"];
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_TRUE(bindings[0]["id"].is_number_integer());
    EXPECT_EQ(bindings[0]["filter"], "id=eq." + ana.id);
    // This message confirms the subscription, so the update below cannot run ahead of it and be
    // missed.
    const std::optional<Json> system = socket.next("system");
    ASSERT_TRUE(system);
    EXPECT_EQ((*system)[4]["message"], "Subscribed to PostgreSQL");

    QElapsedTimer clock;
    clock.start();
    setLocale(http, server, ana, "es");
    const std::optional<Json> change = socket.next("postgres_changes");
    ASSERT_TRUE(change);
    EXPECT_LT(clock.elapsed(), 500);
    const Json& payload = (*change)[4];
    // The event names the binding by the id handed out in the join reply, which ties it to the
    // filter that was asked for.
    EXPECT_EQ(payload["ids"], Json::array({bindings[0]["id"]}));
    EXPECT_EQ(payload["data"]["type"], "UPDATE");
    EXPECT_EQ(payload["data"]["table"], "profiles");
    EXPECT_EQ(payload["data"]["record"]["locale"], "es");
    EXPECT_EQ(payload["data"]["record"]["credits"], 5);
    EXPECT_TRUE(payload["data"]["columns"].is_array());

    // A heartbeat belongs to no channel, so its join reference is null; the reply is matched by
    // message reference 7.
    socket.send(Json::array({nullptr, "7", "phoenix", "heartbeat", Json::object()}));
    const std::optional<Json> beat = socket.next("phx_reply");
    ASSERT_TRUE(beat);
    EXPECT_EQ((*beat)[1], "7");

    socket.send(Json::array({"1", "9", "realtime:profile_credits", "phx_leave", Json::object()}));
    EXPECT_TRUE(socket.next("phx_reply"));
    EXPECT_TRUE(socket.next("phx_close"));
    // The locale is es by now, so en is a real change and not a repeat.
    setLocale(http, server, ana, "en");
    EXPECT_FALSE(socket.next("postgres_changes", 300)) << "no events after leaving";
}

TEST(ServerRealtime, ObjectFramesOfTheOlderProtocolWorkToo)
{
    ServerProcess server;
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    RealtimeSocket socket(server, server.anonKey(), "1.0.0");
    const Json join = joinFrame(ana, ana.id);
    // The same join as an object with named fields, reusing topic and payload from positions 2 and
    // 4 of the array.
    socket.send({{"topic", join[2]}, {"event", "phx_join"}, {"payload", join[4]}, {"ref", "1"}, {"join_ref", "1"}});
    const std::optional<Json> reply = socket.next("phx_reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["payload"]["status"], "ok");
    setLocale(http, server, ana, "es");
    const std::optional<Json> change = socket.next("postgres_changes");
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)["payload"]["data"]["record"]["locale"], "es");
}

TEST(ServerRealtime, NobodyHearsAnotherUsersProfile)
{
    // Two seconds leave time for the joins and ana's update, and let her token run out within the
    // later 3100 ms sleep.
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_JWT_EXPIRY"), QStringLiteral("2")}});
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    const TestUser bo = signUp(http, server, "bo@example.org");

    RealtimeSocket spy(server, server.anonKey());
    spy.send(joinFrame(bo, ana.id)); // bo's token, ana's filter
    ASSERT_TRUE(spy.next("phx_reply"));
    RealtimeSocket anonymous(server, server.anonKey());
    Json noToken = joinFrame(ana, ana.id);
    noToken[4].erase("access_token");
    anonymous.send(noToken);
    ASSERT_TRUE(anonymous.next("phx_reply"));

    RealtimeSocket forged(server, server.anonKey());
    TestUser other = ana;
    // Cutting the last two characters damages the signature, so the join itself must fail.
    other.accessToken.chop(2);
    forged.send(joinFrame(other, ana.id));
    const std::optional<Json> refused = forged.next("phx_reply");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[4]["status"], "error");

    setLocale(http, server, ana, "es");
    EXPECT_FALSE(spy.next("postgres_changes", 300));
    // Both sockets were open during the 300 ms above, so 10 ms more is enough here.
    EXPECT_FALSE(anonymous.next("postgres_changes", 10));

    // An expired token is refused at the join.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    RealtimeSocket late(server, server.anonKey());
    late.send(joinFrame(ana, ana.id));
    const std::optional<Json> expired = late.next("phx_reply");
    ASSERT_TRUE(expired);
    EXPECT_EQ((*expired)[4]["status"], "error");
    EXPECT_TRUE(
        (*expired)[4]["response"]["reason"].get<std::string>().starts_with("InvalidJWTToken: Token has expired"));
}

TEST(ServerRealtime, TheUpgradeNeedsAKey)
{
    ServerProcess server;
    HttpClient http;
    // A plain HTTP request carries the upgrade headers, so that the status and JSON body of the
    // refusal can be read.
    const Response noKey = http.send("GET",
                                     server.url() + "/realtime/v1/websocket?vsn=2.0.0",
                                     {{"Upgrade", "websocket"},
                                      {"Connection", "Upgrade"},
                                      {"Sec-WebSocket-Version", "13"},
                                      {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    EXPECT_EQ(noKey.status, 401);
    EXPECT_EQ(noKey.json()["error"], "API key is missing");
    RealtimeSocket bad(server, "not-a-key");
    EXPECT_FALSE(bad.connected());
}

} // namespace
} // namespace sw::test
