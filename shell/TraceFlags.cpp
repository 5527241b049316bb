#include "shell/TraceFlags.h"

#include <array>

namespace {
constexpr std::array<const char*, TraceCategoryCount> kNames = {
    "Answer", "CallBack", "Connections", "ConnectionsFull", "MirrorMessages", "MirrorRole", "MirrorStates",
    "Query",  "RxTx",     "RxTxFull",    "RxTxEncrypted",   "UDP",            "UDPQueue"};

std::array<bool, TraceCategoryCount> g_flags{};
QString g_text;
}  // namespace

QString traceCategoryName(int number)
{
    if (number < 0 || number >= TraceCategoryCount)
        return {};
    return QLatin1String(kNames[static_cast<size_t>(number)]);
}

bool isTraceOn(TraceCategory category) { return g_flags[static_cast<size_t>(category)]; }

void setTraceFlag(TraceCategory category, bool on) { g_flags[static_cast<size_t>(category)] = on; }

void loadTraceFlags(const QString& text)
{
    for (int n = 0; n < TraceCategoryCount; ++n)
        g_flags[static_cast<size_t>(n)] = text.contains(traceCategoryName(n), Qt::CaseSensitive);
    g_text = text;
}

QString buildTraceFlagsText()
{
    QString text;
    for (int n = 0; n < TraceCategoryCount; ++n) {
        if (g_flags[static_cast<size_t>(n)])
            text += traceCategoryName(n) + QLatin1Char(' ');
    }
    return text;
}

QString currentTraceFlagsText() { return g_text; }

void setCurrentTraceFlagsText(const QString& text) { g_text = text; }

QString defaultTraceFlagsText()
{
    return QStringLiteral("CallBack|Connections|MirrorMessages|MirrorStates|Query|RxTx|");
}
