// The updater on macOS: the Sparkle framework's standard updater controller, its feed address and public key
// taken from the bundle's Info.plist. Sparkle's events are forwarded to our delegate.

#include "platform/update/updater.h"

#import <Sparkle/Sparkle.h>

@interface StepwrightUpdaterDelegate : NSObject <SPUUpdaterDelegate>
@property (nonatomic, assign) sw::UpdaterDelegate* target;
@end

@implementation StepwrightUpdaterDelegate

static QString toQString(NSString* text)
{
    return text == nil ? QString() : QString::fromNSString(text);
}

- (void)updater:(SPUUpdater*)updater didFinishLoadingAppcast:(SUAppcast*)appcast
{
    self.target->feedLoaded(static_cast<int>(appcast.items.count));
}

- (void)updater:(SPUUpdater*)updater didFindValidUpdate:(SUAppcastItem*)item
{
    self.target->updateFound(toQString(item.displayVersionString), toQString(item.versionString));
}

- (void)updaterDidNotFindUpdate:(SPUUpdater*)updater error:(NSError*)error
{
    self.target->noUpdateFound(toQString(error.localizedDescription));
}

- (void)updater:(SPUUpdater*)updater didAbortWithError:(NSError*)error
{
    self.target->aborted(toQString(error.localizedDescription));
}

@end

namespace sw {
namespace {

class SparkleUpdater final : public Updater
{
public:
    explicit SparkleUpdater(UpdaterDelegate& delegate)
    {
        _delegate = [[StepwrightUpdaterDelegate alloc] init];
        _delegate.target = &delegate;
        _controller = [[SPUStandardUpdaterController alloc] initWithStartingUpdater:YES
                                                                    updaterDelegate:_delegate
                                                                 userDriverDelegate:nil];
    }

    bool canCheckForUpdates() const override { return _controller.updater.canCheckForUpdates == YES; }

    bool automaticallyChecksForUpdates() const override
    {
        return _controller.updater.automaticallyChecksForUpdates == YES;
    }

    QString feedUrl() const override
    {
        NSURL* url = _controller.updater.feedURL;
        return url == nil ? QString() : QString::fromNSString(url.absoluteString);
    }

    void checkForUpdates() override { [_controller checkForUpdates:nil]; }

    void checkInBackground() override { [_controller.updater checkForUpdatesInBackground]; }

private:
    StepwrightUpdaterDelegate* _delegate;
    SPUStandardUpdaterController* _controller;
};

} // namespace

std::unique_ptr<Updater> makeSystemUpdater(UpdaterDelegate& delegate, UpdateUi*)
{
    return std::make_unique<SparkleUpdater>(delegate);
}

} // namespace sw
