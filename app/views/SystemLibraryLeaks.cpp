#include "app/views/SystemLibraryLeaks.h"

#if defined(__SANITIZE_ADDRESS__)
// The D-Bus library's read buffer of the session connection, which Qt's
// D-Bus thread leaves open at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
