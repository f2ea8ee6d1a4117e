#pragma once

#include "feed_updater.h"

#include <QPointer>
#include <QProgressDialog>

namespace sw {

/// The windows of a check the person asked for: the offer with its release notes (Install Update / Remind Me
/// Later / Skip This Version), the download's progress, "up to date" and failures.
class DialogUpdateUi final : public UpdateUi
{
public:
    Choice offer(const AppcastItem& item, const QString& currentVersion) override;
    void upToDate(const QString& currentVersion) override;
    void failed(const QString& message) override;
    void downloadProgress(qint64 received, qint64 total) override;
    void downloadFinished() override;

private:
    QPointer<QProgressDialog> _progress;
};

/// Hands a verified update to the system: opens the file with the program the system uses for it (the package
/// installer).
bool openWithSystemInstaller(const QString& path);

} // namespace sw
