// Terminal bytes in any chunks, with timeouts between them, through the key decoder: whatever
// comes in, what goes out is whole DOS keys and mouse events the driver can take, and nothing
// waits without bound.
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/host/keydecode.h"

namespace {

constexpr size_t MAXPENDING = 32; // longer than any key's sequence

// The scan codes the decoder gives: Ctrl-@, Shift-Tab, F1 to F10, the cursor block, F11, F12.
bool KNOWNSCAN(uint8_t scan) {
    static const uint8_t scans[] = {0x03, 0x0F, 0x47, 0x48, 0x49, 0x4B, 0x4D,
                                    0x4F, 0x50, 0x51, 0x52, 0x53, 0x85, 0x86};
    return (scan >= 0x3B && scan <= 0x44) || std::memchr(scans, scan, sizeof scans) != nullptr;
}

// Keys as one call gave them: each 0 with its scan code, and Backspace as 8, never 7Fh.
void REQUIRE_WHOLE_KEYS(const std::string &keys) {
    for (size_t i = 0; i < keys.size(); i++) {
        REQUIRE(keys[i] != 0x7F, "Backspace reaches DOS as 8");
        if (keys[i] != 0) continue;
        REQUIRE(++i < keys.size(), "a 0 is followed by its scan code in the same call");
        REQUIRE(KNOWNSCAN(uint8_t(keys[i])), "an extended key has a known scan code");
    }
}

// The mouse events one call gave: each at a cell, of a button the driver has, one notch a turn;
// the same whatever the chunking. Taken, as the key source takes them.
void REQUIRE_MICE(keydecoder &chunked, keydecoder &single) {
    REQUIRE(chunked.mice.size() == single.mice.size(), "the chunking does not change the reports");
    for (size_t i = 0; i < chunked.mice.size(); i++) {
        const mouseevent &a = chunked.mice[i], &b = single.mice[i];
        REQUIRE(a.act == b.act && a.button == b.button && a.notches == b.notches &&
                    a.col == b.col && a.row == b.row,
                "the chunking does not change the reports");
        REQUIRE(a.col >= 0 && a.row >= 0, "a report is at a cell");
        REQUIRE(a.button <= MOUSE_ALLBUTTONS, "a report's button is one the driver has");
        REQUIRE(a.act != MOUSE_WHEEL || a.notches == 1 || a.notches == -1, "a turn is a notch");
    }
    chunked.mice.clear();
    single.mice.clear();
}

// One step: bytes fed in one call (as the terminal delivered them) and byte by byte (as another
// terminal might have), then maybe a timeout; both decoders must give the same keys.
void STEP(keydecoder &chunked, keydecoder &single, const std::string &bytes, bool timeout) {
    std::string keys, bykey;
    KEYDECODE_FEED(chunked, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), keys);
    REQUIRE_WHOLE_KEYS(keys);
    for (char c : bytes) {
        std::string one;
        KEYDECODE_FEED(single, reinterpret_cast<const uint8_t *>(&c), 1, one);
        REQUIRE_WHOLE_KEYS(one);
        bykey += one;
    }
    REQUIRE(keys == bykey, "the chunking of the bytes does not change the keys");
    REQUIRE_MICE(chunked, single);
    REQUIRE(chunked.pending.size() <= MAXPENDING, "an unfinished sequence stays bounded");
    if (timeout) {
        std::string late, latebykey;
        KEYDECODE_TIMEOUT(chunked, late);
        REQUIRE(!KEYDECODE_WAITING(chunked), "a timeout leaves nothing waiting");
        REQUIRE(late.empty() || late == "\x1b", "a timeout gives at most the Esc key");
        KEYDECODE_TIMEOUT(single, latebykey);
        REQUIRE(late == latebykey, "the chunking of the bytes does not change the keys");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    keydecoder chunked, single;
    // The older form of the reports counts while they were asked for.
    chunked.mouse = single.mouse = in.ConsumeBool();
    while (in.remaining_bytes() > 0) {
        // The chunking comes from the input's end, its bytes from its front.
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 40);
        bool timeout = in.ConsumeBool();
        STEP(chunked, single, in.ConsumeBytesAsString(n), timeout);
    }
    STEP(chunked, single, "", true);
    return 0;
}
