// The leaderboard under load, on loopback: the real sabulor-leaderboard on SQLite and on a
// PostgreSQL cluster of its own, a million best laps stored beforehand, then 32 clients at once
// each submitting real two-minute laps (every one driven again by the server) and reading the
// top ten. Bounded: 32 x kLapsPerClient submissions and as many reads per backend. Also the
// cost of driving one such lap again, in the process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "course/course.h"
#include "harness.h"
#include "leaderboard/database.h"
#include "leaderboard/leaderboard.h"
#include "race/race.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

// Per backend this makes 32 x 3 = 96 submitted laps and 96 x 4 = 384 reads of the top ten.
constexpr int kClients = 32;
constexpr int kLapsPerClient = 3;
constexpr int kReadsPerLap = 4;
constexpr int kStoredLaps = 1000000;
// The stored laps and the reads of the top ten must name the same course, or the reads would not
// meet the million rows.
constexpr const char* kDesert = "c6fb499ffdb2cd1c";

// Takes its own copy, so sorting leaves the caller's order alone. The index is p times the count,
// cut to a whole number and held to the last value: for 96 laps p50 is index 48, and p99 is index
// 95, the slowest lap of all.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[at];
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The driving cost of one two-minute lap, as the server pays it for every submission.
void BM_DriveLapAgain(benchmark::State& state) {
    save::Run run;
    std::string why;
    course::CourseInfo info;
    std::vector<std::string> problems;
    // The run is parsed first and the course read only if that worked; either failure skips the
    // benchmark.
    if (!save::ParseRun(lbtest::CommittedRun("desert"), &run, &why) ||
        !shell::ReadCheckedCourse(game::Session(), "desert", &info, &problems)) {
        state.SkipWithError("no desert run or course");
        return;
    }
    // Loaded once, outside the timed loop, so the result is the driving alone, without reading the
    // course.
    const std::unique_ptr<race::World> world = shell::LoadDrivingWorld(info);
    for (auto _ : state) {
        race::RunResult result;
        benchmark::DoNotOptimize(
            race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result));
    }
    state.counters["ticks"] = static_cast<double>(run.commands.size());
}
BENCHMARK(BM_DriveLapAgain)->Unit(benchmark::kMillisecond)->Iterations(10);

// A million players' best laps on the desert (a player, a run and a best each), in one
// statement per table.
bool StoreManyLaps(const std::string& db, bool postgres, std::string* why) {
    // Opened first because the inserts below need its tables; they then go through a plain
    // connection of their own.
    std::unique_ptr<leaderboard::Store> store = leaderboard::OpenStore(db, why);  // the schema
    if (!store) {
        return false;
    }
    std::unique_ptr<leaderboard::Connection> c =
        postgres ? leaderboard::OpenPostgres(db, why)
                 : leaderboard::OpenSqlite(db, leaderboard::SqliteOptions{false, 0}, why);
    // One column i from 1 to a million, written in each database's own way, so that the inserts
    // below can be shared.
    const std::string series =
        postgres ? "SELECT i FROM generate_series(1, " + std::to_string(kStoredLaps) + ") AS s(i)"
                 : "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                       std::to_string(kStoredLaps) + ") SELECT i FROM s";
    // The chain stops at the first failure, so COMMIT is reached only after all three inserts. Lap
    // times spread from 60000 ms to just under 660000: i = 1 gives 67919, and i = 100 gives 60000
    // + 791900 % 600000 = 251900. The cast is needed since i * 7919 outgrows 32 bits from about i
    // = 271000. With a single run per player, each run is also the best. VACUUM stands after
    // COMMIT because PostgreSQL refuses it inside a transaction.
    return c && c->Begin(why) &&
           c->Run(
               "INSERT INTO players (name_key, name, secret_hash, created_at) "
               "SELECT 'p' || i, 'P' || i, 'x', 0 FROM (" +
                   series + ") AS n",
               {}, nullptr, why) &&
           c->Run(
               "INSERT INTO runs (course, name_key, lap_ms, run_digest, run_text, "
               "submitted_at) SELECT '" +
                   std::string(kDesert) +
                   "', 'p' || i, 60000 + (CAST(i AS BIGINT) * 7919) % 600000, 'stored' || i, 'x', "
                   "0 FROM (" +
                   series + ") AS n",
               {}, nullptr, why) &&
           c->Run(
               "INSERT INTO bests (course, name_key, name, run_id, lap_ms) "
               "SELECT course, name_key, name_key, id, lap_ms FROM runs",
               {}, nullptr, why) &&
           c->Run("COMMIT", {}, nullptr, why) &&
           // (A board filled over time is vacuumed as it goes; this one all at once.)
           (!postgres || c->Run("VACUUM ANALYZE", {}, nullptr, why));
}

