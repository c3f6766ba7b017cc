// sabulor-leaderboard: reads the command line, opens the database, loads the courses it ranks
// and serves the leaderboard until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "leaderboard/leaderboard.h"
#include "platform/platform.h"
#include "shell/shell.h"

#ifndef SABULOR_SOURCE_DIR
// Fallback that lets PlacesOfThisRun compile when the build does not pass this path as a macro;
// the two definitions after it do the same for their paths.
#define SABULOR_SOURCE_DIR ""
#endif
#ifndef SABULOR_BUILD_EXE_DIR
#define SABULOR_BUILD_EXE_DIR ""
#endif
#ifndef SABULOR_INSTALL_DATA_DIR
#define SABULOR_INSTALL_DATA_DIR ""
#endif

namespace {

// Printed to stdout for --help and to stderr after a command line error. The defaults it quotes
// are plain text: those of --db and --listen repeat the initial values in ServerOptions, so a
// change to one needs a change to the other.
constexpr const char* kUsage =
    "usage: sabulor-leaderboard [options]\n"
    "  --db DB               SQLite file (default leaderboard.sqlite) or postgresql://... URI\n"
    "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8787; port 0: any free)\n"
    "  --data DIR            the folder holding the game's files/ (the built-in courses)\n"
    "  --courses DIR         also rank the course folders in DIR (may be given again)\n"
    "  --max-body BYTES      largest run accepted (default 1048576)\n"
    "  --rate N              requests per minute per client address, 0 for no limit "
    "(default 120)\n"
    "  --request-seconds S   time a request may take to arrive, be answered or wait to be "
    "checked (default 10)\n"
    "  --drive-slots N       runs checked at once (default: one per processor)\n"
    "  --threads N           connections served at once (default 64)\n"
    "  --sqlite-sync MODE    full: each commit waits for the disk (default); normal: a commit\n"
    "                        survives a crash of the server but not always a power cut\n"
    "  --sqlite-max-mb N     the largest the SQLite file may grow; past it runs are refused\n"
    "                        (503) as on a full disk (--sqlite-max-kb for finer caps)\n"
    "  --help                this text\n";

// What the command line sets. ParseServerOptions overwrites only the fields whose options are
// given, so the initial values here are the defaults.
struct ServerOptions {
    std::string db = "leaderboard.sqlite";
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string dataDir;
    std::vector<std::string> courseFolders;
    leaderboard::Limits limits;
    leaderboard::SqliteOptions sqlite;
    bool help = false;
};

// Reads a decimal number in [low, high] and leaves *out alone on failure. A number too big for
// strtoll comes back as the largest or smallest long long, which the range check refuses because
// the callers' bounds lie well inside.
bool Number(const std::string& text, long long low, long long high, long long* out) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test: strtoll stops at once on the terminating zero, so *end alone
    // would look like a complete number. With "80x", end points at the 'x' and the text is
    // refused.
    if (text.empty() || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// Walks the arguments as option and value pairs; only --help stands alone. A repeated option
// overwrites its earlier value, except --courses, which adds a folder. On false, *error holds the
// reason and *out may already be partly filled.
bool ParseServerOptions(int argc, char** argv, ServerOptions* out, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            // Parsing goes on after --help, so a bad option later on the line is still reported as
            // an error and the help is not shown.
            out->help = true;
            continue;
        }
        // An empty value counts as a missing one. A last argument without leading dashes is called
        // unknown, since it cannot be an option waiting for its value.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            *error = option.rfind("--", 0) == 0 ? option + " needs a value"
                                                : "unknown argument " + option;
            return false;
        }
        const std::string value = argv[++i];
        long long n = 0;
        if (option == "--db") {
            out->db = value;
        } else if (option == "--listen") {
            // The last colon splits host from port, so a host may contain colons itself:
            // "[::1]:8787" gives "[::1]" and 8787. A colon in first place means an empty host and
            // is refused.
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                !Number(value.substr(colon + 1), 0, 65535, &n)) {
                *error = "--listen takes HOST:PORT";
                return false;
            }
            out->host = value.substr(0, colon);
            out->port = static_cast<int>(n);
        } else if (option == "--data") {
            out->dataDir = value;
        } else if (option == "--courses") {
            // In this branch and those below, the range check is part of the condition. A known
            // option with a value out of range therefore matches nothing and ends in the final
            // else as a bad option.
            out->courseFolders.push_back(value);
        } else if (option == "--max-body" && Number(value, 1024, 64LL << 20, &n)) {
            out->limits.maxBodyBytes = static_cast<size_t>(n);
        } else if (option == "--rate" && Number(value, 0, 1000000, &n)) {
            out->limits.requestsPerMinute = static_cast<int>(n);
        } else if (option == "--request-seconds" && Number(value, 1, 3600, &n)) {
            out->limits.secondsPerRequest = static_cast<int>(n);
        } else if (option == "--drive-slots" && Number(value, 1, 1024, &n)) {
            out->limits.driveSlots = static_cast<int>(n);
        } else if (option == "--sqlite-sync" && (value == "full" || value == "normal")) {
            out->sqlite.syncEveryCommit = value == "full";
        } else if (option == "--sqlite-max-mb" && Number(value, 1, 1LL << 30, &n)) {
            // Megabytes to bytes. The upper bound of 1 << 30 keeps the shifted result at 1 << 50,
            // far from overflow. --sqlite-max-kb writes the same field, so whichever comes last on
            // the line wins.
            out->sqlite.maxBytes = n << 20;
        } else if (option == "--sqlite-max-kb" && Number(value, 64, 1LL << 40, &n)) {
            out->sqlite.maxBytes = n << 10;
        } else if (option == "--threads" && Number(value, 1, 4096, &n)) {
            out->limits.httpThreads = static_cast<int>(n);
        } else {
            *error = "bad option " + option + " " + value;
            return false;
        }
    }
    return true;
}

