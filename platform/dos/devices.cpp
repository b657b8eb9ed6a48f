// The character devices behind DOS's handles, apart from the console's own.
#include "platform/dos/devices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/console.h"
#include "platform/dos/critical.h"
#include "platform/dos/drives.h"

namespace {

// CLOCK$'s record: days since 1 January 1980, then minutes, hours, hundredths and seconds, in
// local time.
constexpr uint16_t CLOCKRECORD = 6;

constexpr long DAYS1980 = 3652; // from 1 January 1970

long CLOCK_READ(uint8_t *dst, uint16_t count) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm tm {};
    localtime_r(&now.tv_sec, &tm);
    struct tm date {};
    date.tm_year = tm.tm_year;
    date.tm_mon = tm.tm_mon;
    date.tm_mday = tm.tm_mday;
    long days = std::max(0L, long(timegm(&date) / 86400) - DAYS1980);
    const uint8_t record[CLOCKRECORD] = {uint8_t(days),
                                         uint8_t(days >> 8),
                                         uint8_t(tm.tm_min),
                                         uint8_t(tm.tm_hour),
                                         uint8_t(now.tv_nsec / 10'000'000),
                                         uint8_t(tm.tm_sec)};
    uint16_t n = std::min(count, CLOCKRECORD);
    std::memcpy(dst, record, n);
    return n;
}

// A port this PC lacks answers as a drive that is not ready: the critical error, whose handler
// may retry it or fail the call.
long ABSENT(bool writing, const std::string &name) {
    return HOST_CALL(writing, CURRENT_DRIVE(), name, []() -> long {
        errno = ENXIO;
        return -1;
    });
}

} // namespace

long DEVICE_READ(dosdevice device, const std::string &name, uint8_t *dst, uint16_t count) {
    switch (device) {
    case DEV_CON: return CON_READ(dst, count);
    case DEV_CLOCK: return CLOCK_READ(dst, count);
    case DEV_ABSENT: return count == 0 ? 0 : ABSENT(false, name);
    default: return 0; // NUL: the end of the file at once
    }
}

long DEVICE_WRITE(dosdevice device, const std::string &name, const uint8_t *src, uint16_t count) {
    switch (device) {
    case DEV_CON: CON_WRITE(src, count); return count;
    case DEV_CLOCK: errno = EACCES; return -1; // the host's clock is not the program's to set
    case DEV_ABSENT: return count == 0 ? 0 : ABSENT(true, name);
    default: return count; // NUL takes every byte
    }
}
