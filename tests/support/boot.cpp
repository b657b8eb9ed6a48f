#include "tests/support/boot.h"

#include "platform/bios/keyboard.h"
#include "platform/host/loader.h"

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
