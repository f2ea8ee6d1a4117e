// The update offer as the person sees it: its buttons answer the choice, and a picture of it is written under the
// build folder (screenshots/) for people to look at.
#include "ui/dialogs/update_dialog.h"
#include "wait.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace sw {
namespace {

/// Presses the button labelled `label` of the dialog that opens next, after saving a picture of it.
void pressWhenShown(const QString& label, const QString& picture)
{
    QTimer::singleShot(50, [label, picture] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            pressWhenShown(label, picture);
            return;
        }
        if (!picture.isEmpty()) {
            QDir().mkpath(QFileInfo(picture).path());
            dialog->grab().save(picture);
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == label) {
                button->click();
                return;
            }
        }
        dialog->close();
    });
}

TEST(UpdateDialog, TheOfferAnswersTheButtonPressed)
{
    QApplication::setApplicationName(QStringLiteral("Stepwright"));
    AppcastItem item;
    item.version = "130";
    item.displayVersion = "1.3.0";
    item.releaseNotes = "<h3>What's new</h3><ul><li>Sort Records keeps its order as FileMaker writes it</li>"
                        "<li>Copy for FileMaker on Windows</li></ul>";
    const QString folder = QStringLiteral(STEPWRIGHT_SCREENSHOT_DIR);
    const std::pair<QString, UpdateUi::Choice> presses[] = {
        {QStringLiteral("Install Update"), UpdateUi::Choice::install},
        {QStringLiteral("Remind Me Later"), UpdateUi::Choice::later},
        {QStringLiteral("Skip This Version"), UpdateUi::Choice::skip},
    };
    bool first = true;
    for (const auto& [label, choice] : presses) {
        DialogUpdateUi ui;
        pressWhenShown(label, first ? folder + QStringLiteral("/update_offer.png") : QString());
        first = false;
        EXPECT_EQ(ui.offer(item, QStringLiteral("1.2.0")), choice) << label.toStdString();
    }
    QApplication::setApplicationName(QStringLiteral("host_tests"));
}

} // namespace
} // namespace sw
