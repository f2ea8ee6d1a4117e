// The command line's copy, paste and generate --copy, with xclip as FileMaker on the other side.
#include "../support/server_process.h"
#include "platform/clipboard/clipboard_types.h"
#include "wait.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw {
namespace {

// What one run of the command left behind; status is the exit code, or -1 if the process crashed.
struct CliRun
{
    int status;
    QByteArray out;
    QByteArray err;
};

// The length is passed along with the pointer, so the name needs no terminating null.
QString typeName(std::size_t index)
{
    return QString::fromLatin1(kFileMakerTypes[index].pasteboardType.data(),
                               qsizetype(kFileMakerTypes[index].pasteboardType.size()));
}

// Each test gets a temporary home of its own. Commands run within one test share it, so what one
// stores there the next can find.
class CliClipboard : public ::testing::Test
{
protected:
    CliRun cli(const QStringList& args, const QByteArray& input = {}, const QProcessEnvironment& extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Data and configuration are redirected into the temporary home, so a run neither reads
        // nor changes those of the user who starts the tests.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("STEPWRIGHT_SECRET_STORE"), QStringLiteral("file"));
        // A variable inherited from the developer's shell must not reach the command.
        env.remove(QStringLiteral("STEPWRIGHT_ENV_FILE"));
        // Inserted last so that a test can override anything set above or inherited, as the one
        // with an empty DISPLAY does.
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(STEPWRIGHT_CLI_BINARY), args);
        p.write(input);
        // The command sees the end of its input only once this channel is closed; one that reads
        // to the end would otherwise wait until the time limit.
        p.closeWriteChannel();
        test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000);
        // A crash becomes -1, so it can't be mistaken for any exit code a test expects.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    // Runs xclip on the clipboard selection. With -i it hands the input to a background process
    // and ends, so the wait is short and the content remains available afterwards.
    static QByteArray xclip(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        p.start(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard")} + args);
        p.write(input);
        p.closeWriteChannel();
        test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
        return p.readAllStandardOutput();
    }

    QTemporaryDir home;
};

TEST_F(CliClipboard, CopyLeavesTheXmlForFileMakerAfterItEnds)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        QStringList options;
        std::size_t type;
    };

    const QByteArray steps =
        R"(<fmxmlsnippet type="FMObjectList"><Step enable="True" id="93" name="Beep"></Step></fmxmlsnippet>)";
    // The name holds a dash and a letter outside ASCII, so comparing bytes also checks the
    // encoding.
    const QByteArray scripts =
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Tidy – ñ"></Script></fmxmlsnippet>)";
    const QByteArray function =
        R"(<fmxmlsnippet type="FMObjectList"><CustomFunction id="1" functionArity="0" visible="True" parameters="" name="Pi2"><Calculation><![CDATA[Pi*2]]></Calculation></CustomFunction></fmxmlsnippet>)";
    // The first three cases give no format, and the type follows from the element inside the
    // snippet. In the last one the option wins over the content: a Step is offered as type 1.
    const Case cases[] = {
        {"steps by default", steps, {}, 0},
        {"scripts taken from the xml", scripts, {}, 1},
        {"a custom function taken from the xml", function, {}, 2},
        {"a format given", steps, {QStringLiteral("--format"), QStringLiteral("scripts")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.filePath(QStringLiteral("in.xml"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        // Closed before the command starts, so that the buffered bytes are in the file when the
        // other process reads it.
        f.close();
        const CliRun r = cli(QStringList{QStringLiteral("copy")} + c.options + QStringList{file});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // The command has ended; its background process serves the clipboard.
        EXPECT_EQ(xclip({QStringLiteral("-t"), typeName(c.type), QStringLiteral("-o")}), c.xml);
        EXPECT_EQ(xclip({QStringLiteral("-t"), QStringLiteral("UTF8_STRING"), QStringLiteral("-o")}), c.xml);
        const CliRun pasted = cli({QStringLiteral("paste")});
        EXPECT_EQ(pasted.status, 0) << pasted.err.toStdString();
        // paste ends its output with a newline that is not part of the clipboard's content.
        EXPECT_EQ(pasted.out, c.xml + "\n");
    }
}

TEST_F(CliClipboard, PasteReadsFileMakersTypesAndRefusesWhatIsNot)
{
    const QByteArray table = R"(<fmxmlsnippet type="FMObjectList"><BaseTable name="T"></BaseTable></fmxmlsnippet>)";
    xclip({QStringLiteral("-t"), typeName(4), QStringLiteral("-i")}, table);
    CliRun r = cli({QStringLiteral("paste")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, table + "\n");

    // Without -t, xclip offers the words as plain text. They are not FileMaker XML, so paste fails
    // and prints nothing to standard output.
    xclip({QStringLiteral("-i")}, "just words");
    r = cli({QStringLiteral("paste")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());

    // What is not FileMaker XML is not copied, and the clipboard keeps what it had.
    r = cli({QStringLiteral("copy")}, "<fmxmlsnippet type=\"FMObjectList\"><Step");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("nothing was copied")) << r.err.toStdString();
    // These are still the words that xclip put there before the refused copy.
    EXPECT_EQ(xclip({QStringLiteral("-o")}), "just words");

    QProcessEnvironment noDisplay;
    // An empty value replaces the inherited display, so the command has no X server to connect to
    // and must name the variable in its message.
    noDisplay.insert(QStringLiteral("DISPLAY"), QString());
    r = cli({QStringLiteral("paste")}, {}, noDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("DISPLAY")) << r.err.toStdString();
    r = cli({QStringLiteral("copy"), QStringLiteral("--format"), QStringLiteral("tables")});
    // An unknown format name ends with 2, apart from the 1 of a clipboard or content that can't be
    // used.
    EXPECT_EQ(r.status, 2);
}

// Goes through the whole chain: a local server, an account made on it, then a generated answer
// that must be the same on standard output and on the clipboard.
TEST_F(CliClipboard, GenerateCopiesItsAnswer)
{
    test::ServerProcess server{test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QString()}},
                               true};
    // An empty error means that the server is up; its address and key are used next.
    ASSERT_EQ(server.error(), "");
    const QString env = home.filePath(QStringLiteral("client.env"));
    QFile f(env);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The command learns about the server from this file, which both calls below name with
    // --server-env.
    f.write("SUPABASE_URL=" + server.url().toUtf8() + "\nSUPABASE_ANON_KEY=" + server.anonKey() + "\n");
    f.close();
    const QStringList serverEnv{QStringLiteral("--server-env"), env};
    // The password goes in through standard input, as one line. The account is created first
    // because generate runs next with the same home and server.
    CliRun r = cli(QStringList{QStringLiteral("account"), QStringLiteral("signup"), QStringLiteral("cb@example.org")}
                       + serverEnv,
                   "S3cret-pass\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli(QStringList{
                QStringLiteral("generate"),
                QStringLiteral("--copy"),
                QStringLiteral(
                    "Create a script that loops through all found records and sets the Status field to \"Reviewed\"")}
            + serverEnv);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("copied for FileMaker"));
    ASSERT_TRUE(r.out.startsWith("<fmxmlsnippet"));
    // Standard output has one newline more than the clipboard, so it is added here before
    // comparing.
    EXPECT_EQ(xclip({QStringLiteral("-t"), typeName(0), QStringLiteral("-o")}) + "\n", r.out);
}

} // namespace
} // namespace sw
