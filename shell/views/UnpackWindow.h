#pragma once

#include "shell/help/DynamicHelp.h"

#include <QDialog>

class QLabel;
class QProgressBar;

// Shown while a help archive is unpacked: the caption, and the progress.
class UnpackWindow final : public QDialog, public UnpackProgress {
    Q_OBJECT
public:
    explicit UnpackWindow(const QString& caption);

    void setProgress(int percent) override;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_progress = nullptr;
};
