#pragma once

#include <QString>

enum class TraceCategory {
    Answer = 0,
    CallBack,
    Connections,
    ConnectionsFull,
    MirrorMessages,
    MirrorRole,
    MirrorStates,
    Query,
    RxTx,
    RxTxFull,
    RxTxEncrypted,
    UDP,
    UDPQueue,
};
inline constexpr int TraceCategoryCount = 13;

QString TraceCategoryName(int number);
bool IsTraceOn(TraceCategory category);
void SetTraceFlag(TraceCategory category, bool on);

// A category is on when its name occurs anywhere in the text (case-sensitive
// substring), so "UDPQueue" also switches "UDP" on. Also keeps the text as the
// current trace flags text.
void LoadTraceFlags(const QString& text);
// "Name " for every category that is on, in number order.
QString BuildTraceFlagsText();
QString CurrentTraceFlagsText();
void SetCurrentTraceFlagsText(const QString& text);
QString DefaultTraceFlagsText();
