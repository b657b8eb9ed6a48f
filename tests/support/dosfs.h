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
#include "platform/dos/hostfile.h"
#include "platform/dos/listing.h"
#include "platform/dos/names.h"
#include "platform/dos/testswitch.h"
#include "platform/rtl/dir.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

class DosFs : public ::testing::Test {
  protected:
    tempdir c;
    void SetUp() override { BOOT_FOR_TEST(c.path); }
};

// On the kernel's walk of paths beneath a drive's root (openat2), and on the walk one name at a
// time that stands in for it where the kernel has none.
struct DosWalks : DosFs, testing::WithParamInterface<bool> {
    void SetUp() override {
        DosFs::SetUp();
        WALK_BY_NAMES(GetParam());
    }
    void TearDown() override { WALK_BY_NAMES(false); }
};
inline std::string WALKNAME(const testing::TestParamInfo<bool> &info) {
    return info.param ? "ByNames" : "Kernel";
}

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

// The entry DOS sees under `name` in the host directory `dir`, held as a drive's root is held.
inline bool LOOKUP_IN(const std::string &dir, const std::string &name, hostentry &e) {
    hosttree t;
    if (HOSTFILE_TREE(dir, t) != 0) return false;
    hostdir held{2, &t, {}, t.root.fd, dir, t.st};
    return HOST_LOOKUP(held, name, e);
}

// Searches the host directory `dir`, held as a drive's root is held, for `pattern`.
inline void MATCHES_IN(const std::string &dir, const std::string &pattern) {
    hosttree t;
    hostfound found;
    if (HOSTFILE_TREE(dir, t) != 0) return;
    hostdir held{2, &t, {}, t.root.fd, dir, t.st};
    HOST_MATCHES(held, pattern, false, found);
}

// Waits until DOS keeps the listing of the host directory `dir` it reads for every look, a
// search's too, as it does once the directory's last change lies a step of its time stamps back;
// false when it never does.
inline bool WAIT_UNTIL_KEPT(const std::string &dir) {
    return WAIT_FOR([&] {
        MATCHES_IN(dir, "*.*");
        unsigned reads = DIRECTORY_READS();
        MATCHES_IN(dir, "*.*");
        return DIRECTORY_READS() == reads;
    });
}

// The services that take a path, for tables of their answers.
enum pathcall { P_OPEN, P_CREATE, P_DELETE, P_FIND, P_RENAME_FROM, P_RENAME_TO, P_CHDIR };
inline const char *CALLNAME(pathcall call) {
    const char *names[] = {"open",        "create",    "delete", "find first",
                           "rename from", "rename to", "chdir"};
    return names[call];
}

// What `call` answers for `path`: 0 when it did its work, or the DOS error. A rename moves
// `path` to NEW.TXT, or A.TXT to `path`; find first asks for directories too. With `runtime`,
// the runtime's call for it gives `_doserrno`; -1 where the runtime has none.
inline int PATH_CALL(pathcall call, const std::string &path, bool runtime = false) {
    if (runtime) {
        ffblk ff{};
        int r = 0, h = -1;
        switch (call) {
        case P_OPEN: r = h = _open(path.c_str(), _O_RDONLY); break;
        case P_CREATE: r = h = _creat(path.c_str(), 0); break;
        case P_FIND: r = findfirst(path.c_str(), &ff, FA_DIREC); break;
        case P_RENAME_FROM: r = rtl::rename(path.c_str(), "NEW.TXT"); break;
        case P_RENAME_TO: r = rtl::rename("A.TXT", path.c_str()); break;
        default: return -1;
        }
        if (h >= 0) _close(h);
        return r < 0 ? _doserrno : 0;
    }
    farptr p = TESTSTR(path, 1);
    dosret r{};
    switch (call) {
    case P_OPEN:
    case P_CREATE:
        r = call == P_OPEN ? DOS_OPEN(p, 0) : DOS_CREATE(p, 0);
        if (!r.cf) DOS_CLOSE(r.ax);
        break;
    case P_DELETE: r = DOS_DELETE(p); break;
    case P_FIND:
        DOS_SETDTA(TESTSTR("", 3));
        r = DOS_FINDFIRST(p, FA_DIREC);
        break;
    case P_RENAME_FROM: r = DOS_RENAME(p, TESTSTR("NEW.TXT", 4)); break;
    case P_RENAME_TO: r = DOS_RENAME(TESTSTR("A.TXT", 4), p); break;
    case P_CHDIR: r = DOS_CHDIR(p); break;
    }
    return r.cf ? r.ax : 0;
}
