#pragma once

#include "platform/update/feed_updater.h"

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

} // namespace sw
