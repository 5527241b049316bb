#include "shell/HeadlessFrontend.h"
#include "shell/CurrentFrontend.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
    }
    void TearDown() override { installFrontend(nullptr); }

    // The text as it stands in the file, read past the store.
    static QString storedText(const QString& key)
    {
        QSettings file(settingsFilePath(), QSettings::IniFormat);
        return file.value(key).toString();
    }

    HeadlessFrontend m_frontend;
};

TEST_F(SettingsTest, EncodesEachKindAsText)
{
    writeRawBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), true);
    writeRawInt(QStringLiteral("Main"), QStringLiteral("Language"), -5);
    writeRawHex(QStringLiteral("Network"), QStringLiteral("Port"), 50001);
    writeRawHex(QStringLiteral("Network"), QStringLiteral("Other"), -1);
    writeRawHex(QString(), QStringLiteral("Starts"), 0);

    EXPECT_EQ(storedText(QStringLiteral("Main/ShowInTray")), QStringLiteral("True"));
    EXPECT_EQ(storedText(QStringLiteral("Main/Language")), QStringLiteral("-5"));
    EXPECT_EQ(storedText(QStringLiteral("Network/Port")), QStringLiteral("C351"));
    EXPECT_EQ(storedText(QStringLiteral("Network/Other")), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(storedText(QStringLiteral("Starts")), QStringLiteral("0"));

    EXPECT_TRUE(readRawBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), false));
    EXPECT_EQ(readRawInt(QStringLiteral("Main"), QStringLiteral("Language"), 0), -5);
    EXPECT_EQ(readRawHex(QStringLiteral("Network"), QStringLiteral("Port"), 0), 50001);
    EXPECT_EQ(readRawHex(QStringLiteral("Network"), QStringLiteral("Other"), 0), -1);
}

TEST_F(SettingsTest, ReadsStoredTextsAsTheEncodingSays)
{
    struct Case {
        const char* text;
        int asInt;      // INT_MIN: conversion fails, default 77 comes back
        bool asBool;
    };
    const Case cases[] = {
        {"12abc", 12, false}, {"2.5", 2, false},   {"3.5", 4, false},     {"-2.5", -2, false},
        {"abc", 0, false},    {" 42", 42, false},  {"1e2", 100, false},   {"True", 0, true},
        {"true", 0, false},   {"TRUE", 0, false},  {"32767", 32767, false}, {"32768", INT_MIN, false},
        {"-32769", INT_MIN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeRawText(QStringLiteral("T"), QStringLiteral("V"), QString::fromLatin1(c.text));
        const int expectedInt = c.asInt == INT_MIN ? 77 : c.asInt;
        EXPECT_EQ(readRawInt(QStringLiteral("T"), QStringLiteral("V"), 77), expectedInt);
        EXPECT_EQ(readRawBool(QStringLiteral("T"), QStringLiteral("V"), true), c.asBool);
    }

    const struct {
        const char* text;
        qint64 value;  // -999: not a number, the default comes back
    } hexCases[] = {{"c351", 50001}, {"7FFFFFFF", 0x7FFFFFFF}, {"80000000", qint32(0x80000000)},
                    {"123456789", -999}, {"xyz", -999}, {"0x10", -999}, {"-1", -999}};
    for (const auto& c : hexCases) {
        SCOPED_TRACE(c.text);
        writeRawText(QStringLiteral("T"), QStringLiteral("H"), QString::fromLatin1(c.text));
        EXPECT_EQ(readRawHex(QStringLiteral("T"), QStringLiteral("H"), -999), c.value);
    }

    // Each value that does not convert leaves its line in the internal log.
    const QString internal = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
    EXPECT_EQ(internal.count(QStringLiteral(" Can't GetSettingInt T/V: Overflow ($6), Source Settings\r\n")), 2);
    EXPECT_EQ(internal.count(QStringLiteral(" Can't GetSettingHex T/H: Type mismatch ($D), Source Settings\r\n")), 4);
}

TEST_F(SettingsTest, EmptyTextDeletesAndTheMarkerReadsAsDefault)
{
    writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Zentrale"));
    writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QString());
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Talu")),
              QStringLiteral("Talu"));
    EXPECT_FALSE(QSettings(settingsFilePath(), QSettings::IniFormat).contains(QStringLiteral("Main/Caption")));

    writeRawText(QStringLiteral("Main"), QStringLiteral("BalloonTimeout"), QStringLiteral("Not found"));
    EXPECT_EQ(readRawInt(QStringLiteral("Main"), QStringLiteral("BalloonTimeout"), 5), 5);
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("BalloonTimeout"), QString()),
              QStringLiteral("Not found"));
}

TEST_F(SettingsTest, LongValuesAndControlCharactersRoundTrip)
{
    QString list;
    for (int i = 0; i < 2000; ++i)
        list += QStringLiteral("12345678\tGPRS\t10.0.0.%1").arg(i % 256) + QChar(3) + QStringLiteral("@x, y=z;")
                + QChar(0) + QStringLiteral("ÄÖü\r\n") + QChar(2);
    writeRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), list);
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), QString()), list);

    // Also after the program has been restarted.
    closeSettingsStore();
    initSettingsStore(instanceSuffix());
    ASSERT_TRUE(openSettingsStore());
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), QString()), list);
}

