/*
 * Exercises the clipboard bridge end to end and the byte framing on its own. The bridge tests send
 * method calls through a channel to the plugin, which works on a Qt pasteboard, and then look at
 * the real clipboard from outside with xclip or a peer process. In the other direction such a
 * process takes the clipboard and the bridge reads it. This process serves its own clipboard
 * content, so it has to keep handling events while another program reads, and it must have heard
 * of a new owner before it reads itself. The framing tests need no clipboard.
 */
#include "platform/clipboard/clipboard_framing.h"
#include "platform/clipboard/clipboard_plugin.h"
#include "platform/clipboard/clipboard_types.h"
#include "platform/clipboard/pasteboard.h"
#include "supabase/coroutine_run.h"
#include "wait.h"

#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace sw {
namespace {

const QString kXclip = QStringLiteral("xclip");

/// What xclip reads from the clipboard under `target`.
QByteArray xclipRead(const QString& target)
{
    QProcess xclip;
    xclip.start(kXclip,
                {QStringLiteral("-selection"),
                 QStringLiteral("clipboard"),
                 QStringLiteral("-t"),
                 target,
                 QStringLiteral("-o")});
    // Wait while letting our own process answer xclip's request for the selection.
    test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    // If the clipboard doesn't offer the target, xclip writes nothing to standard output, so an
    // empty result also stands for an absent type.
    return xclip.readAllStandardOutput();
}

/// xclip takes the clipboard with `bytes` under `target` only (it stays in the background to serve it).
void xclipWrite(const QString& target, const QByteArray& bytes)
{
    // Qt hears of every new owner (also one program replacing another) and forgets what it had read before.
    int changes = 0;
    // Connected before xclip starts, so that the change can't slip by unseen. The connection is
    // kept because the lambda refers to a local variable and has to be disconnected before the
    // function returns.
    const QMetaObject::Connection counting =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&changes] { ++changes; });
    QProcess xclip;
    xclip.start(kXclip,
                {QStringLiteral("-selection"),
                 QStringLiteral("clipboard"),
                 QStringLiteral("-t"),
                 target,
                 QStringLiteral("-i")});
    xclip.write(bytes);
    xclip.closeWriteChannel();
    ASSERT_TRUE(test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    // The end of xclip and the notice of the new owner arrive by different ways, in no fixed
    // order. Reading before the notice could still return the previous content.
    EXPECT_TRUE(test::waitUntil([&] { return changes > 0; }, 5000)) << "Qt did not hear of the new owner";
    QObject::disconnect(counting);
}

// Index into kFileMakerTypes. The tests here use 0 for steps, 1 for scripts, 2 for a custom
// function, 3 for a field and 4 for a table.
QString fmType(std::size_t index)
{
    return QString::fromLatin1(kFileMakerTypes[index].pasteboardType.data(),
                               qsizetype(kFileMakerTypes[index].pasteboardType.size()));
}

// Offers two ways to the plugin: invoke() takes the registered channel as the application does,
// and call() asks a plugin directly to get at the full result.
class ClipboardBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pasteboard has to exist first, because the registered plugin works on it by
        // reference.
        pasteboard = makeQtPasteboard();
        ClipboardPlugin::registerWith(channels, *pasteboard);
    }

    // Removes the handler while the pasteboard it uses is still alive.
    void TearDown() override { channels.removeHandler(ClipboardPlugin::kChannel); }

    // Returns kind, code, message and details separately, which the tests of argument errors
    // compare one by one.
    MethodResult call(const QString& method, const QVariant& arguments = {})
    {
        ClipboardPlugin plugin(*pasteboard);
        return plugin.handle(method, arguments);
    }

    // The channel call is a coroutine; runToEnd drives it to its end and hands back the plain
    // value.
    QVariant invoke(const QString& method, const QVariant& arguments = {})
    {
        return runToEnd(channels.invokeMethod(ClipboardPlugin::kChannel, method, arguments));
    }

    std::unique_ptr<Pasteboard> pasteboard;
    MethodChannels channels;
};

