// The DOS error codes a program reads in AX, and which the host's errors become: the codes as
// DOS documents them, written out here on their own.
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/names.h"

namespace {

TEST(DosErrors, EachCodeHasItsDosNumber) {
    struct {
        uint16_t code, number;
    } codes[] = {
        {DOSERR_BADFUNCTION, 1},    {DOSERR_NOFILE, 2},       {DOSERR_NOPATH, 3},
        {DOSERR_NOHANDLES, 4},      {DOSERR_ACCESS, 5},       {DOSERR_BADHANDLE, 6},
        {DOSERR_ARENA, 7},          {DOSERR_NOMEMORY, 8},     {DOSERR_BADBLOCK, 9},
        {DOSERR_BADACCESS, 12},     {DOSERR_BADDRIVE, 15},    {DOSERR_CURRENTDIR, 16},
        {DOSERR_NOTSAMEDEVICE, 17}, {DOSERR_NOMOREFILES, 18}, {DOSERR_WRITEPROTECT, 19},
        {DOSERR_NOTREADY, 21},      {DOSERR_WRITEFAULT, 29},  {DOSERR_READFAULT, 30},
        {DOSERR_GENERAL, 31},       {DOSERR_SHARING, 32},     {DOSERR_DISKFULL, 39},
        {DOSERR_EXISTS, 80},        {DOSERR_FAIL24, 83},
    };
    for (const auto &c : codes) EXPECT_EQ(c.code, c.number);
}

TEST(DosErrors, EachHostErrorBecomesItsDosCode) {
    struct {
        int err;
        uint16_t number;
    } errors[] = {
        {ENOENT, 2},
        {ELOOP, 2},
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EBADF, 6},
        {ENOMEM, 8},
        {EEXIST, 80},
        {EROFS, 19},
        {EDIRDENIED, 19},
        {ENOMEDIUM, 21},
        {ENXIO, 21},
        {ENODEV, 21},
        {ETIMEDOUT, 21},
        {ESTALE, 21},
        {EHOSTDOWN, 21},
        {EIO, 31},
        {EFAIL24, 83},
        // Refusals of every other kind are a denied access.
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {ENOSPC, 5},
        {EBUSY, 5},
    };
    for (const auto &e : errors) EXPECT_EQ(DOS_ERROR_OF(e.err), e.number) << e.err;
}

} // namespace
