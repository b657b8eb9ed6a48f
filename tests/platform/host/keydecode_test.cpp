// Terminal bytes as the keys DOS reads: the sequences terminals send, typed characters, and
// what is left when a sequence stops short.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <thread>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "platform/bios/keyboard.h"
#include "platform/host/cp437.h"
#include "platform/host/keydecode.h"
#include "platform/host/keysource.h"

namespace {

// The GETKEY codes of the DOS bytes a decoder gives.
std::vector<int> CODES(const std::string &bytes) {
    std::vector<int> codes;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] != '\0')
            codes.push_back(uint8_t(bytes[i]));
        else if (++i < bytes.size())
            codes.push_back(256 + uint8_t(bytes[i]));
        else
            codes.push_back(-1); // a lone announcement of an extended key: a fault
    }
    return codes;
}

std::vector<int> DECODE(const std::string &terminal, bool timeout = false) {
    keydecoder d;
    std::string keys;
    KEYDECODE_FEED(d, reinterpret_cast<const uint8_t *>(terminal.data()), terminal.size(), keys);
    if (timeout) KEYDECODE_TIMEOUT(d, keys);
    return CODES(keys);
}

TEST(KeyDecode, TerminalSequencesBecomeTheKeysOfThePc) {
    struct {
        const char *bytes;
        std::vector<int> codes;
    } cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {328, 336, 333, 331}}, // application cursor keys
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {327, 335, 327, 335, 327, 335}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {338, 339, 329, 337}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {315, 316, 317, 318}},
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {315, 316, 317, 318, 319}},
        {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {320, 321, 322, 323, 324}},
        {"\x1b[23~\x1b[24~", {389, 390}},                // F11 and F12
        {"\x1b[10~\x1b[16~\x1b[22~\x1b[25~\x1b[0~", {}}, // the gaps between the keys
        // The Linux console's F1 to F5.
        {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {315, 316, 317, 318, 319}},
        {"\x1b[Z", {271}},                                    // Shift-Tab
        {"\x1b[1;5A\x1b[3;2~", {328, 339}},                   // with modifiers: the key itself
        {"\x1bOM", {13}},                                     // the keypad's Enter
        {"\r\x03\x1a\x7f", {13, 3, 26, 8}},                   // Enter, Ctrl-C, Ctrl-Z, Backspace
        {"\x1b[200~\x1b[I\x1b[99x", {}},                      // sequences of no key are dropped
        {"\x1b[?1;2c\x1b[>0;95;0cq", {'q'}},                  // the terminal's reports, whole
        {"\x1b[1\x1bOA", {328}},                              // Esc cuts a sequence short
        {"\x1b[\r", {13}},                                    // so does any control byte
        {"\xc3\xa9\xc3\x84\xe2\x95\x94", {0x82, 0x8E, 0xC9}}, // é, Ä and ╔ in code page 437
        {"\xe2\x82\xac\xff\x80z", {'z'}}, // € has no byte; broken UTF-8 is dropped
        {"\x1b\x1b[A", {27, 328}},        // Esc, then Up
        {"\x1bx", {27, 'x'}},
    };
    for (const auto &t : cases) EXPECT_EQ(DECODE(t.bytes), t.codes) << t.bytes;
    EXPECT_EQ(DECODE(std::string("a\0b", 3)), (std::vector<int>{'a', 256 + 3, 'b'}))
        << "a typed NUL is Ctrl-@, never a bare 0 that would swallow the next key";
    EXPECT_EQ(DECODE("\x1b[" + std::string(100, '1') + "Aq"), std::vector<int>{'q'})
        << "an overlong sequence is swallowed whole";
    EXPECT_EQ(DECODE("\x1b[" + std::string(100, '1') + "~q"), std::vector<int>{'q'})
        << "up to its final byte, the last of the range too";
}

TEST(KeyDecode, ALoneEscIsTheEscKeyOnlyWhenNothingFollowsInTime) {
    EXPECT_EQ(DECODE("\x1b"), std::vector<int>{});
    EXPECT_EQ(DECODE("\x1b", true), std::vector<int>{27});
    EXPECT_EQ(DECODE("\x1b[", true), std::vector<int>{}) << "half a sequence is no key";
    EXPECT_EQ(DECODE("\xc3", true), std::vector<int>{});
}

