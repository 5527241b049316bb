/*
 * Holds the on/off state of the trace categories and converts it to and from one settings text.
 * Names are looked up by enum value, so their order must match TraceCategory. Switching a single
 * flag leaves the kept text alone; that changes only through LoadTraceFlags and
 * SetCurrentTraceFlagsText.
 */
#include "shell/TraceFlags.h"

#include <array>

namespace {
constexpr std::array<const char*, TraceCategoryCount> kNames = {
    "Answer", "CallBack", "Connections", "ConnectionsFull", "MirrorMessages", "MirrorRole", "MirrorStates",
    "Query",  "RxTx",     "RxTxFull",    "RxTxEncrypted",   "UDP",            "UDPQueue"};

std::array<bool, TraceCategoryCount> g_flags{};
QString g_text;
}  // namespace

QString TraceCategoryName(int number)
{
    if (number < 0 || number >= TraceCategoryCount)
        return {};
    return QLatin1String(kNames[static_cast<size_t>(number)]);
}

bool IsTraceOn(TraceCategory category) { return g_flags[static_cast<size_t>(category)]; }

void SetTraceFlag(TraceCategory category, bool on) { g_flags[static_cast<size_t>(category)] = on; }

void LoadTraceFlags(const QString& text)
{
    // As names match as substrings, the separator does not matter: the blanks of
    // BuildTraceFlagsText and the bars of the default text both load. "RxTxFull" alone also
    // switches RxTx on.
    for (int n = 0; n < TraceCategoryCount; ++n)
        g_flags[static_cast<size_t>(n)] = text.contains(TraceCategoryName(n), Qt::CaseSensitive);
    g_text = text;
}

QString BuildTraceFlagsText()
{
    QString text;
    for (int n = 0; n < TraceCategoryCount; ++n) {
        if (g_flags[static_cast<size_t>(n)])
            text += TraceCategoryName(n) + QLatin1Char(' ');
    }
    return text;
}

QString CurrentTraceFlagsText() { return g_text; }

void SetCurrentTraceFlagsText(const QString& text) { g_text = text; }

QString DefaultTraceFlagsText()
{
    return QStringLiteral("CallBack|Connections|MirrorMessages|MirrorStates|Query|RxTx|");
}
