// Handle files with 32-bit sizes and whole-file loading, on real files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "doscalls/doscalls.h"
#include "platform/dos/critical.h"
#include "platform/dos/testswitch.h"
#include "platform/rtl/vectors.h"
#include "tests/support/dosfs.h"

namespace {

namespace fs = std::filesystem;

// Free memory far above the heap's first blocks, for buffers of tests that allocate nothing.
constexpr uint16_t BUFSEG = 0x2000;
constexpr uint8_t UNTOUCHED = 0xAA;
constexpr uint32_t KEPT = 0xDEADBEEF; // what a size pointer holds when nothing is stored there

// Bytes that differ from what lies 32768 further on, so a chunk in the wrong place shows.
std::string RANDOM_BYTES(size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &ch : s) ch = char(gen());
    return s;
}

void PUT(farptr p, const std::string &s) {
    std::memcpy(FARADDR(p), s.data(), s.size());
}

std::string GET(farptr p, size_t n) {
    return std::string(reinterpret_cast<const char *>(FARADDR(p)), n);
}

// Compares byte strings too long to print: their lengths and where they first differ.
testing::AssertionResult SAME(const std::string &got, const std::string &expect) {
    if (got == expect) return testing::AssertionSuccess();
    auto at = std::mismatch(got.begin(), got.end(), expect.begin(), expect.end());
    return testing::AssertionFailure() << got.size() << " bytes for " << expect.size()
                                       << ", first difference at " << (at.first - got.begin());
}

// Scratch room for a size, at an offset that is not 0 (which FLOAD takes as no pointer).
farptr SIZEPTR(int slot = 4) {
    farptr p = MK_FP(TESTSTR("", slot).seg, 0x10);
    pokel(p, KEPT);
    return p;
}

// The size of the largest block DOS could give now, in paragraphs.
uint16_t LARGEST_FREE() {
    return DOS_ALLOC(0xFFFF).dx;
}

// A file of `size` bytes that takes no room on the disk; false where the host refuses.
bool SPARSE(const std::string &path, off_t size) {
    std::ofstream(path).close();
    return truncate(path.c_str(), size) == 0;
}

// The DOS reads or writes made while recording: the count each asked for and the count it moved.
using moves = std::vector<std::pair<uint16_t, uint16_t>>;
moves MOVES(uint8_t function) {
    moves m;
    for (const dostransfer &t : TRANSFERS())
        if (t.function == function) m.emplace_back(t.count, t.moved);
    return m;
}

// n full chunks, then the last transfer.
moves CHUNKS(size_t n, std::pair<uint16_t, uint16_t> last) {
    moves m(n, {32768, 32768});
    m.push_back(last);
    return m;
}

struct MFile : DosFs {
    void TearDown() override { TRANSFERS_RECORD(false); }

    uint16_t OPEN(const std::string &name, uint16_t ftype = 1) {
        return MFOPEN(TESTSTR(name), farptr{0, 0}, ftype);
    }
};

TEST_F(MFile, OpenCreatesOrOpensForReadingAndWriting) {
    struct opencase {
        uint16_t ftype;
        uint32_t size;
        const char *kept; // what is left of "hello" to read back
    } cases[] = {{0, 0, ""}, {0x100, 0, ""}, {1, 5, "hello"}, {0x201, 5, "hello"}};
    for (const opencase &k : cases) {
        SCOPED_TRACE(k.ftype);
        // A snapshot's hard link of the file: emptying gives the name a file of its own, an
        // open writes the one file.
        fs::remove(c.at("snap.txt"));
        c.write("hello.txt", "hello");
        ASSERT_EQ(link(c.at("hello.txt").c_str(), c.at("snap.txt").c_str()), 0);
        farptr rsize = SIZEPTR();
        uint16_t h = MFOPEN(TESTSTR("HELLO.TXT"), rsize, k.ftype);
        ASSERT_NE(h, 0);
        EXPECT_EQ(peekl(rsize), k.size);
        EXPECT_EQ(MFPOS(h), 0u);
        farptr buf = TESTSTR("", 5);
        ASSERT_EQ(MFREAD(buf, uint16_t(k.size), 0, h), 1);
        EXPECT_EQ(GET(buf, k.size), k.kept);
        PUT(buf, "!");
        EXPECT_EQ(MFWRITE(buf, 1, 0, h), 1);
        EXPECT_EQ(MFCLOSE(h), 1);
        EXPECT_EQ(c.read("hello.txt"), std::string(k.kept) + "!");
        EXPECT_EQ(c.read("snap.txt"), k.size ? "hello!" : "hello");
    }
}

