#include "register/DeviceRegister.h"

#include "register/DeviceStore.h"
#include "register/DeviceTable.h"

DeviceRegister::DeviceRegister(DeviceTable& table, DeviceStore& store) : m_table(table), m_store(store) {}

bool DeviceRegister::renameDevice(const QString& serialNumber, const QString& name)
{
    const int row = m_table.findRowBySerial(serialNumber);
    if (serialNumber.isEmpty() || row < 1)
        return false;
    m_table.setCell(row, DeviceColumn::DeviceName, name);
    m_store.storeEntry(m_table.readDeviceRow(row));
    return true;
}

void DeviceRegister::deleteDevice(const QString& serialNumber)
{
    // Reported by the store; the table forgets the device all the same.
    [[maybe_unused]] const Status deleted = m_store.deleteFromDatabase(serialNumber);
    const int row = m_table.findRowBySerial(serialNumber);
    if (row > 0)
        m_table.removeRow(row);
    if (m_deleted)
        m_deleted(serialNumber);
    m_table.refresh();
}
