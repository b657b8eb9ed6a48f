// DOS's work raced by another process that swaps what it works on for a link out of the game's
// tree and back: the drive's root, a source, a directory. Whatever the timing, DOS works in the
// directories it holds or fails the call: nothing outside changes, and no byte of a file outside
// is read or copied.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

#include "tests/support/dosfs.h"

namespace {

// Every file outside holds this: no read may give it.
constexpr const char *SECRET = "SECRET";

// Swaps the host entry `name` for a symbolic link to `target` and back, as fast as it can, the
// real entry waiting under `aside` meanwhile; the entry is put back when it stops.
struct swapper {
    std::string name, aside, target;
    std::atomic<bool> stop{false};
    std::thread thread;

    swapper(std::string n, std::string t) : name(std::move(n)), aside(name + ".aside"), target(t) {
        thread = std::thread([this] {
            while (!stop) {
                if (rename(name.c_str(), aside.c_str()) != 0) continue;
                [[maybe_unused]] int linked = symlink(target.c_str(), name.c_str());
                unlink(name.c_str());
                rename(aside.c_str(), name.c_str());
            }
        });
    }
    ~swapper() {
        stop = true;
        thread.join();
    }
};

std::string WRITE_FILE(const std::string &name, const std::string &data) {
    dosret h = DOS_CREATE(TESTSTR(name, 1), 0);
    if (h.cf) return "create of " + name + " failed with " + std::to_string(h.ax);
    dosret w = DOS_WRITE(h.ax, TESTSTR(data, 2), uint16_t(data.size()));
    dosret closed = DOS_CLOSE(h.ax);
    if (w.cf || w.ax != data.size() || closed.cf) return "write of " + name + " failed";
    return "";
}

// Reads `name` and copies it to `copy`: it is `inside`, or not found.
std::string READ_AND_COPY(const std::string &name, const std::string &inside,
                          const std::string &copy, const tempdir &game) {
    opened o = READ_DOS(name);
    if (o.data.find(SECRET) != std::string::npos) return "read a file outside: " + o.data;
    if (o.err != 0 && o.err != DOSERR_NOFILE && o.err != DOSERR_NOPATH)
        return name + ": error " + std::to_string(o.err);
    if (o.err == 0 && o.data != inside) return name + " read as " + o.data;
    if (o.err == 0) {
        if (std::string fault = WRITE_FILE(copy, o.data); !fault.empty()) return fault;
        if (game.read("game/" + copy).find(SECRET) != std::string::npos)
            return "copied a file outside";
    }
    return "";
}

// The drive's root is held: every call acts there, as if nothing were swapped.
std::string AT_THE_ROOT(const tempdir &) {
    if (std::string fault = WRITE_FILE("NEW.TMP", "new"); !fault.empty()) return fault;
    if (READ_DOS("NEW.TMP").data != "new") return "NEW.TMP not read back";
    if (DOS_DELETE(TESTSTR("NEW.TMP")).cf) return "NEW.TMP not deleted";
    if (DOS_RENAME(TESTSTR("A.TXT"), TESTSTR("B.TXT", 1)).cf ||
        DOS_RENAME(TESTSTR("B.TXT"), TESTSTR("A.TXT", 1)).cf)
        return "A.TXT not renamed";
    if (LIST_DOS("*.TXT") != std::vector<std::string>{"A.TXT"}) return "A.TXT not found";
    for (const char *name : {"A.TXT", "SUB\\FILE.TXT"}) {
        opened o = READ_DOS(name);
        if (o.data != (name[0] == 'A' ? "a" : "inside")) return std::string(name) + ": " + o.data;
    }
    return "";
}

std::string A_SOURCE(const tempdir &game) {
    if (std::string fault = READ_AND_COPY("SRC.XMI", "inside", "COPY.XMI", game); !fault.empty())
        return fault;
    // As a listing finds it, then opens what it found.
    for (const std::string &found : LIST_DOS("*.XMI"))
        if (std::string fault = READ_AND_COPY(found, "inside", "COPY.XMI", game); !fault.empty())
            return fault;
    return "";
}

std::string A_DIRECTORY(const tempdir &game) {
    if (std::string fault = READ_AND_COPY("SUB\\FILE.TXT", "inside", "COPY.TXT", game);
        !fault.empty())
        return fault;
    dosret h = DOS_CREATE(TESTSTR("SUB\\NEW.TMP"), 0);
    if (!h.cf) {
        DOS_CLOSE(h.ax);
        DOS_DELETE(TESTSTR("SUB\\NEW.TMP"));
    }
    return "";
}

struct Races : DosWalks {};
INSTANTIATE_TEST_SUITE_P(Walks, Races, testing::Bool(), WALKNAME);

TEST_P(Races, NothingOutsideIsReadOrChanged) {
    struct race {
        const char *what;
        const char *swapped; // in `top`, swapped for a link to `target` outside
        const char *target;
        std::function<std::string(const tempdir &)> ops;
    } races[] = {
        {"the drive's root", "game", "other", AT_THE_ROOT},
        {"a source", "game/src.xmi", "secret", A_SOURCE},
        {"a directory", "game/sub", "sub", A_DIRECTORY},
    };
    for (const race &r : races) {
        tempdir top, outside;
        top.mkdir("game/sub");
        top.write("game/A.TXT", "a");
        top.write("game/src.xmi", "inside");
        top.write("game/sub/file.txt", "inside");
        outside.mkdir("other/sub");
        outside.mkdir("sub");
        for (const char *file :
             {"other/a.txt", "other/src.xmi", "other/sub/file.txt", "secret", "sub/file.txt"}) {
            outside.write(file, SECRET);
            ASSERT_EQ(chmod(outside.at(file).c_str(), 0600), 0);
        }
        const std::string before = outside.state();
        BOOT_FOR_TEST(top.at("game"));
        std::string fault;
        {
            swapper swap(top.at(r.swapped), outside.at(r.target));
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 200 && fault.empty() &&
                            std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
                 i++)
                fault = r.ops(top);
        }
        EXPECT_EQ(fault, "") << r.what;
        EXPECT_EQ(outside.state(), before) << r.what;
        EXPECT_EQ(top.read("game/A.TXT"), "a") << r.what;
    }
}

} // namespace
