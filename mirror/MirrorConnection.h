#pragma once

#include "link/LinkPipeline.h"
#include "link/LinkPort.h"
#include "link/MirrorConsumer.h"
#include "mirror/MirrorPort.h"
#include "mirror/MirrorSettings.h"

#include <memory>

class Clock;
class LinkCipher;
class MainTickSource;
class SocketPort;

// TaluMirror: the mirror link's own socket port and the receive pipeline of
// its stream. It cuts, decrypts and verifies the frames the peer sends and
// hands each message on as a Message event.
class MirrorConnection final : public MirrorPort, private MirrorConsumer {
    Q_OBJECT

public:
    // window: the main window, named in the socket's failure reports.
    MirrorConnection(MirrorEndpoints endpoints, LinkCipher& cipher, const Clock& clock, QObject* window,
                     MainTickSource* ticks, QObject* parent = nullptr);
    ~MirrorConnection() override;

    // shutdown: the socket goes and raises nothing more.
    void release();

    void connectToHost() override;
    void listen() override;
    void recreate() override;
    void sendLinkMessage(const QString& text) override;
    void resetReceiveState() override;
    void resetEnqCounters() override { m_pipeline.resetEnqCounters(); }
    int enqRxCount() const override { return m_pipeline.enqRxCount(); }
    int enqTxCount() const override { return m_pipeline.enqTxCount(); }
    QString remoteHost() const override;
    qint32 remotePort() const override;

    SocketPort* socket() const { return m_socket.get(); }

private:
    void createSocket();

    // MirrorConsumer: what the pipeline verified on this port.
    void handleMirrorMessage(const QString& text) override { emit portEvent(MirrorEvent::message(text)); }
    void closeLinkConnection(LinkPort& port) override;

    MirrorEndpoints m_endpoints;
    QObject* m_window;
    MainTickSource* m_ticks;
    LinkPipeline m_pipeline;
    LinkPort m_record;
    std::unique_ptr<SocketPort> m_socket;
};
