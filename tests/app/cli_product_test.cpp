// The command line's product commands, as a scripting user runs them, against a real server.
#include "../support/server_process.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

struct CliRun
{
    int status;
    QByteArray out;
    QByteArray err;
};

class CliProduct : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        QFile env(home.filePath(QStringLiteral("client.env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write("SUPABASE_URL=" + server.url().toUtf8() + "\nSUPABASE_ANON_KEY=" + server.anonKey() + "\n");
    }

    CliRun cli(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("STEPWRIGHT_ENV_FILE"));
        env.insert(QStringLiteral("STEPWRIGHT_SECRET_STORE"), QStringLiteral("file"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(STEPWRIGHT_CLI_BINARY),
                args + QStringList{QStringLiteral("--server-env"), home.filePath(QStringLiteral("client.env"))});
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        CliRun r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                 p.readAllStandardOutput(),
                 p.readAllStandardError()};
        written += r.out + r.err;
        return r;
    }

    /// The session file of the server's address, as the application names it.
    QString sessionFile() const
    {
        return home.filePath(QStringLiteral("data/stepwright/sessions/sb-127-") + server.url().section(':', -1)
                             + QStringLiteral("-auth-token"));
    }

    QByteArray written; ///< everything every run printed

    test::ServerProcess server{test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QString()}},
                               true};
    QTemporaryDir home;
};

TEST_F(CliProduct, SignUpGenerateExplainAndSignOut)
{
    CliRun r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("nobody is signed in"));

    r = cli({QStringLiteral("account"), QStringLiteral("signup"), QStringLiteral("ana@example.org")}, "S3cret-pass\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    EXPECT_EQ(r.out, "{\"email\":\"ana@example.org\",\"credits\":5,\"plan\":\"free\"}\n");

    QFile session(sessionFile());
    ASSERT_TRUE(session.open(QIODevice::ReadOnly)) << sessionFile().toStdString();
    EXPECT_EQ(session.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "readable and writable by its owner only";
    const nlohmann::json stored = nlohmann::json::parse(session.readAll().toStdString());
    const std::vector<QByteArray> secrets = {"S3cret-pass",
                                             "wrong-pass",
                                             server.anonKey(),
                                             QByteArray::fromStdString(stored.at("access_token").get<std::string>()),
                                             QByteArray::fromStdString(stored.at("refresh_token").get<std::string>())};

    r = cli({QStringLiteral("generate"),
             QStringLiteral(
                 "Create a script that loops through all found records and sets the Status field to \"Reviewed\"")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("<fmxmlsnippet type=\"FMObjectList\">"));

    const QString script = home.filePath(QStringLiteral("script.xml"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" name="Tidy" id="1"></Script></fmxmlsnippet>)");
    file.close();
    r = cli({QStringLiteral("explain"), script});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("### Problems detected"));

    r = cli({QStringLiteral("generate"), QStringLiteral("Write my tax return")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("No scripted response matches this prompt")) << r.err.toStdString();

    r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    EXPECT_EQ(r.out, "{\"email\":\"ana@example.org\",\"credits\":2,\"plan\":\"free\"}\n")
        << "one for the script, two for the explanation";

    r = cli({QStringLiteral("account"), QStringLiteral("login"), QStringLiteral("ana@example.org")}, "wrong-pass\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Invalid login credentials (status 400, code invalid_credentials)"));
    EXPECT_FALSE(r.err.contains("wrong-pass"));

    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("logout")}).status, 0);
    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("whoami")}).status, 1);
    EXPECT_FALSE(QFile::exists(sessionFile())) << "signing out removes the session";

    const QByteArray serverLog = server.log();
    for (const QByteArray& secret : secrets) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(written.contains(secret)) << "the command line printed " << secret.toStdString();
        EXPECT_FALSE(serverLog.contains(secret)) << "the server logged " << secret.toStdString();
    }
}

} // namespace
} // namespace sw
