// The command line's product commands, as a scripting user runs them, against a real server.
#include "../support/server_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

// What one finished run of the command line left behind. The tests tell 0 for success, 1 for a
// refused or failed command and 2 for a usage mistake.
struct CliRun
{
    int status;
    QByteArray out;
    QByteArray err;
};

class CliProduct : public ::testing::Test
{
protected:
    // Writes the server's address and key to a file that `cli` hands to each run. The file object
    // is destroyed at the end of this method, which flushes the contents before the first run
    // reads them.
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        QFile env(home.filePath(QStringLiteral("client.env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write("SUPABASE_URL=" + server.url().toUtf8() + "\nSUPABASE_ANON_KEY=" + server.anonKey() + "\n");
    }

    // Starts a new process for each call, so nothing carries over between commands but what they
    // store under `home` or on the server. `input` is what the command reads from standard input,
    // such as a password line.
    CliRun cli(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Data and configuration are kept in the temporary directory, so a run neither reads nor
        // changes those of the person running the tests.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // A value inherited from the developer's shell is dropped, leaving the file passed with
        // `--server-env`.
        env.remove(QStringLiteral("STEPWRIGHT_ENV_FILE"));
        // Keeps the session in a file, which `sessionFile` can then find and the first test can
        // inspect.
        env.insert(QStringLiteral("STEPWRIGHT_SECRET_STORE"), QStringLiteral("file"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(STEPWRIGHT_CLI_BINARY),
                args + QStringList{QStringLiteral("--server-env"), home.filePath(QStringLiteral("client.env"))});
        p.write(input);
        // Signals end of input, so a command reading to the end does not wait until the timeout.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        // A crash becomes -1, which matches none of the statuses the tests expect.
        CliRun r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                 p.readAllStandardOutput(),
                 p.readAllStandardError()};
        // Both streams are collected, since a secret could turn up in normal output as well as in
        // an error message.
        written += r.out + r.err;
        return r;
    }

    /// The session file of the server's address, as the application names it.
    QString sessionFile() const
    {
        // The name contains the port, the part after the last colon of the server's address: a
        // port of 8080 gives `sb-127-8080-auth-token`.
        return home.filePath(QStringLiteral("data/stepwright/sessions/sb-127-") + server.url().section(':', -1)
                             + QStringLiteral("-auth-token"));
    }

    QByteArray written; ///< everything every run printed

    // GoogleTest builds a new fixture for each test, so each has its own server and home
    // directory, and both can sign up with the same address.
    test::ServerProcess server{test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QString()}},
                               true};
    QTemporaryDir home;
};

// Follows one account from sign-up to sign-out, checking the credits along the way, and at the end
// searches the collected output and the server's log for the secrets used.
TEST_F(CliProduct, SignUpGenerateExplainAndSignOut)
{
    CliRun r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("nobody is signed in"));

    // The password goes in through standard input, not as an argument.
    r = cli({QStringLiteral("account"), QStringLiteral("signup"), QStringLiteral("ana@example.org")}, "S3cret-pass\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    EXPECT_EQ(r.out, "{\"email\":\"ana@example.org\",\"credits\":5,\"plan\":\"free\"}\n");

    QFile session(sessionFile());
    ASSERT_TRUE(session.open(QIODevice::ReadOnly)) << sessionFile().toStdString();
    // Qt reports the current user's rights beside the owner's. The user bits are masked out, so
    // what is left must be exactly the owner's read and write.
    EXPECT_EQ(session.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "readable and writable by its owner only";
    // The tokens have to be read now, because signing out further down deletes the file.
    const nlohmann::json stored = nlohmann::json::parse(session.readAll().toStdString());
    // Includes the password of the failed login below, which must not be echoed either.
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
    // Closed before the next run so that the other process finds the whole script on disk.
    file.close();
    r = cli({QStringLiteral("explain"), script});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("### Problems detected"));

    // A prompt outside the demo's examples fails with status 1, and the credit check that follows
    // shows that it cost nothing.
    r = cli({QStringLiteral("generate"), QStringLiteral("Write my tax return")});
    EXPECT_EQ(r.status, 1);
    // The demo says it is the demo, in the same words as the workspace.
    EXPECT_EQ(r.err,
              "stepwright-cli: Demo mode: only the example prompts are answered. Connect a model in Settings to write "
              "any script.\n");

    r = cli({QStringLiteral("account"), QStringLiteral("whoami")});
    // 5 at sign-up, less 1 for the script and 1 for the explanation, leaves 3.
    EXPECT_EQ(r.out, "{\"email\":\"ana@example.org\",\"credits\":3,\"plan\":\"free\"}\n")
        << "one for the script, one for the explanation";

    r = cli({QStringLiteral("account"), QStringLiteral("login"), QStringLiteral("ana@example.org")}, "wrong-pass\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Invalid login credentials (status 400, code invalid_credentials)"));
    EXPECT_FALSE(r.err.contains("wrong-pass"));

    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("logout")}).status, 0);
    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("whoami")}).status, 1);
    EXPECT_FALSE(QFile::exists(sessionFile())) << "signing out removes the session";

    // Fetched after the last command, so that the log covers the whole session.
    const QByteArray serverLog = server.log();
    for (const QByteArray& secret : secrets) {
        // An empty byte array is found in any other, so an empty secret would make the two checks
        // below fail although nothing had leaked.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(written.contains(secret)) << "the command line printed " << secret.toStdString();
        EXPECT_FALSE(serverLog.contains(secret)) << "the server logged " << secret.toStdString();
    }
}

