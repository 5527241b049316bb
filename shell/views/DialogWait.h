#pragma once

class QWidget;

// Shows a dialog without making it modal and returns when it is closed
// (destroyed or hidden); timers and sockets keep running meanwhile. A dialog
// that is already gone returns at once.
void showAndWaitUntilClosed(QWidget* dialog);
