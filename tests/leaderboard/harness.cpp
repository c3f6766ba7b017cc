// The leaderboard tests' harness: see harness.h.
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "course/course.h"
#include "race/race.h"
#include "shell/shell.h"
#include "support/session.h"

#ifndef LEADERBOARD_BIN
// Used when the build names no program. execv does not search PATH, so the bare name is looked for
// in the working directory.
#define LEADERBOARD_BIN "sabulor-leaderboard"
#endif
#ifndef SABULOR_SOURCE_DIR
// The root from which the server loads its data and CommittedRun reads its files; without a
// setting from the build it is the working directory.
#define SABULOR_SOURCE_DIR "."
#endif

namespace lbtest {
namespace {

constexpr int kPostgresPort = 5432;  // only names the socket file in the cluster's own folder
constexpr int kStartSeconds = 60;    // loading the courses takes a few seconds at most

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps letters, digits, '-', '_' and '.', and writes any other byte as % and two hex digits: a
// blank becomes %20. The cast to unsigned matters, since a negative char would give a negative
// index into kHex.
std::string PercentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The environment variable wins. Otherwise the last match is taken, in the text order glob sorts
// by, and its file name cut off to leave the folder. Empty means that nothing was found.
std::string PostgresBin() {
    if (const char* bin = std::getenv("SABULOR_PG_BIN")) {
        return bin;
    }
    glob_t found{};
    std::string bin;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    }
    globfree(&found);
    return bin;
}

}  // namespace

// mkdtemp writes the chosen letters over the XXXXXX in the string itself, which is why the pattern
// is returned. Empty on failure.
std::string TempFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::string();
    }
    return pattern;
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL

std::string PostgresCluster::RunAsOwner(const std::string& command) const {
    // owner_ is set only when Start runs as root; otherwise the command is run as it stands.
    return owner_.empty() ? command : "runuser -u " + owner_ + " -- " + command;
}

// Finds the programs, makes the folder, settles the owner, then runs initdb and pg_ctl. started_
// is set last, so after a failure the destructor tries no stop but still removes the folder.
bool PostgresCluster::Start(std::string* why) {
    bin_ = PostgresBin();
    if (bin_.empty() || access((bin_ + "/initdb").c_str(), X_OK) != 0) {
        *why = "no PostgreSQL server programs (initdb) found; scripts/setup installs them";
        return false;
    }
    folder_ = TempFolder("sabulor-pg.");
    if (folder_.empty()) {
        *why = "cannot make a temporary folder";
        return false;
    }
    if (geteuid() == 0) {
        // PostgreSQL will not run as root: the cluster belongs to the postgres system user.
        const passwd* user = getpwnam("postgres");
        if (user == nullptr || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            *why = "running as root and there is no postgres user to own the cluster";
            return false;
        }
        owner_ = "postgres";
    }
    const std::string log = folder_ + "/setup.log";
    // The redirection stays outside RunAsOwner, so the calling user's shell opens the log. "trust"
    // lets the tests connect without a password, and --no-sync skips the flush to disk that a
    // throwaway cluster can do without.
    const std::string init = RunAsOwner(bin_ + "/initdb -D " + folder_ +
                                        "/data -A trust -U postgres -E UTF8 --no-sync") +
                             " >" + log + " 2>&1";
    if (std::system(init.c_str()) != 0) {
        *why = "initdb failed: " + ReadAll(log);
        return false;
    }
    // -w waits until the server takes connections, for at most kStartSeconds. With no listen
    // address and the socket in the cluster's own folder, the port number cannot clash with
    // another PostgreSQL on the machine.
    const std::string start =
        RunAsOwner(bin_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ + "/server.log -w -t " +
                   std::to_string(kStartSeconds) + " -o \"-k " + folder_ +
                   " -c listen_addresses= -p " + std::to_string(kPostgresPort) + "\" start") +
        " >>" + log + " 2>&1";
    if (std::system(start.c_str()) != 0) {
        *why = "pg_ctl start failed: " + ReadAll(log) + ReadAll(folder_ + "/server.log");
        return false;
    }
    started_ = true;
    return true;
}

