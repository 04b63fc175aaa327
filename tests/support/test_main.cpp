// Default main of the test programs: a headless QGuiApplication (fonts, image
// plugins) around the GoogleTest run. A suite that needs another main defines
// its own; the linker then never pulls this one out of the support library.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
