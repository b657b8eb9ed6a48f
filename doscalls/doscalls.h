// DOSCALLS: small DOS and BIOS services, one call a job. The library keeps no state between
// calls, shows nothing, and reports failure only through its results.
#pragma once
#include <cstdint>

#include "platform/machine/memory.h"

// Paths and directories. Paths are written as a drive letter, a colon, a backslash and the
// directory's names from the root, without a trailing backslash: C:\ or C:\DEMO\MUSIC.
uint16_t CURRENTPATH(farptr STRING);     // the current drive and directory; gives the length
uint16_t LOADPATH(farptr STRING);        // the directory the program was loaded from
uint16_t CHANGEDIRECTORY(farptr STRING); // 1, or 0 when DOS refuses

// Files.
uint16_t IFEXISTS(farptr FNAME); // 1 when the file can be opened for reading
uint16_t MDELETE(farptr FNAME);  // 1 when the file was deleted

// Keys: an ASCII code, or 256 plus the scan code for an extended key.
uint16_t GETKEY();

// The allocation hooks the application gives the library: a block of at least `siz` bytes at
// offset 4 of its segment, or null; and giving such a block back.
farptr MEMALLOC(int32_t siz);
void MEMFREE(farptr memory);

// Handle files with 32-bit sizes, whole-file loading, DOS memory blocks and a file search.
// 32-bit arguments come as two words, low word first; a far pointer as two words is offset
// first. Failure gives 0 or null, and -1 from FFREE; DOS's error codes are not passed on.

// The two views of a far pointer: its words as it lies in memory, and the whole 32-bit value.
struct SEG_OFF {
    uint16_t POFF;
    uint16_t PSEG;
};
union FARPTR {
    uint32_t DPTR;
    SEG_OFF XPTR;
};
static_assert(sizeof(FARPTR) == 4);

// A handle open for reading and writing, the file's size stored at RSIZE unless that is null,
// the position at the start. A low byte of FTYPE of 0 creates the file, or empties it; any
// other opens an existing one.
uint16_t MFOPEN(farptr FNAME, farptr RSIZE, uint16_t FTYPE);
uint16_t MFCLOSE(uint16_t FHAND);
// The position, after MFSEEK the new one counted from the start; 0 also on failure.
uint32_t MFPOS(uint16_t FHAND);
uint32_t MFSEEK(uint16_t FHAND, uint16_t FPOSL, uint16_t FPOSH);
// 1 when every byte of the count moved. The buffer's offset plus the first chunk of 32768
// bytes (or of the whole count, when smaller) must stay within its segment. A count of 0
// reads nothing, or, writing, cuts or extends the file to the current position.
uint16_t MFREAD(farptr READADR, uint16_t SIZEL, uint16_t SIZEH, uint16_t FHAND);
uint16_t MFWRITE(farptr WADR, uint16_t SIZEL, uint16_t SIZEH, uint16_t FHAND);

// A whole file in a block from MEMALLOC, which the caller gives back with MEMFREE; null when
// the file cannot be opened or the hook gives no block (an empty file gets none). The size is
// stored at RSIZE when its offset is not 0.
farptr FLOAD(farptr FNAME, farptr RSIZE);
// As FLOAD, in a block 16 bytes larger, with the contents from the block's first paragraph
// boundary on; the word at SEGRET receives that boundary's segment.
farptr FLOADPARA(farptr FNAME, farptr RSIZE, farptr SEGRET);

// A DOS memory block of at least the count's bytes, at offset 0; null for a count that is
// negative or of 1,048,560 or more, or when DOS has no room.
farptr FMALLOC(uint16_t SIZEL, uint16_t SIZEH);
int16_t FFREE(uint16_t FREEL, uint16_t FREEH); // -1 when FREEH is no block's segment

// 1 when DOS finds a normal file for SPEC, or, with SPEC null, the next of the last search.
// The 13 bytes of the name DOS reports go to DEST either way. The search runs in the DTA at
// offset 80h of the program segment prefix, which stays the disk transfer address.
uint16_t FINDFILE(farptr SPEC, farptr DEST);

