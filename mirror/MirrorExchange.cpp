#include "mirror/MirrorExchange.h"

#include "mirror/MirrorMessages.h"
#include "register/DeviceTable.h"
#include "register/LastUpdateTime.h"
#include "register/StatusDisplay.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"

#include <algorithm>
#include <compare>

namespace {

const QString MirrorLog = QStringLiteral("Mirror");
const QString Confirmed = QStringLiteral("Y");
const QString NotConfirmed = QStringLiteral("N");
const QString Refused = QStringLiteral("-");
// On its way to the peer: not offered again until answered.
const QString OnItsWay = QStringLiteral(">");
// Cannot travel as it is: not offered again in this connection.
const QString HeldBack = QStringLiteral("!");

bool isIdle(MirrorLinkState state)
{
    return state == MirrorLinkState::MasterIdle || state == MirrorLinkState::SlaveIdle;
}

bool isWaitingForAnswer(MirrorLinkState state)
{
    return state == MirrorLinkState::MasterSyncTx || state == MirrorLinkState::SlaveSyncTx
           || state == MirrorLinkState::MasterDeleteTx || state == MirrorLinkState::SlaveDeleteTx;
}

}  // namespace

MirrorExchange::MirrorExchange(MirrorExchangeLink& link, DeviceTable& table, MirrorRegister& store, StatusDisplay& status)
    : m_link(link), m_table(table), m_store(store), m_status(status)
{
}

void MirrorExchange::linkUp(int peerWindow)
{
    m_peerWindow = qMax(1, peerWindow);
    m_rowsSent = 0;
    m_rowsReceived = 0;
    m_deletionsDone = 0;
    m_caughtUp = false;
    m_exchangeTimer.start();
    // A peer without a window offers a refused row again at its next idle
    // step, and so does this side then; between windowed peers it waits.
    m_table.setRefusedRowsOffered(!pipelined());
}

void MirrorExchange::linkDown()
{
    // The rows on their way are marked unsynchronised by the caller (all of them).
    m_syncsOut.clear();
    m_deleted.resendAll();
    m_peerWindow = 1;
    m_table.setRefusedRowsOffered(false);
}

int MirrorExchange::requestsOut() const { return static_cast<int>(m_syncsOut.size()) + m_deleted.sentCount(); }

MirrorLinkState MirrorExchange::txState(bool deletion) const
{
    const bool master = m_link.role() == MirrorLinkRole::Master;
    if (deletion)
        return master ? MirrorLinkState::MasterDeleteTx : MirrorLinkState::SlaveDeleteTx;
    return master ? MirrorLinkState::MasterSyncTx : MirrorLinkState::SlaveSyncTx;
}

MirrorLinkState MirrorExchange::idleState() const
{
    return m_link.role() == MirrorLinkRole::Master ? MirrorLinkState::MasterIdle : MirrorLinkState::SlaveIdle;
}

// --- sending --------------------------------------------------------------------

void MirrorExchange::idleStep() { sendRequests(); }

// Rows first, in display order, then deletions; as many as the peer takes at
// once. With nothing to send, a Nop keeps the link alive.
void MirrorExchange::sendRequests()
{
    int out = requestsOut();
    int row = 0;
    while (out < m_peerWindow && (row = m_table.firstUnsyncedRow()) > 0) {
        if (sendSyncReq(row))
            ++out;
    }
    if (row <= 0 && m_syncsOut.empty()) {
        m_table.setTableChanged(false);
        while (out < m_peerWindow) {
            const QString serial = m_deleted.takeNextToSend();
            if (serial.isEmpty())
                break;
            sendDeleteReq(serial);
            ++out;
        }
    }
    if (out == 0)
        sendNop();
}

