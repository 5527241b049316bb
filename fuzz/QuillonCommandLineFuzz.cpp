// Feeds arbitrary command lines to Quillon's parser: whatever it is given, it
// grants on at most one path, always to a group in the "*SID:rights" form,
// and its argument text and list agree.
#include "quillon/GrantSpec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> arguments;
    while (input.remaining_bytes() > 0 && arguments.size() < 16)
        arguments.push_back(input.ConsumeRandomLengthString(200));

    const GrantSpec spec = parseGrantSpec(argumentText(arguments));
    const std::vector<std::string> icacls = icaclsArguments(spec);
    const std::string parameters = icaclsParameters(spec);
    if (icacls.empty()) {
        if (!parameters.empty())
            std::abort();
        return 0;
    }
    if (parameters.empty() || icacls.size() < 3 || icacls[1] != "/grant" || icacls[2].rfind('*', 0) != 0
        || icacls[2].find(':') == std::string::npos || spec.sid.find('*') != std::string::npos)
        std::abort();
    const std::string& path = spec.mode == GrantMode::Directory ? spec.directoryPath : spec.filePath;
    if (icacls[0] != path || path.empty())
        std::abort();
    if (spec.mode == GrantMode::Directory && (icacls.size() != 5 || icacls[3] != "/C" || icacls[4] != "/T"))
        std::abort();
    if (spec.mode == GrantMode::File && icacls.size() != 3)
        std::abort();
    return 0;
}
