#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class NoticesRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Port 0: talu picks free ports and prints them. The first-run
        // dialogs are answered already.
        for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
            m_home.setSetting(1, QString::fromLatin1(key), QStringLiteral("0"));
        m_home.setSetting(1, QStringLiteral("Network/PublicIPAddress"), QStringLiteral("192.0.2.1"));
        m_home.setSetting(1, QStringLiteral("DataBase/Mode"), QStringLiteral("Access"));
        m_home.setSetting(1, QStringLiteral("DataBase/FileName"), db());
    }

    void report(int port, const QString& serial)
    {
        runDeviceTool({QStringLiteral("report"), QStringLiteral("--udp"), QStringLiteral("--port"), QString::number(port),
                       QStringLiteral("--serial"), serial, QStringLiteral("--network"), QStringLiteral("LAN")});
    }

    QString db() const { return m_home.dataFolder() + QStringLiteral("/DB/TALU.db"); }

    TaluHome m_home;
};

// With the window open and the log folder gone bad (a file in its place,
// which stops root too), every report still gets read and stored: the
// problem is shown without a modal wait, and the lost lines go to standard
// error.
TEST_F(NoticesRoadTest, ALogFolderThatCannotBeWrittenStopsNoReport)
{
    TaluProcess talu(m_home);
    talu.useWindow();
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardOutput().toStdString() << talu.standardError().toStdString();

    const QString logs = m_home.dataFolder() + QStringLiteral("/Log-Dateien");
    ASSERT_TRUE(QDir(logs).removeRecursively());
    QFile blocker(logs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    for (int i = 1; i <= 3; ++i) {
        report(port, QStringLiteral("1000000%1").arg(i));
        ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == i; }, 20000))
            << "report " << i << " not stored\n" << talu.standardError().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return talu.standardError().contains(logs + QStringLiteral("/RxTx.log: ")); }))
        << talu.standardError().toStdString();
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
}

}  // namespace
