// Descriptors of any host names and contents in the game directory, through the driver
// catalogue: the menu gets one entry for each descriptor DOS sees, with a terminated one-line
// title taken from that descriptor, a driver name of its own, in title order.
#include <cstring>
#include <filesystem>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <set>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/dos/names.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int MAXENTRIES = 4;

// One game directory for the whole run, emptied for each input: making a new one each time
// would cost more than the scan.
const tempdir &GAME() {
    static const tempdir game;
    return game;
}

void EMPTY(const std::string &dir) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// A host name of any bytes a Linux name may hold, often with a descriptor's extension; "" for
// none.
std::string HOSTNAME(FuzzedDataProvider &in) {
    std::string name = in.ConsumeRandomLengthString(64);
    std::erase_if(name, [](char c) { return c == '\0' || c == '/'; });
    static const char *const extensions[] = {"", ".ADD", ".add", ".Add"};
    name += extensions[in.ConsumeIntegralInRange<size_t>(0, 3)];
    return name == "." || name == ".." ? "" : name;
}

// What a descriptor's text may show: its bytes up to an end-of-text byte, carriage returns left
// out.
std::string TEXT(const std::string &content) {
    std::string text = content.substr(0, content.find('\x1A'));
    std::erase(text, '\r');
    return text;
}

// The host files laid out, each with its text.
using laidout = std::map<std::string, std::string>;

laidout LAYOUT(FuzzedDataProvider &in) {
    laidout files;
    int entries = in.ConsumeIntegralInRange(1, MAXENTRIES);
    for (int i = 0; i < entries; i++) {
        std::string name = HOSTNAME(in);
        bool directory = in.ConsumeIntegralInRange(0, 7) == 0;
        std::string content = in.ConsumeRandomLengthString(120);
        if (name.empty() || GAME().exists(name)) continue;
        if (directory) {
            GAME().mkdir(name);
            continue;
        }
        GAME().write(name, content);
        files[name] = TEXT(content);
    }
    return files;
}

// The descriptors DOS sees, by base name, with their texts: of two host names that differ in
// case, the first in directory order stands for both, also when it is a directory.
using expected = std::map<std::string, std::string>;

expected DESCRIPTORS(const laidout &files) {
    expected descriptors;
    std::set<std::string> seen;
    for (const auto &entry : std::filesystem::directory_iterator(GAME().path)) {
        std::string host = entry.path().filename().string(), dos = DOSNAME_OF(host);
        if (dos.empty() || !seen.insert(dos).second) continue;
        auto file = files.find(host);
        if (file != files.end() && dos.ends_with(".ADD"))
            descriptors[dos.substr(0, dos.size() - 4)] = file->second;
    }
    return descriptors;
}

void REQUIRE_ENTRY(const MIDIDRIVERS &entry, const expected &descriptors) {
    const char *titleend = static_cast<const char *>(std::memchr(entry.title, 0, 41));
    REQUIRE(titleend != nullptr, "a title ends within its 41 bytes");
    std::string title(entry.title, titleend);
    REQUIRE(title.size() <= 39, "a title fits the list box");
    REQUIRE(title.find_first_of("\r\n\x1A") == std::string::npos, "a title holds one line");
    REQUIRE(std::memchr(entry.file, 0, 13) != nullptr, "a driver name ends within its 13 bytes");
    std::string file = entry.file;
    REQUIRE(file.ends_with(".ADV"), "a driver name ends in .ADV");
    auto found = descriptors.find(file.substr(0, file.size() - 4));
    REQUIRE(found != descriptors.end(), "a driver is named after a descriptor DOS sees");
    REQUIRE(found->second.starts_with(title), "a title comes from its own descriptor's text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    EMPTY(GAME().path);
    expected descriptors = DESCRIPTORS(LAYOUT(in));
    BOOT_FOR_TEST(GAME().path);
    // Left-over bytes of an earlier scan would show if an entry were not terminated.
    std::memset(MD, 'X', sizeof MD);
    int16_t count = GETSOUNDFILES();
    REQUIRE(count >= 0 && count <= MAXDRIVERS, "the count fits the table");
    REQUIRE(size_t(count) == descriptors.size(), "every descriptor DOS sees is listed once");
    for (int i = 0; i < count; i++) {
        REQUIRE_ENTRY(MD[i], descriptors);
        if (i > 0) REQUIRE(std::strcmp(MD[i - 1].title, MD[i].title) <= 0, "titles are sorted");
        for (int j = 0; j < i; j++)
            REQUIRE(std::strcmp(MD[j].file, MD[i].file) != 0, "each driver is listed once");
    }
    return 0;
}
