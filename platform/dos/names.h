// DOS's rules for names, wildcards, time stamps and error codes, apart from any directory.
#pragma once
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The DOS form of a host name ("tonea.add" -> "TONEA.ADD", "a b.txt" -> "A B.TXT"), or "" when
// it is no DOS name, or one DOS would read as another ("a .txt"); a device's name is none, since
// DOS takes it for the device.
std::string DOSNAME_OF(std::string_view hostname);

// The longest DOS name: 8 characters, a dot and 3.
constexpr size_t DOSNAME_MAX = 12;

// A name as a program gives it, in DOS's form: upper case, the name cut to 8 characters and the
// extension to 3 as DOS cuts them, the spaces that pad either dropped ("A .TXT ", "A.TXT"); a
// space after the name's first character stands in it ("A B.TXT"). "" when it holds a character
// no DOS name may hold, begins with a space or has one in its extension. With `pattern`, the
// wildcards ? and * may stand in it.
std::string DOS_COMPONENT(const std::string &s, bool pattern);

// A name's part before its dot: "CON.TXT" -> "CON".
std::string DOS_BASE(const std::string &dosname);

// DOS's character devices. CON is the keyboard and the screen, NUL reads as empty and takes
// every write, CLOCK$ is the clock; AUX, PRN, COM1-COM4 and LPT1-LPT3 are ports this PC does not
// have.
enum dosdevice : uint8_t { DEV_NONE, DEV_CON, DEV_NUL, DEV_CLOCK, DEV_ABSENT };

// The device a name in DOS form stands for, in every directory and whatever its extension
// ("NUL", "CON.TXT"); DEV_NONE for the name of a file.
dosdevice DOS_DEVICE(std::string_view dosname);

// DOS's wildcard rule: ? matches any character (or none at the end of the name or extension),
// * the rest of the name or of the extension; the two are matched separately.
bool DOS_MATCH(const std::string &pattern, const std::string &dosname);
// The 11 characters of a name in a directory entry: name and extension, padded with blanks,
// each * spread into ?s to the end of its field. "." and ".." stand in the name's field, as in
// a subdirectory's first two entries. Of two DOS names, the forms differ as the names do.
using dosfcb = std::array<char, 11>;
dosfcb DOS_FCB(std::string_view name);
// A pattern made ready to be matched against many names' forms: its form, and the characters of
// it that a name must have (its ?s fix none), 8 and 4 at a time (the second from the 8th on).
struct dospattern {
    uint64_t low, lowfixed;
    uint32_t high, highfixed;
};
dospattern DOS_PATTERN(std::string_view pattern);
// DOS_MATCH on a pattern so made and the form of a name, 11 characters at `fcb`.
bool DOS_FCBMATCH(const dospattern &pattern, const char *fcb);
// Whether a host name is a DOS name, as DOSNAME_OF tells, its DOS name's form into `fcb`: with no
// allocation, as each name of a directory is read.
bool DOS_HOSTFCB(std::string_view hostname, dosfcb &fcb);

// The errno a host operation gives when the critical-error handler failed the call.
constexpr int EFAIL24 = ECANCELED;

// The errno of a change to a directory the user may not change: to DOS a write-protected disk,
// which the user can mend and retry; to the user, permission denied. No host call gives it.
constexpr int EDIRDENIED = -EACCES;

// The DOS error code for a host error.
uint16_t DOS_ERROR_OF(int err);

// DOS's packed time and date of a host time, in local time, clamped to 1980..2107.
struct dosstamp {
    uint16_t time, date;
};
dosstamp DOS_STAMP(time_t t);

// The host time of DOS's packed time and date, read as local time.
time_t HOST_TIME(uint16_t time, uint16_t date);

// A letter in upper case as DOS folds it: a to z only.
char DOS_UPPER(char c);