// Takes a project through import, use and deletion, and the account through export and deletion.
// The steps build on each other: the project's id feeds the generation, whose history row gives
// the id that the feedback needs.
TEST_F(CliProduct, ProjectsHistoryFeedbackExportAndDeletion)
{
    const QString exportFile =
        QStringLiteral(STEPWRIGHT_CORPUS_DIR "/saxml/Blue-Kachina__fm-doc-saxml__EverythingBagel.xml");
    // The import needs a real export from the corpus; without it the test is skipped rather than
    // failed.
    if (!QFile::exists(exportFile)) {
        GTEST_SKIP() << "the corpus is not beside the checkout";
    }
    ASSERT_EQ(
        cli({QStringLiteral("account"), QStringLiteral("signup"), QStringLiteral("ana@example.org")}, "pw-12345\n")
            .status,
        0);

    CliRun r = cli({QStringLiteral("projects"),
                    QStringLiteral("import"),
                    exportFile,
                    QStringLiteral("--name"),
                    QStringLiteral("Bagel  ")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Import prints the new project's id, and trimming removes the line end so that it can be
    // passed on as an argument.
    const QString id = QString::fromUtf8(r.out.trimmed());
    r = cli({QStringLiteral("projects"), QStringLiteral("list")});
    const nlohmann::json projects = nlohmann::json::parse(r.out.toStdString());
    // An assertion rather than an expectation, because the lines below index the first entry.
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["id"], id.toStdString());
    EXPECT_EQ(projects[0]["name"], "Bagel") << "the name is trimmed";
    EXPECT_GT(projects[0]["table_count"].get<int>(), 0);

    r = cli({QStringLiteral("generate"),
             QStringLiteral("--project"),
             id,
             QStringLiteral("Create a script that loops through all found records and sets the Status field to "
                            "\"Reviewed\"")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    r = cli({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("5")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const nlohmann::json rows = nlohmann::json::parse(r.out.toStdString());
    // The single row is the generation above; importing the project added none.
    ASSERT_EQ(rows.size(), 1u);
    // Checks that the fields are present, whatever they hold: a generation not yet rated still has
    // its `feedback` key.
    for (const char* key : {"id", "user_id", "prompt", "type", "output_xml", "success", "feedback", "created_at"}) {
        EXPECT_TRUE(rows[0].contains(key)) << key;
    }
    const QString generation = QString::fromStdString(rows[0]["id"].get<std::string>());

    const QString corrected = home.filePath(QStringLiteral("corrected.xml"));
    QFile fix(corrected);
    ASSERT_TRUE(fix.open(QIODevice::WriteOnly));
    fix.write("<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>");
    fix.close();
    r = cli({QStringLiteral("feedback"),
             generation,
             QStringLiteral("bad"),
             QStringLiteral("--category"),
             QStringLiteral("wrong_logic"),
             QStringLiteral("--notes"),
             QStringLiteral("Loops twice"),
             QStringLiteral("--corrected"),
             corrected});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Read back by a separate run, so the rating must have been stored and not just accepted.
    r = cli({QStringLiteral("history")});
    const nlohmann::json rated = nlohmann::json::parse(r.out.toStdString());
    EXPECT_EQ(rated[0]["feedback"], "bad");
    EXPECT_EQ(rated[0]["feedback_category"], "wrong_logic");
    EXPECT_EQ(rated[0]["feedback_notes"], "Loops twice");

    // Usage mistakes are refused before anything is sent.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("feedback"), generation, QStringLiteral("meh")},
          QStringList{QStringLiteral("projects"), QStringLiteral("import"), exportFile},
          QStringList{QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("-3")},
          QStringList{QStringLiteral("account"), QStringLiteral("delete")}}) {
        EXPECT_EQ(cli(wrong).status, 2) << wrong.join(' ').toStdString();
    }

    const QString exported = home.filePath(QStringLiteral("export.json"));
    r = cli({QStringLiteral("account"), QStringLiteral("export"), exported});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile data(exported);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(data.readAll().toStdString())["profile"]["email"], "ana@example.org");
    EXPECT_EQ(data.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0)
        << "the owner's alone";
    // A link planted at the name is replaced, not written through.
    const QString victim = home.filePath(QStringLiteral("victim.txt"));
    QFile planted(victim);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("keep me");
    planted.close();
    const QString link = home.filePath(QStringLiteral("link.json"));
    // The export is pointed at the link. Afterwards the link's path must be an ordinary file and
    // the target must still hold its old text; checking just one of these would not show that the
    // link was replaced.
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_EQ(cli({QStringLiteral("account"), QStringLiteral("export"), link}).status, 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), "keep me");

    r = cli({QStringLiteral("projects"), QStringLiteral("delete"), id});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // An empty list is still printed as JSON, so a script can parse it without a special case.
    EXPECT_EQ(cli({QStringLiteral("projects"), QStringLiteral("list")}).out.trimmed(), "[]");

    r = cli({QStringLiteral("account"), QStringLiteral("delete"), QStringLiteral("--yes")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("whoami")}).status, 1);
    // A failing `whoami` could simply mean that the local session is gone; a login with the
    // correct password also asks the server.
    EXPECT_EQ(cli({QStringLiteral("account"), QStringLiteral("login"), QStringLiteral("ana@example.org")}, "pw-12345\n")
                  .status,
              1)
        << "the account is gone";
}

} // namespace
} // namespace sw
