/*
 * Starts the test process: the private environment is built before the application object and
 * reset after it, then every test runs.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    TestEnvironment& environment = TestEnvironment::instance();  // before Qt reads HOME
    QCoreApplication app(argc, argv);
    environment.reset();
    return RUN_ALL_TESTS();
}