bool MirrorExchange::sendSyncReq(int row)
{
    const DeviceEntry entry = m_table.readDeviceRow(row);
    const QString payload = buildSyncPayload(entry);
    if (payload.contains(QLatin1String(" $"))) {
        // The frame ends at the first " $": this row cannot travel as it is.
        reportError(QStringLiteral("Can't SendSyncReq: ") + entry.serialNumber + QStringLiteral(" holds \" $\""));
        m_table.setSynced(entry.serialNumber, HeldBack);
        return false;
    }
    m_syncsOut.push_back({entry.serialNumber, entry.deviceName});
    m_table.setSynced(entry.serialNumber, OnItsWay);
    m_link.setMirrorState(txState(false), AnswerTicks);
    m_link.showMirrorStatus({MirrorStatus::Kind::Synchronizing, entry.deviceName});
    m_link.sendMirrorMessage(MirrorMessageCode::SyncReq, payload);
    ++m_rowsSent;
    return true;
}

void MirrorExchange::sendDeleteReq(const QString& serialNumber)
{
    m_link.setMirrorState(txState(true), AnswerTicks);
    m_link.showMirrorStatus({MirrorStatus::Kind::Deleting, serialNumber});
    m_link.sendMirrorMessage(MirrorMessageCode::DeleteReq, serialNumber);
}

void MirrorExchange::sendNop()
{
    m_link.sendMirrorMessage(MirrorMessageCode::Nop, QString());
    m_link.setMirrorState(idleState(), AnswerTicks);
    m_link.showMirrorStatus({MirrorStatus::Kind::Connected, QString()});
    if (!m_caughtUp) {
        m_caughtUp = true;
        writeLog(MirrorLog, QStringLiteral("In step: %1 rows sent, %2 received, %3 deletions in %4 s")
                                .arg(m_rowsSent)
                                .arg(m_rowsReceived)
                                .arg(m_deletionsDone)
                                .arg(double(m_exchangeTimer.elapsed()) / 1000.0, 0, 'f', 1));
    }
}

void MirrorExchange::syncAnswerMissing()
{
    if (m_syncsOut.empty()) {
        sendRequests();
        return;
    }
    const Request oldest = m_syncsOut.front();
    m_syncsOut.pop_front();
    reportError(QStringLiteral("No SyncResponse received for ") + oldest.deviceName);
    // Sent again by its serial number: the row may have moved meanwhile.
    const int row = m_table.findRowBySerial(oldest.serialNumber);
    if (row > 0)
        sendSyncReq(row);
    else
        sendRequests();
}

void MirrorExchange::deleteAnswerMissing()
{
    // A DeleteAck names no device, so a request sent twice could confirm the
    // wrong one: start the link again instead, the list is kept.
    m_link.dropLink(QStringLiteral("No DeleteResponse received"));
}

// --- answers ----------------------------------------------------------------------

void MirrorExchange::dropSyncOut(const QString& serialNumber)
{
    const auto it = std::find_if(m_syncsOut.begin(), m_syncsOut.end(),
                                 [&serialNumber](const Request& r) { return r.serialNumber == serialNumber; });
    if (it != m_syncsOut.end())
        m_syncsOut.erase(it);
}

void MirrorExchange::syncAnswered(const QString& serialNumber, const QString& mark)
{
    dropSyncOut(serialNumber);
    // A row written again since it was sent keeps "N" and goes once more.
    const int row = m_table.findRowBySerial(serialNumber);
    if (row > 0 && m_table.cell(row, DeviceColumn::Synced) == OnItsWay)
        m_table.setSynced(serialNumber, mark);
}

void MirrorExchange::settleAfterAnswer(MirrorLinkState specState, int specTicks)
{
    if (pipelined()) {
        sendRequests();
        if (requestsOut() > 0)
            m_link.setMirrorState(txState(m_syncsOut.empty()), AnswerTicks);
        return;
    }
    endState(specState, specTicks);
}

void MirrorExchange::evaluateSyncAck(const QString& serialNumber)
{
    if (m_link.role() == MirrorLinkRole::Unknown)
        return;
    syncAnswered(serialNumber, Confirmed);
    settleAfterAnswer(idleState(), MasterEndTicks);
}

void MirrorExchange::evaluateSyncNak(const QString& serialNumber)
{
    if (m_link.role() == MirrorLinkRole::Unknown)
        return;
    syncAnswered(serialNumber, Refused);
    settleAfterAnswer(idleState(), MasterEndTicks);
}

