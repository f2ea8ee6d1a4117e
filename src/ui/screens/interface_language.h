#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>

#include <memory>

namespace sw {

class LocaleNotifier;

/// The interface's language: English (the source texts) or Spanish (our translation and Qt's own for its standard
/// dialogs and buttons). Follows the locale holder; installing a translation sends every open widget
/// QEvent::LanguageChange, so open screens switch without a restart.
class InterfaceLanguage : public QObject
{
    Q_OBJECT

public:
    explicit InterfaceLanguage(LocaleNotifier& locale, QObject* parent = nullptr);
    ~InterfaceLanguage() override;

    /// "en" or "es".
    QString current() const { return _current; }

    /// Switches to a language code; another code than "es" is English.
    void apply(const QString& code);

private:
    void removeTranslators();

    QString _current = QStringLiteral("en");
    std::unique_ptr<QTranslator> _ours;
    std::unique_ptr<QTranslator> _qt;
};

} // namespace sw
