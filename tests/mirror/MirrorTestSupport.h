/*
 * Runs mirror links in memory, with no network, database or window. A MirrorSide bundles one link
 * with fakes for everything it talks to, and a MirrorWire joins the ports of two sides. A message
 * sent by one link goes through its port's onSend into the wire's queue, and pump() hands it to
 * the other port, which emits it as an event. Handlers hold plain references and pointers to these
 * objects, so sides and wire must stay in place while messages can still flow.
 */
#pragma once

#include "mirror/DeletedDevices.h"
#include "mirror/MirrorExchange.h"
#include "mirror/MirrorLink.h"
#include "mirror/MirrorPort.h"
#include "register/DeviceTable.h"
#include "register/StatusDisplay.h"
#include "support/FakeClock.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>

// TaluMirror as a recording: what the link asked of its socket, and the
// message texts it sent. ENQ counting as the receive pipeline does it.
class FakeMirrorPort final : public MirrorPort {
public:
    void connectToHost() override { ++connects; }
    void listen() override { ++listens; }
    void recreate() override { ++recreates; }
    // Counts and records before calling onSend, so a handler that looks at the port already finds
    // this message in sent and in the ENQ counter.
    void sendLinkMessage(const QString& text) override
    {
        countEnq(text, m_tx);
        sent << text;
        if (onSend)
            onSend(text);
    }
    void resetReceiveState() override { ++receiveResets; }
    void resetEnqCounters() override { m_rx = m_tx = 0; }
    int enqRxCount() const override { return m_rx; }
    int enqTxCount() const override { return m_tx; }
    QString remoteHost() const override { return QStringLiteral("127.0.0.1"); }
    qint32 remotePort() const override { return 55002; }

    // A verified message from the peer, as the pipeline hands it over.
    void receive(MirrorLink&, const QString& text)
    {
        // The counter is updated before the event goes out, so the link reads a count that
        // includes this message. The link parameter is unused: the message reaches whoever is
        // connected to portEvent.
        countEnq(text, m_rx);
        emit portEvent(MirrorEvent::message(text));
    }
    // The events of the socket.
    void connected(const QString& address, qint32 port) { emit portEvent(MirrorEvent::connected(address, port)); }
    void disconnected(const QString& address, qint32 port) { emit portEvent(MirrorEvent::disconnected(address, port)); }
    void failed(qint32 errorCode, const QString& errorText) { emit portEvent(MirrorEvent::failed(errorCode, errorText)); }
    // accept points to the caller's variable. A receiver that runs during the emit can write its
    // answer there, and the caller reads it afterwards.
    void connectionOffered(const QString& address, qint32 port, bool* accept)
    {
        emit portEvent(MirrorEvent::connectionOffered(address, port, accept));
    }
    // Empties the record as it returns it, so each call yields just the messages sent since the
    // previous one.
    QStringList takeSent() { return std::exchange(sent, QStringList()); }

    int connects = 0;
    int listens = 0;
    int recreates = 0;
    int receiveResets = 0;
    QStringList sent;
    std::function<void(const QString&)> onSend;

private:
    // Counts consecutive messages that start with code 5; any other message sets the count back to
    // 0. The codes 5, 5, 1, 5 give 1, 2, 0, 1.
    static void countEnq(const QString& text, int& counter) { counter = text.startsWith(QChar(5)) ? counter + 1 : 0; }
    int m_rx = 0;
    int m_tx = 0;
};

// The mirror link's results and the last-update line, as the window would show them.
class RecordingMirrorEvents final : public StatusDisplay {
public:
    // The lambdas capture this recorder and are connected without a context object, so Qt will not
    // disconnect them when the recorder goes away: it has to outlive the link. The status keeps
    // just the latest text, while notifications pile up in order.
    void watch(MirrorLink& link)
    {
        QObject::connect(&link, &MirrorLink::statusChanged,
                         [this](const MirrorStatus& shown) { status = mirrorStatusText(shown); });
        QObject::connect(&link, &MirrorLink::notification, [this](const QString& message) { notifications << message; });
    }
    void showLastUpdate(const LastUpdateStatus& update) override { lastUpdate = update; }
    QString status;
    LastUpdateStatus lastUpdate;
    QStringList notifications;
};

// Keeps one entry per serial number, a later store replacing the earlier one. Deletion requests
// are recorded even when the serial number is unknown; the return value tells whether something
// was really removed.
class MemoryRegister final : public MirrorRegister {
public:
    bool storeEntry(const DeviceEntry& entry) override
    {
        stored[entry.serialNumber] = entry;
        return true;
    }
    bool deleteFromDatabase(const QString& serialNumber) override
    {
        deleted << serialNumber;
        return stored.erase(serialNumber) > 0;
    }
    std::map<QString, DeviceEntry> stored;
    QStringList deleted;
};