TEST_F(MFile, OpenRefusesWhatDosRefusesAndKeepsNoHandle) {
    c.write("locked.txt", "keep");
    fs::permissions(c.at("locked.txt"), fs::perms::owner_read);
    c.mkdir("sub");
    struct refusecase {
        const char *name;
        uint16_t ftype;
    } cases[] = {
        {"MISSING.TXT", 1}, {"LOCKED.TXT", 1},   {"LOCKED.TXT", 0}, {"SUB", 1},
        {"SUB", 0},         {"NODIR\\A.TXT", 0}, {"E:\\A.TXT", 0},  {"", 1},
    };
    for (const refusecase &k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " " << k.ftype);
        farptr rsize = SIZEPTR();
        EXPECT_EQ(MFOPEN(TESTSTR(k.name), rsize, k.ftype), 0);
        EXPECT_EQ(peekl(rsize), KEPT);
    }
    EXPECT_FALSE(c.exists("MISSING.TXT"));
    EXPECT_EQ(c.read("locked.txt"), "keep");
    uint16_t h = OPEN("NEW.DAT", 0);
    EXPECT_EQ(h, 5) << "the first handle behind the standard devices";
    EXPECT_TRUE(c.exists("NEW.DAT"));
    EXPECT_EQ(c.read("NEW.DAT"), "");
}

TEST_F(MFile, SizePointersCountAsAbsentByOpenOnlyWhenNull) {
    c.write("DATA.BIN", "0123456789");
    struct sizecase {
        farptr rsize;
        bool byopen, byload; // whether MFOPEN, FLOAD and FLOADPARA store the size there
    } cases[] = {
        {MK_FP(0xA400, 0), true, false},
        {MK_FP(0xA400, 2), true, true},
        {farptr{0, 0}, false, false},
    };
    for (const sizecase &k : cases) {
        SCOPED_TRACE(LINEAR(k.rsize));
        uint32_t before = peekl(k.rsize);
        auto stored = [&](bool expected) {
            EXPECT_EQ(peekl(k.rsize), expected ? 10u : before);
            pokel(k.rsize, before);
        };
        uint16_t h = MFOPEN(TESTSTR("DATA.BIN"), k.rsize, 1);
        ASSERT_NE(h, 0);
        MFCLOSE(h);
        stored(k.byopen);
        farptr block = FLOAD(TESTSTR("DATA.BIN"), k.rsize);
        ASSERT_FALSE(FP_ISNULL(block));
        MEMFREE(block);
        stored(k.byload);
        block = FLOADPARA(TESTSTR("DATA.BIN"), k.rsize, TESTSTR("", 5));
        ASSERT_FALSE(FP_ISNULL(block));
        MEMFREE(block);
        stored(k.byload);
    }
}

TEST_F(MFile, SeekGoesBeyondTheEndAndAWriteThereExtendsTheFile) {
    c.write("TEN.BIN", "0123456789");
    uint16_t h = OPEN("TEN.BIN");
    EXPECT_EQ(MFSEEK(h, 100000 & 0xFFFF, 100000 >> 16), 100000u);
    EXPECT_EQ(MFPOS(h), 100000u);
    farptr buf = TESTSTR("x", 5);
    EXPECT_EQ(MFWRITE(buf, 1, 0, h), 1);
    EXPECT_EQ(MFPOS(h), 100001u);
    EXPECT_EQ(MFSEEK(h, 3, 0), 3u);
    EXPECT_EQ(MFSEEK(h, 0, 0), 0u);
    EXPECT_EQ(MFCLOSE(h), 1);
    std::string data = c.read("TEN.BIN");
    EXPECT_TRUE(SAME(data, "0123456789" + std::string(100000 - 10, '\0') + "x"));
}

