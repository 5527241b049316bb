#pragma once

#include <QString>

enum class Language { German = 0, English = 1 };

Language CurrentLanguage();
void SetCurrentLanguage(Language language);

// Picks the German or the English text by the current language.
QString Tr(const QString& german, const QString& english);
