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

QString traceCategoryName(int number);
bool isTraceOn(TraceCategory category);
void setTraceFlag(TraceCategory category, bool on);

// A category is on when its name occurs anywhere in the text (case-sensitive
// substring), so "UDPQueue" also switches "UDP" on. Also keeps the text as the
// current trace flags text.
void loadTraceFlags(const QString& text);
// "Name " for every category that is on, in number order.
QString buildTraceFlagsText();
QString currentTraceFlagsText();
void setCurrentTraceFlagsText(const QString& text);
QString defaultTraceFlagsText();
