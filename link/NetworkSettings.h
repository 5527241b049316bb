#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One value as the settings store keeps it: section, key and encoded text.
struct StoredSetting {
    QString section;
    QString key;
    QString text;
    bool operator==(const StoredSetting&) const = default;
};

// What the network settings dialog edits: the local and public address, the
// three link ports, the mirror connection and the key phrase of the link.
struct NetworkSettings {
    QString localIPAddress;  // empty: none chosen yet
    QString publicIPAddress;
    qint32 port = 0;
    qint32 answerPort = 0;
    qint32 callBackPort = 0;
    bool mirrorUse = false;
    qint32 mirrorLocalPort = 0;
    QString mirrorRemoteAddress;
    qint32 mirrorRemotePort = 0;
    QString aesPhrase;
    // False when the stored phrase is protected under a key this user no
    // longer has; an empty phrase is then not saved over it.
    bool aesPhraseReadable = true;

    bool operator==(const NetworkSettings&) const = default;

    // The stored values of this instance with the dialog's defaults (ports
    // 50000, 51000, 52000 and 55000 plus the instance number).
    static NetworkSettings load(int instanceNumber);

    // The values OK writes, in the order it writes them. The key phrase is
    // already protected here; empty when it cannot be protected.
    QList<StoredSetting> storedValues() const;
    // Writes storedValues(). When the phrase cannot be protected nothing is
    // saved (reported, false).
    bool save() const;
};

inline constexpr int MaxAesPhraseLength = 32;

// Whether the link can carry the phrase: at most 32 characters, each one
// byte of the link's single-byte code page.
bool isLinkPhrase(const QString& phrase);
