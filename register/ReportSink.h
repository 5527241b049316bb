#pragma once

struct DeviceReport;

// Where verified device reports go: the register's pending-report list.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void appendReport(const DeviceReport& report) = 0;
};