TEST_F(SettingsTest, WritesReachTheFileBeforeTheCallReturns)
{
    writeRawText(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QStringLiteral("LastUpdate desc"));
    EXPECT_EQ(storedText(QStringLiteral("Grid/SortOrder")), QStringLiteral("LastUpdate desc"));
}

TEST_F(SettingsTest, ABatchOfWritesReplacesTheFileOnceWhenItEnds)
{
    {
        const SettingsWriteBatch batch;
        writeRawText(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QStringLiteral("LastUpdate desc"));
        writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Leitstelle"));
        EXPECT_EQ(storedText(QStringLiteral("Grid/SortOrder")), QString());
        EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QString()), QStringLiteral("Leitstelle"));
    }
    EXPECT_EQ(storedText(QStringLiteral("Grid/SortOrder")), QStringLiteral("LastUpdate desc"));
    EXPECT_EQ(storedText(QStringLiteral("Main/Caption")), QStringLiteral("Leitstelle"));
}

TEST_F(SettingsTest, EachInstanceHasItsOwnFileAndOthersAreReadable)
{
    EXPECT_TRUE(settingsFilePathOf(QString()).endsWith(QStringLiteral("/Kestrova GmbH/TALU.conf")));
    EXPECT_TRUE(settingsFilePathOf(QStringLiteral(" (2)")).endsWith(QStringLiteral("/Kestrova GmbH/TALU (2).conf")));

    QSettings second(settingsFilePathOf(QStringLiteral(" (2)")), QSettings::IniFormat);
    second.setValue(QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("true"));
    second.setValue(QStringLiteral("LastStop"), QStringLiteral("01.02.2026 10:00:00"));
    second.sync();

    const OtherInstanceSetting automatic = readOtherInstanceSetting(
        QStringLiteral("HKCU\\Software\\Kestrova GmbH\\TALU (2)\\Main\\StartInstanceAutomatically"));
    EXPECT_TRUE(automatic.found);
    EXPECT_TRUE(parseBool(automatic.text));
    const OtherInstanceSetting stop =
        readOtherInstanceSetting(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kestrova GmbH\\TALU (2)\\LastStop"));
    EXPECT_EQ(stop.text, QStringLiteral("01.02.2026 10:00:00"));
    EXPECT_FALSE(readOtherInstanceSetting(QStringLiteral("HKCU\\Software\\Kestrova GmbH\\TALU (3)\\LastStop")).found);
    EXPECT_FALSE(readOtherInstanceSetting(QStringLiteral("HKCU\\Software\\Kestrova GmbH\\TALU (2)\\Main\\Missing")).found);
    QFile::remove(settingsFilePathOf(QStringLiteral(" (2)")));
}

TEST_F(SettingsTest, ParseBoolTakesTheFirstWord)
{
    const struct {
        const char* text;
        bool value;
        bool reported;
    } cases[] = {{"True", true, false},  {"  wahr und mehr", true, false}, {"on\r\n", true, false},
                 {"TRUE", true, false},  {"Falsch", false, false},         {"off", false, false},
                 {"", false, false},     {"   ", false, false},            {"yes", false, true},
                 {"1", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
        EXPECT_EQ(parseBool(QString::fromLatin1(c.text)), c.value);
        const QString after = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
        EXPECT_EQ(after.size() > before.size(), c.reported);
    }
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Invalid Boolean string: 'YES'")));
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideWithOneMessageNamingTheCopy)
{
    const struct {
        const char* name;
        QByteArray content;
        bool portRead;  // what is readable of a text file stays
    } cases[] = {
        {"bad lines", "[Network]\nPort=C351\n\x01\x02 not a line\n[Main\nCaption=Zentrale\n", true},
        {"text without a key", "[Network]\nPort=C351\nthis is no settings file\n", true},
        {"binary", QByteArray("[Network]\nPort=C351\n") + QByteArray("\x00\xFF\xFE garbage=1\n", 14), false},
        {"not UTF-8", "[Network]\nPort=C351\nCaption=\xFF\xFE\n", false},
        {"oversized", QByteArray("[Network]\nPort=C351\n[Main]\nX=") + QByteArray(MaxSettingsFileBytes, 'x'), false},
    };
    const QString copy = settingsFilePath() + QStringLiteral(".damaged");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeSettingsStore();
        QFile::remove(copy);
        QFile file(settingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        const int messagesBefore = m_frontend.messageCount();

        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        EXPECT_EQ(readRawHex(QStringLiteral("Network"), QStringLiteral("Port"), 0), c.portRead ? 50001 : 0);
        EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("X"), QStringLiteral("-")), QStringLiteral("-"));
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
        EXPECT_EQ(m_frontend.messageCount(), messagesBefore + 1);
        EXPECT_TRUE(m_frontend.lastText().contains(copy)) << m_frontend.lastText().toStdString();
        EXPECT_TRUE(m_frontend.lastText().contains(QStringLiteral("Standardeinstellungen")));
        // The store goes on with a sound file.
        EXPECT_LT(QFileInfo(settingsFilePath()).size(), 1000);
        writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Neu"));
        EXPECT_EQ(storedText(QStringLiteral("Main/Caption")), QStringLiteral("Neu"));
    }
    QFile::remove(copy);
}

