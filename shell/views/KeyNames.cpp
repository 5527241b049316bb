#include "shell/views/KeyNames.h"

#include <QKeySequence>

#include <array>
#include <utility>

namespace {

// Order matters for duplicate codes: Return and Enter both map to 13, and QtKeyOf(13) finds Return
// because it stands first.
constexpr std::array<std::pair<int, int>, 22> kNamedKeys{{
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}, {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
    {Qt::Key_Pause, 19}, {Qt::Key_Escape, 27}, {Qt::Key_Space, 32}, {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35}, {Qt::Key_Home, 36}, {Qt::Key_Left, 37},
    {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40}, {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109},
    {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
}};

QString properCase(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        // Only white space starts a new word: "BILD AUF" becomes "Bild Auf", but a letter after
        // "-" or "(" stays small.
        wordStart = c.isSpace();
    }
    return result;
}

}  // namespace

int virtualKeyOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    for (const auto& [qt, vk] : kNamedKeys) {
        if (qt == qtKey)
            return vk;
    }
    return 0;
}

int qtKeyOf(int virtualKey)
{
    if (virtualKey >= 65 && virtualKey <= 90)
        return Qt::Key_A + (virtualKey - 65);
    if (virtualKey >= 48 && virtualKey <= 57)
        return Qt::Key_0 + (virtualKey - 48);
    if (virtualKey >= 112 && virtualKey <= 135)
        return Qt::Key_F1 + (virtualKey - 112);
    for (const auto& [qt, vk] : kNamedKeys) {
        if (vk == virtualKey)
            return qt;
    }
    return 0;
}

int shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        state |= ShiftState::Shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        state |= ShiftState::Ctrl;
    if (modifiers.testFlag(Qt::AltModifier))
        state |= ShiftState::Alt;
    return state;
}

QString keyTextName(int virtualKey)
{
    if (virtualKey == 46)
        return QStringLiteral("Entf.");
    const int qtKey = qtKeyOf(virtualKey);
    if (qtKey == 0)
        return {};
    QString name = properCase(QKeySequence(qtKey).toString(QKeySequence::NativeText));
    name.replace(QStringLiteral("zehnertastatur"), QStringLiteral("Num-Block"));
    name.replace(QStringLiteral("-feststell"), QStringLiteral("-Feststell"));
    return name;
}

QString shortcutCaption(int virtualKey, bool ctrl, bool shift, bool alt)
{
    QString text;
    if (ctrl)
        text += QStringLiteral("Strg-");
    if (shift)
        text += QStringLiteral("Shift-");
    if (alt)
        text += QStringLiteral("Alt-");
    return text + keyTextName(virtualKey);
}
