// What the DOS file-system tests share: a machine booted on a fresh C:, and small host-side
// helpers to lay out files the way a user's disk may hold them.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

class DosFs : public ::testing::Test {
  protected:
    tempdir c;
    void SetUp() override { BOOT_FOR_TEST(c.path); }
};

// The DOS result of opening `path` for reading, and what it holds: {0, bytes} or {error, ""}.
struct opened {
    uint16_t err;
    std::string data;
};
inline opened READ_DOS(const std::string &path) {
    dosret r = DOS_OPEN(TESTSTR(path, 1), 0);
    if (r.cf) return {r.ax, ""};
    std::string data;
    farptr buf = TESTSTR("", 2);
    for (;;) {
        dosret n = DOS_READ(r.ax, buf, 256);
        if (n.cf || n.ax == 0) break;
        data.append(reinterpret_cast<const char *>(FARADDR(buf)), n.ax);
    }
    DOS_CLOSE(r.ax);
    return {0, data};
}

// The names of a host directory in the order readdir gives them, "." and ".." left out.
inline std::vector<std::string> HOST_ORDER(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    if (d) closedir(d);
    return names;
}

// Sets hidden/system bits the way the host keeps them; false when the file system refuses.
inline bool SET_DOSATTRIB(const std::string &path, const char *hex) {
    return setxattr(path.c_str(), "user.DOSATTRIB", hex, std::strlen(hex), 0) == 0;
}

// The names find first and find next report for `pattern`, in their order, with the DTA in test
// memory; the error that ended the search in `end`.
inline std::vector<std::string> LIST_DOS(const std::string &pattern, uint16_t attrib = 0,
                                         uint16_t *end = nullptr) {
    farptr dta = TESTSTR("", 3);
    DOS_SETDTA(dta);
    std::vector<std::string> names;
    dosret r = DOS_FINDFIRST(TESTSTR(pattern, 1), attrib);
    for (int guard = 0; !r.cf && guard < 1000; guard++) {
        names.push_back(FARSTR(MK_FP(dta.seg, uint16_t(dta.off + DTA_NAME))));
        r = DOS_FINDNEXT();
    }
    if (end) *end = r.ax;
    return names;
}

// A local time as the host keeps it.
inline time_t LOCAL(int year, int month, int day, int hour, int min, int sec) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// Whether `done` came true, asked every millisecond for up to half a minute.
inline bool WAIT_FOR(const std::function<bool()> &done) {
    for (int i = 0; i < 30'000; i++) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits until DOS keeps the listing of the host directory `dir` it reads, as it does once the
// directory's last change lies a step of its time stamps back; false when it never does.
inline bool WAIT_UNTIL_KEPT(const std::string &dir) {
    return WAIT_FOR([&] {
        hostentry e;
        HOST_LOOKUP(dir, "NONE", e);
        unsigned reads = DIRECTORY_READS();
        HOST_LOOKUP(dir, "NONE", e);
        return DIRECTORY_READS() == reads;
    });
}
