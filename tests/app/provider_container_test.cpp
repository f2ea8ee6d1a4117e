/*
 * Runs ProviderContainer against a local server to check how a client's session becomes the
 * published authentication state and current user. The client announces its first state in
 * restoreSession, and until then the container reports loading. Sign-up, sign-in and sign-out then
 * go through the container's services, and their effect is read back from its providers and from a
 * count of user change signals. A container may be made before or after that first announcement
 * and must end in the same state.
 */
#include "../support/run.h"
#include "../support/server_process.h"
#include "app/providers/provider_container.h"
#include "app/services/account_service.h"
#include "supabase/coroutine_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw {
namespace {

using supabase::AuthEvent;
using supabase::FileSecretStore;
using supabase::SupabaseClient;
using test::run;

TEST(ProviderContainer, PublishesTheAuthenticationStateAndTheUser)
{
    test::ServerProcess server({}, true);
    ASSERT_EQ(server.error(), "");
    QTemporaryDir secrets;
    SupabaseClient client(
        server.url(), QString::fromUtf8(server.anonKey()), std::make_shared<FileSecretStore>(secrets.path()));
    ProviderContainer container(client);
    int userChanges = 0;
    QObject::connect(&container, &ProviderContainer::currentUserProviderChanged, [&] { ++userChanges; });

    // Before the client's first state: loading, nobody signed in.
    EXPECT_TRUE(container.authStateProvider().isLoading());
    EXPECT_FALSE(container.isAuthenticatedProvider());
    run(client.restoreSession());
    EXPECT_TRUE(container.authStateProvider().hasData());
    EXPECT_EQ(container.authStateProvider().value->event, AuthEvent::initialSession);
    EXPECT_FALSE(container.currentUserProvider());
    // Learning that nobody is signed in settles the loading state but is not a change of user, so
    // no signal is due.
    EXPECT_EQ(userChanges, 0);

    AuthService& auth = container.authServiceProvider();
    // The addresses are compared, which is why the reference can be kept and used again after the
    // sign-out below.
    EXPECT_EQ(&auth, &container.authServiceProvider()) << "one service for the container's life";
    ASSERT_TRUE(
        run(auth.signUpWithEmail("ana@example.org", "S3cret-pass", {{"terms_accepted_at", "2026-03-01T09:15:00.000Z"}}))
            .ok());
    ASSERT_TRUE(container.isAuthenticatedProvider());
    EXPECT_EQ((*container.currentUserProvider())["email"], "ana@example.org");
    EXPECT_EQ(userChanges, 1);

    EXPECT_TRUE(run(container.accountServiceProvider().signOut()).ok());
    EXPECT_FALSE(container.currentUserProvider());
    // The signal fires once for each real change: 1 after the sign-up, 2 after the sign-out and 3
    // after the next sign-in.
    EXPECT_EQ(userChanges, 2);

    ASSERT_TRUE(run(auth.signInWithEmail("ana@example.org", "S3cret-pass")).ok());
    EXPECT_TRUE(container.isAuthenticatedProvider());
    EXPECT_EQ(userChanges, 3);
    // The local server writes the mail; the call itself succeeds.
    EXPECT_TRUE(run(auth.resetPassword("ana@example.org")).ok());
    EXPECT_TRUE(AuthService::resetPasswordPage().endsWith(QLatin1String("/en/reset-password/")));
}

TEST(ProviderContainer, ASignUpThatNeedsConfirmationLeavesTheUserSignedOut)
{
    // With confirmation switched on, the server accepts the sign-up but returns no session.
    test::ServerProcess server(
        test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL"), QStringLiteral("1")}}, true);
    QTemporaryDir secrets;
    SupabaseClient client(
        server.url(), QString::fromUtf8(server.anonKey()), std::make_shared<FileSecretStore>(secrets.path()));
    ProviderContainer container(client);
    run(client.restoreSession());
    const nlohmann::ordered_json answer = run(container.authServiceProvider().signUpWithEmail(
                                                  "ana@example.org", "S3cret-pass", nlohmann::ordered_json::object()))
                                              .value();
    // The call succeeds, so success alone must not be taken for being signed in; the access token
    // makes the difference.
    EXPECT_FALSE(answer.contains("access_token"));
    EXPECT_FALSE(container.isAuthenticatedProvider());

    // A container made after the client announced "nobody" (the command line's order) is not left loading.
    SupabaseClient restored(
        server.url(), QString::fromUtf8(server.anonKey()), std::make_shared<FileSecretStore>(secrets.path()));
    // The order is reversed on purpose: the announcement is over before the container exists, so
    // it cannot rely on receiving it as a signal. The folder is shared with the first client, but
    // the unconfirmed sign-up left no session in it to restore.
    run(restored.restoreSession());
    ProviderContainer late(restored);
    EXPECT_TRUE(late.authStateProvider().hasData());
    EXPECT_FALSE(late.isAuthenticatedProvider());
}

} // namespace
} // namespace sw
