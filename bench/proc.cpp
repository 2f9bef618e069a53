#include "proc.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

namespace {

// A "Name:   value" line of a status file; -1 when missing.
long long status_field(const std::string& path, const std::string& name)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::stoll(line.substr(name.size() + 1));
    }
    return -1;
}

// utime and stime, the 14th and 15th fields of stat; the process's own file sums its threads.
long long stat_ticks(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces: count fields after its closing one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

} // namespace

Usage usage_of(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    Usage usage;
    usage.ticks = stat_ticks(dir + "/stat");
    if (DIR* tasks = opendir((dir + "/task").c_str())) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            const std::string status = dir + "/task/" + entry->d_name + "/status";
            usage.switches += status_field(status, "voluntary_ctxt_switches") +
                              status_field(status, "nonvoluntary_ctxt_switches");
            ++usage.threads;
        }
        closedir(tasks);
    }
    return usage;
}

long long rss_kib(pid_t pid)
{
    return status_field("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

long long peak_rss_kib(pid_t pid)
{
    return status_field("/proc/" + std::to_string(pid) + "/status", "VmHWM");
}

} // namespace bench