TEST_F(ClipboardBridge, ACopyInEachFormatIsWhatFileMakerReads)
{
    struct Case
    {
        // A QVariant, so that a case can also stand for an absent, null or non-text format.
        QVariant format;
        std::size_t type;
    };

    // Whatever is not one of the known names falls back to steps, index 0, and is not an error.
    const Case cases[] = {
        {QStringLiteral("steps"), 0},
        {QStringLiteral("scripts"), 1},
        {QStringLiteral("customFunction"), 2},
        {QVariant(), 0}, // absent
        {QVariant::fromValue(nullptr), 0},
        {42, 0},                      // not a text
        {QStringLiteral("Steps"), 0}, // formats are compared exactly
    };
    // The text has characters of two, three and four bytes in UTF-8. The last one is also a
    // surrogate pair in the QString, so a conversion that works on single UTF-16 units would
    // damage it.
    const QString xml = QStringLiteral("<fmxmlsnippet type=\"FMObjectList\"><Step enable=\"True\" id=\"89\" "
                                       "name=\"# (comment)\"><Text>Grüße ✓ 𝄞</Text></Step></fmxmlsnippet>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toString().toStdString());
        QVariantMap arguments{{QStringLiteral("xml"), xml}};
        // An invalid QVariant means that the key is left out. The null case is a valid QVariant
        // holding nullptr, so there the key is present with a null value.
        if (c.format.isValid()) {
            arguments.insert(QStringLiteral("format"), c.format);
        }
        EXPECT_EQ(invoke(QStringLiteral("copyToFileMaker"), arguments), QVariant(true));
        EXPECT_EQ(xclipRead(fmType(c.type)), xml.toUtf8());
        EXPECT_EQ(xclipRead(QStringLiteral("UTF8_STRING")), xml.toUtf8());
        EXPECT_EQ(xclipRead(QStringLiteral("text/plain")), xml.toUtf8());
        // Exactly one FileMaker type may be offered. This also shows that the type copied by the
        // previous case is gone, since the cases share one clipboard.
        for (std::size_t other = 0; other < kFileMakerTypes.size(); ++other) {
            if (other != c.type) {
                EXPECT_TRUE(xclipRead(fmType(other)).isEmpty()) << other;
            }
        }
        // And back through the bridge, as the improve and explain screens read it.
        EXPECT_EQ(invoke(QStringLiteral("readFromFileMaker")), QVariant(xml));
    }
}

TEST_F(ClipboardBridge, AnEmptyCopyIsValid)
{
    // An empty text counts as given: the answer is true, whereas a missing xml key is answered
    // with INVALID_ARGS.
    EXPECT_EQ(invoke(QStringLiteral("copyToFileMaker"), QVariantMap{{QStringLiteral("xml"), QString()}}),
              QVariant(true));
    EXPECT_EQ(pasteboard->data(kFileMakerTypes[0].pasteboardType), std::string());
}

TEST_F(ClipboardBridge, ATextUtf8CannotCarryLeavesThePasteboardAsItWas)
{
    // Puts a known text on the pasteboard, so that the checks below can tell an untouched
    // pasteboard from a cleared one.
    ASSERT_EQ(invoke(QStringLiteral("copyPlainText"), QVariantMap{{QStringLiteral("text"), QStringLiteral("before")}}),
              QVariant(true));
    // U+D800 is the first half of a surrogate pair; without the second half it has no valid UTF-8
    // form.
    const QString loneSurrogate = QStringLiteral("<fmxmlsnippet>") + QChar(0xD800) + QStringLiteral("</fmxmlsnippet>");
    // The argument is a text, so this is no argument error; the method answers false because
    // nothing was copied.
    EXPECT_EQ(invoke(QStringLiteral("copyToFileMaker"), QVariantMap{{QStringLiteral("xml"), loneSurrogate}}),
              QVariant(false));
    EXPECT_EQ(pasteboard->text(), std::string("before"));
    // Nor does XML that declares a DOCTYPE and entities for FileMaker to expand.
    const QString doctype = QStringLiteral(R"(<!DOCTYPE a [<!ENTITY b "c">]><fmxmlsnippet type="FMObjectList">)"
                                           R"x(<Step enable="True" id="89" name="# (comment)"><Text>&b;</Text></Step>)x"
                                           R"(</fmxmlsnippet>)");
    // The middle piece of the literal above has the delimiter x because its text contains a
    // closing parenthesis followed by a quote, which would end a plain raw string too early.
    EXPECT_EQ(invoke(QStringLiteral("copyToFileMaker"), QVariantMap{{QStringLiteral("xml"), doctype}}),
              QVariant(false));
    EXPECT_EQ(pasteboard->text(), std::string("before"));
}

