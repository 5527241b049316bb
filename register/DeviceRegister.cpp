#include "register/DeviceRegister.h"

#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "shell/Language.h"

DeviceRegister::DeviceRegister(DeviceTable& table, DeviceStore& store) : m_table(table), m_store(store) {}

QString DeviceRegister::nameRefusal(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t code = name[i].unicode();
        if (code < 32) {
            return translated(
                QStringLiteral("Der Name kann nicht verwendet werden: er enthält ein Steuerzeichen (etwa einen "
                               "Tabulator oder Zeilenumbruch), das über die Verbindung zu den Geräten nicht "
                               "übertragen werden kann. Bitte den Namen ohne dieses Zeichen eingeben."),
                QStringLiteral("The name can't be used: it contains a control character (such as a tab or a line "
                               "break) that can't be sent to the devices over the link. Please type the name "
                               "without it."));
        }
        if (code > 255) {
            const QString character = name.mid(i, name[i].isHighSurrogate() ? 2 : 1);
            return translated(QStringLiteral("Der Name kann nicht verwendet werden: das Zeichen „") + character
                                  + QStringLiteral("“ kann über die Verbindung zu den Geräten nicht übertragen "
                                                   "werden. Bitte nur Buchstaben westeuropäischer Sprachen verwenden."),
                              QStringLiteral("The name can't be used: the character \"") + character
                                  + QStringLiteral("\" can't be sent to the devices over the link. Please use "
                                                   "letters of Western European languages only."));
        }
    }
    if (name.contains(QLatin1String(" $"))) {
        return translated(QStringLiteral("Der Name „") + name
                              + QStringLiteral("“ kann nicht verwendet werden: Geräte erhalten ihn über die "
                                               "Verbindung, und dort beendet ein Leerzeichen vor „$“ die Nachricht. "
                                               "Bitte das Leerzeichen vor „$“ entfernen."),
                          QStringLiteral("The name \"") + name
                              + QStringLiteral("\" can't be used: devices receive it over the link, where a blank "
                                               "before \"$\" ends the message. Please remove the blank before "
                                               "\"$\"."));
    }
    return {};
}

bool DeviceRegister::renameDevice(const QString& serialNumber, const QString& name)
{
    const int row = m_table.findRowBySerial(serialNumber);
    if (serialNumber.isEmpty() || row < 1 || !nameRefusal(name).isEmpty())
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
