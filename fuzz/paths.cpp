// DOS paths, wildcard patterns and host names of any bytes: a path resolves to a directory
// inside its own drive or to DOS's error, a host name is an 8.3 name or none, and the wildcards
// match every name they must.
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/names.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int DRIVE_C = 2, DRIVE_D = 3, DRIVE_E = 4; // E: is not mapped

// C: holds files and directories in host names of mixed case, one that is no DOS name, a file
// where a directory might be expected, and D:'s root, so that a path leaving D:'s root upwards
// would land in C:.
const tempdir &TREE() {
    static const tempdir c;
    return c;
}

void LAYOUT() {
    const tempdir &c = TREE();
    c.write("root.txt", "");
    c.mkdir("Sub/deep");
    c.write("Sub/SUB.txt", "");
    c.write("Sub/deep/DEEP.TXT", "");
    c.mkdir("long directory name");
    c.write("long directory name/X.TXT", "");
    c.write("FILE.DIR", "");
    c.mkdir("drived/other");
    c.write("drived/D.TXT", "");
    BOOT_FOR_TEST(c.path);
    DRIVE_MAP(DRIVE_D, c.at("drived"));
}

std::vector<std::string> SPLIT(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && s[i] != sep) continue;
        parts.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

// DOS's 8.3 form: 1 to 8 name characters, then maybe a dot and 1 to 3 more, no lower case; a
// space may stand inside the name, after its first character and before its last.
bool VALID83(const std::string &name) {
    auto namechars = [](const std::string &s, size_t max, bool spaces) {
        if (s.empty() || s.size() > max || s.front() == ' ' || s.back() == ' ') return false;
        for (char c : s)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (spaces && c == ' ') ||
                  (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c))))
                return false;
        return true;
    };
    size_t dot = name.find('.');
    if (dot == std::string::npos) return namechars(name, 8, true);
    return namechars(name.substr(0, dot), 8, true) && namechars(name.substr(dot + 1), 3, false);
}

// Each drive with a current directory of its own, and one of them current.
void PLACE(FuzzedDataProvider &in) {
    static const char *const cdirs[] = {"", "SUB", "SUB\\DEEP"};
    static const char *const ddirs[] = {"", "OTHER"};
    SET_DRIVE_CWD(DRIVE_C, cdirs[in.ConsumeIntegralInRange<size_t>(0, 2)]);
    SET_DRIVE_CWD(DRIVE_D, ddirs[in.ConsumeIntegralInRange<size_t>(0, 1)]);
    SET_CURRENT_DRIVE(DRIVE_C + in.ConsumeIntegralInRange(0, DRIVE_E - DRIVE_C));
}

// What a resolved path gives: a directory of the drive below its root, named in DOS's form,
// and a last name in DOS's form.
void REQUIRE_INSIDE(const char *path, bool pattern, const dospath &out) {
    bool lettered = std::strlen(path) >= 2 && path[1] == ':';
    int drive = lettered ? (path[0] & ~0x20) - 'A' : CURRENT_DRIVE();
    REQUIRE(out.drive == drive, "a path names its own drive or the current one");
    REQUIRE(DRIVE_MAPPED(out.drive), "a path resolves on a mapped drive");
    const std::string &root = DRIVE_ROOT(out.drive);
    REQUIRE(out.host.shown.starts_with(root), "the directory lies under the drive's root");
    std::string below = out.host.shown.substr(root.size());
    std::vector<std::string> hosts, doses;
    if (!below.empty()) {
        REQUIRE(below[0] == '/', "the directory lies under the drive's root");
        hosts = SPLIT(below.substr(1), '/');
    }
    if (!out.dir.empty()) doses = SPLIT(out.dir, '\\');
    REQUIRE(hosts.size() == doses.size(), "the DOS and the host directory have the same depth");
    for (size_t i = 0; i < hosts.size(); i++)
        REQUIRE(DOSNAME_OF(hosts[i]) == doses[i], "each directory is a host entry DOS sees");
    struct stat st {};
    REQUIRE(stat(out.host.shown.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "it is a directory");
    REQUIRE(out.name.empty() || DOS_COMPONENT(out.name, pattern) == out.name,
            "the last name is in DOS's form");
}

void RESOLVE(FuzzedDataProvider &in) {
    PLACE(in);
    lastname last = in.PickValueInArray({LAST_NAME, LAST_PATTERN, LAST_FILE});
    bool pattern = last == LAST_PATTERN;
    std::string path = in.ConsumeRandomLengthString(160);
    dospath out;
    uint16_t err = DOS_RESOLVE(path.c_str(), last, out);
    REQUIRE(err == 0 || err == DOSERR_NOFILE || err == DOSERR_NOPATH,
            "a path resolves, or gives file or path not found");
    REQUIRE(err != DOSERR_NOFILE || last == LAST_FILE, "only a file's name is no file");
    if (err == 0) REQUIRE_INSIDE(path.c_str(), pattern, out);
}

void NAMES(FuzzedDataProvider &in) {
    std::string host = in.ConsumeRandomLengthString(16);
    std::string pattern = in.ConsumeRandomLengthString(16);
    DOS_MATCH(pattern, host);
    DOS_COMPONENT(pattern, true);
    std::string dos = DOSNAME_OF(host);
    std::string read = DOS_COMPONENT(host, false);
    REQUIRE(dos == (read.size() == host.size() && !DOS_DEVICE(read) ? read : ""),
            "a host name is seen when DOS reads it as itself, and no device");
    if (dos.empty()) return;
    REQUIRE(VALID83(dos), "a host name's DOS form is an upper-case 8.3 name");
    dosfcb entry;
    REQUIRE(DOS_HOSTFCB(host, entry) && entry == DOS_FCB(dos),
            "a directory's name is kept as the entry of its DOS name");
    REQUIRE(DOSNAME_OF(dos) == dos, "a DOS name is its own DOS form");
    REQUIRE(DOS_COMPONENT(dos, false) == dos, "a DOS name is taken as it is");
    REQUIRE(DOS_MATCH("*.*", dos), "*.* matches every name");
    REQUIRE(DOS_MATCH("????????.???", dos), "all ?s match every name");
    REQUIRE(DOS_MATCH(dos, dos), "a name matches itself");
    DOS_MATCH(pattern, dos);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    LAYOUT();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    NAMES(in);
    RESOLVE(in);
    return 0;
}
