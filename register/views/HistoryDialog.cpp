#include "register/views/HistoryDialog.h"

#include "register/views/HistoryTimeline.h"
#include "shell/Language.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

HistoryDialog::HistoryDialog(const QString& caption, QDateTime overdueSince, QWidget* parent)
    : QDialog(parent),
      m_timeline(new HistoryTimeline(this)),
      m_list(new QTreeWidget(this)),
      m_note(new QLabel(this)),
      m_overdueSince(std::move(overdueSince))
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(translated(QStringLiteral("Verlauf von "), QStringLiteral("History of ")) + caption);
    m_list->setObjectName(QStringLiteral("lstHistory"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({translated(QStringLiteral("Zeit"), QStringLiteral("Time")),
                             translated(QStringLiteral("Änderung"), QStringLiteral("Change")),
                             translated(QStringLiteral("vorher"), QStringLiteral("Before")),
                             translated(QStringLiteral("nachher"), QStringLiteral("After"))});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_timeline->setHistory({}, QDate::currentDate(), m_overdueSince);
    m_note->setWordWrap(true);
    m_note->setText(translated(QStringLiteral("Der Verlauf wird gelesen…"), QStringLiteral("Reading the history…")));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(translated(QStringLiteral("Schließen"), QStringLiteral("Close")));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_timeline);
    layout->addWidget(m_note);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(680, 460);
}

void HistoryDialog::showHistory(const std::vector<HistoryEvent>& events, const QString& problem)
{
    m_loading = false;
    m_list->clear();
    for (const HistoryEvent& event : events) {
        // The counted contacts feed the timeline; the list shows the changes.
        if (event.kind == QLatin1String(HistoryEvent::Contacts))
            continue;
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{event.time, kindText(event.kind), event.oldValue, event.newValue}));
    }
    m_timeline->setHistory(events, QDate::currentDate(), m_overdueSince);
    if (!problem.isEmpty())
        m_note->setText(translated(QStringLiteral("Der Verlauf konnte nicht gelesen werden: "),
                                   QStringLiteral("The history could not be read: "))
                        + problem);
    else if (m_list->topLevelItemCount() == 0)
        m_note->setText(translated(QStringLiteral("Noch keine Änderungen aufgezeichnet."),
                                   QStringLiteral("No changes recorded yet.")));
    else
        m_note->clear();
    m_note->setVisible(!m_note->text().isEmpty());
}

QString HistoryDialog::kindText(const QString& kind)
{
    if (kind == QLatin1String(HistoryEvent::Address))
        return translated(QStringLiteral("Adresse"), QStringLiteral("Address"));
    if (kind == QLatin1String(HistoryEvent::Network))
        return translated(QStringLiteral("Netz"), QStringLiteral("Network"));
    if (kind == QLatin1String(HistoryEvent::Recovered))
        return translated(QStringLiteral("wieder in Kontakt nach Überfälligkeit"), QStringLiteral("in contact again after being overdue"));
    if (kind == QLatin1String(HistoryEvent::Overdue))
        return translated(QStringLiteral("überfällig"), QStringLiteral("overdue"));
    return kind;
}
