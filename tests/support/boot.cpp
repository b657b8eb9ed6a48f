#include "tests/support/boot.h"

#include <cstring>
#include <gtest/gtest.h>

#include "doscalls/doscalls.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "setup/setzt.h"

void BOOT_FOR_TEST(const std::string &cdir, const std::string &keys) {
    bootinfo boot;
    boot.progdir = cdir;
    boot.progname = "INSTALL.EXE";
    boot.startdir = cdir;
    MACHINE_BOOT(boot);
    KEYBOARD_FROM_BYTES(keys);
}

farptr TESTSTR(const std::string &s, int slot) {
    // Scratch far memory between the end of conventional memory and the screen, where no DOS
    // block the test allocates can reach.
    farptr p = MK_FP(uint16_t(MEMTOP_SEG + slot * 0x100), 0);
    FARSTRCPY(p, s);
    return p;
}

int RUN_SETUP(std::string &out) {
    std::memset(MD, 0, sizeof MD);
    testing::internal::CaptureStdout();
    int status = MACHINE_RUN(MAIN);
    out = testing::internal::GetCapturedStdout();
    return status;
}

std::string CURRENT_DIR() {
    farptr buf = TESTSTR("", 7);
    CURRENTPATH(buf);
    return FARSTR(buf);
}
