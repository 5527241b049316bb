/*
 * Clears the clipboard, lets pending events run, sets the text and trusts the result only if
 * reading it back gives the same string. A null clipboard counts as a failed copy. The
 * one-argument form uses the application's own clipboard.
 */
#include "shell/views/CopyToClipboard.h"

#include "shell/Frontend.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

bool CopyToClipboard(const QString& text, QClipboard* clipboard)
{
    bool copied = false;
    if (clipboard != nullptr) {
        clipboard->clear();
        QCoreApplication::processEvents();
        clipboard->setText(text);
        copied = clipboard->text() == text;
    }
    if (!copied) {
        ShowMessage(Tr(QStringLiteral("Text konnte nicht in die Zwischenablage kopiert werden !"),
                       QStringLiteral("Text can't be copied to the clipboard !")),
                    MsgBox::Ok, QStringLiteral("TALU"), 90);
    }
    return copied;
}

bool CopyToClipboard(const QString& text) { return CopyToClipboard(text, QGuiApplication::clipboard()); }
