// The disk-error prompt: its keys, what it leaves on the screen and in DOS, and a whole run with a
// disk error at each of its host operations in turn, answered with Retry or with Esc.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "doscalls/doscalls.h"
#include "platform/bios/video.h"
#include "platform/dos/critical.h"
#include "platform/dos/drives.h"
#include "platform/dos/listing.h"
#include "platform/dos/testswitch.h"
#include "setup/crit.h"
#include "setup/setzt.h"
#include "tests/support/boot.h"
#include "tests/support/dosfs.h"
#include "tests/support/gamedir.h"
#include "tests/support/screen.h"
#include "tests/support/setuprun.h"
#include "tests/support/tempdir.h"
#include "textwin/conio.h"

namespace {

const std::string DOWN("\0P", 2);
const std::string INSERT("\0R", 2);   // scan code 82
const std::string EXT27("\0\x1B", 2); // an extended key of scan code 27

std::string REPEAT(const std::string &key, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += key;
    return s;
}

// The screen Terminate leaves: the one line on black, and the console of the interrupted code.
void EXPECT_TERMINATED_SCREEN(const std::string &what) {
    EXPECT_EQ(GLYPHS(1), "Installation terminated!" + std::string(56, ' ')) << what;
    for (int y = 2; y <= 25; y++)
        EXPECT_EQ(GLYPHS(y), std::string(80, ' ')) << what << " row " << y;
    for (int y = 1; y <= 25; y++)
        for (int x = 1; x <= 80; x++)
            ASSERT_EQ(ATTR(x, y), 0x0F) << what << " at " << x << "," << y;
    EXPECT_TRUE(BIOS_CURSORVISIBLE()) << what;
    EXPECT_EQ(CURRENT_DIR(), "C:\\") << what;
}

struct Prompt : testing::Test {
    tempdir dir;

    // The prompt over the user's screen, in C:\SUB, answered by `keys`.
    uint8_t ASK(const std::string &keys, std::vector<uint16_t> &before) {
        dir.mkdir("SUB");
        BOOT_FOR_TEST(dir.path, keys);
        SET_DRIVE_CWD(2, "SUB");
        before = USERPAGE();
        return ERROR_MESSAGE();
    }
};

TEST_F(Prompt, RetryKeysPutBackWhatLayUnderIt) {
    struct row {
        std::string keys, what;
    } rows[] = {
        {"r", "r"},
        {"R", "R"},
        {INSERT, "Insert"},
        {"\rR", "Enter, then R"},
        {"x5 \tR", "a letter, a digit, a space and a tab, then R"},
        {std::string("\0;\0P\0GR", 7), "F1, Down and Home, then R"},
    };
    for (const row &r : rows) {
        std::vector<uint16_t> before;
        EXPECT_EQ(ASK(r.keys + "Z", before), CRIT_RETRY) << r.what;
        EXPECT_USERPAGE(before, r.what);
        EXPECT_EQ(CURRENT_DIR(), "C:\\SUB") << r.what;
        EXPECT_EQ(GETKEY(), 'Z') << r.what << ": the keys after R are left unread";
    }
}

TEST_F(Prompt, TerminateKeysClearTheScreenToOneLineAndGoToTheRoot) {
    struct row {
        std::string keys, what;
        uint16_t next; // the key read after the prompt
    } rows[] = {
        {"\x1BZ", "Esc", 'Z'},
        {EXT27 + "Z", "an extended key of scan code 27", 'Z'},
        {std::string("q\r\0H\x1BZ", 6), "q, Enter and Up, then Esc", 'Z'},
        {"x", "the end of input", 27},
    };
    for (const row &r : rows) {
        std::vector<uint16_t> before;
        EXPECT_EQ(ASK(r.keys, before), CRIT_TERMINATE) << r.what;
        EXPECT_TERMINATED_SCREEN(r.what);
        text_info ti;
        gettextinfo(&ti);
        EXPECT_EQ(ti.winleft, 5) << r.what;
        EXPECT_EQ(ti.winbottom, 12) << r.what;
        EXPECT_EQ(ti.attribute, 0x1E) << r.what;
        EXPECT_EQ(GETKEY(), r.next) << r.what;
    }
}

// A game directory whose every file has one time stamp, so that runs in two directories leave
// states that compare whole.
void FILL(const tempdir &d) {
    GAME_FILL(d);
    const timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
    for (const auto &e : std::filesystem::directory_iterator(d.path))
        ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), t, 0), 0);
}

