#pragma once

#include <QString>

// Protects secrets (key phrase, database password) at rest: AES-256-GCM under
// a random per-user key kept in a file only the user can read. The stored form
// is a marker prefix plus base64; a value without the marker is clear text
// from an older installation and is returned as it is.
class SecretBox {
public:
    // keyFile: where the per-user key lives (created on first use, mode 0600).
    explicit SecretBox(QString keyFile);

    // The key file beside the settings files.
    static QString defaultKeyFile();

    QString protect(const QString& clearText);
    // Clear text for a protected or clear value; empty (and *ok false) when a
    // protected value cannot be opened.
    QString unprotect(const QString& stored, bool* ok = nullptr);
    static bool isProtected(const QString& stored);

private:
    bool loadKey(bool create);

    QString m_keyFile;
    QByteArray m_key;
};
