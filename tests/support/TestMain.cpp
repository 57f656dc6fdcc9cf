// The main of every test executable: a Qt application object on the offscreen
// platform, GoogleTest, and a failure for any exception that platform code
// caught and logged while the tests ran.

#include "support/TestSupport.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    testsupport::installCaughtExceptionHandler();
    return RUN_ALL_TESTS();
}
