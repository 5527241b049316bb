#pragma once

#include "mirror/DeletedDevices.h"
#include "mirror/MirrorCodes.h"
#include "mirror/MirrorStatus.h"
#include "register/DeviceEntry.h"

#include <QElapsedTimer>
#include <QString>

#include <deque>

class DeviceTable;
class StatusDisplay;

// What the exchange needs of the link it runs on (the mirror link).
class MirrorExchangeLink {
public:
    virtual ~MirrorExchangeLink() = default;
    virtual MirrorLinkRole role() const = 0;
    virtual MirrorLinkState state() const = 0;
    // Main ticks until the state's deadline (0 when due), -1 without one.
    virtual int ticksLeft() const = 0;
    virtual void setMirrorState(MirrorLinkState state, int ticks) = 0;
    virtual void sendMirrorMessage(MirrorMessageCode code, const QString& payload) = 0;
    virtual void showMirrorStatus(const MirrorStatus& status) = 0;
    // Closes the connection after a failure of the peer and starts again
    // after the short pause.
    virtual void dropLink(const QString& reason) = 0;
};

// The database side of the register as the exchange changes it.
class MirrorRegister {
public:
    virtual ~MirrorRegister() = default;
    virtual bool storeEntry(const DeviceEntry& entry) = 0;
    virtual bool deleteFromDatabase(const QString& serialNumber) = 0;
};

// The synchronisation and deletion exchange on top of an established link:
// each side offers its unsynchronised rows, then its deletions, and answers
// the peer's requests; the later LastUpdate wins.
//
// With a peer that offered a window in its Login, up to that many requests
// are in flight and the next one leaves as soon as an answer comes, and a
// request that cannot be taken is refused with SyncNak. Without, the exchange
// is the plain one: one request at a time from the idle step, no SyncNak, and
// refused rows are offered again. Rows on their way carry the Synced mark ">"
// and only a row still so marked becomes "Y" by the answer, so a row written
// again meanwhile is offered again.
class MirrorExchange {
public:
    static constexpr int MasterEndTicks = 6;
    static constexpr int SlaveEndTicks = 18;
    static constexpr int RxTicks = 18;
    // Main ticks to wait for the answer to a request.
    static constexpr int AnswerTicks = 90;

    MirrorExchange(MirrorExchangeLink& link, DeviceTable& table, MirrorRegister& store, StatusDisplay& status);

    DeletedDevices& deletedDevices() { return m_deleted; }
    const DeletedDevices& deletedDevices() const { return m_deleted; }

    // The peer logged in and takes `peerWindow` requests at once.
    void linkUp(int peerWindow);
    // The connection ended: whatever was on its way is offered again.
    void linkDown();
    int peerWindow() const { return m_peerWindow; }
    int requestsOut() const;

    // Run by the mirror timer in idle when the deadline expired or the table changed.
    void idleStep();
    // The answer to a SyncReq or DeleteReq did not come in time.
    void syncAnswerMissing();
    void deleteAnswerMissing();

    void evaluateSyncReq(const QString& payload);
    void evaluateSyncAck(const QString& serialNumber);
    void evaluateSyncNak(const QString& serialNumber);
    void evaluateDeleteReq(const QString& serialNumber);
    void evaluateDeleteAck();
    void evaluateDeleteNak();

private:
    struct Request {
        QString serialNumber;
        QString deviceName;
    };

    bool pipelined() const { return m_peerWindow > 1; }
    void sendRequests();
    bool sendSyncReq(int row);
    void sendDeleteReq(const QString& serialNumber);
    void sendNop();
    void answerSync(MirrorMessageCode code, const QString& serialNumber, const QString& result);
    void syncAnswered(const QString& serialNumber, const QString& mark);
    void dropSyncOut(const QString& serialNumber);
    void deleteFirst(const QString& serialNumber);
    void deleteAnswered();
    // The state after a received request: back to waiting while own
    // requests are out, else the given idle state.
    void endState(MirrorLinkState state, int ticks);
    // What this side was doing when a request of the peer came in.
    struct Resume {
        MirrorLinkState state;
        int ticksLeft;
    };
    Resume resumePoint() const;
    // The state after a received request: as endState, but a deadline of
    // this side's own that was running is not put off.
    void endRequest(MirrorLinkState state, int ticks, const Resume& before);
    void settleAfterAnswer(MirrorLinkState specState, int specTicks);
    MirrorLinkState txState(bool deletion) const;
    MirrorLinkState idleState() const;
    void noteProgress();

    MirrorExchangeLink& m_link;
    DeviceTable& m_table;
    MirrorRegister& m_store;
    StatusDisplay& m_status;
    DeletedDevices m_deleted;
    std::deque<Request> m_syncsOut;  // oldest first
    int m_peerWindow = 1;

    // Progress of the exchange since the link came up, for the log.
    QElapsedTimer m_exchangeTimer;
    int m_rowsSent = 0;
    int m_rowsReceived = 0;
    int m_deletionsDone = 0;
    bool m_caughtUp = false;
};