TEST_F(MFile, HandlesThatAreNotOpenGiveZero) {
    c.write("TEN.BIN", "0123456789");
    uint16_t h = OPEN("TEN.BIN");
    ASSERT_EQ(MFSEEK(h, 7, 0), 7u);
    EXPECT_EQ(MFCLOSE(h), 1);
    farptr buf = TESTSTR("x", 5);
    for (uint16_t bad : {h, uint16_t(19), uint16_t(20), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MFCLOSE(bad), 0);
        EXPECT_EQ(MFPOS(bad), 0u);
        EXPECT_EQ(MFSEEK(bad, 7, 0), 0u);
        EXPECT_EQ(MFREAD(buf, 1, 0, bad), 0);
        EXPECT_EQ(MFWRITE(buf, 1, 0, bad), 0);
    }
    EXPECT_EQ(c.read("TEN.BIN"), "0123456789");
}

// 70,000 bytes go as 32768, 32768 and 4464, each chunk 800h paragraphs on at the same offset:
// a fault at the nth DOS read leaves exactly the chunks before it.
TEST_F(MFile, ReadMovesThirtyTwoKilobyteChunksAtTheBuffersOffset) {
    std::string data = RANDOM_BYTES(80000);
    c.write("BIG.BIN", data);
    uint16_t h = OPEN("BIG.BIN");
    for (uint16_t off : {0x0000, 0x000F, 0x7FF0, 0x8000}) {
        farptr buf = MK_FP(BUFSEG, off);
        for (unsigned fault = 0; fault <= 3; fault++) {
            SCOPED_TRACE(testing::Message() << "offset " << off << ", fault at read " << fault);
            std::memset(FARADDR(MK_FP(BUFSEG - 1, 0)), UNTOUCHED, 0x20010);
            MFSEEK(h, 0, 0);
            TRANSFERS_RECORD(true);
            if (fault) FAULT_INJECT(0x3F, fault, EACCES);
            uint16_t ok = MFREAD(buf, 70000 & 0xFFFF, 70000 >> 16, h);
            FAULT_CLEAR();
            size_t moved = fault ? (fault - 1) * 32768u : 70000u;
            EXPECT_EQ(ok, fault ? 0 : 1);
            moves made = CHUNKS(2, {4464, 4464});
            made.resize(fault ? fault - 1 : 3);
            EXPECT_EQ(MOVES(0x3F), made);
            EXPECT_TRUE(SAME(GET(buf, moved), data.substr(0, moved)));
            EXPECT_EQ(FARADDR(buf)[-1], UNTOUCHED);
            EXPECT_EQ(FARADDR(buf)[moved], UNTOUCHED);
            EXPECT_EQ(MFPOS(h), moved);
        }
    }
}

TEST_F(MFile, AShortReadFailsWithWhatTheFileHeld) {
    std::string data = RANDOM_BYTES(160);
    c.write("DATA.BIN", data);
    uint16_t h = OPEN("DATA.BIN");
    farptr buf = MK_FP(BUFSEG, 0);
    std::memset(FARADDR(buf), UNTOUCHED, 200);
    ASSERT_EQ(MFSEEK(h, 100, 0), 100u);
    EXPECT_EQ(MFREAD(buf, 100, 0, h), 0);
    EXPECT_EQ(GET(buf, 60), data.substr(100));
    EXPECT_EQ(GET(buf, 100).substr(60), std::string(40, char(UNTOUCHED)));
    EXPECT_EQ(MFPOS(h), 160u);
    // A count of 0 is one DOS call that reads nothing.
    MFSEEK(h, 10, 0);
    TRANSFERS_RECORD(true);
    EXPECT_EQ(MFREAD(buf, 0, 0, h), 1);
    EXPECT_EQ(MOVES(0x3F), (moves{{0, 0}}));
    EXPECT_EQ(MFPOS(h), 10u);
    EXPECT_EQ(GET(buf, 60), data.substr(100));
}