// Strings and memory on far pointers, a byte at a time from the lowest address up. No pointer
// is tested for null, and offsets stay within each pointer's segment: what a routine handles
// must lie within one segment, and a DEST must have room for what is written.
void FARCOP(farptr DEST, farptr FROM); // with the terminator
void FARCAT(farptr DEST, farptr FROM); // FROM copied from DEST's terminator on
uint16_t FARLEN(farptr STRING);        // the bytes before the terminator, at most 65534
void UCASE(farptr STRING);             // a to z to A to Z, in place; all other bytes stay
// STR1's byte minus STR2's at the first that differ, both unsigned, over STR2 and its
// terminator; 0 when the strings are equal. Case counts.
int16_t FARCOMPARE(farptr STR1, farptr STR2);
// MLEN bytes, one at a time upward: with DEST above FROM and overlapping it, the first
// DEST - FROM bytes of FROM repeat through DEST.
void FARMOV(farptr DEST, farptr FROM, uint16_t MLEN);

// The text screen at B800h, 80 by 25 cells, columns and rows from 0; attributes as background
// x 16 + foreground, the low byte of COLOR. TPRINT and TCOLOR leave the cursor where it is.

// A field of LN cells from column XLOC of row YLOC: STRING, then blanks to the field's end, all
// in COLOR. LN 0 makes the field the string and one blank. A STRING whose offset is 0 is none:
// then LN 0 writes nothing and any other LN blanks. What lies outside the screen is cut off;
// cells left of column 0 take the string's first characters with them.
void TPRINT(int16_t XLOC, int16_t YLOC, int16_t LN, farptr STRING, uint16_t COLOR);
// The attributes of LEN cells from column XLOC of row YLOC on, a run that reaches a row's end
// going on at the start of the next; their characters stay. A run stops at the screen's end.
void TCOLOR(uint16_t XLOC, uint16_t YLOC, uint16_t LEN, uint16_t COLOR);
// The cursor to column XLOC, row YLOC (the low bytes, untested): outside the screen it is not
// shown.
void TEXTCURSOR(uint16_t XLOC, uint16_t YLOC);
// STRING through the BIOS teletype at the cursor, which moves on; a line feed also returns the
// carriage. No line end is added.
void WRITELN(farptr STRING);

// 1 when a key waits, which the next GETKEY reads; 0 when none does.
uint16_t KEYSTAT();

// The mouse, through its driver (interrupt 33h), in the text screen's cells: columns and rows
// from 1, as gotoxy counts them. MOUSEINIT: 1 when a driver answers its reset, which leaves the
// pointer hidden and the counts at 0; 0 when there is none, and the others then give 0.
uint16_t MOUSEINIT();
// The left button's presses since the last call, and the cell of the last one.
uint16_t MOUSECLICKS(int16_t *COL, int16_t *ROW);
// The wheel's notches since the last call, towards the user positive.
int16_t MOUSEWHEEL();
// Waits, the screen shown, until a key waits (1: GETKEY reads it) or the mouse did something
// (0), without keeping the machine busy.
uint16_t WAITINPUT();

// The timer interrupt, 08h: the far address its vector holds; and a new handler there together
// with channel 0's divisor, interrupts disabled in between and enabled after, whatever they
// were before. The handler is called about 1,193,182 / DIVISOR times a second, DIVISOR 0
// standing for 65536 (about 18.2, the BIOS's rate), beside the program as an interrupt comes:
// it may use memory and the string, screen and timer services, not the keyboard or DOS. The
// old vector with DIVISOR 0 puts the BIOS's timer back; once that returns, the handler has run
// for the last time.
farptr GETTIMERINTERRUPTVECTOR();
void SETTIMERINTERRUPTVECTOR(uint16_t ADDRESSL, uint16_t ADDRESSH, uint16_t DIVISOR);
