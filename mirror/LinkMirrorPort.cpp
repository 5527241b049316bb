#include "mirror/LinkMirrorPort.h"

#include "link/ports/LinkPortSet.h"
#include "link/ports/clsCommonWinSockPort.h"

namespace {
clsCommonWinSockPort* socketOf(LinkPortSet& ports) { return ports.socketOf(ports.mirrorPort()); }
}  // namespace

// LocalPort is where a Slave listens; a Master connects from any free port.
// From the fixed one, a connect within a minute after this side closed the
// last connection (a dropped link, a restart, a kill) would meet that
// connection still in TIME_WAIT and fail until it expires.
void LinkMirrorPort::Connect()
{
    if (clsCommonWinSockPort* socket = socketOf(m_ports)) {
        socket->SetLocalPort(0);
        socket->Connect();
    }
}

void LinkMirrorPort::Listen()
{
    if (clsCommonWinSockPort* socket = socketOf(m_ports)) {
        socket->SetLocalPort(m_ports.settings().mirrorLocalPort);
        socket->Listen();
    }
}

void LinkMirrorPort::Recreate() { m_ports.RecreateMirrorPort(); }

void LinkMirrorPort::SendLinkMessage(const QString& text) { m_ports.pipeline().SendLinkMessage(m_ports.mirrorPort(), text); }

void LinkMirrorPort::ResetReceiveState() { m_ports.ResetMirrorReceiveState(); }

void LinkMirrorPort::ResetEnqCounters() { m_ports.pipeline().resetEnqCounters(); }

int LinkMirrorPort::enqRxCount() const { return m_ports.pipeline().enqRxCount(); }

int LinkMirrorPort::enqTxCount() const { return m_ports.pipeline().enqTxCount(); }

QString LinkMirrorPort::RemoteHost() const
{
    clsCommonWinSockPort* socket = socketOf(m_ports);
    return socket ? socket->RemoteHost() : m_ports.settings().mirrorRemoteIPAds;
}

qint32 LinkMirrorPort::RemotePort() const
{
    clsCommonWinSockPort* socket = socketOf(m_ports);
    return socket ? socket->RemotePort() : m_ports.settings().mirrorRemotePort;
}