void LoadOnBackend(benchmark::State& state, bool postgres,
                   const std::vector<std::string>& options) {
    // Static, so the laps are made once, on the first call, and shared by all three load
    // benchmarks.
    static const std::vector<std::string> laps = lbtest::MadeRuns(
        lbtest::CommittedRun("desert"), "desert", kClients * kLapsPerClient, 1, false);
    std::string why;
    std::string db;
    std::string folder;
    if (postgres) {
        lbtest::PostgresCluster* cluster = lbtest::SharedCluster(&why);
        // Each call gets a new database on the shared cluster. If that fails, db stays empty,
        // which the check below turns into a skip.
        db = cluster != nullptr ? cluster->NewDatabase(&why) : std::string();
    } else {
        folder = lbtest::TempFolder("sabulor-lb-bench.");
        db = folder + "/leaderboard.sqlite";
    }
    // The fill time covers making the schema, the inserts and, for PostgreSQL, the VACUUM; it is
    // reported as fill_1M_s and is not part of the benchmark's own time.
    const auto fillStart = std::chrono::steady_clock::now();
    if (db.empty() || !StoreManyLaps(db, postgres, &why)) {
        state.SkipWithError(("cannot fill the database: " + why).c_str());
        return;
    }
    const double fillMs = MsSince(fillStart);
    lbtest::ServerProcess server;
    std::vector<std::string> args = {"--rate", "0", "--threads", "64"};
    args.insert(args.end(), options.begin(), options.end());
    if (!server.Start(db, args, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<double> submitMs;
        std::vector<double> topMs;
        // Atomic because all clients count in them while running; the shared time lists are
        // guarded by the mutex instead.
        std::atomic<int> accepted{0};
        std::atomic<int> refused{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // c is copied, as the loop goes on changing it while the threads run. The rest is
            // taken by reference, which holds because every thread is joined before these
            // variables go away.
            clients.emplace_back([&, c] {
                const std::string secret = "bench-secret-of-client-" + std::to_string(c);
                // Each client collects its times in lists of its own, so that no client waits for
                // another's lock between requests.
                std::vector<double> mySubmits;
                std::vector<double> myTops;
                for (int i = 0; i < kLapsPerClient; ++i) {
                    const auto sent = std::chrono::steady_clock::now();
                    // Every client has its own name, secret and three laps: client 31 sends laps
                    // 93 to 95, the last of the 96.
                    const lbtest::Answer answer =
                        lbtest::PostRun(server.Port(), "Client " + std::to_string(c), secret,
                                        laps[static_cast<size_t>(c * kLapsPerClient + i)]);
                    // Taken before the status is looked at, so refused laps count in the
                    // percentiles too.
                    mySubmits.push_back(MsSince(sent));
                    (answer.status == 201 ? accepted : refused) += 1;
                    if (answer.status != 201) {
                        std::fprintf(stderr, "refused: %d %s\n", answer.status,
                                     answer.body.c_str());
                    }
                    for (int r = 0; r < kReadsPerLap; ++r) {
                        const auto asked = std::chrono::steady_clock::now();
                        lbtest::Get(server.Port(), std::string("/v1/courses/") + kDesert + "/top");
                        myTops.push_back(MsSince(asked));
                    }
                }
                // Taken once per client, after its last request, so waiting here falls in none of
                // the measured times.
                std::lock_guard<std::mutex> lock(mutex);
                submitMs.insert(submitMs.end(), mySubmits.begin(), mySubmits.end());
                topMs.insert(topMs.end(), myTops.begin(), myTops.end());
            });
        }
        // All clients must be done before the lists and counts are read below, which happens
        // without the lock.
        for (std::thread& client : clients) {
            client.join();
        }
        const double seconds = MsSince(start) / 1000.0;
        state.counters["laps_accepted"] = accepted.load();
        state.counters["laps_refused"] = refused.load();
        // The seconds run from the first thread's start to the last join, reads included: 96 laps
        // accepted in 8 s give 12 per second.
        state.counters["accepted_per_s"] = accepted.load() / seconds;
        state.counters["submit_p50_ms"] = Percentile(submitMs, 0.50);
        state.counters["submit_p99_ms"] = Percentile(submitMs, 0.99);
        state.counters["top10_p50_ms"] = Percentile(topMs, 0.50);
        state.counters["top10_p99_ms"] = Percentile(topMs, 0.99);
        state.counters["fill_1M_s"] = fillMs / 1000.0;
    }
    // The server is stopped before the folder with its database file is deleted.
    server.Kill(15);
    // Empty for PostgreSQL, which has no folder of its own here.
    if (!folder.empty()) {
        std::filesystem::remove_all(folder);
    }
}

// SQLite as the server starts by default (each commit waits for the disk), and with commits that
// survive a crash of the server but not always a power cut.
void BM_LeaderboardLoad_SQLite(benchmark::State& state) {
    LoadOnBackend(state, false, {});
}
void BM_LeaderboardLoad_SQLiteSyncNormal(benchmark::State& state) {
    LoadOnBackend(state, false, {"--sqlite-sync", "normal"});
}
void BM_LeaderboardLoad_PostgreSQL(benchmark::State& state) {
    LoadOnBackend(state, true, {});
}
// Real time is used because the work happens in the client threads and the server process, which
// the main thread's CPU time would miss. One iteration, as another would send the same laps again
// to a database that already holds them.
BENCHMARK(BM_LeaderboardLoad_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LeaderboardLoad_SQLiteSyncNormal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_LeaderboardLoad_PostgreSQL)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
