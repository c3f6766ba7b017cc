// The leaderboard's schema, its migrations and every query, written once for SQLite and
// PostgreSQL over the database door (database.h), with a small pool of connections.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include "leaderboard/database.h"
#include "leaderboard/leaderboard.h"

namespace leaderboard {
namespace {

constexpr int kPoolSize = 8;  // connections kept open at most

// A schema change: its statements, with the id column spelled for each database.
struct Migration {
    int version = 0;
    std::vector<std::string> statements;  // "@ID@" stands for an auto-numbered key column
};

// Append only: a server applies those past the version its database is at, in order.
const std::vector<Migration>& Migrations() {
    // Built once, on the first call. Versions must rise along the list: Migrate skips entries at
    // or below the database's version, and LatestSchemaVersion takes the last one.
    static const std::vector<Migration> migrations = {
        {1,
         {
             // A name belongs to the install whose secret first used it; name_key folds the
             // letters' case so that "Bob" and "bob" are one name.
             "CREATE TABLE players (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, "
             "secret_hash TEXT NOT NULL, created_at BIGINT NOT NULL)",
             // Every accepted run; run_digest (course and commands) makes a run unique.
             "CREATE TABLE runs (id @ID@, course TEXT NOT NULL, "
             "name_key TEXT NOT NULL REFERENCES players(name_key), lap_ms INTEGER NOT NULL, "
             "run_digest TEXT NOT NULL UNIQUE, run_text TEXT NOT NULL, "
             "submitted_at BIGINT NOT NULL)",
             // The best lap of each name on each course: what the rankings read.
             "CREATE TABLE bests (course TEXT NOT NULL, name_key TEXT NOT NULL, "
             "name TEXT NOT NULL, run_id BIGINT NOT NULL REFERENCES runs(id), "
             "lap_ms INTEGER NOT NULL, PRIMARY KEY (course, name_key))",
             "CREATE INDEX bests_by_time ON bests (course, lap_ms, run_id)",
             "CREATE INDEX runs_by_course ON runs (course)",
         }},
    };
    return migrations;
}

// Replaces the first "@ID@" only, so a statement may hold one such column; the 4 is the marker's
// length. Statements without it pass through unchanged.
std::string Spelled(const std::string& statement, bool postgres) {
    std::string out = statement;
    const std::string id = postgres ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"
                                    : "INTEGER PRIMARY KEY AUTOINCREMENT";
    const size_t at = out.find("@ID@");
    if (at != std::string::npos) {
        out.replace(at, 4, id);
    }
    return out;
}

// The key under which a name is unique. Only A to Z are folded, independent of the locale: 'B' is
// 66 - 65 + 97 = 98, 'b'. Keys are stored, so another folding would no longer match the existing
// rows.
std::string NameKey(const std::string& name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return key;
}

// Query results arrive as text. Text that is not a number or does not fit gives 0 instead of an
// exception.
int64_t ToInt(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using Opener = std::function<std::unique_ptr<Connection>(const std::string&, std::string*)>;

// A Store over at most kPoolSize connections. Each call borrows one through a Lease and returns it
// when the call ends. Writes to SQLite also pass through writeMutex_; reads and PostgreSQL writes
// are limited only by the pool.
class PooledStore final : public Store {
public:
    // Takes over a connection that is already open, learns the database kind from it and counts it
    // as opened, so the pool's count is right from the start.
    PooledStore(std::string target, Opener opener, std::unique_ptr<Connection> first)
        : target_(std::move(target)), opener_(opener) {
        postgres_ = first->IsPostgres();
        idle_.push_back(std::move(first));
        opened_ = 1;
    }

    // Brings the schema up to date inside one transaction, so a failing statement leaves nothing
    // committed. OpenStore calls it before anyone else has the store, and discards the store if it
    // fails.
    bool Migrate(std::string* why) {
        Lease lease(*this, why);
        if (!lease) {
            return false;
        }
        Connection& db = *lease;
        // The lock is taken before the version is read. Of two servers starting together on one
        // database, the second then sees the version the first has committed and does not apply
        // the same changes again.
        if (!db.Begin(why) || !db.LockForMigration(why) ||
            !db.Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {},
                    nullptr, why)) {
            return false;
        }
        std::vector<Row> rows;
        if (!db.Run("SELECT coalesce(max(version), 0) FROM schema_version", {}, &rows, why)) {
            return false;
        }
        // A new database has no version rows, so coalesce turns the missing maximum into 0 and the
        // whole list is applied.
        int version = rows.empty() ? 0 : static_cast<int>(ToInt(rows[0][0]));
        // A schema from a newer server may differ in ways these queries do not know, so the start
        // is refused rather than tried.
        if (version > LatestSchemaVersion()) {
            *why = "the database is at schema version " + std::to_string(version) +
                   ", newer than this server's " + std::to_string(LatestSchemaVersion());
            return false;
        }
        for (const Migration& migration : Migrations()) {
            if (migration.version <= version) {
                continue;
            }
            for (const std::string& statement : migration.statements) {
                if (!db.Run(Spelled(statement, postgres_), {}, nullptr, why)) {
                    *why = "migration " + std::to_string(migration.version) + ": " + *why;
                    return false;
                }
            }
            // Adds a row per migration instead of updating one, which is why the version is read
            // with max().
            if (!db.Run("INSERT INTO schema_version (version) VALUES ($1)",
                        {int64_t{migration.version}}, nullptr, why)) {
                return false;
            }
            version = migration.version;
        }
        if (!db.Run("COMMIT", {}, nullptr, why)) {
            return false;
        }
        // Set only after the commit. Later calls of SchemaVersion read it without a lock, which
        // works because nothing changes it after OpenStore returns.
        version_ = version;
        return true;
    }

    // Stores a run in one transaction: claim or check the name, insert the run, update the best
    // lap, commit. The rank is read afterwards. Expected refusals are reported in outcome, and
    // result.why carries the text of a database error.
    AddResult AddRun(const NewRun& run) override {
        AddResult result;
        // SQLite has one writer at a time: queue here rather than on the file's busy lock.
        std::unique_lock<std::mutex> writer(writeMutex_, std::defer_lock);
        if (!postgres_) {
            writer.lock();
        }
        // Leased after the write lock. In the other order, eight writers queueing for the lock
        // could hold all eight connections and leave none for readers.
        Lease lease(*this, &result.why);
        if (!lease) {
            return result;
        }
        Connection& db = *lease;
        const std::string key = NameKey(run.name);
        std::vector<Row> rows;
        // Rolls back with an error text of its own, so that the reason already in result.why is
        // not overwritten. An outcome set before the call is returned with the result.
        const auto failed = [&]() {
            std::string ignored;
            db.Run("ROLLBACK", {}, nullptr, &ignored);
            return result;
        };
        // Inserting first and reading afterwards settles who owns the name without a gap between
        // check and claim. If the name exists, the insert does nothing and the SELECT returns the
        // hash of whoever claimed it earlier.
        if (!db.Begin(&result.why) ||
            !db.Run("INSERT INTO players (name_key, name, secret_hash, created_at) "
                    "VALUES ($1, $2, $3, $4) ON CONFLICT (name_key) DO NOTHING",
                    {key, run.name, run.secretHash, UnixSeconds()}, nullptr, &result.why) ||
            !db.Run("SELECT secret_hash, name FROM players WHERE name_key = $1", {key}, &rows,
                    &result.why)) {
            return failed();
        }
        if (rows.empty() || rows[0][0] != run.secretHash) {
            result.outcome = AddOutcome::nameTaken;
            return failed();
        }
        // The spelling used when the name was first claimed. If "Bob" came first, a later run sent
        // as "BOB" is listed under "Bob".
        const std::string shownName = rows[0][1];
        // On a duplicate digest, DO NOTHING makes RETURNING yield no row, so a repeat shows up as
        // an empty result and not as an error. The test below relies on Run replacing the rows
        // left by the SELECT before it.
        if (!db.Run(
                "INSERT INTO runs (course, name_key, lap_ms, run_digest, run_text, "
                "submitted_at) VALUES ($1, $2, $3, $4, $5, $6) "
                "ON CONFLICT (run_digest) DO NOTHING RETURNING id",
                {run.course, key, int64_t{run.lapMs}, run.runDigest, run.runText, UnixSeconds()},
                &rows, &result.why)) {
            return failed();
        }
        // The rollback also undoes a player row inserted a moment ago, so a repeated run does not
        // claim a new name.
        if (rows.empty()) {
            result.outcome = AddOutcome::sameRun;
            return failed();
        }
        result.id = ToInt(rows[0][0]);
        // Keeps one row per course and name, replaced only by a strictly faster lap. With 61000
        // stored, a new 61000 changes nothing and the older run keeps its place, while 60500 takes
        // over both run_id and lap_ms.
        if (!db.Run("INSERT INTO bests (course, name_key, name, run_id, lap_ms) "
                    "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (course, name_key) DO UPDATE "
                    "SET run_id = excluded.run_id, lap_ms = excluded.lap_ms "
                    "WHERE excluded.lap_ms < bests.lap_ms",
                    {run.course, key, shownName, result.id, int64_t{run.lapMs}}, nullptr,
                    &result.why) ||
            !db.Run("SELECT run_id, lap_ms FROM bests WHERE course = $1 AND name_key = $2",
                    {run.course, key}, &rows, &result.why) ||
            rows.empty()) {
            return failed();
        }
        // The best row is read back to see which run it holds. It is the new one after a first lap
        // or a faster one; otherwise the older id and time are used for the rank.
        result.improved = ToInt(rows[0][0]) == result.id;
        const int64_t bestId = ToInt(rows[0][0]);
        const int64_t bestMs = ToInt(rows[0][1]);
        if (!db.Run("COMMIT", {}, nullptr, &result.why)) {
            return failed();
        }
        result.outcome = AddOutcome::added;
        // The rank counts the faster names, which takes a while deep in a big board: after the
        // commit, so that other writers need not wait for it. The run is stored either way.
        if (writer.owns_lock()) {
            // Only SQLite writers hold this lock. The lease continues, because RankOf still uses
            // the same connection.
            writer.unlock();
        }
        // A separate text, so that a failed rank query does not put an error into a result whose
        // outcome is added.
        std::string why;
        if (!RankOf(db, run.course, bestMs, bestId, &result.rank, &why)) {
            std::fprintf(stderr, "sabulor-leaderboard: store: rank: %s\n", why.c_str());
            // Ranks start at 1, so 0 tells the caller that the rank is not known.
            result.rank = 0;
        }
        return result;
    }

    // The return value says whether the question could be answered, *has holds the answer. On
    // false, *has is not set and must not be read.
    bool HasRun(const std::string& runDigest, bool* has, std::string* why) override {
        Lease lease(*this, why);
        std::vector<Row> rows;
        if (!lease ||
            !lease->Run("SELECT 1 FROM runs WHERE run_digest = $1", {runDigest}, &rows, why)) {
            return false;
        }
        *has = !rows.empty();
        return true;
    }

    // Equal times are ordered by run_id, so the run stored earlier stands higher. RankOf counts by
    // the same rule, and the two must agree for a reported rank to match the list.
    bool Top(const std::string& course, int limit, std::vector<RankedRun>* out,
             std::string* why) override {
        Lease lease(*this, why);
        std::vector<Row> rows;
        if (!lease || !lease->Run("SELECT run_id, name, lap_ms FROM bests WHERE course = $1 "
                                  "ORDER BY lap_ms, run_id LIMIT $2",
                                  {course, int64_t{limit}}, &rows, why)) {
            return false;
        }
        *out = Ranked(rows, 1, 1);
        return true;
    }

    // Splits the board at lapMs: strictly faster laps go above, equal and slower ones below. With
    // laps of 60000, 61000, 62000 and 63000, a time of 62000 and a count of 1, two are faster, so
    // above holds 61000 at rank 2 and below holds 62000 at rank 3.
    bool Around(const std::string& course, int32_t lapMs, int count, std::vector<RankedRun>* above,
                std::vector<RankedRun>* below, std::string* why) override {
        Lease lease(*this, why);
        std::vector<Row> faster;
        std::vector<Row> slower;
        std::vector<Row> rows;
        if (!lease ||
            !lease->Run("SELECT count(*) FROM bests WHERE course = $1 AND lap_ms < $2",
                        {course, int64_t{lapMs}}, &rows, why) ||
            rows.empty() ||
            !lease->Run("SELECT run_id, name, lap_ms FROM bests WHERE course = $1 AND "
                        "lap_ms < $2 ORDER BY lap_ms DESC, run_id DESC LIMIT $3",
                        {course, int64_t{lapMs}, int64_t{count}}, &faster, why) ||
            !lease->Run("SELECT run_id, name, lap_ms FROM bests WHERE course = $1 AND "
                        "lap_ms >= $2 ORDER BY lap_ms, run_id LIMIT $3",
                        {course, int64_t{lapMs}, int64_t{count}}, &slower, why)) {
            return false;
        }
        // The number of faster laps plus one: the rank of the first row below, and the one that a
        // new lap of this time would share or follow.
        const int64_t firstSlower = ToInt(rows[0][0]) + 1;
        // The query sorts slowest first so that LIMIT keeps the laps nearest to the time.
        // Reversing puts them back in board order, and their first rank is firstSlower less the
        // number of rows.
        std::reverse(faster.begin(), faster.end());
        *above = Ranked(faster, firstSlower - static_cast<int64_t>(faster.size()), 1);
        *below = Ranked(slower, firstSlower, 1);
        return true;
    }

    // An unknown id is not a failure: the call returns true with *found false and leaves *text
    // alone.
    bool RunText(int64_t id, bool* found, std::string* text, std::string* why) override {
        Lease lease(*this, why);
        std::vector<Row> rows;
        if (!lease || !lease->Run("SELECT run_text FROM runs WHERE id = $1", {id}, &rows, why)) {
            return false;
        }
        *found = !rows.empty();
        if (*found) {
            *text = rows[0][0];
        }
        return true;
    }

    // Counts all stored runs, not only best laps. A course without runs has no entry, so the
    // caller must treat a missing key as 0.
    bool RunCounts(std::map<std::string, int64_t>* counts, std::string* why) override {
        Lease lease(*this, why);
        std::vector<Row> rows;
        if (!lease ||
            !lease->Run("SELECT course, count(*) FROM runs GROUP BY course", {}, &rows, why)) {
            return false;
        }
        counts->clear();
        for (const Row& row : rows) {
            (*counts)[row[0]] = ToInt(row[1]);
        }
        return true;
    }

    bool Check(std::vector<std::string>* problems, std::string* why) override {
        Lease lease(*this, why);
        return lease && lease->Check(problems, why);
    }

    int SchemaVersion() const override {
        return version_;
    }

private:
    // A connection borrowed from the pool for one call; a broken one is dropped on return.
    class Lease {
    public:
        // If no connection can be had, the lease is empty and *why has the reason, so callers test
        // it before use. Acquire may block while all the connections are out.
        Lease(PooledStore& store, std::string* why) : store_(store) {
            connection_ = store_.Acquire(why);
        }
        // An empty lease returns nothing, because Acquire has already given its place back after
        // the failed open.
        ~Lease() {
            if (connection_) {
                store_.Release(std::move(connection_));
            }
        }
        explicit operator bool() const {
            return connection_ != nullptr;
        }
        Connection& operator*() {
            return *connection_;
        }
        Connection* operator->() {
            return connection_.get();
        }

    private:
        PooledStore& store_;
        std::unique_ptr<Connection> connection_;
    };

    // Hands out an idle connection, opens a new one while fewer than kPoolSize exist, or waits.
    // Returns null only when opening fails. A call that already holds a lease should not take
    // another: if all holders did, they would wait for each other forever.
    std::unique_ptr<Connection> Acquire(std::string* why) {
        std::unique_lock<std::mutex> lock(poolMutex_);
        poolFree_.wait(lock, [&] { return !idle_.empty() || opened_ < kPoolSize; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        // The place is counted before the mutex is let go. Counting after the open would let
        // several callers pass the check together and exceed the limit.
        opened_ += 1;
        // Opening can be slow, so it happens outside the mutex and other calls can go on taking
        // and returning connections.
        lock.unlock();
        std::unique_ptr<Connection> connection = opener_(target_, why);
        if (!connection) {
            lock.lock();
            // Gives the reserved place back and wakes one waiter, which may now try to open a
            // connection itself. Without this, each failed open would shrink the pool for good.
            opened_ -= 1;
            poolFree_.notify_one();
        }
        return connection;
    }

    // Health is checked before the mutex is taken. An unhealthy connection only lowers the count
    // and is closed when the argument is destroyed. One waiter is woken in both cases, since an
    // idle connection and a free place serve it equally.
    void Release(std::unique_ptr<Connection> connection) {
        const bool healthy = connection->Healthy();
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (healthy) {
            idle_.push_back(std::move(connection));
        } else {
            opened_ -= 1;
        }
        poolFree_.notify_one();
    }

    // Works on the caller's connection, so AddRun needs no second lease. With 4 faster laps and 2
    // of the same time with smaller run ids, the rank is 4 + 2 + 1 = 7.
    static bool RankOf(Connection& db, const std::string& course, int64_t lapMs, int64_t id,
                       int64_t* rank, std::string* why) {
        std::vector<Row> rows;
        // Two ranges of the (course, lap_ms, run_id) index: the faster laps, then the earlier
        // ones of the same time. (One condition with OR reads the course's whole index.)
        if (!db.Run("SELECT (SELECT count(*) FROM bests WHERE course = $1 AND lap_ms < $2) + "
                    "(SELECT count(*) FROM bests WHERE course = $1 AND lap_ms = $2 AND "
                    "run_id < $3)",
                    {course, lapMs, id}, &rows, why) ||
            rows.empty()) {
            return false;
        }
        *rank = ToInt(rows[0][0]) + 1;
        return true;
    }

    // Turns rows into ranked runs, numbering from firstRank. It reads columns by position, so its
    // queries must select run_id, name and lap_ms in that order.
    static std::vector<RankedRun> Ranked(const std::vector<Row>& rows, int64_t firstRank,
                                         int64_t step) {
        std::vector<RankedRun> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            RankedRun run;
            run.rank = firstRank + static_cast<int64_t>(i) * step;
            run.id = ToInt(rows[i][0]);
            run.name = rows[i][1];
            run.lapMs = static_cast<int32_t>(ToInt(rows[i][2]));
            out.push_back(run);
        }
        return out;
    }

    // Kept with opener_ so that Acquire can open further connections to the same database later.
    std::string target_;
    Opener opener_ = nullptr;
    bool postgres_ = false;
    int version_ = 0;
    // Held from before the transaction until after its commit, and for SQLite only. It is taken
    // before poolMutex_, never while holding it.
    std::mutex writeMutex_;
    // Guards idle_ and opened_; poolFree_ waits on it.
    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Connections that are idle, leased or being opened, so it can exceed idle_.size() but not
    // kPoolSize.
    int opened_ = 0;
};

}  // namespace

// Relies on the list being in rising order and not empty.
int LatestSchemaVersion() {
    return Migrations().back().version;
}

// Opens the first connection here, so a wrong path or URI is reported at start and not on the
// first request. Returns null with *why set if opening fails, and null also when the migration
// fails.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string* why,
                                 const SqliteOptions& sqlite) {
    // rfind with position 0 can match only at the start, so this is a prefix test. Other text,
    // such as "leaderboard.sqlite", is taken as a file path.
    const bool postgres = db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
    // The SQLite options are captured by copy, because the store keeps the opener long after the
    // caller's reference may have ended.
    const Opener opener = postgres
                              ? Opener(&OpenPostgres)
                              : Opener([sqlite](const std::string& path, std::string* failure) {
                                    return OpenSqlite(path, sqlite, failure);
                                });
    std::unique_ptr<Connection> first = opener(db, why);
    if (!first) {
        return nullptr;
    }
    auto store = std::make_unique<PooledStore>(db, opener, std::move(first));
    if (!store->Migrate(why)) {
        return nullptr;
    }
    return store;
}

}  // namespace leaderboard