// An immediate stop skips the orderly shutdown, since the data is deleted next. Its -w makes sure
// the server has ended before its folder goes.
PostgresCluster::~PostgresCluster() {
    if (started_) {
        const std::string stop =
            RunAsOwner(bin_ + "/pg_ctl -D " + folder_ + "/data -m immediate -w stop") +
            " >/dev/null 2>&1";
        if (std::system(stop.c_str()) != 0) {
            std::fprintf(stderr, "leaderboard test: pg_ctl stop failed\n");
        }
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string PostgresCluster::NewDatabase(std::string* why) {
    // The counter gives each call a new name, board1, board2 and so on, so tests sharing the
    // cluster do not see each other's rows.
    const std::string name = "board" + std::to_string(++databases_);
    const std::string create = RunAsOwner(bin_ + "/createdb -h " + folder_ + " -p " +
                                          std::to_string(kPostgresPort) + " -U postgres " + name) +
                               " >/dev/null 2>&1";
    if (std::system(create.c_str()) != 0) {
        *why = "createdb failed";
        return std::string();
    }
    // The address has no host part; the host parameter names the folder of the socket instead.
    return "postgresql:///" + name + "?host=" + folder_ + "&port=" + std::to_string(kPostgresPort) +
           "&user=postgres";
}

// Starts the cluster on the first call and keeps it until the program exits. A failure is
// remembered as well, so later tests report the same reason at once instead of trying to start it
// again.
PostgresCluster* SharedCluster(std::string* why) {
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    if (!cluster && failure.empty()) {
        auto started = std::make_unique<PostgresCluster>();
        if (started->Start(&failure)) {
            cluster = std::move(started);
        }
    }
    *why = failure;
    return cluster.get();
}

// ---------------------------------------------------------------------------------------------
// The server

ServerProcess::~ServerProcess() {
    // Kill waits for the process, so the log's folder is removed only after its writer has ended.
    if (pid_ > 0) {
        Kill(SIGTERM);
    }
    if (!logPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(logPath_).parent_path(), ignored);
    }
}

// Starts the program and returns true once its log names the port it listens on. On false no
// process is left: it was never made, has been collected, or is killed.
bool ServerProcess::Start(const std::string& db, const std::vector<std::string>& extra,
                          std::string* why) {
    if (logPath_.empty()) {
        logPath_ = TempFolder("sabulor-lb-log.") + "/server.log";
    }
    // Port 0 lets the system choose a free port, which is then read from the log.
    std::vector<std::string> args = {
        LEADERBOARD_BIN, "--db", db, "--listen", "127.0.0.1:0", "--data", SABULOR_SOURCE_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    // A second start empties the log, so the earlier server's port cannot be taken for the new
    // one. The child drops this descriptor at exec but keeps the copy made on 2.
    const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        *why = "cannot write " + logPath_;
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
        dup2(log, 2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and buffered output the
        // child copied from the test; the parent then finds the ended process in its waiting loop.
        _exit(127);
    }
    close(log);
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    pid_ = pid;
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (std::chrono::steady_clock::now() < until) {
        std::smatch match;
        const std::string text = Log();
        if (std::regex_search(text, match, listening)) {
            port_ = std::stoi(match[1]);
            return true;
        }
        int status = 0;
        // Notices a server that ended early without waiting out the full time. waitpid has
        // collected it, so pid_ is cleared and a later Kill cannot signal a stranger's process
        // with the same number.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = "the server ended before it listened: " + text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "the server did not listen within " + std::to_string(kStartSeconds) + " s: " + Log();
    Kill(SIGKILL);
    return false;
}

// Sends the signal and waits for the end, so afterwards the log is complete and the database can
// be opened. A second call does nothing.
void ServerProcess::Kill(int signal) {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::Log() const {
    return ReadAll(logPath_);
}

// ---------------------------------------------------------------------------------------------
// Requests

Answer Get(int port, const std::string& target) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    Answer answer;
    // Without a response the answer keeps its initial values, so a lost connection shows up as a
    // wrong status in the caller's check.
    if (const httplib::Result result = client.Get(target.c_str())) {
        answer.status = result->status;
        answer.body = result->body;
    }
    return answer;
}

Answer PostRun(int port, const std::string& name, const std::string& secret,
               const std::string& body, const std::string& contentType) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    httplib::Headers headers;
    // An empty secret sends no header at all, which is what the case without a secret needs.
    if (!secret.empty()) {
        headers.emplace("X-Sabulor-Secret", secret);
    }
    Answer answer;
    if (const httplib::Result result =
            client.Post(("/v1/runs?name=" + PercentEncoded(name)).c_str(), headers, body,
                        contentType.c_str())) {
        answer.status = result->status;
        answer.body = result->body;
    }
    return answer;
}

// Sends the bytes just as given, past any HTTP client, and returns what came back until the server
// closed or the time ran out. Empty also when the connection failed.
std::string RawExchange(int port, const std::string& bytes, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the signal would end
        // the test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the server may close early on a request it refuses
        }
        sent += static_cast<size_t>(n);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
        // Waits in steps of 50 ms so that the deadline is looked at again even when nothing
        // arrives.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

// ---------------------------------------------------------------------------------------------
// Runs

std::string CommittedRun(const std::string& name) {
    return ReadAll(std::string(SABULOR_SOURCE_DIR) + "/tests/race/runs/" + name + ".run");
}

// Makes up to "count" different runs from one, the first with firstIdle idle ticks in front, the
// next with one more. It returns none if the run or the course cannot be read, so callers check
// the size.
std::vector<std::string> MadeRuns(const std::string& committed, const std::string& courseId,
                                  int count, int firstIdle, bool verify) {
    std::vector<std::string> runs;
    save::Run base;
    std::string why;
    course::CourseInfo info;
    std::vector<std::string> problems;
    if (!save::ParseRun(committed, &base, &why) ||
        !shell::ReadCheckedCourse(game::Session(), courseId, &info, &problems)) {
        return runs;
    }
    const std::unique_ptr<race::World> world = shell::LoadDrivingWorld(info);
    for (int idle = firstIdle; idle < firstIdle + count; ++idle) {
        // The car waits at the start with no pedal before driving the same lap: the same
        // drive, later, and a new run.
        save::Run run = base;
        run.commands.insert(run.commands.begin(), static_cast<size_t>(idle), save::RunCommand{});
        // The lap ends with the last command, which has moved back by the idle ticks.
        run.lapEndTick = static_cast<int32_t>(run.commands.size());
        race::RunResult result;
        // The first drive finds the time, start tick and hash to claim; its return value is left
        // aside because the run still carries the old claims. With verify, a second drive must
        // confirm the new ones or the run is left out.
        race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result);
        run.lapMs = result.lapMs;
        run.lapStartTick = result.lapStartTick;
        run.stateHash = result.stateHash;
        if (!verify ||
            race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result)) {
            runs.push_back(save::FormatRun(run));
        }
    }
    return runs;
}

}  // namespace lbtest
