// The leaderboard server: ranks laps that it has driven again itself. It owns the store of runs
// (SQLite or PostgreSQL), the courses it ranks and the HTTP service; sabulor-leaderboard's main
// and the tests call it. Nothing of the game includes this header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/world.h"

namespace leaderboard {

// ---------------------------------------------------------------------------------------------
// Store: the runs accepted, the names and who owns them, the best lap of each name per course.

// One row of a ranking: the best lap of a name on a course.
struct RankedRun {
    int64_t rank = 0;  // 1 is the fastest; ties go to the earlier run
    int64_t id = 0;    // the run's id (GET /v1/runs/{id})
    std::string name;
    int32_t lapMs = 0;
};

// A run to add, already driven again and found sound.
struct NewRun {
    std::string course;      // the course's digest
    std::string name;        // a name that NameAllowed accepts
    std::string secretHash;  // hex SHA-256 of the install's secret
    int32_t lapMs = 0;
    std::string runDigest;  // hex SHA-256 of the course and the commands (RunDigest)
    std::string runText;    // the run file as sent
};

enum class AddOutcome {
    added,      // committed: id and rank are set
    sameRun,    // the same commands on the same course are already stored
    nameTaken,  // the name belongs to another secret
    failed,     // the store could not do it (why says what); nothing was stored
};

// What AddRun gave.
struct AddResult {
    AddOutcome outcome = AddOutcome::failed;
    int64_t id = 0;
    int64_t rank = 0;       // the rank of the name's best lap after the add; 0: unknown
    bool improved = false;  // the run is now the name's best on the course
    std::string why;        // for failed
};

// A connection to the database, one schema on both kinds. Thread safe: it keeps a small pool of
// connections. Every method returns false (or failed) with the reason in why when the database
// cannot answer; none throws.
class Store {
public:
    virtual ~Store() = default;
    // Adds the run in one transaction: the name claimed for the secret when it is new, the run
    // stored, the name's best updated. Committed (durably) before it returns added.
    virtual AddResult AddRun(const NewRun& run) = 0;
    // Whether a run of this digest is stored.
    virtual bool HasRun(const std::string& runDigest, bool* has, std::string* why) = 0;
    // The fastest names' best laps on the course, at most limit of them.
    virtual bool Top(const std::string& course, int limit, std::vector<RankedRun>* rows,
                     std::string* why) = 0;
    // The best laps just faster than lapMs (at most count, fastest first) and those of lapMs or
    // slower (at most count).
    virtual bool Around(const std::string& course, int32_t lapMs, int count,
                        std::vector<RankedRun>* above, std::vector<RankedRun>* below,
                        std::string* why) = 0;
    // The text of run id; found false when there is none.
    virtual bool RunText(int64_t id, bool* found, std::string* text, std::string* why) = 0;
    // How many runs are stored for each course digest.
    virtual bool RunCounts(std::map<std::string, int64_t>* counts, std::string* why) = 0;
    // The database's own consistency check (SQLite: PRAGMA integrity_check); problems listed.
    virtual bool Check(std::vector<std::string>* problems, std::string* why) = 0;
    // The schema version the store is at.
    virtual int SchemaVersion() const = 0;
};

// How a SQLite store keeps its file.
struct SqliteOptions {
    // Each commit waits for the disk (synchronous=FULL); false: a commit survives a crash of
    // the server but not always a power cut (synchronous=NORMAL), for disks with slow flushes.
    bool syncEveryCommit = true;
    // The largest the file may grow, 0 for no cap: past it a run is refused as on a full disk
    // (503), and everything already stored stays.
    int64_t maxBytes = 0;
};

// Opens (creating when needed) the database db: "postgresql://..." or "postgres://..." is
// PostgreSQL (a libpq URI), anything else a SQLite file in WAL mode. Applies the migrations the
// schema lacks. Null, with the reason in why, when that fails.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string* why,
                                 const SqliteOptions& sqlite = SqliteOptions());

// The schema version this server builds.
int LatestSchemaVersion();

// ---------------------------------------------------------------------------------------------
// Courses ranked

// A course the server ranks: what a run is driven again on.
struct RankedCourse {
    std::string id;                      // folder name
    std::string name;                    // from course.ini
    std::string digest;                  // the course key a run names
    std::unique_ptr<race::World> world;  // terrain and track only
};

// Loads every course the game can load (the built-in ones, then those of extraFolders, native
// paths of folders holding course folders); one that does not pass the course checker is
// named on stderr and left out. Must run before any request is served (it uses the shell's
// loaders, which are not thread safe).
std::vector<RankedCourse> LoadRankedCourses(const std::vector<std::string>& extraFolders);

// ---------------------------------------------------------------------------------------------
// The service: requests in, answers out, independent of HTTP

// Settable limits.
struct Limits {
    size_t maxBodyBytes = 1 << 20;  // a two-minute lap's run is about 30 KB
    int requestsPerMinute = 120;    // per client address, with a burst of the same size
    int secondsPerRequest = 10;     // socket reads and writes, and waiting to drive a run
    int driveSlots = 0;             // runs driven at once; 0: one per processor
    int topLimit = 100;             // the most rows a top list or around gives
    int httpThreads = 64;           // connections served at once (keep-alive holds one)
};

// What a request gets back.
struct Reply {
    int status = 200;
    std::string body;  // JSON unless contentType says otherwise
    std::string contentType = "application/json";
};

// Hex SHA-256 of bytes.
std::string Sha256Hex(const std::string& bytes);
// The identity of a run for "the same run again": its course and commands, nothing else.
std::string RunDigest(const save::Run& run);
// Whether name may be shown on a board: 1..24 bytes of letters, digits, space, '-', '_', '.',
// not starting or ending with a space.
bool NameAllowed(const std::string& name);
// A JSON error answer.
Reply Refusal(int status, const std::string& error, const std::string& reason);

class Service {
public:
    Service(Store& store, std::vector<RankedCourse> courses, const Limits& limits);

    // POST /v1/runs?name=NAME: body is the run file, secret the X-Sabulor-Secret header.
    Reply SubmitRun(const std::string& name, const std::string& secret, const std::string& body);
    // GET /v1/courses
    Reply Courses();
    // GET /v1/courses/{digest}/top?limit=N (limitText empty: 10)
    Reply Top(const std::string& digest, const std::string& limitText);
    // GET /v1/courses/{digest}/around?time=T&count=N
    Reply Around(const std::string& digest, const std::string& timeText,
                 const std::string& countText);
    // GET /v1/runs/{id}
    Reply RunFile(const std::string& idText);

    const Limits& limits() const {
        return limits_;
    }

private:
    const RankedCourse* CourseOf(const std::string& digest) const;

    Store& store_;
    std::vector<RankedCourse> courses_;
    Limits limits_;
    std::counting_semaphore<1024> driveSlots_;
};

// ---------------------------------------------------------------------------------------------
// HTTP

// Serves the service on host:port until Stop (from another thread) or a signal ends the
// process. ready is called once the socket listens. False, with the reason in why, when it
// cannot listen.
class HttpServer {
public:
    explicit HttpServer(Service& service);
    ~HttpServer();
    bool Listen(const std::string& host, int port, std::string* why);
    // The port bound (useful with port 0).
    int Port() const;
    // Serves until Stop; call after Listen.
    void Serve();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace leaderboard
