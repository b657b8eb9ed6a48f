/*
 * Gives a test a directory with a unique name and removes it with everything in it when the object
 * goes. The helpers take names relative to that directory and turn them into host paths through
 * at(). Failures to create or write throw, while the destructor collects errors in a code and
 * carries on.
 */
#include "tests/support/tempdir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

tempdir::tempdir() {
    std::string templ = (std::filesystem::temp_directory_path() / "harvox-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `templ` holds the real name afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path = templ;
}

tempdir::~tempdir() {
    std::error_code ec;
    // Tests take write permission away; give it back so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows links, so a link to a directory is left out to spare its
        // target. The bits are added before the iterator steps into the directory.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator visits only what lies below `path`, not `path` itself.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string tempdir::at(const std::string &name) const {
    return path + "/" + name;
}

void tempdir::write(const std::string &name, const std::string &content) const {
    std::ofstream out(at(name), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + at(name));
}

std::string tempdir::read(const std::string &name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool tempdir::exists(const std::string &name) const {
    std::error_code ec;
    // Looks at the name itself, so a link whose target is missing still exists.
    return std::filesystem::exists(std::filesystem::symlink_status(at(name), ec));
}

void tempdir::mkdir(const std::string &name) const {
    std::filesystem::create_directories(at(name));
}

void tempdir::socket(const std::string &name) const {
    int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // With descriptor 7 the address reads "/proc/self/fd/7/NAME", short however deep the directory
    // lies. `dir` must stay open until the bind is done.
    int n =
        std::snprintf(sa.sun_path, sizeof sa.sun_path, "/proc/self/fd/%d/%s", dir, name.c_str());
    bool bound = dir >= 0 && s >= 0 && n < int(sizeof sa.sun_path) &&
                 bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    // Closing the socket leaves its name in the directory.
    if (s >= 0) close(s);
    if (dir >= 0) close(dir);
    if (!bound) throw std::runtime_error("cannot make the socket " + at(name));
}

std::string tempdir::state() const {
    // The iterator promises no order; the set sorts the lines.
    std::set<std::string> lines;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(path)) {
        std::string name = entry.path().string().substr(path.size() + 1);
        struct stat st {};
        // Describes a link itself, not what it points to.
        lstat(entry.path().c_str(), &st);
        std::ostringstream line;
        // A file F of mode 0644 changed at 1.5 s past the epoch begins "F 644 1500000000 ".
        line << name << " " << std::oct << (st.st_mode & 07777) << std::dec << " "
             << st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec << " ";
        // Only regular files are read, as opening a FIFO could block.
        if (S_ISREG(st.st_mode)) line << read(name);
        lines.insert(line.str());
    }
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}