TEST_F(MFile, WriteOfNothingCutsOrExtendsTheFileToThePosition) {
    for (uint16_t pos : {0, 4, 10, 20}) {
        SCOPED_TRACE(pos);
        c.write("TEN.BIN", "0123456789");
        uint16_t h = OPEN("TEN.BIN");
        ASSERT_EQ(MFSEEK(h, pos, 0), pos);
        EXPECT_EQ(MFWRITE(MK_FP(BUFSEG, 0), 0, 0, h), 1);
        MFCLOSE(h);
        std::string expect = std::string("0123456789").substr(0, pos);
        expect.resize(pos, '\0');
        EXPECT_EQ(c.read("TEN.BIN"), expect);
    }
}

TEST_F(MFile, WriteMovesThirtyTwoKilobyteChunksAndFailsOnARefusal) {
    std::string data = RANDOM_BYTES(70000);
    farptr buf = MK_FP(BUFSEG, 0x8000);
    PUT(buf, data);
    for (unsigned fault : {1, 2, 3, 0}) { // the last one writes it all
        SCOPED_TRACE(fault);
        uint16_t h = OPEN("OUT.BIN", 0);
        TRANSFERS_RECORD(true);
        if (fault) FAULT_INJECT(0x40, fault, EACCES);
        EXPECT_EQ(MFWRITE(buf, 70000 & 0xFFFF, 70000 >> 16, h), fault ? 0 : 1);
        FAULT_CLEAR();
        moves made = CHUNKS(2, {4464, 4464});
        made.resize(fault ? fault - 1 : 3);
        EXPECT_EQ(MOVES(0x40), made);
        size_t moved = fault ? (fault - 1) * 32768u : 70000u;
        EXPECT_EQ(MFPOS(h), moved);
        MFCLOSE(h);
        EXPECT_TRUE(SAME(c.read("OUT.BIN"), data.substr(0, moved)));
    }
    // A handle open for reading only takes no write.
    dosret r = DOS_OPEN(TESTSTR("OUT.BIN"), 0);
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(MFWRITE(buf, 10, 0, r.ax), 0);
    EXPECT_EQ(MFWRITE(buf, 0, 0, r.ax), 0);
    DOS_CLOSE(r.ax);
    EXPECT_TRUE(SAME(c.read("OUT.BIN"), data));
}

// Several megabytes, more than conventional memory holds, written and read back in pieces.
TEST_F(MFile, FilesLargerThanMemoryGoInPieces) {
    constexpr uint32_t TOTAL = 5u << 20, PIECE = 0x50000; // 5 MB in pieces of 320 KB
    std::string data = RANDOM_BYTES(TOTAL, 7);
    farptr buf = MK_FP(BUFSEG, 0);
    uint16_t h = OPEN("HUGE.BIN", 0);
    for (uint32_t at = 0; at < TOTAL; at += PIECE) {
        uint32_t n = std::min(PIECE, TOTAL - at);
        PUT(buf, data.substr(at, n));
        ASSERT_EQ(MFWRITE(buf, uint16_t(n), uint16_t(n >> 16), h), 1) << at;
    }
    EXPECT_EQ(MFPOS(h), TOTAL);
    MFCLOSE(h);
    EXPECT_TRUE(SAME(c.read("HUGE.BIN"), data));

    farptr rsize = SIZEPTR();
    h = MFOPEN(TESTSTR("HUGE.BIN"), rsize, 1);
    EXPECT_EQ(peekl(rsize), TOTAL);
    for (uint32_t at = 0; at < TOTAL; at += PIECE) {
        uint32_t n = std::min(PIECE, TOTAL - at);
        ASSERT_EQ(MFREAD(buf, uint16_t(n), uint16_t(n >> 16), h), 1) << at;
        ASSERT_TRUE(SAME(GET(buf, n), data.substr(at, n))) << at;
    }
    constexpr uint32_t AT = (3u << 20) + 12345;
    EXPECT_EQ(MFSEEK(h, AT & 0xFFFF, AT >> 16), AT);
    ASSERT_EQ(MFREAD(buf, 100000 & 0xFFFF, 100000 >> 16, h), 1);
    EXPECT_TRUE(SAME(GET(buf, 100000), data.substr(AT, 100000)));
    EXPECT_EQ(MFPOS(h), AT + 100000);
    MFCLOSE(h);
}

