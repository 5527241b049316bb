#pragma once

#include <QString>

enum class Language { German = 0, English = 1 };

Language currentLanguage();
void setCurrentLanguage(Language language);

// Picks the German or the English text by the current language.
QString translated(const QString& german, const QString& english);
