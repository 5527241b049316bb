#pragma once

// Run by the device table right after a row has been written, so a device
// that reports again is cleared at once. The supervision fills it in; it may
// read the row and set cell colours, but must not add, move or remove rows.
class OverdueCheck {
public:
    virtual ~OverdueCheck() = default;
    virtual void checkOverdueRow(int row) = 0;
};
