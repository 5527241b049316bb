#include "shell/ErrorReport.h"

#include "shell/Clock.h"
#include "shell/CurrentFrontend.h"
#include "shell/Language.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <utility>

namespace {
constexpr qint64 MinuteMs = 60 * 1000;
// Kinds tracked at once; beyond that the finished minutes are summed up and forgotten.
constexpr qsizetype MaxKinds = 1000;

struct KindMinute {
    // The minute begins with the first line of the kind, not at a full minute of the clock.
    qint64 start = 0;       // ms since the epoch
    int written = 0;
    qint64 heldBack = 0;
};

ErrorLineWriter g_writer = nullptr;
LogLineWriter g_logWriter = nullptr;
// Between the log name and the kind of a named log's line.
constexpr QChar LogKindSeparator(0x1F);
bool g_reportingFileError = false;
// Shown file problems: folder, line feed, reason.
QSet<QString> g_fileProblems;
// When each problem was last shown. A disk at the edge of full takes one
// write and refuses the next, and every turn would show the same box anew.
QHash<QString, qint64> g_fileProblemsShown;
const Clock* g_lineClock = nullptr;
QHash<QString, KindMinute> g_kinds;
bool g_flushScheduled = false;

qint64 nowMs()
{
    return g_lineClock ? g_lineClock->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

QString folderOfFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? path : path.left(slash);
}

QString kindOf(const QString& text)
{
    // For "Can't delete /a: reason" the kind is "Can't delete /a", so each path is counted
    // separately while differing reasons share a count.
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
    const qsizetype separator = kind.indexOf(LogKindSeparator);
    const QString summary = kind.mid(separator + 1) + QStringLiteral(": ... repeated ") + QString::number(heldBack)
                            + QStringLiteral(" times in the last minute");
    if (separator < 0)
        writeErrorLine(summary);
    else if (g_logWriter != nullptr)
        g_logWriter(kind.left(separator), summary);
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
    // Example: of 25 lines within a minute, 10 are written and 15 held back. If the next one comes
    // after that minute, "repeated 15 times" is written first, then the line itself as number one
    // of a new minute.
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
            // This invalidates the iterator, which is set again by the insert below. Kinds that
            // were at their limit may write again at once.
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
    // Writing can lead back into ReportError and change the table, so the iterator must not be
    // used from here on.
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

void writeRepeatableLog(const QString& logName, const QString& kind, const QString& text)
{
    if (admit(logName + LogKindSeparator + kind) && g_logWriter != nullptr)
        g_logWriter(logName, text);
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
    const QString prefix = QStringLiteral("der Datei ");
    reportFileProblem(objectText.startsWith(prefix) ? objectText.mid(prefix.size()) : objectText, platformDescription);
}

void reportFileProblem(const QString& path, const QString& reason)
{
    // The log reports its own file errors here: one level only, never an endless chain.
    if (g_reportingFileError)
        return;
    const QString problem = folderOfFile(path) + QLatin1Char('\n') + reason;
    if (g_fileProblems.contains(problem))
        return;
    g_fileProblems.insert(problem);
    const qint64 now = nowMs();
    g_fileProblemsShown.removeIf([now](const auto& shown) { return now - shown.value() >= MinuteMs; });
    if (g_fileProblemsShown.contains(problem))
        return;
    g_fileProblemsShown.insert(problem, now);
    g_reportingFileError = true;
    const QString text = fileProblemText(path, reason);
    currentFrontend().showNotice(text, MessageStyle::Warning,
                                 translated(QStringLiteral("Datei kann nicht geschrieben werden"),
                                            QStringLiteral("File cannot be written")));
    if (g_writer != nullptr)
        g_writer(ErrorLog::Main, text);
    g_reportingFileError = false;
}

void fileWritten(const QString& path)
{
    const QString folder = folderOfFile(path) + QLatin1Char('\n');
    g_fileProblems.removeIf([&folder](const QString& problem) { return problem.startsWith(folder); });
}

bool hasFileProblems() { return !g_fileProblems.isEmpty(); }

QString fileProblemText(const QString& path, const QString& reason)
{
    const QString local = localFileErrorText(reason);
    return translated(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2.\r\n"
                                     "Bitte prüfen Sie den freien Speicherplatz und die Schreibrechte von %3.")
                          .arg(path, local, folderOfFile(path)),
                      QStringLiteral("The file %1 cannot be written: %2.\r\n"
                                     "Please check the free space and the write permissions of %3.")
                          .arg(path, local, folderOfFile(path)));
}

QString localFileErrorText(const QString& reason)
{
    // The platform describes file errors in English; these are the ones a
    // user meets (full disk, rights, a folder gone).
    static const QHash<QString, QString> german{
        {QStringLiteral("No space left on device"), QStringLiteral("Kein Speicherplatz mehr auf dem Datenträger")},
        {QStringLiteral("Disk quota exceeded"), QStringLiteral("Speicherkontingent überschritten")},
        {QStringLiteral("File too large"), QStringLiteral("Datei zu groß")},
        {QStringLiteral("Permission denied"), QStringLiteral("Zugriff verweigert")},
        {QStringLiteral("Operation not permitted"), QStringLiteral("Vorgang nicht erlaubt")},
        {QStringLiteral("Read-only file system"), QStringLiteral("Schreibgeschütztes Dateisystem")},
        {QStringLiteral("No such file or directory"), QStringLiteral("Datei oder Verzeichnis nicht vorhanden")},
        {QStringLiteral("Not a directory"), QStringLiteral("Kein Verzeichnis")},
        {QStringLiteral("Is a directory"), QStringLiteral("Ist ein Verzeichnis")},
        {QStringLiteral("Too many open files"), QStringLiteral("Zu viele offene Dateien")},
        {QStringLiteral("Input/output error"), QStringLiteral("Ein-/Ausgabefehler")},
        {QStringLiteral("File exists"), QStringLiteral("Datei existiert bereits")},
    };
    QString text = reason.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (currentLanguage() != Language::German)
        return text;
    return german.value(text, text);
}

void setErrorLineWriter(ErrorLineWriter writer) { g_writer = writer; }

void setLogLineWriter(LogLineWriter writer) { g_logWriter = writer; }

void setErrorLineClock(const Clock* clock) { g_lineClock = clock; }

void resetRepeatedErrorLines()
{
    g_kinds.clear();
    g_fileProblems.clear();
    g_fileProblemsShown.clear();
}

void debugTrace(const QString& text) { Q_UNUSED(text); }
