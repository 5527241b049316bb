#pragma once

#include "register/DeviceEntry.h"
#include "register/DeviceStore.h"
#include "register/db/DatabaseSettings.h"

#include <QString>

#include <functional>
#include <memory>

class DatabaseConnection;

// The persistent form of the device table: the table TALU, one row per
// serial number. Every operation opens the connection and closes it before it
// returns; every selection by serial number binds the serial as a parameter.
class DeviceDatabase final : public DeviceStore {
public:
    DeviceDatabase();
    ~DeviceDatabase() override;
    DeviceDatabase(const DeviceDatabase&) = delete;
    DeviceDatabase& operator=(const DeviceDatabase&) = delete;

    static QString TableName();
    // "SerialNumber TEXT(9), TargetName TEXT(32), ..." in column order.
    static QString FieldList();

    // Makes the settings the current ones (also on failure, so later
    // operations try again), then creates or extends the database.
    bool OpenDeviceDatabase(const DatabaseSettings& settings);
    // Checks a set of settings without changing the current ones; the table
    // is created or extended on success.
    static bool TestDeviceDatabase(const DatabaseSettings& settings);

    bool EntryExists(const QString& serialNumber);
    // Updates the stored row ("*" addresses keep the stored ones) or inserts it.
    bool StoreEntry(const DeviceEntry& entry) override;
    // Inserts a row; a value the column refuses leaves it empty,
    // FirmwareVersion then holds "?".
    bool AddNewEntry(const DeviceEntry& entry);
    bool DeleteDeviceFromDB(const QString& serialNumber);
    // Hands every stored row, in the database's order, as a database-row item
    // to appendMonitoredInfo.
    bool LoadGridFromDataBase(const std::function<void(const QString& item)>& appendMonitoredInfo);

    bool isConfigured() const { return m_connection != nullptr; }
    const DatabaseSettings& settings() const;

private:
    std::unique_ptr<DatabaseConnection> m_connection;
};

// "Can't open " + the file, or server/database in server mode.
QString DatabaseDescription(const DatabaseSettings& settings);
