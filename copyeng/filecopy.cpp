#include "copyeng/filecopy.h"

#include <cerrno>
#include <cstdint>

#include "copyeng/farread.h"
#include "platform/rtl/alloc.h"
#include "platform/rtl/io.h"
#include "platform/rtl/rtl.h"

namespace {

int16_t SRCHANDLE;
int16_t DESTHANDLE;
farptr BUFFER;

// Not 64 KB: a full buffer's count must not read as FARFAIL.
constexpr uint16_t BUFFERSIZE = 0xFE00;

} // namespace

int __CLEANUP() {
    _close(SRCHANDLE);
    int closed = _close(DESTHANDLE);
    free(BUFFER);
    return closed;
}

int FILECOPY(const char *sourcename, const char *destname) {
    struct ftime ft;
    SRCHANDLE = int16_t(_open(sourcename, _O_RDONLY));
    if (SRCHANDLE == -1) return -1;
    if (getftime(SRCHANDLE, &ft) != 0) {
        _close(SRCHANDLE);
        return -1;
    }
    // The buffer before the destination: without one, an existing destination stays as it was
    // instead of being emptied for nothing.
    BUFFER = farmalloc(BUFFERSIZE);
    if (FP_ISNULL(BUFFER)) {
        _close(SRCHANDLE);
        return -1;
    }
    // Made as a copy of the source: no one reads the copy whom the source keeps out.
    DESTHANDLE = int16_t(_creatcopy(destname, 0, SRCHANDLE));
    if (DESTHANDLE == -1) {
        _close(SRCHANDLE);
        free(BUFFER);
        return -1;
    }
    // Only a read of 0 bytes ends the copy; its write of 0 bytes leaves the length where it is.
    uint16_t BytesRead;
    do {
        BytesRead = _FARREAD(SRCHANDLE, BUFFER, BUFFERSIZE);
        if (BytesRead == FARFAIL || _FARWRITE(DESTHANDLE, BUFFER, BytesRead) == FARFAIL) {
            // The transfer's error is the one to tell, whatever the close meets after it.
            int err = errno, doserr = _doserrno;
            __CLEANUP();
            errno = err;
            _doserrno = doserr;
            return -1;
        }
    } while (BytesRead != 0);
    setftime(DESTHANDLE, &ft);
    // The close puts the copy on the disk: a copy that did not get there is a failed one.
    return __CLEANUP();
}
