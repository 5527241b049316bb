#pragma once

#include <QString>

struct LinkPort;

// Where the receive pipeline of the device link ports hands verified
// messages, by port kind, besides the reports (ReportSink). The port set
// implements it with the UDP request queue and the device requests.
class LinkConsumers {
public:
    virtual ~LinkConsumers() = default;

    // Udp, after the report is handed on.
    virtual void queueUdpRequest(const QString& address, const QString& request) = 0;
    // Tcp and CallBack, after the report is handed on; answers on the same port.
    virtual void evaluateLinkCommand(LinkPort& port, const QString& message, const QString& address,
                                     qint32 remotePort) = 0;
    // Tcp: the peer sent too many bytes that hold no valid frame; its
    // connection is to be closed. The pipeline has logged why.
    virtual void closeLinkConnection(LinkPort& port) { Q_UNUSED(port); }
};
