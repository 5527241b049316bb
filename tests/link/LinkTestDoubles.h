#pragma once

#include "link/LinkConsumers.h"
#include "link/MirrorConsumer.h"
#include "link/LinkPort.h"
#include "link/LinkSocket.h"
#include "register/DeviceReport.h"
#include "register/ReportSink.h"
#include "shell/ErrorReport.h"

#include <QList>
#include <QStringList>

// Records what the pipeline hands on, per consumer.
class RecordingConsumers final : public LinkConsumers, public MirrorConsumer, public ReportSink {
public:
    struct Command {
        LinkPortKind kind;
        QString message;
        QString address;
        qint32 port;
    };

    void appendReport(const DeviceReport& report) override { items.append(report); }
    void queueUdpRequest(const QString& address, const QString& request) override
    {
        requests.append(address + QLatin1Char('|') + request);
    }
    void evaluateLinkCommand(LinkPort& port, const QString& message, const QString& address, qint32 remotePort) override
    {
        commands.append({port.kind, message, address, remotePort});
    }
    void handleMirrorMessage(const QString& text) override { mirror.append(text); }
    void closeLinkConnection(LinkPort& port) override { closed.append(port.prefix); }

    // Closed connections are not part of the sum, so a port that was merely closed still gives 0.
    int total() const { return int(items.size() + requests.size() + commands.size() + mirror.size()); }
    void clear()
    {
        items.clear();
        requests.clear();
        commands.clear();
        mirror.clear();
        closed.clear();
    }

    QList<DeviceReport> items;
    QStringList requests;
    QList<Command> commands;
    QStringList mirror;
    QStringList closed;  // prefixes of the ports whose connection was to be closed
};

// A socket that keeps what it is given.
class RecordingSocket final : public LinkSocket {
public:
    Status sendLinkBytes(const QByteArray& bytes) override
    {
        if (fail)
            return Error{10054, QStringLiteral("connection reset"), QStringLiteral("QTcpSocket")};
        sent.append(bytes);
        return {};
    }
    QString linkRemoteAddress() const override { return QStringLiteral("127.0.0.1"); }
    qint32 linkRemotePort() const override { return 50001; }

    QList<QByteArray> sent;
    bool fail = false;
};
