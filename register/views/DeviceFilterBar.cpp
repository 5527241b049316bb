#include "register/views/DeviceFilterBar.h"

#include "register/views/DeviceTableModel.h"
#include "shell/Language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

DeviceFilterBar::DeviceFilterBar(DeviceTableModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_search(new QLineEdit(this)), m_overdueOnly(new QCheckBox(this))
{
    setObjectName(QStringLiteral("fraFilter"));
    m_search->setObjectName(QStringLiteral("txtFilter"));
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    m_overdueOnly->setObjectName(QStringLiteral("chkOverdueOnly"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->addWidget(m_search, 1);
    layout->addWidget(m_overdueOnly);

    connect(m_search, &QLineEdit::textChanged, this, &DeviceFilterBar::applyFilter);
    connect(m_overdueOnly, &QCheckBox::toggled, this, &DeviceFilterBar::applyFilter);
    languageChanged();
}

void DeviceFilterBar::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void DeviceFilterBar::clearFilter()
{
    m_search->clear();
    m_overdueOnly->setChecked(false);
}

void DeviceFilterBar::languageChanged()
{
    m_search->setPlaceholderText(translated(QStringLiteral("Suchen: Seriennummer, Name, Typ oder Adresse (Strg+F)"),
                                            QStringLiteral("Find: serial number, name, type or address (Ctrl+F)")));
    m_overdueOnly->setText(translated(QStringLiteral("nur überfällige"), QStringLiteral("overdue only")));
}

void DeviceFilterBar::applyFilter() { m_model.setFilter(m_search->text().trimmed(), m_overdueOnly->isChecked()); }

bool DeviceFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_search->clear();
        emit cleared();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
