#include "link/RemotePhraseMask.h"

namespace {

// Report: lead, serial number, target, firmware, network, remote port, phrase, ...
constexpr int ReportPhraseField = 6;
constexpr int ReportMinFields = 10;
// Device-info answer: prefix, target, firmware, address, phrase, and five more.
constexpr int AnswerPhraseField = 4;
constexpr int AnswerFields = 10;

}  // namespace

void appendWithRemotePhraseMasked(QString& line, QStringView message, LinkDirection direction)
{
    // One pass over the text for the field bounds; the fields are not copied.
    const int wanted = direction == LinkDirection::Received ? ReportPhraseField : AnswerPhraseField;
    qsizetype start = -1;
    qsizetype end = -1;
    int fields = 1;
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (message[i] != u'\t')
            continue;
        if (fields == wanted)
            start = i + 1;
        else if (fields == wanted + 1)
            end = i;
        ++fields;
    }
    const bool shaped = direction == LinkDirection::Received
                            ? fields >= ReportMinFields && !message.contains(QLatin1StringView("Query"))
                            : fields == AnswerFields;
    if (!shaped || start < 0 || end <= start) {
        line += message;
        return;
    }
    line += message.left(start);
    line += QLatin1StringView("***");
    line += message.mid(end);
}

QString logLineWithRemotePhraseMasked(QStringView head, QStringView message, LinkDirection direction)
{
    QString line;
    line.reserve(head.size() + message.size());
    line += head;
    appendWithRemotePhraseMasked(line, message, direction);
    return line;
}
