/*
 * Tells the person how an update check went, in windows built for each occasion. The offer and the
 * messages block in dialogs::run or dialogs::inform until they are answered, and being local
 * objects they are gone when the method returns. The progress window is the one that stays between
 * calls: downloadProgress makes it when first needed and updates it, and downloadFinished or
 * failed closes it.
 */
#include "ui/dialogs/update_dialog.h"

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/question_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {

// The answer travels in a local variable that the buttons set, not in the dialog's result.
UpdateUi::Choice DialogUpdateUi::offer(const AppcastItem& item, const QString& currentVersion)
{
    QDialog dialog;
    dialog.setWindowTitle(QObject::tr("Software Update"));
    dialog.setMinimumSize(580, 380);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);

    auto* heading = new QLabel(QObject::tr("A new version of %1 is available!").arg(QApplication::applicationName()));
    heading->setProperty("look", QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    const QString version = QString::fromUtf8(item.displayVersion.data(), qsizetype(item.displayVersion.size()));
    auto* summary = new QLabel(QObject::tr("%1 %2 is now available; you have %3. Would you like to install it now?")
                                   .arg(QApplication::applicationName(), version, currentVersion));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    layout->addSpacing(6);

    auto* notesCaption = new QLabel(QObject::tr("Release Notes:"));
    QFont captionFont = notesCaption->font();
    captionFont.setBold(true);
    notesCaption->setFont(captionFont);
    layout->addWidget(notesCaption);

    auto* notes = new QTextBrowser;
    notes->setOpenExternalLinks(true);
    const QString text = QString::fromUtf8(item.releaseNotes.data(), qsizetype(item.releaseNotes.size()));
    // Whitespace alone counts as no notes: a lone line break falls through to the link, and with
    // no link either to the plain sentence.
    if (!text.trimmed().isEmpty()) {
        notes->setHtml(text); // rich text only: QTextBrowser runs no scripts and loads nothing remote
    } else if (!item.releaseNotesLink.empty()) {
        const QString link = QString::fromUtf8(item.releaseNotesLink.data(), qsizetype(item.releaseNotesLink.size()));
        // Both values go into one arg call, which fills them in a single pass; with two calls in a
        // row, an escape such as %2F in the link would be taken for the second placeholder.
        // Escaping keeps the link's quotes and ampersands inside the attribute.
        notes->setHtml(QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), QObject::tr("Release notes")));
    } else {
        notes->setPlainText(QObject::tr("No release notes were given for this version."));
    }
    layout->addWidget(notes, 1);

    // Skipping stands apart on the left; the default, installing, on the right.
    auto* buttons = new QHBoxLayout;
    auto* skip = new QPushButton(QObject::tr("Skip This Version"));
    auto* later = new QPushButton(QObject::tr("Remind Me Later"));
    auto* install = new QPushButton(QObject::tr("Install Update"));
    buttons->addWidget(skip);
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(install);
    // Material's dialog buttons: text buttons, the one action filled.
    skip->setProperty("look", QStringLiteral("linkButton"));
    later->setProperty("look", QStringLiteral("linkButton"));
    install->setProperty("look", QStringLiteral("primaryButton"));
    install->setDefault(true);
    install->setFocus();
    layout->addSpacing(4);
    layout->addLayout(buttons);

    // Remind later is the answer unless a button says otherwise, so Esc and the window's close
    // button count as it too. Skip and later both reject the dialog; only this variable tells them
    // apart.
    Choice choice = Choice::later;
    QObject::connect(skip, &QPushButton::clicked, &dialog, [&] {
        choice = Choice::skip;
        dialog.reject();
    });
    QObject::connect(later, &QPushButton::clicked, &dialog, [&] {
        choice = Choice::later;
        dialog.reject();
    });
    QObject::connect(install, &QPushButton::clicked, &dialog, [&] {
        choice = Choice::install;
        dialog.accept();
    });
    dialogs::run(dialog);
    return choice;
}

void DialogUpdateUi::upToDate(const QString& currentVersion)
{
    QuestionDialog message(QApplication::activeWindow(),
                           QObject::tr("You're up to date!"),
                           QObject::tr("%1 %2 is currently the newest version available.")
                               .arg(QApplication::applicationName(), currentVersion),
                           QObject::tr("OK"));
    dialogs::inform(message);
}

void DialogUpdateUi::failed(const QString& message)
{
    // The progress window goes first, so that it does not stay open beside the error; nothing
    // happens if there is none.
    downloadFinished();
    // In the interface's language, with what the system said below it; centred on the window.
    QuestionDialog box(QApplication::activeWindow(),
                       QObject::tr("Update Error!"),
                       QObject::tr("The update could not be checked or installed. Please try again later."),
                       QObject::tr("OK"));
    box.setDetail(message);
    dialogs::inform(box);
}

void DialogUpdateUi::downloadProgress(qint64 received, qint64 total)
{
    if (!_progress) {
        // The empty label leaves out the cancel button, and the range 0 to 0 is drawn as a busy
        // bar until a total is known.
        _progress = new QProgressDialog(QObject::tr("Downloading update..."), QString(), 0, 0);
        _progress->setWindowTitle(QObject::tr("Software Update"));
        // Closing deletes the window and the QPointer turns null, so a later download gets a new
        // one.
        _progress->setAttribute(Qt::WA_DeleteOnClose);
        _progress->setMinimumDuration(0);
    }
    if (total > 0) {
        // Kilobytes keep the range inside an int for any download.
        _progress->setMaximum(static_cast<int>(total / 1024));
        _progress->setValue(static_cast<int>(received / 1024));
    }
}

void DialogUpdateUi::downloadFinished()
{
    if (_progress) {
        _progress->close();
    }
}

} // namespace sw