// Each entry's line of tempdir::state(), by name.
std::map<std::string, std::string> ENTRIES(const tempdir &d) {
    std::map<std::string, std::string> entries;
    std::istringstream lines(d.state());
    for (std::string line; std::getline(lines, line);)
        entries[line.substr(0, line.find(' '))] = line;
    return entries;
}

std::string CONTENT(const std::string &line) {
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; i++) at = line.find(' ', at + 1);
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// TONEA: the fifth entry of the menu. It replaces the driver and the music and moves the title
// sound, so that the run makes every kind of file operation.
const std::string CHOOSE = REPEAT(DOWN, 4) + "\r";
const int CRITICAL_ERRNOS[] = {EROFS, ENOMEDIUM, ENXIO, ENODEV, ETIMEDOUT, ESTALE, EHOSTDOWN, EIO};

// The prompt each time the host showed it: whether the cursor was shown, and where a screen
// reader reads ("column,row" from 0).
std::vector<std::string> PROMPTS;
void NOTEPROMPT() {
    if (GLYPHS(11).find("A disk error has occured!") == std::string::npos) return;
    uint8_t col, row;
    VIDEO_READER(&col, &row);
    PROMPTS.push_back(std::string(BIOS_CURSORVISIBLE() ? "shown" : "hidden") + " at " +
                      std::to_string(col) + "," + std::to_string(row));
}

struct Faults : testing::Test {
    tempdir clean;
    std::map<std::string, std::string> installed;
    unsigned ops = 0;    // the host operations of the run without faults
    unsigned before = 0; // of them, those made before the program's handler is in

    void SetUp() override {
        FILL(clean);
        BOOT_FOR_TEST(clean.path, CHOOSE);
        FAULT_CLEAR();
        std::string out;
        ASSERT_EQ(RUN_SETUP(out), 0);
        ops = FAULT_COUNT();
        installed = ENTRIES(clean);
        EXPECT_INSTALLED(clean, "TONEA", false, "MT32", "without faults");

        BOOT_FOR_TEST(clean.path);
        FAULT_CLEAR();
        farptr start = TESTSTR("", 1), dir = TESTSTR("", 2);
        CURRENTPATH(start);
        LOADPATH(dir);
        CHANGEDIRECTORY(dir);
        before = FAULT_COUNT();
        ASSERT_GT(ops, before + 40);
    }

    void TearDown() override {
        DIRSTAMPS_ROUNDED(std::chrono::seconds(0));
        VIDEO_HOST(videohost{});
    }

    // A run without faults in `d`: its host operations, and its directory readings in `reads`.
    static unsigned RUN_COUNTED(const tempdir &d, unsigned &reads) {
        BOOT_FOR_TEST(d.path, CHOOSE);
        std::string out;
        EXPECT_EQ(RUN_SETUP(out), 0);
        reads = DIRECTORY_READS();
        return FAULT_COUNT();
    }

    // A run with the host operation `nth` failing once with a disk error.
    int RUN_WITH_FAULT(const tempdir &d, unsigned nth, const std::string &keys, std::string &out) {
        BOOT_FOR_TEST(d.path, keys);
        FAULT_CLEAR();
        FAULT_INJECT(0, nth, CRITICAL_ERRNOS[nth % std::size(CRITICAL_ERRNOS)]);
        return RUN_SETUP(out);
    }
};

