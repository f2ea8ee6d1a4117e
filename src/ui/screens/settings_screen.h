#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QDialog;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sw {

class MethodChannels;
class Notices;
class ProviderContainer;

/// The account and application page: e-mail and credits with buying, the language, the version, updates,
/// help and the web pages, data export, account deletion and signing out. Messages go to the notices at its
/// bottom.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    SettingsScreen(ProviderContainer& container, MethodChannels& channels, QWidget* parent = nullptr);

    /// Where the export is written: asks the person (the system's save dialog); empty when they cancel.
    void setSaveFileChooser(std::function<QString(const QString& proposed)> choose) { _chooseFile = std::move(choose); }

    /// Whether the person confirms the deletion (the dialog); tests answer for them.
    void setDeleteConfirmation(std::function<bool()> confirm) { _confirmDelete = std::move(confirm); }

    /// Opens an address in the browser or mail program (tests record it).
    void setUrlOpener(std::function<void(const QString&)> open) { _open = std::move(open); }

    QLabel* emailValue() const { return _emailValue; }

    QLabel* creditsValue() const { return _creditsValue; }

    QPushButton* englishButton() const { return _english; }

    QPushButton* spanishButton() const { return _spanish; }

    QPushButton* updatesButton() const { return _updates; }

    QPushButton* exportButton() const { return _export; }

    QPushButton* deleteButton() const { return _delete; }

    QPushButton* signOutButton() const { return _signOut; }

    QPushButton* termsButton() const { return _terms; }

    QPushButton* helpButton() const { return _help; }

    Notices* notices() const { return _notices; }

    /// The web page of the product in the language the user chose ("en" when none was chosen).
    QString pageUrl(const QString& page) const;

    /// Runs the export (what "Export My Data" does).
    void exportData();

    /// Runs the deletion (what "Delete Account" does).
    void deleteAccount();

    /// Runs the sign-out (what "Sign Out" does).
    void signOut();

    /// The buy-credits dialog: four packs, each opening its checkout page for the signed-in account.
    void openBuyCredits();

    /// The change-password dialog (the current password, the new one twice), then the change for the current
    /// session once the current password was confirmed.
    void openChangePassword();

    /// Checks `current` with the auth service, then sets `password` for the signed-in user, and says how it went.
    void changePassword(const QString& current, const QString& password);

    /// Called with the dialog when it opens (tests find its fields by name, fill and press them).
    void setPasswordDialogHook(std::function<void(QDialog*)> hook) { _passwordDialog = std::move(hook); }

    QToolButton* backButton() const { return _back; }

signals:
    /// Signed out or deleted: the whole stack goes back to the sign-in screen.
    void leftAccount();

    /// The back button: the page closes and the workspace shows again.
    void closed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void applyIcons();

    ProviderContainer& _container;
    MethodChannels& _channels;
    std::function<QString(const QString&)> _chooseFile;
    std::function<bool()> _confirmDelete;
    std::function<void(const QString&)> _open;
    std::function<void(QDialog*)> _passwordDialog;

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
    QToolButton* _back;
    QLabel* _emailIcon;
    QLabel* _creditsIcon;
    QLabel* _versionIcon;
};

} // namespace sw
