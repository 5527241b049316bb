#pragma once

#include <QString>

enum class Language { German = 0, English = 1 };

Language currentLanguage();
// The system's language as this program speaks it: English on an English
// system, German on every other.
Language systemLanguage();
void setCurrentLanguage(Language language);

// Picks the German or the English text by the current language.
QString translated(const QString& german, const QString& english);
