// The terminal's mouse reports taken apart from its keys: every button and modifier of the SGR
// form, the older form while reports are asked for, reports that come in pieces, and malformed
// ones, which are dropped without a byte of them becoming a key.
#include <gtest/gtest.h>

#include "platform/host/keydecode.h"

namespace {

struct decoded {
    std::string keys;
    std::string mice; // each event as "act button notches col,row;"
};

std::string SHOWN(const mouseevent &e) {
    const char *acts[] = {"press", "release", "move", "wheel"};
    return std::string(acts[e.act]) + " " + std::to_string(e.button) + " " +
           std::to_string(e.notches) + " " + std::to_string(e.col) + "," + std::to_string(e.row) +
           ";";
}

// The terminal's bytes fed `piece` bytes at a time.
decoded DECODE(const std::string &bytes, bool mouse = true, size_t piece = 1000) {
    keydecoder d;
    d.mouse = mouse;
    decoded out;
    for (size_t i = 0; i < bytes.size(); i += piece) {
        std::string part = bytes.substr(i, piece);
        KEYDECODE_FEED(d, reinterpret_cast<const uint8_t *>(part.data()), part.size(), out.keys);
    }
    for (const mouseevent &e : d.mice) out.mice += SHOWN(e);
    return out;
}

// The button codes of the SGR form: the low bits name the button (left, middle, right), 4, 8
// and 16 are Shift, Meta and Control, 32 a move with the button held, 64 the wheel, 128 the
// buttons past the wheel's.
TEST(MouseDecode, EveryButtonAndModifierOfTheSgrForm) {
    struct {
        const char *report, *event;
    } cases[] = {
        {"\x1b[<0;1;1M", "press 0 0 0,0;"},
        {"\x1b[<0;1;1m", "release 0 0 0,0;"},
        {"\x1b[<1;10;5M", "press 2 0 9,4;"}, // the middle button is the driver's third
        {"\x1b[<1;10;5m", "release 2 0 9,4;"},
        {"\x1b[<2;80;25M", "press 1 0 79,24;"},
        {"\x1b[<2;80;25m", "release 1 0 79,24;"},
        {"\x1b[<4;3;4M", "press 0 0 2,3;"},    // Shift
        {"\x1b[<8;3;4M", "press 0 0 2,3;"},    // Meta
        {"\x1b[<16;3;4M", "press 0 0 2,3;"},   // Control
        {"\x1b[<30;3;4m", "release 1 0 2,3;"}, // all three on the right button
        {"\x1b[<32;7;8M", "move 0 0 6,7;"},    // dragged with the left button held
        {"\x1b[<34;7;8M", "move 1 0 6,7;"},
        {"\x1b[<35;7;8M", "move 3 0 6,7;"},       // moved with none held
        {"\x1b[<64;40;12M", "wheel 0 -1 39,11;"}, // away from the user
        {"\x1b[<65;40;12M", "wheel 0 1 39,11;"},
        {"\x1b[<81;40;12M", "wheel 0 1 39,11;"}, // with Control
        {"\x1b[<66;40;12M", ""},                 // the wheel turned sideways
        {"\x1b[<67;40;12M", ""},
        {"\x1b[<64;40;12m", ""}, // no wheel lets go
        {"\x1b[<128;5;5M", ""},  // a button the driver has none of
        {"\x1b[<129;5;5m", ""},
        {"\x1b[<3;5;5M", "release 3 0 4,4;"},
        {"\x1b[<0;300;200M", "press 0 0 299,199;"}, // a terminal wider than the older form's
        {"\x1b[<0;99999;1M", "press 0 0 99998,0;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.report)));
        decoded d = DECODE(c.report);
        EXPECT_EQ(d.mice, c.event);
        EXPECT_EQ(d.keys, "");
    }
}

// Malformed reports come to nothing, and the keys around them are kept.
TEST(MouseDecode, MalformedReportsAreDroppedWholly) {
    for (const char *report :
         {"\x1b[<M", "\x1b[<0;1M", "\x1b[<0;1;1;1M", "\x1b[<;1;1M", "\x1b[<0;;1M", "\x1b[<0;1;M",
          "\x1b[<0;0;1M", "\x1b[<0;1;0M", "\x1b[<0;1;1x", "\x1b[<0;1;1@", "\x1b[<0:1;1M",
          "\x1b[<0;123456;1M", "\x1b[<0;1;1;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;M"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(report)));
        decoded d = DECODE(std::string("a") + report + "b");
        EXPECT_EQ(d.mice, "");
        EXPECT_EQ(d.keys, "ab");
    }
}

// A report that comes in pieces, even a byte at a time, is one report, and keys on either side
// of it stay keys; two together are two.
TEST(MouseDecode, ReportsInPiecesAndTogether) {
    std::string bytes = "\x1b[A\x1b[<0;12;7M\x1b[<0;12;7mq\x1b[<65;1;1M\r";
    for (size_t piece : {1, 2, 3, 5, 100}) {
        SCOPED_TRACE(piece);
        decoded d = DECODE(bytes, true, piece);
        EXPECT_EQ(d.mice, "press 0 0 11,6;release 0 0 11,6;wheel 0 1 0,0;");
        EXPECT_EQ(d.keys, std::string("\0Hq\r", 4));
    }
}

// The older form, Esc [ M and three bytes of 32 plus the button, the column and the row, is a
// report only while reports were asked for; a release there names no button.
TEST(MouseDecode, TheOlderFormWhileReportsAreOn) {
    struct {
        std::string report, event;
    } cases[] = {
        {"\x1b[M !!", "press 0 0 0,0;"},
        {"\x1b[M#!!", "release 3 0 0,0;"},
        {"\x1b[M\"p9", "press 1 0 79,24;"},
        {"\x1b[M`**", "wheel 0 -1 9,9;"},
        {"\x1b[M@**", "move 0 0 9,9;"},
        {"\x1b[M\xa0\xff\xff", ""}, // a fifth button
        {"\x1b[M   ", ""},          // before the first column
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.report));
        for (size_t piece : {1, 6}) {
            decoded d = DECODE(c.report + "x", true, piece);
            EXPECT_EQ(d.mice, c.event);
            EXPECT_EQ(d.keys, "x");
        }
    }
    // Not asked for, Esc [ M is no key, and what follows it is typed.
    decoded d = DECODE("\x1b[M !!", false);
    EXPECT_EQ(d.mice, "");
    EXPECT_EQ(d.keys, " !!");
    // A report asked for or not, the SGR form is never a key.
    EXPECT_EQ(DECODE("\x1b[<0;1;1M", false).mice, "press 0 0 0,0;");
}

} // namespace
