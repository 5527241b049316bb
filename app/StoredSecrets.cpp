/*
 * Goes through the stored network key phrase and the database password and replaces a readable
 * value with the form SecretBox makes of it. A value that is empty or already recognised as
 * protected is skipped, so a further run leaves it alone.
 */
#include "app/StoredSecrets.h"

#include "link/NetworkKeys.h"
#include "platform/SecretBox.h"
#include "register/db/DatabaseSettings.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Settings.h"

void protectClearSecrets()
{
    for (const TextKey& key : {NetworkKeys::AesPhrase, DatabaseKeys::Password}) {
        const QString stored = readSetting(key, QString());
        if (stored.isEmpty() || SecretBox::isProtected(stored))
            continue;
        const QString name = key.sectionName() + QLatin1Char('/') + key.keyName();
        const QString protectedText = SecretBox(SecretBox::defaultKeyFile()).protect(stored);
        // An empty result means failure: moving on here keeps writeSetting from overwriting the
        // secret with nothing.
        if (protectedText.isEmpty()) {
            reportFailure(QStringLiteral("Can't protect ") + name,
                          Error{0, QStringLiteral("the key file can't be used"), QStringLiteral("SecretBox")});
            continue;
        }
        writeSetting(key, protectedText);
        logMain(translated(name + QStringLiteral(" war im Klartext gespeichert und ist jetzt geschützt gespeichert"),
                           name + QStringLiteral(" was stored in clear text and is now stored protected")));
    }
}
