#include "shell/views/SettingsDialogFrame.h"

#include "shell/help/DynamicHelp.h"
#include "shell/views/WindowPlacement.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Asks for the whole body, not the scroll area's usual small default.
class BodyScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize body = widget() != nullptr ? widget()->sizeHint() : QSize();
        return body + QSize(verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * frameWidth());
    }
};

// Room for the window frame around a dialog.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// A dialog larger than the screen (a large font, a scale factor) gets its
// body in a scroll area, so the buttons in its last row stay on the screen.
void scrollWhenLargerThanScreen(QDialog* dialog)
{
    auto* layout = qobject_cast<QBoxLayout*>(dialog->layout());
    const QScreen* screen = dialog->screen() != nullptr ? dialog->screen() : QGuiApplication::primaryScreen();
    if (layout == nullptr || screen == nullptr || layout->count() < 2)
        return;
    const QSize room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
    const QSize wanted = dialog->sizeHint();
    if (wanted.height() <= room.height() && wanted.width() <= room.width())
        return;
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < layout->count() - 1;) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (widget == nullptr) {
            ++i;  // a nested row stays where it is
            continue;
        }
        // Hidden on purpose (a hint shown only for a wrong value) stays hidden.
        const bool hidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
        delete layout->takeAt(i);
        bodyLayout->addWidget(widget);
        widget->setVisible(!hidden);
    }
    auto* area = new BodyScrollArea(dialog);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(body);
    layout->insertWidget(0, area, 1);
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog->resize(dialog->sizeHint().boundedTo(room));
}

}  // namespace

DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout, std::initializer_list<QPushButton*> leftButtons)
{
    DialogButtons buttons{new QPushButton(dialog), new QPushButton(dialog), new QPushButton(dialog)};
    buttons.ok->setDefault(true);
    setControlNames({{buttons.help, "cmdHelp"}, {buttons.ok, "cmdOK"}, {buttons.cancel, "cmdCancel"}});

    auto* row = new QHBoxLayout;
    row->addWidget(buttons.help);
    for (QPushButton* button : leftButtons)
        row->addWidget(button);
    row->addStretch(1);
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancel);
    layout->addLayout(row);

    QObject::connect(buttons.help, &QPushButton::clicked, dialog,
                     [dialog] { showDynamicHelp(dialog->objectName(), QString()); });
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

void setControlNames(std::initializer_list<std::pair<QWidget*, const char*>> names)
{
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
}

void restoreDialogPlacement(QDialog* dialog, const QString& caption)
{
    dialog->adjustSize();  // centred by its real size
    scrollWhenLargerThanScreen(dialog);
    restoreWindowPlacement(dialog, dialog->objectName(), true, caption);
}

void saveDialogPlacement(const QDialog* dialog) { saveWindowPlacement(dialog, dialog->objectName()); }