TEST_F(MFile, LoadReadsWholeChunksUntilTheFileEnds) {
    // No read asks for more than the block has room for: a file that grew since it was
    // measured stays outside it.
    struct loadcase {
        size_t size;
        moves reads;
    } cases[] = {
        {0, CHUNKS(0, {0, 0})},     {1, CHUNKS(0, {1, 1})},
        {12, CHUNKS(0, {12, 12})},  {13, CHUNKS(0, {13, 13})},
        {32768, CHUNKS(1, {0, 0})}, {40000, CHUNKS(1, {7232, 7232})},
        {65536, CHUNKS(2, {0, 0})}, {512000, CHUNKS(15, {20480, 20480})},
    };
    for (const loadcase &k : cases) {
        SCOPED_TRACE(k.size);
        std::string data = RANDOM_BYTES(k.size);
        c.write("FILE.BIN", data);
        uint16_t free = LARGEST_FREE();
        farptr rsize = SIZEPTR(), segret = SIZEPTR(5);
        TRANSFERS_RECORD(true);
        farptr block = FLOAD(TESTSTR("FILE.BIN"), rsize);
        EXPECT_EQ(peekl(rsize), k.size);
        if (k.size == 0) {
            EXPECT_TRUE(FP_ISNULL(block)) << "the hook gives no block for 0 bytes";
        } else {
            EXPECT_EQ(MOVES(0x3F), k.reads);
            ASSERT_FALSE(FP_ISNULL(block));
            EXPECT_EQ(block.off, 4);
            EXPECT_EQ(peek(uint16_t(block.seg - 1), 3), (k.size + 4 + 15) / 16) << "paragraphs";
            EXPECT_TRUE(SAME(GET(block, k.size), data));
            MEMFREE(block);
        }
        pokel(rsize, KEPT);
        TRANSFERS_RECORD(true);
        block = FLOADPARA(TESTSTR("FILE.BIN"), rsize, segret);
        EXPECT_EQ(MOVES(0x3F), k.reads);
        EXPECT_EQ(peekl(rsize), k.size);
        ASSERT_FALSE(FP_ISNULL(block));
        EXPECT_EQ(block.off, 4);
        EXPECT_EQ(peek(uint16_t(block.seg - 1), 3), (k.size + 16 + 4 + 15) / 16) << "paragraphs";
        EXPECT_EQ(peek(segret.seg, segret.off), block.seg + 1);
        EXPECT_TRUE(SAME(GET(MK_FP(uint16_t(block.seg + 1), 0), k.size), data));
        MEMFREE(block);
        EXPECT_EQ(LARGEST_FREE(), free) << "every block went back";
        EXPECT_EQ(OPEN("FILE.BIN"), 5) << "no handle was left open";
        MFCLOSE(5);
    }
}

TEST_F(MFile, LoadOfWhatCannotBeLoadedGivesNull) {
    // More than the far heap can give, and more than it can be asked for.
    ASSERT_TRUE(SPARSE(c.at("LARGE.BIN"), 600000));
    ASSERT_TRUE(SPARSE(c.at("HUGE.BIN"), 1 << 20));
    c.mkdir("SUB");
    struct refusecase {
        const char *name;
        uint32_t size; // stored through RSIZE
    } cases[] = {{"LARGE.BIN", 600000},
                 {"HUGE.BIN", 1u << 20},
                 {"MISSING.BIN", KEPT},
                 {"SUB", KEPT},
                 {"", KEPT}};
    uint16_t free = LARGEST_FREE();
    for (const refusecase &k : cases) {
        SCOPED_TRACE(k.name);
        farptr rsize = SIZEPTR(), segret = SIZEPTR(5);
        EXPECT_TRUE(FP_ISNULL(FLOAD(TESTSTR(k.name), rsize)));
        EXPECT_EQ(peekl(rsize), k.size);
        pokel(rsize, KEPT);
        EXPECT_TRUE(FP_ISNULL(FLOADPARA(TESTSTR(k.name), rsize, segret)));
        EXPECT_EQ(peekl(rsize), k.size);
        EXPECT_EQ(peekl(segret), KEPT);
        EXPECT_EQ(LARGEST_FREE(), free);
        EXPECT_EQ(OPEN("HUGE.BIN"), 5) << "no handle was left open";
        MFCLOSE(5);
    }
}

