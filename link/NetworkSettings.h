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

// The network settings of this instance: the local and public address, the
// three link ports, the mirror connection and the key phrase as the network
// settings dialog edits them, and what the link ports need at start-up.
struct NetworkSettings {
    // load(): as stored, empty when none is chosen yet; loadPorts(): the
    // address the ports use, the declared default when none is stored.
    QString localIPAddress;
    QString publicIPAddress;
    qint32 port = 0;          // TaluUdp and the three TCP ports; 0 picks a free number for both
    qint32 answerPort = 0;    // TaluAnswer
    qint32 callBackPort = 0;  // TaluCallBack
    bool mirrorUse = false;
    qint32 mirrorLocalPort = 0;
    QString mirrorRemoteAddress;
    qint32 mirrorRemotePort = 0;
    QString aesPhrase;
    // False when the stored phrase is protected under a key this user no
    // longer has; an empty phrase is then not saved over it.
    bool aesPhraseReadable = true;

    // Not stored. Where the TCP ports listen: empty means on all IPv4 addresses.
    QString tcpListenAddress;
    // Receive buffer asked for on TaluUdp, so that a burst of reports waits
    // in the kernel while the event loop is busy. The kernel books about
    // 700 bytes per queued report and grants twice the size asked for: 64 MiB
    // hold a burst of 100 000 reports with room to spare (16 MiB dropped
    // more than half of one).
    int udpReceiveBufferBytes = 64 * 1024 * 1024;

    bool operator==(const NetworkSettings&) const = default;

    // The stored values of this instance with the dialog's defaults (ports
    // 50000, 51000, 52000 and 55000 plus the instance number).
    static NetworkSettings load();
    // The endpoints of the device link's ports, read once at start-up: the
    // address and ports with the defaults the ports use; no mirror, no key
    // phrase.
    static NetworkSettings loadPorts();

    // The values OK writes, in the order it writes them. The key phrase is
    // already protected here; empty when it cannot be protected.
    QList<StoredSetting> storedValues() const;
    // Writes storedValues(). When the phrase cannot be protected nothing is
    // saved (reported, false).
    bool save() const;
};

// The window caption's endpoint: the public address (the local one while
// none is stored), the local address and the link port.
struct CaptionEndpoint {
    QString publicAddress;
    QString localAddress;
    qint32 port = 0;
};
CaptionEndpoint readCaptionEndpoint();

// The public address as stored: empty until the first run has asked for it,
// "?" when it is unknown.
QString storedPublicAddress();
void savePublicAddress(const QString& address);
// An address a lookup found, not empty and not "?" (unknown).
bool isKnownPublicAddress(const QString& address);

inline constexpr int MaxAesPhraseLength = 32;

// Whether the link can carry the phrase: at most 32 characters, each one
// byte of the link's single-byte code page.
bool isLinkPhrase(const QString& phrase);
