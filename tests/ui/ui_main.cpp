#include "ui/theme/assets.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STEPWRIGHT_APPEARANCE", "light");
    QApplication app(argc, argv);
    sw::useBundledTypeface();
    ::testing::InitGoogleTest(&argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
