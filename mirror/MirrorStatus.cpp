/*
 * Turns a MirrorStatus into the German or English text for display. The kind selects the sentence,
 * and subject is appended only where the sentence names a server or a device.
 */
#include "mirror/MirrorStatus.h"

#include "shell/Language.h"

QString mirrorStatusText(const MirrorStatus& status)
{
    switch (status.kind) {
    case MirrorStatus::Kind::Connecting:
        // The blank at the end of both texts separates them from the subject.
        return translated(QStringLiteral("Verbinde mit Spiegelserver "), QStringLiteral("Connecting MirrorServer "))
               + status.subject;
    case MirrorStatus::Kind::WaitingForServer:
        return translated(QStringLiteral("Warte auf Spiegelserver"), QStringLiteral("Waiting for MirrorServer"));
    case MirrorStatus::Kind::Connected:
        return translated(QStringLiteral("Verbunden mit Spiegelserver"), QStringLiteral("Connected to MirrorServer"));
    case MirrorStatus::Kind::WaitingForReconnect:
        return translated(QStringLiteral("Warte auf erneute Verbindung zum Spiegelserver"),
                          QStringLiteral("Wait for reconnect to th MirrorServer"));
    case MirrorStatus::Kind::Synchronizing:
        return translated(QStringLiteral("Synchronisiere "), QStringLiteral("Synchronizing ")) + status.subject;
    case MirrorStatus::Kind::Deleting:
        return translated(QStringLiteral("Lösche "), QStringLiteral("Deleting ")) + status.subject;
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled Kind.
    return QString();
}