// Code page 437 as a PC shows it, 16 bytes a row; 00h blank, FFh a no-break space.
const char *const CP437[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The whole table: each byte's glyph, shown as the program writes text (the menu, --list) and
// typed back as a key. A glyph of the control range, or 7Fh, types no key: it would act as Esc
// or Enter.
TEST(KeyDecode, EveryCodePage437ByteHasItsGlyphAndAGlyphTypesItsByteBack) {
    std::string before = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    std::string all, shown;
    for (int b = 0; b < 256; b++) all += char(b);
    for (const char *row : CP437) shown += row;
    EXPECT_EQ(CP437_TEXT(all), shown);
    mbstate_t st{};
    size_t at = 0;
    for (int b = 0; b < 256; b++) {
        wchar_t glyph = 0;
        size_t n = mbrtowc(&glyph, shown.data() + at, shown.size() - at, &st);
        ASSERT_LE(n, 4u) << b;
        std::string typed = shown.substr(at, n);
        at += n;
        EXPECT_EQ(CP437_GLYPH(uint8_t(b)), char32_t(glyph)) << b;
        int back = b == 0 ? 0x20 : b; // the blank of 00h is the space's
        EXPECT_EQ(CP437_BYTE(char32_t(glyph)), back) << b;
        std::vector<int> key;
        if (back >= 0x20 && back != 0x7F) key = {back};
        EXPECT_EQ(DECODE(typed), key) << b << " typed as " << typed;
    }
    EXPECT_EQ(at, shown.size());
    setlocale(LC_ALL, before.c_str());
}

TEST(KeyDecode, KeysFromATerminalReachGetkeyAndALoneEscComesWithinItsDelay) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    KEYBOARD_FROM_TERMINAL(p[0]);
    ASSERT_EQ(write(p[1], "\x1b[Bq\x1b", 5), 5);
    EXPECT_EQ(GETKEY(), 336);
    EXPECT_EQ(GETKEY(), 'q');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GETKEY(), 27) << "the writer is still there: only the delay ends the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    close(p[1]);
    EXPECT_EQ(GETKEY(), 27) << "after the end of input, Esc";
    close(p[0]);
    KEYBOARD_FROM_BYTES("");
}

// ESCDELAY holds an Esc back for the rest of its sequence, up to the most it may set; past that
// it counts as unset, and the rest, half a second late, no longer belongs to the Esc.
TEST(KeyDecode, EscdelaySetsHowLongAnEscWaitsForTheRestOfItsSequence) {
    struct {
        const char *delay;
        int first;
    } cases[] = {{"10000", 336}, {"10001", 27}};
    for (const auto &k : cases) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        setenv("ESCDELAY", k.delay, 1);
        KEYBOARD_FROM_TERMINAL(p[0]);
        ASSERT_EQ(write(p[1], "\x1b", 1), 1);
        std::thread rest([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(write(p[1], "[B", 2), 2);
        });
        EXPECT_EQ(GETKEY(), k.first) << "ESCDELAY=" << k.delay;
        rest.join();
        unsetenv("ESCDELAY");
        close(p[1]);
        close(p[0]);
    }
    KEYBOARD_FROM_BYTES("");
}

// Over a slow link a key's sequence comes in parts. Each poll of the keyboard waits the Esc
// delay at most, so that two polls with nothing between them have waited it out.
TEST(KeyDecode, ASequenceInPartsIsOneKeyAndOneThatNeverEndsIsNone) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    auto put = [&](const std::string &bytes) {
        ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    };
    KEYBOARD_FROM_TERMINAL(p[0]);
    put("\x1b");
    auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(GETKEY(), 27);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(25))
        << "a lone Esc is known after its delay, not before";

    struct {
        std::vector<std::string> parts;
        int code;
    } cases[] = {
        {{"\x1b[", "B"}, 336},   {{"\x1bO", "A"}, 328},
        {{"\x1b[1", "5~"}, 319}, {{"\x1b", "[", "B"}, 336}, // the sequence's wait begins at its [
        {{"\x1b", "[D"}, 27},                               // a lone Esc, then keys of their own
    };
    for (const auto &t : cases) {
        const std::string &first = t.parts.front();
        for (size_t i = 0; i + 1 < t.parts.size(); i++) {
            put(t.parts[i]);
            EXPECT_FALSE(BIOS_KEYSTATUS()) << first << ": read, but no key yet";
        }
        bool lone = t.parts.size() == 2 && first == "\x1b";
        EXPECT_EQ(BIOS_KEYSTATUS(), lone) << first << ": the Esc delay has passed";
        put(t.parts.back());
        EXPECT_EQ(GETKEY(), t.code) << first << " then " << t.parts.back();
    }
    EXPECT_EQ(GETKEY(), '[');
    EXPECT_EQ(GETKEY(), 'D');

    // Given up a second after it began, however its bytes go on, a sequence leaves no key; what
    // comes later is keys.
    put("\x1b[1");
    EXPECT_FALSE(BIOS_KEYSTATUS());
    auto read = std::chrono::steady_clock::now();
    auto poll_until = [&](int ms) {
        while (std::chrono::steady_clock::now() - read < std::chrono::milliseconds(ms))
            EXPECT_FALSE(BIOS_KEYSTATUS());
    };
    poll_until(600);
    put(";");
    poll_until(1100);
    put("qz");
    EXPECT_EQ(GETKEY(), 'q') << "no longer the final byte of the sequence";
    EXPECT_EQ(GETKEY(), 'z');
    close(p[1]);
    close(p[0]);
    KEYBOARD_FROM_BYTES("");
}

} // namespace
