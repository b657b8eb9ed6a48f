// What the host would let a program change, asked before the change is made, so that a program
// can tell beforehand what a change would meet.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/listing.h"

dospermit DOS_PERMITS(farptr name, uint8_t needs) {
    DOS_FUNCTION(0); // no DOS function's
    dospermit out{REFUSED_NONE, ""};
    dospath dp;
    if (DOS_RESOLVE(FARSTR(name).c_str(), LAST_NAME, dp) != 0 || dp.name.empty()) return out;
    // The host name DOS sees under it, else the DOS name, which a new file takes.
    hostentry e;
    std::string host = HOST_LOOKUP(dp.host, dp.name, e) ? e.host : dp.name;
    uid_t owner = 0;
    long r = HOST_CALL(true, dp.drive, HOST_JOIN(dp.host.shown, host),
                       [&]() -> long { return HOSTFILE_PERMITS(dp.host, host, needs, owner); });
    if (r >= 0) return out;
    switch (errno) {
    case EPERM: out.why = REFUSED_IMMUTABLE; break;
    case EBUSY: out.why = REFUSED_MOUNTED; break;
    case ELOOP: out.why = REFUSED_LINK; break;
    case EFAIL24: out.why = REFUSED_FAILED; break;
    case EACCES:
        if (owner != geteuid()) {
            out.why = REFUSED_OWNER;
            std::snprintf(out.owner, sizeof out.owner, "%s", HOSTFILE_USERNAME(owner).c_str());
            break;
        }
        [[fallthrough]];
    default: out.why = REFUSED_DENIED; break;
    }
    return out;
}
