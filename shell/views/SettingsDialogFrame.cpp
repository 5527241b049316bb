#include "shell/views/SettingsDialogFrame.h"

#include "shell/help/DynamicHelp.h"
#include "shell/views/WindowPlacement.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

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
    restoreWindowPlacement(dialog, dialog->objectName(), true, caption);
}

void saveDialogPlacement(const QDialog* dialog) { saveWindowPlacement(dialog, dialog->objectName()); }
