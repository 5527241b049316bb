#pragma once

#include <string>
#include <vector>

// What Quillon is asked to grant, read from its command line.
enum class GrantMode { None, File, Directory };

struct GrantSpec {
    GrantMode mode = GrantMode::None;
    std::string filePath;
    std::string directoryPath;
    std::string sid = "S-1-5-32-545";  // the built-in local users group
    std::string rights = "f";          // full access
};

// The command line as one text: the arguments joined by blanks, an argument
// that holds a blank put in double quotes (unless it already is).
std::string argumentText(const std::vector<std::string>& arguments);

// Switches "/d", "/f", "/s" and "/r", case-sensitive, each up to the next
// switch; other letters are ignored. Paths hold "/" here, so a switch is a
// "/" at the start or after a blank, outside double quotes, followed by its
// letter and then a blank, a double quote or the end.
GrantSpec parseGrantSpec(const std::string& text);

// The icacls parameters as text ("" when there is nothing to grant) and as
// the argument list the stand-in is started with.
std::string icaclsParameters(const GrantSpec& spec);
std::vector<std::string> icaclsArguments(const GrantSpec& spec);