TEST_F(ClipboardBridge, ReadsWhatAnotherApplicationPutThere)
{
    const QByteArray table = "<fmxmlsnippet type=\"FMObjectList\"><BaseTable name=\"Invoices\"/></fmxmlsnippet>";
    // Offered under FileMaker's table type alone, without plain text, so the bridge has to find it
    // by that type.
    xclipWrite(fmType(4), table);
    EXPECT_EQ(invoke(QStringLiteral("readFromFileMaker")), QVariant(QString::fromUtf8(table)));

    struct Case
    {
        const char* name;
        QByteArray text;
        // An invalid QVariant means that the clipboard holds nothing for FileMaker.
        QVariant expected;
    };

    // Plain text with the marker is returned whole, including the words around the snippet.
    const QByteArray marked = "Copied: <fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet> from a mail";
    const Case plainTexts[] = {
        {"a short plain text", "hello", QVariant()},
        {"a plain text with the marker", marked, QVariant(QString::fromUtf8(marked))},
        {"the marker in another case", "<FMXMLSNIPPET>", QVariant()},
    };
    for (const Case& c : plainTexts) {
        SCOPED_TRACE(c.name);
        // Each write replaces the whole clipboard, so no FileMaker type is left from before and
        // only the plain text can answer.
        xclipWrite(QStringLiteral("UTF8_STRING"), c.text);
        EXPECT_EQ(invoke(QStringLiteral("readFromFileMaker")), c.expected);
    }
}

// The peer offers broken bytes as steps and a good field snippet at the same time. The reader has
// to pass over the first and go on to the second, not give up or return damaged text.
TEST_F(ClipboardBridge, InvalidUtf8UnderOneTypeGivesWayToTheNextType)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken"));
    const QString field = dir.filePath(QStringLiteral("field"));
    const QByteArray fieldXml = "<fmxmlsnippet type=\"FMObjectList\"><Field name=\"Total\"/></fmxmlsnippet>";
    {
        // The inner block closes both files at its end, so their content is written out before the
        // peer opens them.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0xC3 starts a two-byte character and needs a byte from 0x80 to 0xBF after it; 0x28 is a
        // plain parenthesis, so the sequence is invalid.
        f.write(QByteArray("<fmxmlsnippet>\xC3\x28</fmxmlsnippet>"));
        QFile g(field);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(fieldXml);
    }
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&changes] { ++changes; });
    QProcess peer;
    peer.start(QStringLiteral(STEPWRIGHT_CLIPBOARD_PEER), {fmType(0), broken, fmType(3), field});
    // The peer prints its line only after it has set the clipboard. If the line doesn't come, its
    // error output becomes the failure message.
    ASSERT_TRUE(test::waitUntil([&] { return peer.canReadLine(); }, 10000)) << peer.readAllStandardError().data();
    // The line comes through a pipe and the change of owner through the window system, so having
    // one doesn't mean having the other.
    EXPECT_TRUE(test::waitUntil([&] { return changes > 0; }, 5000));
    QObject::disconnect(counting);
    EXPECT_EQ(invoke(QStringLiteral("readFromFileMaker")), QVariant(QString::fromUtf8(fieldXml)));
    // The peer would go on serving until another program takes the clipboard. It is ended here and
    // waited for, because a QProcess should not be destroyed while its program runs.
    peer.kill();
    peer.waitForFinished();
}

