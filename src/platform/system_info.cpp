// What both real backends read from the system the same way: the local date and time, and file
// sizes below the data folder. The recording backend has its own, for tests.
#include <sys/stat.h>

#include <ctime>

#include "platform/image_io.h"
#include "platform/platform.h"

namespace platform {

DateTime LocalDateTime() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    DateTime when;
    when.year = local.tm_year + 1900;
    when.month = local.tm_mon + 1;
    when.day = local.tm_mday;
    when.hour = local.tm_hour;
    when.minute = local.tm_min;
    when.second = local.tm_sec;
    return when;
}

long long FileSize(const std::string& path) {
    struct stat info {};
    if (stat(NativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

}  // namespace platform
