#include "actions/DeviceTableExport.h"

#include "register/DeviceTable.h"
#include "shell/FileReplace.h"


#include <algorithm>
#include <array>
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

void appendUtf8(QByteArray& out, QStringView text)
{
    // Most cells are ASCII: copy those directly instead of converting.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        char* target = out.data() + start;
        for (QChar c : text)
            *target++ = static_cast<char>(c.unicode());
        return;
    }
    out += text.toUtf8();
}

void appendCsvField(QByteArray& out, QStringView text)
{
    bool quote = false;
    bool nul = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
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
        appendUtf8(out, field);
        out += '"';
    } else {
        appendUtf8(out, field);
    }
}

bool needsHtmlEscape(char16_t u)
{
    return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'' || (u < 0x20 && u != u'\t' && u != u'\r'
                                                                               && u != u'\n')
           || u == 0x7F;
}

void appendHtmlText(QByteArray& out, QStringView text)
{
    qsizetype plainStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > plainStart)
            appendUtf8(out, text.mid(plainStart, end - plainStart));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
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


// A time's text needs neither quotes nor escapes.
void appendTime(QByteArray& out, LastUpdateTime time)
{
    const std::array<char16_t, LastUpdateTime::TextLength> text = time.characters();
    appendUtf8(out, QStringView(text.data(), text.size()));
}

}  // namespace

void takeExportSnapshot(const DeviceTable& table, Language language, ExportSnapshot& snapshot)
{
    const std::vector<DeviceColumn> columns = visibleColumns(table);
    snapshot.language = language;
    snapshot.captions.clear();
    for (DeviceColumn column : columns)
        snapshot.captions.append(columnCaption(column, language));
    const auto lastUpdate = std::find(columns.cbegin(), columns.cend(), DeviceColumn::LastUpdate);
    snapshot.lastUpdateColumn = lastUpdate == columns.cend() ? -1 : static_cast<int>(lastUpdate - columns.cbegin());
    // Times stay values: their texts are made with the files, off the main thread.
    table.copyColumns(columns, snapshot.rows);
}

ExportSnapshot takeExportSnapshot(const DeviceTable& table, Language language)
{
    ExportSnapshot snapshot;
    takeExportSnapshot(table, language, snapshot);
    return snapshot;
}

QByteArray deviceTableCsv(const ExportSnapshot& snapshot)
{
    const auto columnCount = static_cast<std::size_t>(snapshot.captions.size());
    QByteArray out;
    out.reserve(static_cast<qsizetype>((static_cast<std::size_t>(snapshot.rows.rowCount()) + 1) * columnCount * 14));
    for (std::size_t i = 0; i < columnCount; ++i) {
        if (i > 0)
            out += ',';
        appendCsvField(out, snapshot.captions[static_cast<qsizetype>(i)]);
    }
    out += "\r\n";
    if (columnCount == 0)
        return out;
    const auto timeColumn = static_cast<std::size_t>(snapshot.lastUpdateColumn);
    snapshot.rows.forEachRow([&](const QStringView* cells, LastUpdateTime time) {
        for (std::size_t i = 0; i < columnCount; ++i) {
            if (i > 0)
                out += ',';
            if (i == timeColumn && time.isValid())
                appendTime(out, time);
            else
                appendCsvField(out, cells[i]);
        }
        out += "\r\n";
    });
    return out;
}

QByteArray deviceTableHtml(const ExportSnapshot& snapshot)
{
    const auto columnCount = static_cast<std::size_t>(snapshot.captions.size());
    QByteArray out;
    out.reserve(static_cast<qsizetype>((static_cast<std::size_t>(snapshot.rows.rowCount()) + 1) * columnCount * 24)
                + 1024);
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += snapshot.language == Language::German ? "de" : "en";
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n<title>TALU</title>\n"
           "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:small}"
           "th,td{border:1px solid #999;padding:2px 6px;text-align:left;white-space:pre-wrap}"
           "th{background:#ddd}</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
    for (const QString& caption : snapshot.captions) {
        out += "<th>";
        appendHtmlText(out, caption);
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    const auto timeColumn = static_cast<std::size_t>(snapshot.lastUpdateColumn);
    if (columnCount > 0) {
        snapshot.rows.forEachRow([&](const QStringView* cells, LastUpdateTime time) {
            out += "<tr>";
            for (std::size_t i = 0; i < columnCount; ++i) {
                out += "<td>";
                if (i == timeColumn && time.isValid())
                    appendTime(out, time);
                else
                    appendHtmlText(out, cells[i]);
                out += "</td>";
            }
            out += "</tr>\n";
        });
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return out;
}

QByteArray deviceTableCsv(const DeviceTable& table, Language language)
{
    return deviceTableCsv(takeExportSnapshot(table, language));
}

QByteArray deviceTableHtml(const DeviceTable& table, Language language)
{
    return deviceTableHtml(takeExportSnapshot(table, language));
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText)
{
    const Status written = replaceFile(path, bytes);
    if (!written && errorText != nullptr)
        *errorText = written.error().message;
    return written.ok();
}
