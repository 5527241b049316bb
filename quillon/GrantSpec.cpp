#include "quillon/GrantSpec.h"

#include <cctype>

namespace {
bool isSwitchAt(const std::string& text, std::size_t i)
{
    if (text[i] != '/' || (i > 0 && text[i - 1] != ' '))
        return false;
    // In "/d /data" the first slash is a switch; the second is not, because its "d" is followed by
    // "a". The size is tested first so that a slash at the very end is not read past.
    if (i + 1 >= text.size() || std::isalpha(static_cast<unsigned char>(text[i + 1])) == 0)
        return false;
    return i + 2 == text.size() || text[i + 2] == ' ' || text[i + 2] == '"';
}

std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void applyPart(const std::string& part, GrantSpec& spec)
{
    if (part.empty())
        return;
    const std::string value = trimBlanks(part.substr(1));
    switch (part.front()) {
    case 'd':
        spec.directoryPath = value.size() >= 2 && value.front() == '"' && value.back() == '"'
                                 ? value.substr(1, value.size() - 2)
                                 : value;
        spec.mode = GrantMode::Directory;
        break;
    case 'f':
        spec.filePath = value;
        spec.mode = GrantMode::File;
        break;
    case 's':
        spec.sid.clear();
        // Stars are dropped because grantText puts one in front: "*S-1-5-32-545" and
        // "S-1-5-32-545" give the same grant.
        for (const char c : value) {
            if (c != '*')
                spec.sid += c;
        }
        break;
    case 'r':
        spec.rights = value;
        break;
    default:
        break;
    }
}

std::string grantText(const GrantSpec& spec) { return "*" + spec.sid + ":" + spec.rights; }

// A switch without a path grants nothing.
GrantMode effectiveMode(const GrantSpec& spec)
{
    // The last /d or /f sets the mode and only that mode's path counts, so an empty one gives None
    // even if the other path is filled.
    if ((spec.mode == GrantMode::File && spec.filePath.empty())
        || (spec.mode == GrantMode::Directory && spec.directoryPath.empty()))
        return GrantMode::None;
    return spec.mode;
}
}  // namespace

std::string argumentText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        const bool quoted = !argument.empty() && (argument.front() == '"' || argument.back() == '"');
        if (argument.find(' ') != std::string::npos && !quoted)
            text += '"' + argument + '"';
        else
            text += argument;
    }
    return text;
}

GrantSpec parseGrantSpec(const std::string& text)
{
    GrantSpec spec;
    std::string part;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!inQuotes && isSwitchAt(text, i)) {
            applyPart(part, spec);
            part.clear();
            continue;
        }
        // A quote opens at the start of a word and closes before a blank or
        // the end, so a quote inside a path is part of it.
        if (text[i] == '"') {
            if (!inQuotes && (i == 0 || text[i - 1] == ' '))
                inQuotes = true;
            else if (inQuotes && (i + 1 == text.size() || text[i + 1] == ' '))
                inQuotes = false;
        }
        part += text[i];
    }
    applyPart(part, spec);
    return spec;
}


std::string icaclsParameters(const GrantSpec& spec)
{
    switch (effectiveMode(spec)) {
    case GrantMode::File:
        return "\"" + spec.filePath + "\" /grant " + grantText(spec);
    case GrantMode::Directory:
        return "\"" + spec.directoryPath + "\" /grant " + grantText(spec) + " /C /T";
    case GrantMode::None:
        break;
    }
    return {};
}

std::vector<std::string> icaclsArguments(const GrantSpec& spec)
{
    switch (effectiveMode(spec)) {
    case GrantMode::File:
        return {spec.filePath, "/grant", grantText(spec)};
    case GrantMode::Directory:
        return {spec.directoryPath, "/grant", grantText(spec), "/C", "/T"};
    case GrantMode::None:
        break;
    }
    return {};
}