// Retry goes on as if the fault had not been, but for the sync and the close of a file written:
// the data may be lost by then, so that file is named as not installed whole. The prompt waits
// with the cursor hidden, in the scan as in the installation, to be read from its first line.
TEST_F(Faults, RetryAtAnyHostOperationEndsAsARunWithoutFaults) {
    // The menu passes over the first r, the prompt takes it when the fault comes during the scan.
    std::string keys = "r" + CHOOSE + "R";
    std::map<std::string, int> notwhole;
    VIDEO_HOST(videohost{NOTEPROMPT, nullptr});
    for (unsigned nth = 1; nth <= ops; nth++) {
        tempdir d;
        FILL(d);
        std::string out;
        std::string what = "fault at host operation " + std::to_string(nth);
        PROMPTS.clear();
        int status = RUN_WITH_FAULT(d, nth, keys, out);
        // "A disk error has occured!", centred on row 11.
        std::vector<std::string> prompts;
        if (nth > before) prompts = {"hidden at 28,10"};
        EXPECT_EQ(PROMPTS, prompts) << what;
        if (status == 6) {
            EXPECT_EQ(out, "Installation incomplete!\n") << what;
            ASSERT_EQ(MISSEDIN(RUN_PLAN), 1) << what;
            std::string lines = MISSED_LINES(RUN_PLAN), name = lines.substr(0, lines.find(':'));
            EXPECT_EQ(lines, name + ": not installed whole: the disk failed to write it\n") << what;
            notwhole[name]++;
        } else {
            EXPECT_EQ(status, 0) << what;
            EXPECT_EQ(out, "") << what;
        }
        EXPECT_EQ(TERMINATING_FAULT(), nullptr) << what;
        EXPECT_EQ(ENTRIES(d), installed) << what;
        // Once the handler is in, the failed operation is made once more; before, DOS fails it.
        if (nth > before) {
            EXPECT_EQ(FAULT_COUNT(), ops + 1) << what;
        }
    }
    std::map<std::string, int> written = {
        {"HARVOX.ADV", 2}, {"LAUNCH.XMI", 2}, {"TITLE.XMI", 2}, {"ZT.XMI", 2}};
    EXPECT_EQ(notwhole, written) << "each written file's sync and close";
}

// Terminate after a disk error in a change names the file the change was made to; a fault of
// the directory's reading on the way names the directory.
TEST_F(Faults, EscNamesTheFileTheFailedChangeWasMadeTo) {
    struct row {
        uint8_t function;
        const char *file;
    } rows[] = {{0x41, "HARVOX.XMI"}, {0x3C, "HARVOX.ADV"}, {0x56, "ZTTITLE.SND"}};
    for (const row &r : rows) {
        std::set<std::string> named;
        for (unsigned nth = 1; nth <= 3; nth++) {
            tempdir d;
            FILL(d);
            BOOT_FOR_TEST(d.path, CHOOSE + "\x1B");
            FAULT_CLEAR();
            FAULT_INJECT(r.function, nth, EIO);
            std::string out;
            if (RUN_SETUP(out) != 3) continue; // the change made fewer host calls
            const diskfault *fault = TERMINATING_FAULT();
            ASSERT_NE(fault, nullptr) << r.file;
            EXPECT_EQ(fault->err, EIO) << r.file;
            std::string path = fault->path;
            named.insert(path == d.path ? "the directory" : path.substr(d.path.size()));
        }
        std::set<std::string> want = {"/" + std::string(r.file)};
        if (named.count("the directory")) want.insert("the directory");
        EXPECT_EQ(named, want) << r.file;
    }
}

