// Where sessions are kept: the credential store when one answers, owner-only files otherwise.
#include "../support/run.h"
#include "supabase/keychain_secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw::supabase {
namespace {

using test::run;

TEST(SecretStores, FilesAreTheOwnersAloneAndGoneWhenRemoved)
{
    QTemporaryDir home;
    FileSecretStore store(home.filePath(QStringLiteral("sessions")));
    const std::string key = "sb-127-54321-auth-token";
    EXPECT_EQ(run(store.read(key)), std::nullopt);
    ASSERT_TRUE(run(store.write(key, "first")));
    ASSERT_TRUE(run(store.write(key, "second"))) << "replaced whole";
    EXPECT_EQ(run(store.read(key)), "second");
    EXPECT_EQ(QFileInfo(store.pathOf(key)).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(home.filePath(QStringLiteral("sessions"))).permissions() & 0x0077, 0)
        << "nobody else may list the folder";
    EXPECT_EQ(QFileInfo(store.pathOf("../../escape/key")).absolutePath(),
              QFileInfo(home.filePath(QStringLiteral("sessions"))).absoluteFilePath())
        << "a key never leaves the folder";
    run(store.remove(key));
    EXPECT_FALSE(QFileInfo::exists(store.pathOf(key)));
    EXPECT_EQ(run(store.read(key)), std::nullopt);
}

// Run twice by CTest: on the bare machine (no credential service: the file store is chosen), and inside a private
// D-Bus session with an unlocked keyring (STEPWRIGHT_EXPECT_KEYRING=1: the credential store must answer).
TEST(SecretStores, TheCredentialStoreIsUsedWhenItAnswers)
{
    QTemporaryDir home;
    const bool keyring = qEnvironmentVariable("STEPWRIGHT_EXPECT_KEYRING") == QLatin1String("1");
    if (!keyring) {
        // No session bus at all, as on a server or a CI machine, even when this one has a desktop.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/stepwright-test-bus");
    }
    const QString service = QStringLiteral("StepwrightTest-%1").arg(QCoreApplication::applicationPid());
    KeychainSecretStore keychain(service, 3000);
    ASSERT_EQ(keychain.answers(), keyring);

    qunsetenv("STEPWRIGHT_SECRET_STORE");
    const std::shared_ptr<SecretStore> chosen = openSecretStore(home.path(), service);
    EXPECT_EQ(dynamic_cast<KeychainSecretStore*>(chosen.get()) != nullptr, keyring);
    EXPECT_EQ(dynamic_cast<FileSecretStore*>(chosen.get()) != nullptr, !keyring);

    qputenv("STEPWRIGHT_SECRET_STORE", "file");
    EXPECT_NE(dynamic_cast<FileSecretStore*>(openSecretStore(home.path(), service).get()), nullptr);
    qunsetenv("STEPWRIGHT_SECRET_STORE");

    if (keyring) {
        const std::string session = R"({"access_token":"a.b.c","refresh_token":"r"})";
        ASSERT_TRUE(run(chosen->write("sb-127-54321-auth-token", session)));
        EXPECT_EQ(run(chosen->read("sb-127-54321-auth-token")), session);
        EXPECT_TRUE(QDir(home.path()).isEmpty()) << "nothing of the session on disk in the clear";
        run(chosen->remove("sb-127-54321-auth-token"));
        EXPECT_EQ(run(chosen->read("sb-127-54321-auth-token")), std::nullopt);
    }
}

} // namespace
} // namespace sw::supabase
