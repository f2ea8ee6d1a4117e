/*
 * Checks how a native answer travels from a channel handler through MethodChannels to the
 * services' callers. A fake handler registered under a service's channel name records the call and
 * gives back a preset MethodResult. ClipboardService turns that result into a bool or an optional
 * text, and the Sparkle update calls swallow an error answer. An absent or unimplemented handler
 * surfaces as MissingPluginException instead, so callers can tell "no bridge" from "the bridge
 * said no".
 */
#include "../support/run.h"
#include "app/services/clipboard_service.h"
#include "supabase/coroutine_run.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::run;

/// A native side that answers every call with `answer` and remembers what it was asked.
struct FakeBridge
{
    MethodResult answer = MethodResult::of(QVariant());
    QString method;
    QVariant arguments;

    MethodChannels::Handler handler()
    {
        // The lambda keeps a pointer to this object, so the fake must outlive the channels' use of
        // it. The answer is read at call time, which lets a test change it between calls without
        // registering again.
        return [this](QString m, QVariant a) -> QCoro::Task<MethodResult> {
            method = m;
            arguments = a;
            MethodResult copy = answer; // QCoro 0.8 moves from a member handed to co_return
            co_return copy;
        };
    }
};

TEST(MethodChannels, AnswersBecomeValuesAndTheServicesNeutralResults)
{
    MethodChannels channels;
    FakeBridge clipboard;
    channels.setHandler(ClipboardService::kChannel, clipboard.handler());
    ClipboardService service(channels);

    clipboard.answer = MethodResult::of(true);
    EXPECT_TRUE(run(service.copyToFileMaker(QString())));
    EXPECT_EQ(clipboard.method, QStringLiteral("copyToFileMaker"));
    const QVariantMap sent = clipboard.arguments.toMap();
    EXPECT_EQ(sent.value(QStringLiteral("format")).toString(), QStringLiteral("steps")) << "the default format";
    EXPECT_EQ(sent.value(QStringLiteral("xml")).toString(), QString());
    run(service.copyToFileMaker(QStringLiteral("<x/>"), ClipboardFormat::customFunction));
    EXPECT_EQ(clipboard.arguments.toMap().value(QStringLiteral("format")).toString(), QStringLiteral("customFunction"));

    // Each answer is fed to both calls, so a row also shows what the mismatched call makes of it:
    // a text is not a successful copy, and true is not a text to read.
    const struct
    {
        const char* label;
        MethodResult answer;
        bool copied;
        std::optional<QString> read;
    } cases[] = {
        {"a text", MethodResult::of(QStringLiteral("<fmxmlsnippet/>")), false, QStringLiteral("<fmxmlsnippet/>")},
        {"null", MethodResult::of(QVariant()), false, std::nullopt},
        {"an error answer",
         MethodResult::error(QStringLiteral("INVALID_ARGS"), QStringLiteral("no xml")),
         false,
         std::nullopt},
        {"true", MethodResult::of(true), true, std::nullopt},
    };

    for (const auto& c : cases) {
        // One assignment serves both calls below, so the fake must still hold its answer intact
        // after the first.
        clipboard.answer = c.answer;
        EXPECT_EQ(run(service.copyToFileMaker(QStringLiteral("<x/>"))), c.copied) << c.label;
        EXPECT_EQ(run(service.readFromFileMaker()), c.read) << c.label;
    }

    // Update checks ignore the native side's errors.
    FakeBridge sparkle;
    sparkle.answer = MethodResult::error(QStringLiteral("BUSY"), QStringLiteral("a check is running"));
    channels.setHandler(SparkleService::kChannel, sparkle.handler());
    // Had the error escaped, run would throw here and end the test, so getting past this line is
    // part of the check.
    run(SparkleService::checkForUpdates(channels));
    EXPECT_EQ(sparkle.method, QStringLiteral("checkForUpdates"));
    run(SparkleService::checkInBackground(channels));
    EXPECT_EQ(sparkle.method, QStringLiteral("checkInBackground"));
}

TEST(MethodChannels, AMissingBridgeReachesTheCaller)
{
    MethodChannels channels;
    ClipboardService service(channels);
    EXPECT_THROW(run(service.copyToFileMaker(QStringLiteral("<x/>"))), MissingPluginException);
    EXPECT_THROW(run(SparkleService::checkForUpdates(channels)), MissingPluginException);
    FakeBridge partial;
    // A handler that exists but does not know the method must look the same to the caller as no
    // handler.
    partial.answer = MethodResult::notImplemented();
    channels.setHandler(ClipboardService::kChannel, partial.handler());
    EXPECT_THROW(run(service.readFromFileMaker()), MissingPluginException);
    try {
        // Calling the channel directly skips the services' neutral results, so the code and
        // details arrive unchanged in the exception.
        partial.answer = MethodResult::error(QStringLiteral("E"), QStringLiteral("why"), 42);
        run(channels.invokeMethod(ClipboardService::kChannel, QStringLiteral("anything")));
        ADD_FAILURE() << "an error answer is an exception at the channel";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, QStringLiteral("E"));
        EXPECT_EQ(e.details.toInt(), 42);
    }
}

} // namespace
} // namespace sw
