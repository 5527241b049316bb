// Quillon: started elevated by Talu when data files stay locked for the
// user. Grants the rights its command line names with the icacls stand-in
// beside it, does not wait for it and ends; it shows nothing and sets no
// exit code of its own.

#include "quillon/GrantSpec.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

extern char** environ;

namespace {
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

void startIcacls(const std::vector<std::string>& arguments)
{
    const std::string folder = ownFolder();
    if (folder.empty())
        return;
    const std::string program = folder + "/icacls";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Hidden: the tool's report goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
}
}  // namespace

int main(int argc, char** argv)
{
    try {
        const GrantSpec spec = parseGrantSpec(argumentText(std::vector<std::string>(argv + 1, argv + argc)));
        const std::vector<std::string> arguments = icaclsArguments(spec);
        if (!arguments.empty())
            startIcacls(arguments);
    } catch (...) {
    }
    return 0;
}
