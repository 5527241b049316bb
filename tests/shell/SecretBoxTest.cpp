/*
 * Checks that a SecretBox turns a text into a stored form and back with a key kept in a file. A
 * changed stored text or another key file has to give an empty string with ok set to false.
 */
#include "platform/SecretBox.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SecretBoxTest, ProtectsAndOpensWithTheUsersKeyOnly)
{
    QTemporaryDir dir;
    // QTemporaryDir makes only the outer folder, so sub does not exist yet when the box gets this
    // path.
    const QString keyFile = dir.path() + QStringLiteral("/sub/secret.key");
    SecretBox box(keyFile);
    const QString secret = QStringLiteral("Geheimer Schlüssel; mit 'Zeichen'");

    const QString stored = box.protect(secret);
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Geheim")));
    EXPECT_NE(box.protect(secret), stored);  // a fresh nonce every time
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(keyFile).permissions() & others);

    bool ok = false;
    EXPECT_EQ(SecretBox(keyFile).unprotect(stored, &ok), secret);  // a new box reads the same key file
    EXPECT_TRUE(ok);
    // Text without the protected form comes back unchanged and counts as a success.
    EXPECT_EQ(box.unprotect(QStringLiteral("clear text from before"), &ok), QStringLiteral("clear text from before"));
    EXPECT_TRUE(ok);

    QString tampered = stored;
    // An 'A' becomes 'B' and any other character becomes 'A', so the text is sure to differ.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(box.unprotect(tampered, &ok), QString());
    EXPECT_FALSE(ok);

    QTemporaryDir other;
    EXPECT_EQ(SecretBox(other.path() + QStringLiteral("/k")).unprotect(stored, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(box.protect(QString()), QString());
}

}  // namespace
