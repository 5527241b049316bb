#include "shell/ErrorReport.h"

#include "shell/Clock.h"
#include "shell/CurrentFrontend.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <utility>

namespace {
constexpr qint64 MinuteMs = 60 * 1000;
// Kinds tracked at once; beyond that the finished minutes are summed up and forgotten.
constexpr qsizetype MaxKinds = 1000;

struct KindMinute {
    qint64 start = 0;       // ms since the epoch
    int written = 0;
    qint64 heldBack = 0;
};

ErrorLineWriter g_writer = nullptr;
bool g_reportingFileError = false;
const Clock* g_lineClock = nullptr;
QHash<QString, KindMinute> g_kinds;
bool g_flushScheduled = false;

qint64 nowMs()
{
    return g_lineClock ? g_lineClock->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

QString kindOf(const QString& text)
{
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    return colon < 0 ? text : text.left(colon);
}

void writeErrorLine(const QString& text)
{
    if (g_writer != nullptr)
        g_writer(ErrorLog::Internal, text);
    currentFrontend().errorReported(text);
    debugTrace(text);
}

void writeSummary(const QString& kind, qint64 heldBack)
{
    writeErrorLine(kind + QStringLiteral(": ... repeated ") + QString::number(heldBack)
                   + QStringLiteral(" times in the last minute"));
}

void scheduleFlush()
{
    if (g_flushScheduled || g_lineClock || QCoreApplication::instance() == nullptr)
        return;
    g_flushScheduled = true;
    QTimer::singleShot(MinuteMs + 1000, QCoreApplication::instance(), [] {
        g_flushScheduled = false;
        flushRepeatedErrorLines();
    });
}

using Summaries = QList<std::pair<QString, qint64>>;

void writeSummaries(const Summaries& summaries)
{
    // Written after the bookkeeping: a line may itself report a failure.
    for (const auto& [kind, heldBack] : summaries)
        writeSummary(kind, heldBack);
}

// Whether a line of this kind is written now.
bool admit(const QString& kind)
{
    const qint64 now = nowMs();
    Summaries summaries;
    bool written = false;
    auto it = g_kinds.find(kind);
    if (it != g_kinds.end() && now - it->start >= MinuteMs) {
        if (it->heldBack > 0)
            summaries.append({kind, it->heldBack});
        *it = KindMinute{now, 0, 0};
    }
    if (it == g_kinds.end()) {
        if (g_kinds.size() >= MaxKinds) {
            // A flood of different kinds: sum up what is held back and start afresh.
            for (auto k = g_kinds.cbegin(); k != g_kinds.cend(); ++k) {
                if (k->heldBack > 0)
                    summaries.append({k.key(), k->heldBack});
            }
            g_kinds.clear();
        }
        it = g_kinds.insert(kind, KindMinute{now, 0, 0});
    }
    if (it->written < RepeatedErrorLinesPerMinute) {
        ++it->written;
        written = true;
    } else {
        ++it->heldBack;
    }
    writeSummaries(summaries);
    if (!written)
        scheduleFlush();
    return written;
}
}  // namespace

void reportError(const QString& text)
{
    if (admit(kindOf(text)))
        writeErrorLine(text);
}

void reportFailure(const QString& operation, const Error& error)
{
    reportError(operation + QStringLiteral(": ") + error.describe());
}

void flushRepeatedErrorLines()
{
    const qint64 now = nowMs();
    Summaries summaries;
    bool stillHeld = false;
    for (auto it = g_kinds.begin(); it != g_kinds.end();) {
        if (now - it->start < MinuteMs) {
            stillHeld = stillHeld || it->heldBack > 0;
            ++it;
            continue;
        }
        if (it->heldBack > 0)
            summaries.append({it.key(), it->heldBack});
        it = g_kinds.erase(it);
    }
    writeSummaries(summaries);
    if (stillHeld)
        scheduleFlush();
}

void reportFileError(const QString& objectText, const QString& platformDescription)
{
    // The log reports its own file errors here: one level only, never an endless chain.
    if (g_reportingFileError)
        return;
    g_reportingFileError = true;
    const QString title = QStringLiteral("Fehler bei") + QStringLiteral("m Erzeugen/Öffnen ");
    const QString text = title + QLatin1Char(' ') + objectText + QStringLiteral(" aufgetreten: ")
                         + QStringLiteral("\r\n") + platformDescription;
    showMessage(text, MessageStyle::Warning, title);
    if (g_writer != nullptr)
        g_writer(ErrorLog::Main, text);
    g_reportingFileError = false;
}

void setErrorLineWriter(ErrorLineWriter writer) { g_writer = writer; }

void setErrorLineClock(const Clock* clock) { g_lineClock = clock; }

void resetRepeatedErrorLines() { g_kinds.clear(); }

void debugTrace(const QString& text) { Q_UNUSED(text); }
