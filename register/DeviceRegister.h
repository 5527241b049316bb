#pragma once

#include <QString>

#include <functional>

class DeviceStore;
class DeviceTable;

// The device table and the database behind it, for the changes a user makes
// to one device: each reaches both, so a view only asks for it.
class DeviceRegister {
public:
    DeviceRegister(DeviceTable& table, DeviceStore& store);

    DeviceTable& table() const { return m_table; }

    // Runs after a device was deleted (the mirror lists it for its peer).
    void setDeletedListener(std::function<void(const QString& serialNumber)> listener)
    {
        m_deleted = std::move(listener);
    }

    // Sets the device name and stores the row; false, with nothing renamed
    // or stored, when the table has no such device (deleted meanwhile).
    bool renameDevice(const QString& serialNumber, const QString& name);
    // Deletes the device from the database and the table. A database that
    // fails (reported) keeps the device out of the table all the same.
    void deleteDevice(const QString& serialNumber);

private:
    DeviceTable& m_table;
    DeviceStore& m_store;
    std::function<void(const QString&)> m_deleted;
};
