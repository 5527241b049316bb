#pragma once

#include "shell/HeadlessFrontend.h"
#include "shell/Settings.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

// Finds a control of a dialog by its form name; fails the test when it is missing.
template <typename Control>
Control* control(QWidget* dialog, const char* name)
{
    auto* found = dialog->findChild<Control*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The settings file as bytes, to show that nothing was written.
inline QByteArray settingsFileBytes()
{
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every "section/key=value" of the settings file but the start marks.
inline QMap<QString, QString> storedValues()
{
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : file.allKeys()) {
        if (key != QLatin1String("LastStart"))
            values.insert(key, file.value(key).toString());
    }
    return values;
}

// Fresh settings and logs; message boxes are answered and counted by the
// headless front end.
class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        InstallFrontend(&m_frontend);
    }
    void TearDown() override { InstallFrontend(nullptr); }

    HeadlessFrontend m_frontend;
};
