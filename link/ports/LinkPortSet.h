#pragma once


#include "link/LinkConsumers.h"
#include "link/LinkPipeline.h"
#include "link/LinkPort.h"
#include "link/ports/DeviceRequests.h"
#include "link/NetworkSettings.h"
#include "link/ports/UdpRequestQueue.h"
#include "shell/TraceFlags.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

class Clock;
class DeviceTable;
class MainTickSource;
class ReportSink;
class TcpListener;
class LinkCipher;
class SocketPort;
struct SocketPortConfig;
struct Error;

// The six device link ports with their sockets, the receive pipeline, the
// UDP request queue with its timer (tmrUDP, 1000 ms), the call-back and
// answer connections and the disconnect deadlines. The main window owns one
// from start-up to shutdown, calls onMainTick from its main timer and hands
// in the table, the report list, the cipher and the clock. Each socket's
// signals go to the handlers of its own port.
class LinkPortSet final : public QObject, public LinkConsumers {
    Q_OBJECT

public:
    static constexpr int TcpPortCount = 3;
    static constexpr qint64 DisconnectDelaySeconds = 6;
    // A TCP connection that has not brought a complete frame this long after
    // it was accepted is closed, so silent peers cannot hold the three TCP
    // ports. A device writes its frame right after connecting; even over
    // GPRS (round trips up to about 2 s, one retransmission) it arrives
    // within 3 s. Clients waiting meanwhile are taken from the backlog in
    // arrival order, so reconnecting silent peers delay others by this much
    // per turn but cannot shut them out.
    static constexpr qint64 TcpIdleSeconds = 5;
    static constexpr int UdpTimerMs = 1000;
    // A full receive buffer (tens of thousands of reports) takes well under
    // this; a flood that goes on is cut off, so the stop never hangs.
    static constexpr qint64 ShutdownReadMs = 3000;
    static constexpr int CallBackDelayMs = 100;
    static constexpr int AnswerDelayMs = 500;
    // Main ticks between listener attempts after a first failure; doubled
    // with every further failure up to 64 times.
    static constexpr int ListenRetryTicks = 18;

    // window: the main window, named in the sockets' failure reports.
    LinkPortSet(NetworkSettings settings, const DeviceTable& table, ReportSink& reports, LinkCipher& cipher,
                const Clock& clock, QObject* window, MainTickSource* ticks = nullptr);
    ~LinkPortSet() override;

    // Start-up: creates the ports in their order and binds TaluUdp.
    void createPorts();
    // Start-up: the main tick puts the first TCP port into listening state.
    void requestTcpListener() { m_listenerWanted = true; }
    // shutdown: the three TCP ports, UDP, answer, call-back.
    void releasePorts();
    // Shutdown, before the pending reports are saved: what the UDP socket
    // still holds goes through the pipeline, so it is kept for the next
    // start like every pending report. Bounded by ShutdownReadMs.
    void readRemainingDatagrams();

    // Steps of the main timer, in this order on each tick.
    void onMainTick();
    void armNextTcpListener();
    void checkLinkDisconnects(qint64 now);

    // The UDP request queue.
    void queueUdpRequest(const QString& address, const QString& request) override;
    void processUdpQueue();
    void handleQueuedUdpCallBackRequest(const QString& entry);
    void handleQueuedUdpAnswerRequest(const QString& entry);
    void emptyUdpQueue();

    // Device requests, answered on the port they came from (or were queued for).
    void evaluateLinkCommand(LinkPort& port, const QString& message, const QString& address,
                             qint32 remotePort) override;
    QString queryDeviceInfo(const QString& network, const QString& serialNumber,
                            const QString& deviceName) const;
    QString queryDeviceList() const;

    // A TCP peer that sends no valid frames.
    void closeLinkConnection(LinkPort& port) override;

    LinkPort& udpPort() { return m_udp; }
    LinkPort& tcpPort(int index) { return m_tcp[static_cast<std::size_t>(index)]; }
    LinkPort& answerPort() { return m_answer; }
    LinkPort& callBackPort() { return m_callBack; }
    SocketPort* socketOf(const LinkPort& port) const;

