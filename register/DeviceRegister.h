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
    // or stored, when the table has no such device (deleted meanwhile) or
    // the name is refused (nameRefusal).
    bool renameDevice(const QString& serialNumber, const QString& name);
    // Why a name cannot be given to a device, for the user in the chosen
    // language; empty when it can. Device names are sent to devices over
    // the link: one byte per character, fields split at control characters,
    // and the frame's checksum mark " $".
    static QString nameRefusal(const QString& name);
    // Deletes the device from the database and the table. A database that
    // fails (reported) keeps the device out of the table all the same.
    void deleteDevice(const QString& serialNumber);

private:
    DeviceTable& m_table;
    DeviceStore& m_store;
    std::function<void(const QString&)> m_deleted;
};
