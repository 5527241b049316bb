#include "actions/DeviceTableExport.h"

#include "register/DeviceTable.h"
#include "shell/FileReplace.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace {

constexpr char16_t Replacement = 0xFFFD;

std::vector<DeviceColumn> visibleColumns(const DeviceTable& table)
{
    std::vector<DeviceColumn> columns;
    for (int i = 0; i < DeviceColumnCount; ++i) {
        const auto column = static_cast<DeviceColumn>(i);
        if (table.isColumnVisible(column))
            columns.push_back(column);
    }
    return columns;
}

// The cells come as UTF-16 or, from rows of Latin-1 characters only, one
// byte per character: the helpers below take either view.
template <typename View>
char16_t unitAt(View text, qsizetype i)
{
    return static_cast<char16_t>(text[i].unicode());
}

template <typename View>
void appendUtf8(QByteArray& out, View text)
{
    // Most cells are ASCII: copy those directly instead of converting.
    bool ascii = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (unitAt(text, i) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        char* target = out.data() + start;
        for (qsizetype i = 0; i < text.size(); ++i)
            *target++ = static_cast<char>(unitAt(text, i));
        return;
    }
    out += text.toString().toUtf8();
}

template <typename View>
void appendCsvField(QByteArray& out, View text)
{
    bool quote = false;
    bool nul = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = unitAt(text, i);
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            quote = true;
        else if (u == 0)
            nul = true;
    }
    if (!quote && !nul) {
        appendUtf8(out, text);
        return;
    }
    QString field = text.toString();
    if (nul)
        field.replace(QChar(0), QChar(Replacement));
    if (quote) {
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out += '"';
        appendUtf8(out, QStringView(field));
        out += '"';
    } else {
        appendUtf8(out, QStringView(field));
    }
}

bool needsHtmlEscape(char16_t u)
{
    return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'' || (u < 0x20 && u != u'\t' && u != u'\r'
                                                                               && u != u'\n')
           || u == 0x7F;
}

template <typename View>
void appendHtmlText(QByteArray& out, View text)
{
    qsizetype plainStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > plainStart)
            appendUtf8(out, text.mid(plainStart, end - plainStart));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = unitAt(text, i);
        if (!needsHtmlEscape(u))
            continue;
        flush(i);
        switch (u) {
        case u'&': out += "&amp;"; break;
        case u'<': out += "&lt;"; break;
        case u'>': out += "&gt;"; break;
        case u'"': out += "&quot;"; break;
        case u'\'': out += "&#39;"; break;
        default: out += "\xEF\xBF\xBD"; break;  // U+FFFD
        }
        plainStart = i + 1;
    }
    flush(text.size());
}

// Calls f with the cell as the view it is (UTF-8 is never copied, but
// would be taken as UTF-16).
template <typename F>
void withView(QAnyStringView cell, F f)
{
    cell.visit([&f](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>)
            f(QStringView(view.toString()));
        else
            f(view);
    });
}

// A file's bytes as they are made, handed on whenever a few MiB are
// together (between rows), into memory that is kept for the next piece.
class Pieces {
public:
    explicit Pieces(const PieceWriter& write) : m_write(write) { m_out.reserve(PieceBytes + PieceBytes / 8); }
    QByteArray& out() { return m_out; }
    bool failed() const { return m_failed; }
    void handOnIfFull()
    {
        if (m_out.size() >= PieceBytes)
            handOn();
    }
    bool finish()
    {
        handOn();
        return !m_failed;
    }

private:
    static constexpr qsizetype PieceBytes = qsizetype(4) << 20;
    void handOn()
    {
        if (!m_failed && !m_out.isEmpty())
            m_failed = !m_write(m_out);
        m_out.resize(0);
    }

    const PieceWriter& m_write;
    QByteArray m_out;
    bool m_failed = false;
};

QByteArray collected(const std::function<bool(const PieceWriter& write)>& build)
{
    QByteArray all;
    build([&all](const QByteArray& piece) {
        all += piece;
        return true;
    });
    return all;
}

// A time's text needs neither quotes nor escapes.
void appendTime(QByteArray& out, LastUpdateTime time)
{
    const std::array<char16_t, LastUpdateTime::TextLength> text = time.characters();
    appendUtf8(out, QStringView(text.data(), text.size()));
}

// Everything but the rows; their columns.
std::vector<DeviceColumn> prepareSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot)
{
    std::vector<DeviceColumn> columns = visibleColumns(table);
    snapshot.language = language;
    snapshot.captions.clear();
    for (DeviceColumn column : columns)
        snapshot.captions.append(columnCaption(column, language));
    const auto lastUpdate = std::find(columns.cbegin(), columns.cend(), DeviceColumn::LastUpdate);
    snapshot.lastUpdateColumn = lastUpdate == columns.cend() ? -1 : static_cast<int>(lastUpdate - columns.cbegin());
    return columns;
}

}  // namespace

void takeExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot)
{
    // Times stay values: their texts are made with the files, off the main thread.
    table.copyColumns(prepareSnapshot(table, language, snapshot), snapshot.rows);
}

ExportSnapshot takeExportSnapshot(const DeviceTable& table, Language language)
{
    ExportSnapshot snapshot;
    takeExportSnapshot(table, language, snapshot);
    return snapshot;
}

void beginExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot)
{
    table.beginCopy(prepareSnapshot(table, language, snapshot), snapshot.rows);
}

bool continueExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot, int maxRows,
                            std::chrono::nanoseconds maxTime)
{
    if (language != snapshot.language || visibleColumns(table) != snapshot.rows.columns())
        beginExportSnapshot(table, language, snapshot);
    return table.continueCopy(maxRows, maxTime);
}

bool writeDeviceTableCsv(const ExportSnapshot& snapshot, const PieceWriter& write)
{
    const auto columnCount = static_cast<std::size_t>(snapshot.captions.size());
    Pieces pieces(write);
    QByteArray& out = pieces.out();
    for (std::size_t i = 0; i < columnCount; ++i) {
        if (i > 0)
            out += ',';
        appendCsvField(out, QStringView(snapshot.captions[static_cast<qsizetype>(i)]));
    }
    out += "\r\n";
    if (columnCount == 0)
        return pieces.finish();
    const auto timeColumn = static_cast<std::size_t>(snapshot.lastUpdateColumn);
    snapshot.rows.forEachRow([&](const QAnyStringView* cells, LastUpdateTime time) {
        if (pieces.failed())
            return;
        for (std::size_t i = 0; i < columnCount; ++i) {
            if (i > 0)
                out += ',';
            if (i == timeColumn && time.isValid())
                appendTime(out, time);
            else
                withView(cells[i], [&out](auto view) { appendCsvField(out, view); });
        }
        out += "\r\n";
        pieces.handOnIfFull();
    });
    return pieces.finish();
}

bool writeDeviceTableHtml(const ExportSnapshot& snapshot, const PieceWriter& write)
{
    const auto columnCount = static_cast<std::size_t>(snapshot.captions.size());
    Pieces pieces(write);
    QByteArray& out = pieces.out();
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += snapshot.language == Language::German ? "de" : "en";
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n<title>TALU</title>\n"
           "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:small}"
           "th,td{border:1px solid #999;padding:2px 6px;text-align:left;white-space:pre-wrap}"
           "th{background:#ddd}</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
    for (const QString& caption : snapshot.captions) {
        out += "<th>";
        appendHtmlText(out, QStringView(caption));
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    const auto timeColumn = static_cast<std::size_t>(snapshot.lastUpdateColumn);
    if (columnCount > 0) {
        snapshot.rows.forEachRow([&](const QAnyStringView* cells, LastUpdateTime time) {
            if (pieces.failed())
                return;
            out += "<tr>";
            for (std::size_t i = 0; i < columnCount; ++i) {
                out += "<td>";
                if (i == timeColumn && time.isValid())
                    appendTime(out, time);
                else
                    withView(cells[i], [&out](auto view) { appendHtmlText(out, view); });
                out += "</td>";
            }
            out += "</tr>\n";
            pieces.handOnIfFull();
        });
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return pieces.finish();
}

QByteArray deviceTableCsv(const ExportSnapshot& snapshot)
{
    return collected([&snapshot](const PieceWriter& write) { return writeDeviceTableCsv(snapshot, write); });
}

QByteArray deviceTableHtml(const ExportSnapshot& snapshot)
{
    return collected([&snapshot](const PieceWriter& write) { return writeDeviceTableHtml(snapshot, write); });
}

QByteArray deviceTableCsv(const DeviceTable& table, Language language)
{
    return deviceTableCsv(takeExportSnapshot(table, language));
}

QByteArray deviceTableHtml(const DeviceTable& table, Language language)
{
    return deviceTableHtml(takeExportSnapshot(table, language));
}

bool replaceFileByPieces(const QString& path, const std::function<bool(const PieceWriter& write)>& build,
                         QString* errorText)
{
    FileReplacement file(path);
    if (file.ok())
        build([&file](const QByteArray& piece) { return file.write(piece); });
    const Status written = file.commit();
    if (!written && errorText != nullptr)
        *errorText = written.error().message;
    return written.ok();
}
