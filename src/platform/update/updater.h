#pragma once

#include <QString>

#include <memory>

namespace sw {

/// What the update framework tells about a check: the feed was read, an update was found, none was found, or
/// the check was aborted. Called on the main thread.
class UpdaterDelegate
{
public:
    virtual ~UpdaterDelegate() = default;

    virtual void feedLoaded(int itemCount) = 0;
    virtual void updateFound(const QString& displayVersion, const QString& buildVersion) = 0;
    virtual void noUpdateFound(const QString& reason) = 0;
    virtual void aborted(const QString& error) = 0;
};

/// The platform's software-update framework: the Sparkle framework on macOS, our feed reader elsewhere.
class Updater
{
public:
    virtual ~Updater() = default;

    /// False while a check or an installation is running.
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual QString feedUrl() const = 0;

    /// A check the user asked for: its windows show progress, the "up to date" notice or the update offer.
    virtual void checkForUpdates() = 0;

    /// A silent check: only its events say what it found.
    virtual void checkInBackground() = 0;
};

class UpdateUi;

/// The updater of the platform the program was built for, reporting to `delegate`. Off Apple platforms the feed
/// updater shows `windows` (not owned; it outlives the updater); on macOS the Sparkle framework shows its own and
/// `windows` may be null.
std::unique_ptr<Updater> makeSystemUpdater(UpdaterDelegate& delegate, UpdateUi* windows);

} // namespace sw