// Uses call() because the kind, code and message of the answer are what is compared.
TEST_F(ClipboardBridge, AnswersTheChannelsArgumentErrors)
{
    struct Case
    {
        const char* name;
        QString method;
        QVariant arguments;
        MethodResult::Kind kind;
        QString code;
        QString message;
    };

    const QString invalid = QStringLiteral("INVALID_ARGS");
    // Values are not converted: the number 1 is no XML text, although a QVariant could turn it
    // into one. Keys and method names are compared exactly, so "XML" counts as missing. An unknown
    // method is reported as not implemented, with empty code and message, even if its arguments
    // would do for a known one.
    const Case cases[] = {
        {"arguments as a list",
         QStringLiteral("copyToFileMaker"),
         QVariantList{QStringLiteral("<x/>")},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("XML string required")},
        {"no xml",
         QStringLiteral("copyToFileMaker"),
         QVariantMap{},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("XML string required")},
        {"xml not a text",
         QStringLiteral("copyToFileMaker"),
         QVariantMap{{QStringLiteral("xml"), 1}},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("XML string required")},
        {"xml under another key",
         QStringLiteral("copyToFileMaker"),
         QVariantMap{{QStringLiteral("XML"), QStringLiteral("<x/>")}},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("XML string required")},
        {"no arguments",
         QStringLiteral("copyToFileMaker"),
         QVariant(),
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("XML string required")},
        {"plain text missing",
         QStringLiteral("copyPlainText"),
         QVariantMap{},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("Text string required")},
        {"plain text as a number",
         QStringLiteral("copyPlainText"),
         QVariantMap{{QStringLiteral("text"), 3}},
         MethodResult::Kind::error,
         invalid,
         QStringLiteral("Text string required")},
        {"another method",
         QStringLiteral("pasteIntoFileMaker"),
         QVariant(),
         MethodResult::Kind::notImplemented,
         {},
         {}},
        {"a method name in another case",
         QStringLiteral("CopyToFileMaker"),
         QVariantMap{{QStringLiteral("xml"), QStringLiteral("<x/>")}},
         MethodResult::Kind::notImplemented,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodResult result = call(c.method, c.arguments);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.details.isValid());
    }
    // Reading takes no arguments and ignores any.
    EXPECT_EQ(call(QStringLiteral("readFromFileMaker"), QVariantList{1, 2}).kind, MethodResult::Kind::success);
    // Plain text is what it says.
    EXPECT_EQ(invoke(QStringLiteral("copyPlainText"), QVariantMap{{QStringLiteral("text"), QStringLiteral("ñandú")}}),
              QVariant(true));
    // Read from outside, to check that the letters beyond ASCII arrive as UTF-8.
    EXPECT_EQ(xclipRead(QStringLiteral("UTF8_STRING")), QStringLiteral("ñandú").toUtf8());
}

// ---- FileMaker for Windows' framing: count, then bytes ----

TEST(ClipboardFraming, RoundTripsEveryText)
{
    // Ten megabytes are 0xA00000 bytes, so the count reaches into its third byte, which the short
    // texts leave at zero.
    const std::string tenMegabytes(10 * 1024 * 1024, 'x');
    const std::string texts[] = {"", "<fmxmlsnippet/>", "Grüße ✓ 𝄞", tenMegabytes};
    for (const std::string& text : texts) {
        const std::optional<std::string> block = frameClipboardBlock(text);
        ASSERT_TRUE(block);
        // The block is a four-byte count and the text, with no terminator. The count is in bytes:
        // the third text has 9 characters but counts as 16.
        ASSERT_EQ(block->size(), text.size() + 4);
        const auto* bytes = reinterpret_cast<const unsigned char*>(block->data());
        // The lowest byte comes first: the 15 bytes of the second text give 0x0F here and zeros in
        // the other three.
        EXPECT_EQ(bytes[0], text.size() & 0xFF);
        EXPECT_EQ(bytes[3], (text.size() >> 24) & 0xFF);
        EXPECT_EQ(unframeClipboardBlock(bytes, block->size()), std::optional<std::string_view>(text));
    }
}

TEST(ClipboardFraming, HostileBlocksAreNoData)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> block;
        // No value means that the block is unusable, while an empty view is a valid text of length
        // zero.
        std::optional<std::string_view> expected;
    };

    // A count of 0xFFFFFFFF plus 4 wraps to 3 in 32 bits, and 0xFFFFFFFC plus 4 wraps to 0; both
    // would seem to fit a block of five bytes. In the last case 4 + 2 = 6 of the 8 bytes are used
    // and the two after them are ignored.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"three bytes", {1, 0, 0}, std::nullopt},
        {"a count of zero", {0, 0, 0, 0}, std::string_view()},
        {"a count larger than the block", {5, 0, 0, 0, 'a', 'b'}, std::nullopt},
        {"a count that overflows when 4 is added", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, std::nullopt},
        {"a count of 2^32 - 4", {0xFC, 0xFF, 0xFF, 0xFF, 'a'}, std::nullopt},
        {"bytes after the counted text", {2, 0, 0, 0, 'o', 'k', 0, 0}, std::string_view("ok")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the block's size, so that a read past its end is caught by the sanitizer.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.block.size() + (c.block.empty() ? 1 : 0)]);
        // For the empty block one byte is allocated but a size of 0 is passed below, so that case
        // tests the length and not a null pointer.
        std::copy(c.block.begin(), c.block.end(), exact.get());
        EXPECT_EQ(unframeClipboardBlock(exact.get(), c.block.size()), c.expected);
    }
    // A null pointer yields no data even when the length claims eight bytes.
    EXPECT_EQ(unframeClipboardBlock(nullptr, 8), std::nullopt);
}

} // namespace
} // namespace sw
