/*
 * Starts a program as a child on three pipes and serves them from one poll loop, so that neither
 * side stalls on a full pipe, then reports the exit status and the output. Other helpers judge
 * whether a run is possible on this machine and answer with an empty string for yes, or with a
 * reason a test can skip with. UNPRIVILEGED rewrites a runspec into a setpriv command that the
 * caller then hands to RUN_PROGRAM, going through REACHABLE first for an absolute program path.
 * The mount and strace checks make a small trial run to find out.
 */
#include "tests/support/runprog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/tempdir.h"

namespace {

// Names are compared with their '=' included, so an override "PATH=/x" drops an inherited
// "PATH=/bin" but leaves "PATHS=1" alone. Dropping the old entry keeps a name from appearing
// twice.
std::vector<std::string> ENVIRONMENT(const std::vector<std::string> &over) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        bool replaced = false;
        for (const std::string &o : over)
            replaced = replaced || v.substr(0, v.find('=') + 1) == o.substr(0, o.find('=') + 1);
        if (!replaced) env.push_back(v);
    }
    env.insert(env.end(), over.begin(), over.end());
    return env;
}

// The pointers lead into `strings` itself, so the vector must outlive them and stay unchanged
// until the exec. The closing nullptr is the end mark that execvp and environ need.
std::vector<char *> POINTERS(std::vector<std::string> &strings) {
    std::vector<char *> p;
    p.reserve(strings.size() + 1);
    for (std::string &s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Whether others may run `program`: it and every directory above it open to them.
bool OPEN_TO_ALL(const std::filesystem::path &program) {
    struct stat st {};
    if (stat(program.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    for (std::filesystem::path p = program.parent_path(); !p.empty(); p = p.parent_path()) {
        if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        // The parent of "/" is "/" again, so without this stop the walk would never end.
        if (p == p.root_path()) break;
    }
    return true;
}

} // namespace

// The walk starts at the parent, so the mode of `dir` itself is not judged. With /root at mode
// 0700, "/root/a/b" gives a reason that names /root. A path that cannot be resolved gives "".
std::string NOBODY_CANNOT_REACH(const std::string &dir) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(dir, ec);
    if (ec) return "";
    struct stat st {};
    for (std::filesystem::path p = real.parent_path(); !p.empty(); p = p.parent_path()) {
        if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
            return "nobody may not reach the test's directory " + dir + " (" + p.string() +
                   " is closed to others)";
        if (p == p.root_path()) break;
    }
    return "";
}

// Copies are keyed by the resolved path, so two spellings of one program share a copy. A program
// already open to all comes back as it was spelled, not resolved.
std::string REACHABLE(const std::string &program) {
    std::filesystem::path real = std::filesystem::canonical(program);
    if (OPEN_TO_ALL(real)) return program;
    static std::unique_ptr<tempdir> copies;
    static std::map<std::string, std::string> made;
    if (!copies) {
        copies = std::make_unique<tempdir>();
        // mkdtemp makes the directory with mode 0700, which would shut out the very users the copy
        // is for.
        chmod(copies->path.c_str(), 0755);
    }
    std::string &copy = made[real.string()];
    if (copy.empty()) {
        // The entry was inserted just above, so the first copy is numbered 1. The number keeps
        // apart two programs that have the same file name in different directories.
        copy = copies->at(std::to_string(made.size()) + "-" + real.filename().string());
        std::filesystem::copy_file(real, copy);
        chmod(copy.c_str(), 0755);
    }
    return copy;
}

runresult RUN_PROGRAM(const runspec &run) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    std::vector<std::string> argv{run.argv0.empty() ? run.exe : run.argv0};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env = ENVIRONMENT(run.env);
    // Built before the fork, so that the child only has to use them.
    std::vector<char *> argp = POINTERS(argv), envp = POINTERS(env);

    // Taken before the fork, for the child to compare its parent with.
    pid_t test = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Killed with a test that dies on its own: CTest ends a test's children only when it
        // stops the test itself.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the test died before the prctl took effect, no death signal would follow; a changed
        // parent shows that this happened.
        if (getppid() != test) _exit(126);
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A copy of in[1] kept here would hold the program's own input open, and it would never
        // see end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(run.cwd.c_str()) != 0) _exit(126);
        // As a user's shell starts it: the test's own ignoring of SIGPIPE is not inherited.
        signal(SIGPIPE, SIG_DFL);
        // A bare name is looked up in the PATH of the environment given.
        environ = envp.data();
        execvp(run.exe.c_str(), argp.data());
        _exit(127);
    }
    // The parent's copies of the child's ends must go, or reading the outputs would never come to
    // an end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A program may exit before it has read its input; the write must then fail with an error
    // instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    // Input that the program does not read must not block the test.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    runresult result;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // No input means end of file at once. poll skips an entry whose descriptor is negative.
    if (run.input.empty()) {
        close(in[1]);
        fds[2].fd = -1;
    }
    time_t deadline = time(nullptr) + run.seconds;
    // Only the two outputs keep the loop going; input still unsent does not. The poll's limit of
    // one second makes a silent program meet the deadline too.
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && time(nullptr) < deadline) {
        if (poll(fds, 3, 1000) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            // A hangup is read as well, because output may still lie in the pipe; the stream is
            // closed only when read gives no more.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The pipe may take only part of the input, so `sent` marks where the next write goes
            // on. A failed write gives up the rest.
            ssize_t n = write(in[1], run.input.data() + sent, run.input.size() - sent);
            if (n > 0) sent += size_t(n);
            if (n < 0 || sent == run.input.size()) {
                close(in[1]);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[0].fd >= 0 || fds[1].fd >= 0) kill(pid, SIGKILL); // it hung
    for (const pollfd &f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed at the deadline by SIGKILL, signal 9, gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string UNPRIVILEGED(runspec &run) {
    if (geteuid() != 0) return "";
    const std::vector<std::string> nobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    // Runs `true` as nobody in the same directory, which shows whether setpriv is there and may
    // change users before `run` is touched.
    runspec probe{.exe = "setpriv", .cwd = run.cwd, .args = nobody};
    probe.args.emplace_back("true");
    runresult r = RUN_PROGRAM(probe);
    if (r.status != 0) return "cannot run as nobody here (setpriv: " + r.err + ")";
    std::string exe = run.exe.starts_with('/') ? REACHABLE(run.exe) : run.exe;
    std::error_code ec;
    // Joining leaves an absolute `exe` as it is and puts a relative one under `cwd`. A bare name
    // has no slash and skips the check below, as it is looked up in PATH.
    std::filesystem::path real =
        std::filesystem::canonical(std::filesystem::path(run.cwd) / exe, ec);
    if (exe.find('/') != std::string::npos && (ec || !OPEN_TO_ALL(real)))
        return "nobody cannot reach " + exe + " here (the temporary directory is closed to others)";
    // The test's own working directory is entered already; any other it names must be reached.
    if (run.cwd != ".")
        if (std::string why = NOBODY_CANNOT_REACH(run.cwd); !why.empty()) return why;
    for (const std::string &arg : run.args)
        if (arg.starts_with('/'))
            if (std::string why = NOBODY_CANNOT_REACH(arg); !why.empty()) return why;
    // `run` is changed only from here on, so a caller given a reason still has its runspec as it
    // was.
    std::vector<std::string> args = nobody;
    args.push_back(exe);
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.exe = "setpriv";
    run.args = args;
    return "";
}

std::vector<std::string> PATH_DIRS() {
    const char *path = std::getenv("PATH");
    std::vector<std::string> dirs;
    std::string all = path ? path : "";
    // The bound includes the end of the string, so empty entries survive: "/a::/b:" gives "/a",
    // "", "/b" and "".
    for (size_t start = 0; start <= all.size();) {
        size_t colon = std::min(all.find(':', start), all.size());
        dirs.push_back(all.substr(start, colon - start));
        start = colon + 1;
    }
    return dirs;
}

std::string IN_PATH(const std::string &name) {
    for (const std::string &dir : PATH_DIRS()) {
        // An empty PATH entry stands for the current directory.
        std::string file = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
    }
    return "";
}

std::string NO_MOUNT_NAMESPACE(const std::string &script) {
    if (geteuid() != 0) return "mounting needs root";
    return NO_MOUNT_RUN(RUN_PROGRAM({.exe = "unshare", .args = {"-m", "sh", "-c", script}}));
}

std::string NO_MOUNT_RUN(const runresult &r) {
    if (r.status == 0) return "";
    // RUN_PROGRAM's child exits with 127 without a word when the exec fails, whereas a shell that
    // misses a command says so on standard error. The empty `err` tells the two apart.
    if (r.status == 127 && r.err.empty()) return "unshare is not installed (Debian's util-linux)";
    return "no mount in a mount namespace of our own here (unshare -m: " +
           r.err.substr(0, r.err.find('\n')) + ")";
}

std::string NO_STRACE() {
    // Tracing a real program also finds a strace that is installed but not permitted; the second
    // command only picks which reason to give.
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") == 0) return "";
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        return "strace is not installed (tests/deps.sh tests installs it)";
    return "strace may not trace here (no ptrace allowed)";
}