TEST_F(SettingsTest, AFullDiskKeepsEveryKeyOfTheFileAndTheValueGoesWithTheNextWrite)
{
    writeRawHex(QStringLiteral("Network"), QStringLiteral("Port"), 0xF519);
    writeRawText(QStringLiteral("Own"), QStringLiteral("Key"), QStringLiteral("mine"));
    const QString list(40000, QLatin1Char('r'));
    {
        const FileSizeLimit full(16 * 1024);
        writeRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), list);
        writeRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), list + QLatin1Char('s'));
    }
    EXPECT_EQ(storedText(QStringLiteral("Network/Port")), QStringLiteral("F519"));
    EXPECT_EQ(storedText(QStringLiteral("Own/Key")), QStringLiteral("mine"));
    EXPECT_EQ(storedText(QStringLiteral("Main/UpdateList")), QString());
    EXPECT_EQ(m_frontend.messageCount(), 1);
    EXPECT_TRUE(m_frontend.lastText().contains(settingsFilePath()));

    // Once there is room, what could not be written goes too (at the latest at the close).
    closeSettingsStore();
    EXPECT_EQ(storedText(QStringLiteral("Main/UpdateList")), list + QLatin1Char('s'));
    EXPECT_EQ(storedText(QStringLiteral("Own/Key")), QStringLiteral("mine"));
    initSettingsStore(QString());
    ASSERT_TRUE(openSettingsStore());
}

TEST_F(SettingsTest, KeysAndValuesOfEveryShapeComeBackAsWritten)
{
    const QString values[] = {QStringLiteral("@ByteArray(x)"), QStringLiteral("@Variant(y)"), QStringLiteral("@@"),
                              QStringLiteral("  blanks  "), QStringLiteral("a, b; c = d"), QStringLiteral("\"quoted\""),
                              QStringLiteral("back\\slash\\"), QChar(1) + QStringLiteral("Af") + QChar(0) + QStringLiteral("7"),
                              QStringLiteral("tab\tend\t"), QStringLiteral("Grüße 😀 \u2028 \x7F"), QStringLiteral("#;x")};
    const QString keys[] = {QStringLiteral("Main/Plain"), QStringLiteral("With Blank/Key Name"),
                            QStringLiteral("General/Key"), QStringLiteral("Root"), QStringLiteral("A/B/C"),
                            QStringLiteral("Ümlaut/%x")};
    int i = 0;
    for (const QString& key : keys) {
        for (const QString& value : values) {
            const QString fullKey = key + QString::number(i++);
            const qsizetype slash = fullKey.indexOf(QLatin1Char('/'));
            writeRawText(slash < 0 ? QString() : fullKey.left(slash), slash < 0 ? fullKey : fullKey.mid(slash + 1),
                         value);
            EXPECT_EQ(storedText(fullKey), value) << fullKey.toStdString();
        }
    }
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.status(), QSettings::NoError);
    EXPECT_EQ(file.allKeys().size(), i + 1) << "and LastStart";
}

TEST_F(SettingsTest, AnEditBesideTheProgramSurvivesItsNextWrite)
{
    writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Zentrale"));
    {
        QSettings editor(settingsFilePath(), QSettings::IniFormat);
        editor.setValue(QStringLiteral("Network/Port"), QStringLiteral("F519"));
    }
    writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("Nord"));
    EXPECT_EQ(storedText(QStringLiteral("Network/Port")), QStringLiteral("F519"));
    EXPECT_EQ(storedText(QStringLiteral("Main/Caption")), QStringLiteral("Nord"));
    EXPECT_EQ(QFileInfo(settingsFilePath()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions()) << "the settings can hold secrets: the owner's only";
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenIsDisabledAndSaysSo)
{
    // A file where the settings folder should be: not writable, even for root.
    const QString blocked = TestEnvironment::instance().home() + QStringLiteral("/blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());

    closeSettingsStore();
    initSettingsStore(QString());
    EXPECT_FALSE(openSettingsStore());
    EXPECT_EQ(settingsStoreState(), SettingsState::Disabled);
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
    EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("TALU"));
    EXPECT_TRUE(m_frontend.lastText().startsWith(QStringLiteral("Die Einstellungsdatei ") + settingsFilePath()
                                                 + QStringLiteral(" kann nicht geschrieben werden !")))
        << m_frontend.lastText().toStdString();
    writeRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("x"));
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("d")), QStringLiteral("d"));

    qputenv("XDG_CONFIG_HOME", previous);
    QFile::remove(blocked);
}

}  // namespace