void MirrorExchange::deleteAnswered()
{
    // Deletions are matched by order, so the peer has to answer them in the order they were sent.
    // An empty result means that none was waiting, and nothing is counted.
    if (!m_deleted.confirmOldest().isEmpty())
        ++m_deletionsDone;
}

void MirrorExchange::evaluateDeleteAck()
{
    if (m_link.role() == MirrorLinkRole::Unknown)
        return;
    deleteAnswered();
    settleAfterAnswer(idleState(),
                      m_link.role() == MirrorLinkRole::Master ? MasterEndTicks : SlaveEndTicks);
}

void MirrorExchange::evaluateDeleteNak() { evaluateDeleteAck(); }

void MirrorExchange::endState(MirrorLinkState state, int ticks)
{
    // Own requests still out: keep waiting for their answers.
    if (state != MirrorLinkState::NotUsed && requestsOut() > 0) {
        m_link.setMirrorState(txState(m_syncsOut.empty()), AnswerTicks);
        return;
    }
    m_link.setMirrorState(state, ticks);
}

MirrorExchange::Resume MirrorExchange::resumePoint() const { return {m_link.state(), m_link.ticksLeft()}; }

void MirrorExchange::endRequest(MirrorLinkState state, int ticks, const Resume& before)
{
    if (state == MirrorLinkState::NotUsed) {
        m_link.setMirrorState(state, 0);
        return;
    }
    const bool waiting = requestsOut() > 0;
    if (waiting) {
        state = txState(m_syncsOut.empty());
        ticks = AnswerTicks;
    }
    // A deadline of this side's own that was running keeps its time: a peer
    // that sends request after request must not postpone this side's next
    // request (idle) or its check for a missing answer (waiting).
    const bool sameKind = waiting ? isWaitingForAnswer(before.state) : isIdle(before.state);
    if (sameKind && before.ticksLeft >= 0)
        ticks = qMin(ticks, qMax(1, before.ticksLeft));
    m_link.setMirrorState(state, ticks);
}

void MirrorExchange::deleteFirst(const QString& serialNumber)
{
    // Not listed as waiting: its DeleteReq is already out and answers the row.
    if (!m_deleted.bringForward(serialNumber))
        return;
    // One deletion at a time: it goes next, after the one on its way.
    if (m_deleted.sentCount() > 0)
        return;
    sendDeleteReq(m_deleted.takeNextToSend());
}

// --- requests of the peer -----------------------------------------------------------

void MirrorExchange::answerSync(MirrorMessageCode code, const QString& serialNumber, const QString& result)
{
    m_link.sendMirrorMessage(code, result.isEmpty() ? serialNumber : serialNumber + QLatin1Char('\t') + result);
}

