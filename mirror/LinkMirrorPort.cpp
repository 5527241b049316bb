#include "mirror/LinkMirrorPort.h"

#include "link/ports/LinkPortSet.h"
#include "link/ports/SocketPort.h"

namespace {
SocketPort* socketOf(LinkPortSet& ports) { return ports.socketOf(ports.mirrorPort()); }
}  // namespace

// localPort is where a Slave listens; a Master connects from any free port.
// From the fixed one, a connect within a minute after this side closed the
// last connection (a dropped link, a restart, a kill) would meet that
// connection still in TIME_WAIT and fail until it expires.
void LinkMirrorPort::connectToHost()
{
    if (SocketPort* socket = socketOf(m_ports)) {
        socket->setLocalPort(0);
        socket->connectToHost();
    }
}

void LinkMirrorPort::listen()
{
    if (SocketPort* socket = socketOf(m_ports)) {
        socket->setLocalPort(m_ports.settings().mirrorLocalPort);
        socket->listen();
    }
}

void LinkMirrorPort::recreate() { m_ports.recreateMirrorPort(); }

void LinkMirrorPort::sendLinkMessage(const QString& text) { m_ports.pipeline().sendLinkMessage(m_ports.mirrorPort(), text); }

void LinkMirrorPort::resetReceiveState() { m_ports.resetMirrorReceiveState(); }

void LinkMirrorPort::resetEnqCounters() { m_ports.pipeline().resetEnqCounters(); }

int LinkMirrorPort::enqRxCount() const { return m_ports.pipeline().enqRxCount(); }

int LinkMirrorPort::enqTxCount() const { return m_ports.pipeline().enqTxCount(); }

QString LinkMirrorPort::remoteHost() const
{
    SocketPort* socket = socketOf(m_ports);
    return socket ? socket->remoteHost() : m_ports.settings().mirrorRemoteAddress;
}

qint32 LinkMirrorPort::remotePort() const
{
    SocketPort* socket = socketOf(m_ports);
    return socket ? socket->remotePort() : m_ports.settings().mirrorRemotePort;
}
