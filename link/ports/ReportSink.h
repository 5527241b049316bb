#pragma once

#include <QString>

// Where verified reports go: the pending-report list of the register.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // message + ETX + receive time + TAB + sender address
    virtual void appendReport(const QString& item) = 0;
};