// Fills every field with fixed values, so two entries made with the same arguments compare equal.
// Without a name the serial number goes into it: 12345678 becomes "Anlage 12345678".
inline DeviceEntry mirrorTestEntry(const QString& serial, const QString& lastUpdate, const QString& name = QString())
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.targetName = QStringLiteral("TX-100");
    entry.deviceName = name.isEmpty() ? QStringLiteral("Anlage ") + serial : name;
    entry.firmwareVersion = QStringLiteral("5.50");
    entry.lastNetwork = QStringLiteral("GPRS");
    entry.gprsIpAddress = QStringLiteral("10.0.0.1");
    entry.lanIpAddress = QStringLiteral("192.168.1.2");
    entry.lastUpdate = lastUpdate;
    entry.remotePort = QStringLiteral("4000");
    entry.remotePhrase = QStringLiteral("phrase");
    entry.vdsGprsPort = QStringLiteral("1");
    entry.vdsLanPort = QStringLiteral("2");
    entry.remoteProt = 51;
    entry.gsmNumber = QStringLiteral("+49123");
    return entry;
}

// One side of a mirrored pair, in memory: its table, store, events, port and link.
struct MirrorSide {
    explicit MirrorSide(FakeClock& clock, const QString& localID, const QString& remoteID = QString(), int window = 512)
    {
        settings.use = true;
        settings.localID = localID;
        settings.remoteID = remoteID;
        settings.window = window;
        // Both functions work on this object's settings through the captured pointer, so a test
        // can change settings later and the next read returns the new values. For the same reason
        // a side must not be moved after construction.
        MirrorSettingsSource source;
        source.read = [this] { return settings; };
        source.saveRemoteID = [this](const QString& id) {
            settings.remoteID = id;
            savedRemoteIDs << id;
        };
        link = std::make_unique<MirrorLink>(port, table, store, events, clock, QStringLiteral("1.4.6"), source);
        // Connected after the link exists, so anything it signals inside its constructor is not
        // recorded.
        events.watch(*link);
    }

    MirrorSettings settings;
    QStringList savedRemoteIDs;
    DeviceTable table;
    MemoryRegister store;
    RecordingMirrorEvents events;
    FakeMirrorPort port;
    // Declared last and so destroyed first, while the port, table, store and events it was given
    // are still alive.
    std::unique_ptr<MirrorLink> link;
};

// Messages between two sides, delivered in order by pump(), as TCP would.
// `change` may rewrite a message on its way or drop it (empty result).
class MirrorWire {
public:
    // Replaces any onSend handler set before on either port. Sending merely queues the text, so a
    // link never gets its peer's answer while it is still inside its own send call.
    void join(FakeMirrorPort& a, MirrorLink& linkA, FakeMirrorPort& b, MirrorLink& linkB)
    {
        a.onSend = [this, &a, &b, &linkB](const QString& text) { send(a, b, linkB, text); };
        b.onSend = [this, &b, &a, &linkA](const QString& text) { send(b, a, linkA, text); };
    }
    // Bypasses `change`, and the message did not pass through the other port, so that port's sent
    // list and counter stay as they were.
    void inject(FakeMirrorPort& to, MirrorLink& link, const QString& text) { m_queue.push_back({&to, &link, text}); }
    // Delivers until nothing is on the way; returns how many messages went.
    int pump()
    {
        int n = 0;
        while (!m_queue.empty()) {
            // Copied and removed before delivery, because the receiving link may queue an answer,
            // or a handler may call clear(), while this message is being processed. Answers queued
            // that way are delivered and counted in the same run.
            const Item item = m_queue.front();
            m_queue.pop_front();
            if (beforeDelivery)
                beforeDelivery(*item.port, item.text);
            item.port->receive(*item.link, item.text);
            ++n;
        }
        return n;
    }
    // The connection broke: what was on its way is lost.
    void clear() { m_queue.clear(); }

    std::function<QString(const FakeMirrorPort& from, const QString& text)> change;
    // Runs just before each delivery. Calling clear() from here drops the messages behind this
    // one, but this one still arrives.
    std::function<void(const FakeMirrorPort& to, const QString& text)> beforeDelivery;

private:
    struct Item {
        FakeMirrorPort* port;
        MirrorLink* link;
        QString text;
    };
    // `change` acts when the message is sent, not when it is delivered, so setting it later does
    // not touch messages already queued.
    void send(const FakeMirrorPort& from, FakeMirrorPort& to, MirrorLink& link, const QString& text)
    {
        const QString passed = change ? change(from, text) : text;
        if (!passed.isEmpty())
            m_queue.push_back({&to, &link, passed});
    }
    std::deque<Item> m_queue;
};
