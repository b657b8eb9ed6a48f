/*
 * Makes one DOS transfer per call, turning a set carry into FARFAIL with both error variables
 * filled.
 */
#include "copyeng/farread.h"

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

namespace {

uint16_t FAILED(int error) {
    errno = error;
    _doserrno = error;
    return FARFAIL;
}

} // namespace

uint16_t _FARREAD(uint16_t HANDLE, farptr BUF, uint16_t LEN) {
    dosret r = DOS_READ(HANDLE, BUF, LEN);
    return r.cf ? FAILED(r.ax) : r.ax;
}

// With LEN 0 the test 0 < 0 is false, so the cut succeeds and returns 0.
uint16_t _FARWRITE(uint16_t HANDLE, farptr BUF, uint16_t LEN) {
    dosret r = DOS_WRITE(HANDLE, BUF, LEN);
    if (r.cf) return FAILED(r.ax);
    return r.ax < LEN ? FAILED(-1) : LEN;
}
