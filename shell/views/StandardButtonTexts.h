#pragma once

#include <QTranslator>

// Qt's standard buttons (OK, Cancel, Yes, No, ... of message boxes, input
// boxes and button boxes) in the program's chosen language, looked up when a
// button is made. Qt's own translation files are not needed for these few.
class StandardButtonTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};
