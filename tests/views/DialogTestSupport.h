#pragma once

#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Settings.h"
#include "shell/help/DynamicHelp.h"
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

// Every "section/key=value" of the settings file but the start marks and
// the dialogs' placement, which every close saves ("SettingsNetwork/Left").
inline QMap<QString, QString> storedValues()
{
    static const QStringList placementKeys = {QStringLiteral("Minimized"), QStringLiteral("Maximized"),
                                              QStringLiteral("Long"),      QStringLiteral("Left"),
                                              QStringLiteral("Top"),       QStringLiteral("Width"),
                                              QStringLiteral("Height")};
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : file.allKeys()) {
        const bool placement = key.startsWith(QLatin1String("Settings")) && placementKeys.contains(key.section(QLatin1Char('/'), 1));
        if (key != QLatin1String("LastStart") && !placement)
            values.insert(key, file.value(key).toString());
    }
    return values;
}

// Records the help pages asked for.
class RecordingHelpHost final : public HelpWindowHost {
public:
    QStringList pages;
    void showDynamicHelp(const QString& page, const QString& anchor) override { pages << page + QLatin1Char('#') + anchor; }
    bool isHelpOpen() const override { return !pages.isEmpty(); }
    bool endHelp() override { return true; }
    std::unique_ptr<UnpackProgress> showUnpackWindow(const QString&) override { return nullptr; }
    QString browserEngineVersion() const override { return {}; }
};

// Fresh settings and logs; message boxes are answered and counted by the
// headless front end.
class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
        installHelpWindowHost(&m_help);
    }
    void TearDown() override
    {
        installHelpWindowHost(nullptr);
        installFrontend(nullptr);
    }

    HeadlessFrontend m_frontend;
    RecordingHelpHost m_help;
};
