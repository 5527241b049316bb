#pragma once

// Told about every change of the device table, so a view model can wrap it
// (begin/end pairs map onto QAbstractItemModel's begin/end calls). Row
// numbers are the table's, 1-based; "about to" calls come while the table
// still shows the old state.
class DeviceTableObserver {
public:
    virtual ~DeviceTableObserver() = default;

    virtual void rowAboutToBeInserted(int /*row*/) {}
    virtual void rowInserted(int /*row*/) {}
    virtual void rowAboutToBeRemoved(int /*row*/) {}
    virtual void rowRemoved(int /*row*/) {}
    // to is the row number the moved row has after the move. For Qt's
    // beginMoveRows (0-based) the destination is to when moving down and
    // to - 1 when moving up.
    virtual void rowAboutToBeMoved(int /*from*/, int /*to*/) {}
    virtual void rowMoved(int /*from*/, int /*to*/) {}
    // Cell texts or colours of these rows changed.
    virtual void rowsChanged(int /*firstRow*/, int /*lastRow*/) {}
    // The whole order changed (new sort state, table cleared).
    virtual void tableAboutToBeReset() {}
    virtual void tableReset() {}
    // Visibility of columns changed.
    virtual void columnsChanged() {}
};
