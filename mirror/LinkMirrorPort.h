/*
 * Forwards the MirrorPort calls to the mirror port, pipeline and settings held by a LinkPortSet,
 * and keeps no link state itself.
 */
#pragma once

#include "mirror/MirrorPort.h"

class LinkPortSet;

// TaluMirror of the link ports as the mirror link uses it.
class LinkMirrorPort final : public MirrorPort {
public:
    explicit LinkMirrorPort(LinkPortSet& ports) : m_ports(ports) {}

    void Connect() override;
    void Listen() override;
    void Recreate() override;
    void SendLinkMessage(const QString& text) override;
    void ResetReceiveState() override;
    void ResetEnqCounters() override;
    int enqRxCount() const override;
    int enqTxCount() const override;
    QString RemoteHost() const override;
    qint32 RemotePort() const override;

private:
    // Held by reference, not owned: the port set must outlive this object.
    LinkPortSet& m_ports;
};
