#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QDateTime>
#include <QString>

#include <deque>

class ChangeActions;
class DeviceStore;
class DeviceTable;
class StatusDisplay;

// The pending device reports, applied in arrival order by the main tick.
//
// An item is: message, code 3, receive time ("YYYY-MM-DD hh:mm:ss"), TAB,
// sender address. In stored form every item is followed by code 0. Items are
// kept one by one, so taking the first does not copy the rest of the list.
class PendingReports {
public:
    PendingReports(DeviceTable& table, DeviceStore& store, ChangeActions& actions, StatusDisplay& status);

    // Queues one item; queries of the "VELKO" and "ZAT" families go to their
    // logs instead. An item with code 0 or a second code 3 (the list's own
    // separators) or without a serial number is refused with an error line.
    void appendReport(const QString& item);
    // The receive pipeline's form: report text, receive time, sender address.
    void appendReport(const QString& report, const QDateTime& receiveTime, const QString& senderAddress);

    // Applies the first pending item, if any.
    void updateFromList();

    bool isEmpty() const { return m_items.empty(); }
    // Whether the next item is a row read back from the database at start-up.
    bool frontIsDatabaseRow() const;
    int count() const { return static_cast<int>(m_items.size()); }

    // The list in stored form, and appending such a text (start-up).
    QString listText() const;
    void appendListText(const QString& text);

    // "Main"/"UpdateList": restored at start-up, saved at shutdown (an empty
    // list removes the value).
    void restoreUpdateList();
    void saveUpdateList() const;

    // Item texts as the receive pipeline and the database load build them.
    static QString reportItem(const QString& report, const QDateTime& receiveTime, const QString& senderAddress);
    static QString databaseRowItem(const DeviceEntry& entry);
    static QString timeText(const QDateTime& when);

private:
    Status applyItem(QString item);

    DeviceTable& m_table;
    DeviceStore& m_store;
    ChangeActions& m_actions;
    StatusDisplay& m_status;
    std::deque<QString> m_items;
};
