/*
 * Counts each rejected frame and decides whether it is worth a warning. The counter, last sender
 * and last reason are updated before the limits apply, so they also cover frames that stay silent.
 * Time comes only from the caller, in seconds.
 */
#include "link/FrameRejections.h"

#include "shell/Language.h"

void FrameRejections::reject(const QString& sender, Reason reason, qint64 nowSeconds)
{
    m_counter.add(nowSeconds);
    m_lastSender = sender;
    m_lastReason = reason;

    auto known = m_senders.find(sender);
    if (known == m_senders.end()) {
        if (m_senders.size() >= MaxSenders) {
            // Forget those warned about long ago; a flood of new ones stays unnamed.
            m_senders.removeIf([nowSeconds](const auto& entry) {
                return nowSeconds - entry.value().warnedAt >= WarnAgainSeconds;
            });
            if (m_senders.size() >= MaxSenders)
                return;
        }
        // Backdated so that a new sender is due at once: first seen at 1000 it is stored with 400,
        // and 1000 - 400 is not below 600.
        known = m_senders.insert(sender, Sender{nowSeconds - WarnAgainSeconds});
    }
    if (nowSeconds - known->warnedAt < WarnAgainSeconds || nowSeconds - m_lastWarning < WarnGapSeconds)
        return;
    // Both times move only when a warning is due; a sender held back by the gap alone is tried
    // again with its next bad frame.
    known->warnedAt = nowSeconds;
    m_lastWarning = nowSeconds;
    if (m_warning)
        m_warning(warningText(sender, reason));
}

QString FrameRejections::reasonText(Reason reason)
{
    return reason == Reason::Unreadable
               ? translated(QStringLiteral("anderes Schlüsselwort?"), QStringLiteral("different key phrase?"))
               : translated(QStringLiteral("unterwegs beschädigt (Prüfsumme)?"),
                            QStringLiteral("damaged on the way (checksum)?"));
}

QString FrameRejections::warningText(const QString& sender, Reason reason)
{
    return translated(QStringLiteral("Meldungen von %1 sind nicht lesbar: "), QStringLiteral("reports from %1 cannot be read: "))
               .arg(sender)
           + reasonText(reason);
}
