#include "shell/Language.h"

namespace {
Language g_language = Language::German;
}

Language currentLanguage() { return g_language; }

void setCurrentLanguage(Language language) { g_language = language; }

QString translated(const QString& german, const QString& english)
{
    return g_language == Language::German ? german : english;
}
