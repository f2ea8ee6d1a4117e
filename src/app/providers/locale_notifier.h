#pragma once

#include <QLocale>
#include <QObject>

#include <optional>
#include <string>

namespace sw {

/// The interface language, "en" or "es": the user's stored choice (preferences key "locale"), else the system's
/// language when it is one of the two, else English.
class LocaleNotifier : public QObject
{
    Q_OBJECT

public:
    static inline const QString kKey = QStringLiteral("locale");

    /// Reads the preferences at once. `systemLocaleName` is the system's ("de_DE", "es_MX", ...).
    explicit LocaleNotifier(QString systemLocaleName = QLocale::system().name(), QObject* parent = nullptr);

    /// The language code in force.
    const std::optional<std::string>& code() const { return _code; }

    /// Whether the user chose the language (it is stored), rather than it being taken from the system.
    bool isUserChosen() const { return _chosen; }

    /// The language the user chose, else "en" (what the sign-up and the website's pages are told).
    std::string chosenOrEnglish() const { return _chosen && _code ? *_code : std::string("en"); }

    /// Switches at once, then stores the choice. A code other than "en" or "es" is ignored.
    void setLocale(const std::string& code);

signals:
    void stateChanged();

private:
    std::optional<std::string> _code;
    bool _chosen = false;
};

} // namespace sw
