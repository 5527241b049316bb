/*
 * Sets up a top-level window with its caption, placeholder label and start size, and turns its
 * closing into the closed() signal, emitted after the event is accepted.
 */
#include "shell/views/MainWindow.h"

#include "shell/Instance.h"
#include "shell/Settings.h"

#include <QCloseEvent>
#include <QLabel>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(GetSettingString(QStringLiteral("Main"), QStringLiteral("Caption"),
                                    QStringLiteral("Talu") + InstanceSuffix()));
    setCentralWidget(new QLabel(QStringLiteral("TALU"), this));
    resize(754, 333);  // 11300 x 5000 twips at 96 dots per inch
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}
