// icacls PATH /grant[:r] SID:RIGHTS [/T] [/Q] [/C]
//
// Grants the local users group access to the files that PATH names: a folder
// and a file-name pattern in its last part (folder/*.log), a folder, or a
// file. The group is named by the setting "UsersGroup" of the configuration
// file (default "users"); the built-in users identifier S-1-5-32-545 stands
// for it. Access is granted through the group ownership and the group's mode
// bits. Ends with the summary line
//   Successfully processed N files; Failed processing M files
// on standard output; what could not be changed is named on standard error.
//
// Only the folder given and (with /T) its sub-folders are touched: symbolic
// links are never followed, files with further hard links are left alone.

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsersSid = "S-1-5-32-545";

struct Request {
    std::string path;
    bool replace = false;
    std::string account;
    std::string rights;
    bool recurse = false;
    bool quiet = false;
    bool continueOnError = false;
};

struct Grant {
    gid_t group = 0;
    bool read = false;
    bool write = false;
    bool replace = false;
};

struct Counts {
    long processed = 0;
    long failed = 0;
};

bool equalsIgnoringCase(const std::string& text, const char* word)
{
    return strcasecmp(text.c_str(), word) == 0;
}

int usage(const std::string& problem)
{
    std::fprintf(stderr, "icacls: %s\nusage: icacls PATH /grant[:r] SID:RIGHTS [/T] [/Q] [/C]\n", problem.c_str());
    return 2;
}

// The first argument is always the path, whatever it looks like.
std::optional<Request> parse(int argc, char** argv, std::string& problem)
{
    if (argc < 2) {
        problem = "no path";
        return std::nullopt;
    }
    Request request;
    request.path = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (equalsIgnoringCase(argument, "/grant") || equalsIgnoringCase(argument, "/grant:r")) {
            if (i + 1 >= argc || !request.account.empty()) {
                problem = "one /grant with SID:RIGHTS expected";
                return std::nullopt;
            }
            request.replace = argument.size() > 6;
            const std::string grant = argv[++i];
            const auto colon = grant.rfind(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == grant.size()) {
                problem = "SID:RIGHTS expected after /grant";
                return std::nullopt;
            }
            request.account = grant.substr(0, colon);
            request.rights = grant.substr(colon + 1);
        } else if (equalsIgnoringCase(argument, "/T")) {
            request.recurse = true;
        } else if (equalsIgnoringCase(argument, "/Q")) {
            request.quiet = true;
        } else if (equalsIgnoringCase(argument, "/C")) {
            request.continueOnError = true;
        } else {
            problem = "unknown argument " + argument;
            return std::nullopt;
        }
    }
    if (request.account.empty()) {
        problem = "nothing to grant";
        return std::nullopt;
    }
    return request;
}

std::string usersGroupName()
{
    // The configuration of an elevated run is always the system's: pkexec
    // clears the environment.
    const char* configured = std::getenv("TALU_ICACLS_CONFIG");
    std::ifstream file(configured != nullptr ? configured : TALU_ICACLS_CONFIG);
    std::string line;
    while (std::getline(file, line)) {
        const std::string key = "UsersGroup=";
        if (line.rfind(key, 0) == 0 && line.size() > key.size())
            return line.substr(key.size());
    }
    return "users";
}