// Gathers the candidate places for the game's data; the choice among them is left to
// shell::UseDataRoot. An environment variable or executable path that cannot be read leaves its
// field as DataPlaces made it.
shell::DataPlaces PlacesOfThisRun(const std::string& dataDir) {
    namespace fs = std::filesystem;
    shell::DataPlaces places;
    places.commandLine = dataDir;
    if (const char* env = std::getenv("SABULOR_DATA")) {
        places.environment = env;
    }
    // The error_code overloads report failure through ec instead of throwing. Both calls share it,
    // so ec must be tested before the next call overwrites it.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    places.workingDir = ec ? std::string(".") : cwd.string();
    // On Linux this link names the running executable, whichever directory the server was started
    // from.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        places.exeDir = exe.parent_path().string();
    }
    places.buildExeDir = SABULOR_BUILD_EXE_DIR;
    places.sourceDir = SABULOR_SOURCE_DIR;
    places.installDataDir = SABULOR_INSTALL_DATA_DIR;
    return places;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string error;
    if (!ParseServerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "sabulor-leaderboard: %s\n%s", error.c_str(), kUsage);
        // Exit status 2 means a bad command line; failures to start after this point return 1.
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        // Flushing here makes a failed write, such as to a full disk, show in the exit status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // SIGINT and SIGTERM are waited for on a thread of their own, which stops the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread is started: new threads inherit this mask. A thread with these
    // signals unblocked could take one by its default action and end the process before sigwait
    // sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the server.
    signal(SIGPIPE, SIG_IGN);

    // Has to precede LoadRankedCourses, which needs the data folder to find the built-in courses.
    shell::UseDataRoot(PlacesOfThisRun(options.dataDir));
    platform::SetAssetWarnings(false);
    std::unique_ptr<leaderboard::Store> store =
        leaderboard::OpenStore(options.db, &error, options.sqlite);
    if (!store) {
        std::fprintf(stderr, "sabulor-leaderboard: %s\n", error.c_str());
        return 1;
    }
    std::vector<leaderboard::RankedCourse> courses =
        leaderboard::LoadRankedCourses(options.courseFolders);
    if (courses.empty()) {
        std::fprintf(stderr, "sabulor-leaderboard: no course to rank (is --data right?)\n");
        return 1;
    }
    // Taken now because the next line moves the courses into the service.
    const size_t courseCount = courses.size();
    // The service keeps a reference to the store and the server is built on the service. Declared
    // in this order, they are destroyed in reverse, so neither outlives what it uses.
    leaderboard::Service service(*store, std::move(courses), options.limits);
    leaderboard::HttpServer server(service);
    if (!server.Listen(options.host, options.port, &error)) {
        std::fprintf(stderr, "sabulor-leaderboard: %s\n", error.c_str());
        return 1;
    }
    // Prints server.Port() rather than the option, because with port 0 the number is known only
    // after Listen.
    std::fprintf(stderr,
                 "sabulor-leaderboard: listening on %s:%d, %zu courses, schema version %d\n",
                 options.host.c_str(), server.Port(), courseCount, store->SchemaVersion());
    std::fflush(stderr);
    // Captures by reference, which holds because the thread is joined before main's locals go
    // away.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    server.Serve();
    // Served until a signal: the waiter has returned. Any other end (the socket failed) sends
    // the waiter its signal so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "sabulor-leaderboard: stopped\n");
    return 0;
}
