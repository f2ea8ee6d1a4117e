#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QDialog;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

namespace sw {

class MethodChannels;
class ModelSection;
class Notices;
class ProviderContainer;

/// The account and application page: e-mail and credits with buying, the model service (on the local backend),
/// the language, the version, updates, help and the web pages, data export, account deletion and signing out. Messages
/// go to the notices at its bottom.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    SettingsScreen(ProviderContainer& container, MethodChannels& channels, QWidget* parent = nullptr);

    /// Opens an address in the browser or mail program (tests record it).
    void setUrlOpener(std::function<void(const QString&)> open) { _open = std::move(open); }

    /// The web page of the product in the language the user chose ("en" when none was chosen).
    QString pageUrl(const QString& page) const;

    /// Runs the export (what "Export My Data" does).
    void exportData();

    /// Runs the deletion (what "Delete Account" does).
    void deleteAccount();

    /// Brings the "Model" card into view with its service list focused (the workspace's "Connect a model"). The
    /// card is there only on the local backend.
    void showModelSection();

    ModelSection* modelSection() const { return _model; }

    /// Runs the sign-out (what "Sign Out" does).
    void signOut();

    /// The buy-credits dialog: four packs, each opening its checkout page for the signed-in account.
    void openBuyCredits();

    /// The change-password dialog (the current password, the new one twice), then the change for the current
    /// session once the current password was confirmed.
    void openChangePassword();

    /// Checks `current` with the auth service, then sets `password` for the signed-in user, and says how it went.
    void changePassword(const QString& current, const QString& password);

signals:
    /// Signed out or deleted: the whole stack goes back to the sign-in screen, which shows `notice` when there is
    /// one ("Account deleted successfully.").
    void leftAccount(const QString& notice);

    /// The back button: the page closes and the workspace shows again.
    void closed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void applyIcons();
    /// The deletion's warning: "Cancel" (the default) or "Delete Permanently".
    bool confirmDeletion();

    ProviderContainer& _container;
    MethodChannels& _channels;
    std::function<void(const QString&)> _open;

    QLabel* _title;
    QLabel* _accountHeading;
    QLabel* _emailLabel;
    QLabel* _emailValue;
    QWidget* _creditsRow;
    QLabel* _creditsLabel;
    QLabel* _creditsValue;
    QPushButton* _buy;
    QLabel* _languageHeading;
    QPushButton* _english;
    QPushButton* _spanish;
    QLabel* _aboutHeading;
    QLabel* _versionLabel;
    QLabel* _versionValue;
    QPushButton* _updates;
    QPushButton* _help;
    QPushButton* _terms;
    QPushButton* _privacy;
    QLabel* _dataHeading;
    QPushButton* _changePassword;
    QPushButton* _export;
    QPushButton* _delete;
    QPushButton* _signOut;
    Notices* _notices;
    ModelSection* _model = nullptr;
    QScrollArea* _scroller = nullptr;
    QToolButton* _back;
    QLabel* _emailIcon;
    QLabel* _creditsIcon;
    QLabel* _versionIcon;
};

} // namespace sw