void MirrorExchange::evaluateSyncReq(const QString& payload)
{
    const Resume before = resumePoint();
    const QString serialNumber = syncPayloadSerial(payload).left(DeviceField::SerialNumberLength + 1);
    m_link.showMirrorStatus({MirrorStatus::Kind::Synchronizing, serialNumber});
    MirrorLinkState endAt = MirrorLinkState::NotUsed;
    int endTicks = 0;
    switch (m_link.role()) {
    case MirrorLinkRole::Master:
        m_link.setMirrorState(MirrorLinkState::MasterSyncRx, RxTicks);
        endAt = MirrorLinkState::MasterIdle;
        endTicks = MasterEndTicks;
        break;
    case MirrorLinkRole::Slave:
        m_link.setMirrorState(MirrorLinkState::SlaveSyncRx, RxTicks);
        endAt = MirrorLinkState::SlaveIdle;
        endTicks = SlaveEndTicks;
        break;
    case MirrorLinkRole::Unknown: break;
    }

    const SyncPayload parsed = parseSyncPayload(payload);
    if (!parsed.entry) {
        reportFailure(QStringLiteral("Can't EvaluateMirrorSyncReq"), Error{0, parsed.problem, QStringLiteral("SyncReq")});
        // A windowed peer moves on at a SyncNak. A peer without a window
        // knows no refusal: it offers the row again at its next idle step, so
        // it gets no answer and repeats the row only after its answer wait.
        if (pipelined())
            answerSync(MirrorMessageCode::SyncNak, parsed.serialNumber, QString());
        endRequest(endAt, endTicks, before);
        return;
    }
    const DeviceEntry& entry = *parsed.entry;
    if (m_deleted.contains(entry.serialNumber)) {
        // Deleted here and not yet confirmed: the old copy must not come
        // back. A windowed peer takes a SyncNak and waits for the DeleteReq;
        // a peer without a window would offer the row again at once, so the
        // DeleteReq goes now and is the answer: it removes the row there and
        // ends the peer's wait.
        if (pipelined())
            answerSync(MirrorMessageCode::SyncNak, entry.serialNumber, QString());
        else
            deleteFirst(entry.serialNumber);
        endRequest(endAt, endTicks, before);
        return;
    }
    ++m_rowsReceived;
    m_status.showLastUpdate(LastUpdateStatus::of(entry));

    const int row = m_table.findRowBySerial(entry.serialNumber);
    if (row <= 0) {
        m_table.upsertDeviceRow(entry);
        m_store.storeEntry(entry);
        m_table.setSynced(entry.serialNumber, Confirmed);
        answerSync(MirrorMessageCode::SyncAck, entry.serialNumber, QStringLiteral("Created"));
        endRequest(endAt, SlaveEndTicks, before);
        return;
    }
    // The received LastUpdate is a time (the parser refuses any other); the
    // values order as their texts do, and a local LastUpdate that is no time
    // has no value, which orders before every time: it loses.
    const std::strong_ordering newer = LastUpdateTime::fromText(entry.lastUpdate) <=> m_table.lastUpdate(row);
    if (newer > 0) {
        m_table.writeDeviceRow(row, entry);
        m_store.storeEntry(entry);
        m_table.setSynced(entry.serialNumber, Confirmed);
        answerSync(MirrorMessageCode::SyncAck, entry.serialNumber, QStringLiteral("Updated"));
    } else if (newer == 0) {
        answerSync(MirrorMessageCode::SyncAck, entry.serialNumber, QStringLiteral("Was up to date"));
        m_table.setSynced(entry.serialNumber, Confirmed);
    } else {
        answerSync(MirrorMessageCode::SyncAck, entry.serialNumber, QStringLiteral("Must be updated"));
        m_table.setSynced(entry.serialNumber, NotConfirmed);
        m_table.setTableChanged(true);
    }
    endRequest(endAt, endTicks, before);
}

void MirrorExchange::evaluateDeleteReq(const QString& serialNumber)
{
    const Resume before = resumePoint();
    m_link.showMirrorStatus({MirrorStatus::Kind::Deleting, serialNumber.left(64)});
    MirrorLinkState endAt = MirrorLinkState::NotUsed;
    int endTicks = 0;
    switch (m_link.role()) {
    case MirrorLinkRole::Master:
        m_link.setMirrorState(MirrorLinkState::MasterDeleteRx, RxTicks);
        endAt = MirrorLinkState::MasterIdle;
        endTicks = MasterEndTicks;
        break;
    case MirrorLinkRole::Slave:
        m_link.setMirrorState(MirrorLinkState::SlaveDeleteRx, RxTicks);
        endAt = MirrorLinkState::SlaveIdle;
        endTicks = SlaveEndTicks;
        break;
    case MirrorLinkRole::Unknown: break;
    }
    const int row = m_table.findRowBySerial(serialNumber);
    if (row <= 0) {
        m_link.sendMirrorMessage(MirrorMessageCode::DeleteNak, QStringLiteral("Not found"));
    } else {
        m_store.deleteFromDatabase(serialNumber);
        m_table.removeRow(row);
        m_link.sendMirrorMessage(MirrorMessageCode::DeleteAck, QString());
    }
    // Without a window a DeleteReq is the answer to this side's offer of
    // that device (the peer deleted it): nothing more comes for it.
    if (!pipelined())
        dropSyncOut(serialNumber);
    endRequest(endAt, endTicks, before);
}
