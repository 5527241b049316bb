#pragma once

#include <QString>

// The embedded browser as the help window's logic uses it. Addresses are
// local paths with an optional "?" + page and "#" + anchor
// ("/.../DynHelp/index.html?frmMain.htm#grdDevices").
class HelpBrowser {
public:
    virtual ~HelpBrowser() = default;

    virtual void navigate(const QString& address) = 0;
    // The top document's body without scroll bars (its frame scrolls).
    virtual void hideTopScrollBars() = 0;
    // Stops loading and lets the browser go.
    virtual void quit() = 0;

    // Whether local pages are kept from running their scripts: not 0 when
    // they are, 1 when it cannot be read.
    virtual int readLockdown() = 0;
    virtual void writeLockdown(int value) = 0;
};
