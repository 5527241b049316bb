#include "shell/Language.h"

#include <QLocale>

namespace {
Language g_language = Language::German;
}

Language currentLanguage() { return g_language; }

void setCurrentLanguage(Language language) { g_language = language; }

Language systemLanguage()
{
    return QLocale::system().language() == QLocale::English ? Language::English : Language::German;
}

QString translated(const QString& german, const QString& english)
{
    return g_language == Language::German ? german : english;
}
