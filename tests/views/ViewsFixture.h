#pragma once

#include "app/views/MainWindow.h"
#include "register/DeviceRegister.h"
#include "register/DeviceTable.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "support/DeviceEntries.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A device without a VdS LAN port, so an empty port cell is at hand.
inline DeviceEntry viewEntry(const QString& serial, const QString& lastUpdate = QStringLiteral("2026-01-02 03:04:05"))
{
    DeviceEntry e = makeEntry(serial, lastUpdate);
    e.vdsLanPort.clear();
    return e;
}

// A front end whose input box and questions a test scripts with functions.
class ScriptedFrontend final : public Frontend {
public:
    std::function<QString(const QString& prompt, const QString& title, const QString& defaultText)> input;
    std::function<MessageAnswer(const QString& text, MessageStyle style, const QString& title)> message;
    QStringList messages;

    MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int, Language) override
    {
        messages.append(text);
        return message ? message(text, style, title) : HeadlessFrontend::defaultAnswer(style);
    }
    QString askText(const QString& prompt, const QString& title, const QString& defaultText) override
    {
        return input ? input(prompt, title, defaultText) : QString();
    }
};

// The main window over a table and a real SQLite database, brought up with
// the start-up steps the window owns.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&frontend);
        setCurrentLanguage(Language::German);
        const QString file = TestEnvironment::instance().home() + QStringLiteral("/views-test.db");
        QFile::remove(file);
        DatabaseSettings settings;
        settings.fileName = file;
        ASSERT_TRUE(database.openDeviceDatabase(settings));
        devices.setDeletedListener([this](const QString& serial) { deletedDevices += serial + QChar(0); });
        window = std::make_unique<MainWindow>(devices, clock);
        window->loadWindowPosition();
        window->createMenu();
        window->createRowPopup();
        window->buildDeviceGrid();
        window->setLanguage(Language::German);
        window->buildTrayIcon();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        installFrontend(nullptr);
        setCurrentLanguage(Language::German);
    }

    void addDevice(const QString& serial, const QString& lastUpdate = QStringLiteral("2026-01-02 03:04:05"))
    {
        const DeviceEntry entry = viewEntry(serial, lastUpdate);
        table.upsertDeviceRow(entry);
        ASSERT_TRUE(database.storeEntry(entry));
    }

    ScriptedFrontend frontend;
    FakeClock clock;
    DeviceTable table;
    DeviceDatabase database;
    DeviceRegister devices{table, database};
    QString deletedDevices;
    std::unique_ptr<MainWindow> window;
};