std::optional<Grant> grantOf(const Request& request, std::string& problem)
{
    std::string account = request.account;
    if (!account.empty() && account.front() == '*')
        account.erase(0, 1);
    const std::string groupName = account == kUsersSid ? usersGroupName() : account;
    const group* entry = getgrnam(groupName.c_str());
    if (entry == nullptr) {
        problem = "unknown group " + groupName;
        return std::nullopt;
    }
    Grant grant;
    grant.group = entry->gr_gid;
    grant.replace = request.replace;
    // Inheritance flags such as (OI)(CI) have no meaning for mode bits.
    std::string rights;
    bool inFlag = false;
    for (const char c : request.rights) {
        if (c == '(')
            inFlag = true;
        else if (c == ')')
            inFlag = false;
        else if (!inFlag)
            rights += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (rights == "f" || rights == "m") {
        grant.read = grant.write = true;
    } else if (rights == "rx" || rights == "r") {
        grant.read = true;
    } else if (rights == "w") {
        grant.write = true;
    } else {
        problem = "unknown rights " + request.rights;
        return std::nullopt;
    }
    return grant;
}

void reportFailure(const std::string& path, int error)
{
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
}

// One entry of an open folder, reached without following a link.
void apply(int folder, const char* name, const std::string& shown, const Grant& grant, const Request& request,
           Counts& counts)
{
    const int fd = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        reportFailure(shown, errno);
        ++counts.failed;
        if (fd >= 0)
            close(fd);
        return;
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    if (!isFolder && !S_ISREG(info.st_mode)) {
        close(fd);
        return;
    }
    if (!isFolder && info.st_nlink > 1) {
        std::fprintf(stderr, "%s: left alone, it has further hard links\n", shown.c_str());
        close(fd);
        return;
    }
    mode_t bits = 0;
    if (grant.read)
        bits |= S_IRGRP;
    if (grant.write)
        bits |= S_IWGRP;
    if (grant.read && (isFolder || (info.st_mode & S_IXUSR) != 0))
        bits |= S_IXGRP;
    const mode_t current = info.st_mode & 07777;
    const mode_t wanted = grant.replace ? ((current & ~static_cast<mode_t>(S_IRWXG)) | bits) : (current | bits);

    int error = 0;
    if (info.st_gid != grant.group && fchownat(fd, "", static_cast<uid_t>(-1), grant.group, AT_EMPTY_PATH) != 0)
        error = errno;
    if (error == 0 && wanted != current) {
        // The descriptor's own file, not whatever the name points to by now.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (chmod(self.c_str(), wanted) != 0)
            error = errno;
    }
    close(fd);
    if (error != 0) {
        reportFailure(shown, error);
        ++counts.failed;
        return;
    }
    ++counts.processed;
    if (!request.quiet)
        std::printf("processed file: %s\n", shown.c_str());
}

// Walks an open folder (taking over the descriptor); false once a failure
// ends the run (no /C).
bool walk(int folder, const std::string& shown, const std::string& pattern, const Grant& grant,
          const Request& request, Counts& counts)
{
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
        reportFailure(shown, errno);
        close(folder);
        ++counts.failed;
        return request.continueOnError;
    }
    std::vector<std::string> subFolders;
    bool goOn = true;
    while (goOn) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = shown + "/" + name;
        struct stat info {};
        if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        if (S_ISLNK(info.st_mode))
            continue;
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            const long failedBefore = counts.failed;
            apply(dirfd(listing), name.c_str(), path, grant, request, counts);
            goOn = counts.failed == failedBefore || request.continueOnError;
        }
        if (request.recurse && S_ISDIR(info.st_mode))
            subFolders.push_back(name);
    }
    for (const std::string& name : subFolders) {
        if (!goOn)
            break;
        const std::string path = shown + "/" + name;
        const int sub = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                continue;  // gone or replaced by a link meanwhile
            reportFailure(path, errno);
            ++counts.failed;
            goOn = request.continueOnError;
            continue;
        }
        goOn = walk(sub, path, pattern, grant, request, counts);
    }
    closedir(listing);
    return goOn;
}

bool hasWildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

}  // namespace

int main(int argc, char** argv)
{
    std::string problem;
    const std::optional<Request> request = parse(argc, argv, problem);
    if (!request)
        return usage(problem);
    const std::optional<Grant> grant = grantOf(*request, problem);
    if (!grant)
        return usage(problem);

    // Split into the folder and the name pattern of its entries. A folder
    // without a pattern stands for all of its entries.
    std::string folder;
    std::string pattern;
    const std::string& path = request->path;
    struct stat info {};
    if (!hasWildcard(path) && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        folder = path;
        pattern = "*";
    } else {
        const auto slash = path.rfind('/');
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    }

    Counts counts;
    if (pattern.empty()) {
        std::fprintf(stderr, "%s: no file name\n", path.c_str());
        ++counts.failed;
    } else {
        const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) {
            // A folder that does not exist holds nothing to grant.
            reportFailure(folder, errno);
            if (errno != ENOENT)
                ++counts.failed;
        } else {
            walk(opened, folder == "/" ? std::string() : folder, pattern, *grant, *request, counts);
        }
    }
    std::printf("Successfully processed %ld files; Failed processing %ld files\n", counts.processed, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