TEST_F(Faults, EscAtAnyHostOperationEndsWithTheStepsDoneSoFar) {
    // During the scan the prompt passes over the menu's keys and takes the Esc.
    std::string keys = CHOOSE + "\x1B";
    for (unsigned nth = before + 1; nth <= ops; nth++) {
        tempdir d;
        FILL(d);
        std::map<std::string, std::string> untouched = ENTRIES(d);
        std::string out;
        std::string what = "fault at host operation " + std::to_string(nth);
        EXPECT_EQ(RUN_WITH_FAULT(d, nth, keys, out), 3) << what;
        EXPECT_EQ(out, "") << what;
        EXPECT_TERMINATED_SCREEN(what);
        // What the user is told to mend: the host's error, and where in the game it was met.
        const diskfault *fault = TERMINATING_FAULT();
        ASSERT_NE(fault, nullptr) << what;
        EXPECT_EQ(fault->err, CRITICAL_ERRNOS[nth % std::size(CRITICAL_ERRNOS)]) << what;
        EXPECT_TRUE(fault->path.starts_with(d.path)) << what << ": " << fault->path;

        std::map<std::string, std::string> now = ENTRIES(d);
        std::set<std::string> names;
        for (const auto *m : {&untouched, &installed, &now})
            for (const auto &[name, line] : *m) names.insert(name);
        int partial = 0;
        for (const std::string &name : names) {
            std::string line = now.count(name) ? now[name] : "";
            std::string was = untouched.count(name) ? untouched[name] : "";
            std::string done = installed.count(name) ? installed[name] : "";
            if (line == was || line == done) continue;
            // The copy under way holds what it wrote of its source so far.
            partial++;
            EXPECT_FALSE(done.empty()) << what << ": " << line;
            EXPECT_TRUE(CONTENT(done).starts_with(CONTENT(line))) << what << ": " << line;
        }
        EXPECT_LE(partial, 1) << what;
    }
}

// A look-up that finds the directory's listing kept and one that reads it again make one host
// operation alike, so that a fault lands where it did whatever the timing.
TEST_F(Faults, ARunMakesTheSameHostOperationsWhetherListingsAreKeptOrNot) {
    tempdir kept, unkept;
    FILL(kept);
    FILL(unkept);
    ASSERT_TRUE(WAIT_UNTIL_KEPT(kept.path));
    unsigned keptreads = 0, unkeptreads = 0;
    EXPECT_EQ(RUN_COUNTED(kept, keptreads), ops);
    // Stamps of whole days: every reading lies within the step of the directory's last change,
    // so that no listing is settled and each search of a pattern reads the directory again.
    DIRSTAMPS_ROUNDED(std::chrono::days(1));
    EXPECT_EQ(RUN_COUNTED(unkept, unkeptreads), ops);
    MATCHES_IN(unkept.path, "*.*");
    EXPECT_GT(DIRECTORY_READS(), unkeptreads) << "the listing was taken as settled";
    EXPECT_EQ(ENTRIES(kept), installed);
    EXPECT_EQ(ENTRIES(unkept), installed);
}

TEST_F(Faults, RetryDuringTheScanGivesTheMenuTheWholeCatalogue) {
    // The directory's reading and the first match's look at find first; a later match's look,
    // made as find next reports it.
    const struct {
        uint8_t function;
        unsigned nth;
    } faults[] = {{0x4E, 1}, {0x4E, 2}, {0x4F, 1}, {0x4F, 3}};
    for (const auto &[function, nth] : faults) {
        tempdir d;
        FILL(d);
        BOOT_FOR_TEST(d.path, std::string("R").append(REPEAT(DOWN, 6)) + "\r");
        FAULT_CLEAR();
        FAULT_INJECT(function, nth, EIO);
        std::string out;
        std::string what = std::string("fault at find ") + (function == 0x4E ? "first" : "next") +
                           "'s host operation " + std::to_string(nth);
        EXPECT_EQ(RUN_SETUP(out), 0) << what;
        // The last of seven entries: the menu had them all.
        EXPECT_EQ(std::string(MD[6].file), "TONEC.ADV") << what;
        EXPECT_INSTALLED(d, "TONEC", false, "SCC1", what);
        EXPECT_EQ(GETKEY(), 27) << what << ": the prompt took the R";
    }
}

} // namespace
