/*
 * Supplies German captions for Qt's standard buttons from a fixed table. It answers only while the
 * program's language is German and Qt asks in its platform theme context; otherwise it returns a
 * null string, which Qt takes as untranslated.
 */
#include "shell/views/StandardButtonTexts.h"

#include "shell/Language.h"

#include <QHash>

QString StandardButtonTexts::translate(const char* context, const char* sourceText, const char* disambiguation,
                                       int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // Checked on each call, so a change of language counts from the next lookup on.
    if (currentLanguage() != Language::German || qstrcmp(context, "QPlatformTheme") != 0)
        return {};
    // Built once, at the first lookup that gets this far. Keys must match Qt's source text
    // exactly, mnemonic included: "Cancel" and "&Cancel" need an entry each.
    static const QHash<QByteArray, QString> german{
        {"OK", QStringLiteral("OK")},
        {"&OK", QStringLiteral("&OK")},
        {"Cancel", QStringLiteral("Abbrechen")},
        {"&Cancel", QStringLiteral("&Abbrechen")},
        {"&Yes", QStringLiteral("&Ja")},
        {"Yes to &All", QStringLiteral("Ja, &alle")},
        {"&No", QStringLiteral("&Nein")},
        {"N&o to All", QStringLiteral("N&ein, keine")},
        {"Save", QStringLiteral("Speichern")},
        {"&Save", QStringLiteral("&Speichern")},
        {"Save All", QStringLiteral("Alle speichern")},
        {"Open", QStringLiteral("Öffnen")},
        {"Close", QStringLiteral("Schließen")},
        {"&Close", QStringLiteral("Schl&ießen")},
        {"Apply", QStringLiteral("Übernehmen")},
        {"Reset", QStringLiteral("Zurücksetzen")},
        {"Help", QStringLiteral("Hilfe")},
        {"Discard", QStringLiteral("Verwerfen")},
        {"Don't Save", QStringLiteral("Nicht speichern")},
        {"Close without Saving", QStringLiteral("Schließen ohne Speichern")},
        {"Abort", QStringLiteral("Abbrechen")},
        {"Retry", QStringLiteral("Wiederholen")},
        {"Ignore", QStringLiteral("Ignorieren")},
        {"Restore Defaults", QStringLiteral("Voreinstellungen")},
    };
    // A text without an entry gives a null string too.
    return german.value(QByteArray(sourceText));
}