    // The port numbers in use (the settings' numbers, or the ones picked for 0).
    qint32 linkPortNumber() const { return m_settings.port; }
    const NetworkSettings& settings() const { return m_settings; }
    const UdpRequestQueue& udpQueue() const { return m_queue; }
    LinkPipeline& pipeline() { return m_pipeline; }
    // Call-back requests whose call-back failed: tried again only while no
    // other request waits, so a device that refuses holds up nobody else.
    const UdpRequestQueue& retryQueue() const { return m_retryQueue; }
    bool isUdpBound() const;
    // Datagrams the kernel dropped at the UDP port since it was bound; -1
    // while it is not bound.
    qint64 udpDrops() const;
    QString pendingRequest() const { return m_pendingRequest; }
    QString currentRequest() const { return m_currentRequest; }
    bool isUdpTimerActive() const { return m_udpTimer.isActive(); }
    bool isListenerWanted() const { return m_listenerWanted; }
    bool isTcpListening() const;
    qint64 nextDisconnectCheck() const { return m_nextDisconnectCheck; }

private:
    std::unique_ptr<SocketPort> makeSocket(LinkPort& record, SocketPortConfig config);
    void resetRecord(LinkPort& record);

    // The handlers of each port's socket.
    void connectTcpPort(int index);
    void connectUdpPort();
    void connectAnswerPort();
    void connectCallBackPort();
    void onTcpConnected(int index, const QString& address, qint32 port);
    void onTcpDisconnected(int index, const QString& address, qint32 port);
    void onTcpError(int index, qint32 errorCode, const QString& errorText);
    void onUdpError(qint32 errorCode, const QString& errorText);
    void onCallBackConnected(const QString& address, qint32 port);
    void onCallBackDisconnected(const QString& address, qint32 port);
    void onCallBackData(const QByteArray& data);
    void onCallBackError(qint32 errorCode, const QString& errorText);
    void onAnswerError(qint32 errorCode, const QString& errorText);
    // Trace, then close: the part of every port's error that is the same.
    void closeAfterError(LinkPort& record, qint32 errorCode, const QString& errorText);
    void traceSendComplete(const LinkPort& record) const;
    void requestDone(LinkPort& record);
    void enableUdpTimer();
    bool hasQueuedRequests() const { return !m_queue.isEmpty() || !m_retryQueue.isEmpty(); }
    void bindUdp();
    void onUdpTimer();
    void requeuePendingCallBack();
    void traceQueuedRequest(const LinkPort& record, SocketPort* socket, TraceCategory category,
                            const QString& logName, const QString& verb, const QString& address, qint32 port) const;
    qint64 nowSeconds() const;
    void setDeadline(LinkPort& record, qint64 seconds);
    void watchDeadline(qint64 deadline);
    void rebindUdp();
    SocketPort* freeTcpSocket() const;
    void serveWaitingConnections();
    void pickFreeLinkPort();
    void reportListenFailure(const Error& error);

    NetworkSettings m_settings;
    const Clock& m_clock;
    QObject* m_window;
    MainTickSource* m_ticks;
    LinkPipeline m_pipeline;
    DeviceRequests m_requests;

    std::array<LinkPort, TcpPortCount> m_tcp;
    LinkPort m_udp;
    LinkPort m_answer;
    LinkPort m_callBack;
    std::array<std::unique_ptr<SocketPort>, TcpPortCount> m_tcpSockets;
    std::unique_ptr<TcpListener> m_tcpListener;
    bool m_servingConnections = false;
    std::unique_ptr<SocketPort> m_udpSocket;
    std::unique_ptr<SocketPort> m_answerSocket;
    std::unique_ptr<SocketPort> m_callBackSocket;

    UdpRequestQueue m_queue;
    UdpRequestQueue m_retryQueue;
    QString m_pendingRequest;
    bool m_pendingIsCallBack = false;
    QString m_currentRequest;
    quint64 m_callBackAttempt = 0;
    QTimer m_udpTimer;

    qint64 m_nextDisconnectCheck = 0;
    bool m_listenerWanted = false;
    int m_listenBackoffTicks = 0;
    int m_listenFailures = 0;
    bool m_rebindingUdp = false;
    // TaluUdp could not be bound (the port was taken): tried again with the
    // same back-off as the listener.
    bool m_udpUnbound = false;
    int m_udpBindBackoffTicks = 0;
    int m_udpBindFailures = 0;
};
