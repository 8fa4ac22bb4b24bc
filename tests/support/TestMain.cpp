// Test entry point: one QApplication on the offscreen platform for every test,
// so window tests drive real widgets without a screen.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/DesignScale.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sizes come out as designed whatever the fonts of the machine; tests of the
    // scaling set it themselves.
    SetDesignScale(1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
