// Main of the test programs: a headless application around the GoogleTest
// run. Suites whose tests make widgets (dialogs, windows) are built with
// GB_TEST_WIDGETS and get a QApplication; the others a QGuiApplication
// (fonts, image plugins).
#include <gtest/gtest.h>

#ifdef GB_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTestApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
