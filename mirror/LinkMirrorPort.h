#pragma once

#include "mirror/MirrorPort.h"

class LinkPortSet;

// TaluMirror of the link ports as the mirror link uses it.
class LinkMirrorPort final : public MirrorPort {
public:
    explicit LinkMirrorPort(LinkPortSet& ports) : m_ports(ports) {}

    void connectToHost() override;
    void listen() override;
    void recreate() override;
    void sendLinkMessage(const QString& text) override;
    void resetReceiveState() override;
    void resetEnqCounters() override;
    int enqRxCount() const override;
    int enqTxCount() const override;
    QString remoteHost() const override;
    qint32 remotePort() const override;

private:
    // Held by reference, not owned: the port set must outlive this object.
    LinkPortSet& m_ports;
};
