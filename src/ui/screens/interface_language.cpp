/*
 * Keeps the application's installed translators in step with the locale holder. Each switch takes
 * out the old translators before loading new ones, and the language change this causes makes open
 * widgets set their texts again.
 */
#include "ui/screens/interface_language.h"

#include "app/providers/locale_notifier.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace sw {

InterfaceLanguage::InterfaceLanguage(LocaleNotifier& locale, QObject* parent)
    : QObject(parent)
{
    auto follow = [this, &locale] {
        apply(locale.code() ? QString::fromStdString(*locale.code()) : QStringLiteral("en"));
    };
    // The signal only tells of later changes, so follow() is also called once directly; a locale
    // without a code gives English.
    connect(&locale, &LocaleNotifier::stateChanged, this, follow);
    follow();
}

InterfaceLanguage::~InterfaceLanguage()
{
    removeTranslators();
}

void InterfaceLanguage::removeTranslators()
{
    if (_ours) {
        QCoreApplication::removeTranslator(_ours.get());
        _ours.reset();
    }
    if (_qt) {
        QCoreApplication::removeTranslator(_qt.get());
        _qt.reset();
    }
}

void InterfaceLanguage::apply(const QString& code)
{
    const QString language = code == QLatin1String("es") ? QStringLiteral("es") : QStringLiteral("en");
    // _current starts as "en", so the first English call gets through only because _ours is still
    // null. _ours stays set even when its file fails to load, which stops repeated attempts.
    if (language == _current && _ours) {
        return;
    }
    removeTranslators();
    _current = language;
    if (language == QLatin1String("es")) {
        _ours = std::make_unique<QTranslator>();
        if (_ours->load(QStringLiteral(":/i18n/stepwright_es.qm"))) {
            QCoreApplication::installTranslator(_ours.get());
        }
        // Qt's own texts (standard buttons and dialogs): bundled, else where Qt keeps them.
        _qt = std::make_unique<QTranslator>();
        // The second load is tried only if the first fails; it looks for qtbase_es in Qt's own
        // folder.
        if (_qt->load(QStringLiteral(":/i18n/qtbase_es.qm"))
            || _qt->load(QLocale(QStringLiteral("es")),
                         QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(_qt.get());
        }
    } else {
        // English is the source language; its own file only gives the plural forms ("1 credit", "2 credits").
        _ours = std::make_unique<QTranslator>();
        if (_ours->load(QStringLiteral(":/i18n/stepwright_en.qm"))) {
            QCoreApplication::installTranslator(_ours.get());
        } else {
            // Removing the translators is itself a language change for the open widgets.
            QEvent change(QEvent::LanguageChange);
            // sendEvent delivers before it returns, so the event can live on the stack.
            QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        }
    }
}

} // namespace sw
