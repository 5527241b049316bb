/*
 * Keeps one process-wide language, German until set, and picks between two finished texts by it.
 */
#include "shell/Language.h"

namespace {
Language g_language = Language::German;
}

Language CurrentLanguage() { return g_language; }

void SetCurrentLanguage(Language language) { g_language = language; }

QString Tr(const QString& german, const QString& english)
{
    return g_language == Language::German ? german : english;
}
