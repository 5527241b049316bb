#include "shell/views/CopyToClipboard.h"

#include "shell/CurrentFrontend.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

bool copyToClipboard(const QString& text, QClipboard* clipboard)
{
    bool copied = false;
    if (clipboard != nullptr) {
        clipboard->clear();
        QCoreApplication::processEvents();
        clipboard->setText(text);
        copied = clipboard->text() == text;
    }
    if (!copied) {
        showMessage(translated(QStringLiteral("Text konnte nicht in die Zwischenablage kopiert werden !"),
                       QStringLiteral("Text can't be copied to the clipboard !")),
                    MessageStyle::Ok, QStringLiteral("TALU"), 90);
    }
    return copied;
}

bool copyToClipboard(const QString& text) { return copyToClipboard(text, QGuiApplication::clipboard()); }