// A file just short of 4 GB: its size plus 16 does not fit in 32 bits, and a block of what the
// sum wraps to would be far too small for the file.
TEST_F(MFile, LoadOnParagraphsRefusesASizeWhoseSumWraps) {
    if (!SPARSE(c.at("WRAP.BIN"), 0xFFFFFFF8)) GTEST_SKIP() << "no sparse file of 4 GB here";
    uint16_t free = LARGEST_FREE();
    farptr rsize = SIZEPTR(), segret = SIZEPTR(5);
    EXPECT_TRUE(FP_ISNULL(FLOADPARA(TESTSTR("WRAP.BIN"), rsize, segret)));
    EXPECT_EQ(peekl(rsize), 0xFFFFFFF8u);
    EXPECT_EQ(peekl(segret), KEPT);
    EXPECT_TRUE(FP_ISNULL(FLOAD(TESTSTR("WRAP.BIN"), rsize)));
    EXPECT_EQ(LARGEST_FREE(), free);
}

TEST_F(MFile, ALoadThatFailsToReadGivesWhatWasRead) {
    std::string data = RANDOM_BYTES(40000);
    c.write("FILE.BIN", data);
    FAULT_INJECT(0x3F, 2, EACCES);
    farptr block = FLOAD(TESTSTR("FILE.BIN"), farptr{0, 0});
    FAULT_CLEAR();
    ASSERT_FALSE(FP_ISNULL(block));
    EXPECT_TRUE(SAME(GET(block, 40000), data.substr(0, 32768) + std::string(40000 - 32768, '\0')));
    EXPECT_EQ(OPEN("FILE.BIN"), 5) << "the file was closed";
}

// The file grows between the measuring and the reading: the disk-error handler appends to it
// before DOS repeats the first read.
std::string GROWING;
void GROW_AND_RETRY(intregs &regs) {
    std::ofstream(GROWING, std::ios::app) << std::string(50000, '\xEE');
    regs.ax = uint16_t((regs.ax & 0xFF00) | CRIT_RETRY);
}

TEST_F(MFile, LoadStoresNothingBeyondTheBlockWhenTheFileGrows) {
    for (bool para : {false, true}) {
        SCOPED_TRACE(para);
        std::string data = RANDOM_BYTES(40000);
        c.write("FILE.BIN", data);
        GROWING = c.at("FILE.BIN");
        setvect(0x24, HANDLER_ADDRESS(GROW_AND_RETRY));
        FAULT_INJECT(0x3F, 1, EIO);
        uint16_t free = LARGEST_FREE();
        farptr segret = SIZEPTR(5);
        farptr block = para ? FLOADPARA(TESTSTR("FILE.BIN"), farptr{0, 0}, segret)
                            : FLOAD(TESTSTR("FILE.BIN"), farptr{0, 0});
        FAULT_CLEAR();
        ASSERT_FALSE(FP_ISNULL(block));
        farptr contents = para ? MK_FP(uint16_t(block.seg + 1), 0) : block;
        EXPECT_TRUE(SAME(GET(contents, 40000), data));
        std::string behind = GET(MK_FP(contents.seg, uint16_t(contents.off + 40000)), 60000);
        EXPECT_EQ(behind.find('\xEE'), std::string::npos);
        MEMFREE(block);
        EXPECT_EQ(LARGEST_FREE(), free) << "the chain behind the block is whole";
    }
}

} // namespace
