#include "ui/theme/assets.h"

#include <QApplication>
#include <QTranslator>

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STEPWRIGHT_APPEARANCE", "light");
    QApplication app(argc, argv);
    sw::useBundledTypeface();
    // English plural forms ("1 credit") for the screens a test builds without an interface language.
    QTranslator english;
    if (english.load(QStringLiteral(":/i18n/stepwright_en.qm"))) {
        QCoreApplication::installTranslator(&english);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
