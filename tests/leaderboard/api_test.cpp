// The leaderboard server end to end: the real sabulor-leaderboard on a loopback port, on SQLite
// and on a PostgreSQL cluster of the test's own, answering the game's requests, refusing every
// kind of bad one with its 4xx and storing nothing of it, and keeping every lap it answered 201
// across a kill -9.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "harness.h"
#include "leaderboard/leaderboard.h"

namespace {

using nlohmann::json;

constexpr const char* kDesert = "c6fb499ffdb2cd1c";  // the course digests the runs name
// Secrets of two different players. A name belongs to the secret it was first used with, so the
// tests take A and B to act as two owners.
constexpr const char* kSecretA = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretB = "fedcba9876543210fedcba9876543210";

// Parses with exceptions off: a body that is not JSON gives a discarded value, which a check such
// as is_object() can report along with the body.
json Parsed(const lbtest::Answer& answer) {
    return json::parse(answer.body, nullptr, false);
}

// A database of the backend under test, fresh for each test.
class LeaderboardTest : public testing::TestWithParam<std::string> {
protected:
    // SQLite gets a file in a folder of its own, PostgreSQL a new database in the cluster the
    // tests share. On PostgreSQL folder_ stays empty, which tells TearDown that there is nothing
    // to remove.
    void SetUp() override {
        if (GetParam() == "sqlite") {
            folder_ = lbtest::TempFolder("sabulor-lb.");
            db_ = folder_ + "/leaderboard.sqlite";
            return;
        }
        std::string why;
        lbtest::PostgresCluster* cluster = lbtest::SharedCluster(&why);
        ASSERT_NE(cluster, nullptr) << why;
        db_ = cluster->NewDatabase(&why);
        ASSERT_FALSE(db_.empty()) << why;
    }
    void TearDown() override {
        if (!folder_.empty()) {
            // The overload with an error code keeps a failed removal from throwing out of the
            // teardown.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // Starts the server on db_, with the extra arguments after the harness's own. It can be called
    // again after Kill, as the kill test does, and the new server then finds what the earlier one
    // stored.
    void StartServer(const std::vector<std::string>& extra = {}) {
        std::string why;
        ASSERT_TRUE(server_.Start(db_, extra, &why)) << why;
    }

    // The database's own check, and how many runs it holds.
    void ExpectStoreClean(int64_t expectedRuns) {
        // Opens the database from the test's own process, past the server, so both callers stop
        // the server first.
        std::string why;
        std::unique_ptr<leaderboard::Store> store = leaderboard::OpenStore(db_, &why);
        ASSERT_TRUE(store) << why;
        std::vector<std::string> problems;
        ASSERT_TRUE(store->Check(&problems, &why)) << why;
        EXPECT_TRUE(problems.empty()) << problems.front();
        std::map<std::string, int64_t> counts;
        ASSERT_TRUE(store->RunCounts(&counts, &why)) << why;
        // The sum runs over all courses and counts stored runs, not places on a board: three
        // desert laps and one canyon lap make 4, though Bob's slower lap is on no board.
        int64_t total = 0;
        for (const auto& [course, count] : counts) {
            total += count;
        }
        EXPECT_EQ(total, expectedRuns);
    }

    std::string folder_;
    std::string db_;
    // Its destructor stops a server that is still running, so a test that returns early on a
    // failed ASSERT leaves no process behind.
    lbtest::ServerProcess server_;
};

// Posts four laps, then reads them back through each kind of request the game makes. The posts
// build on each other: each expected rank depends on the laps stored before it.
TEST_P(LeaderboardTest, RanksDrivenLapsAndServesThem) {
    StartServer();
    const int port = server_.Port();
    // Bob's lap, then Cy's faster one, then a slower lap of Bob's that leaves his best.
    lbtest::Answer bob = lbtest::PostRun(port, "Bob", kSecretA, lbtest::CommittedRun("desert"));
    ASSERT_EQ(bob.status, 201) << bob.body;
    EXPECT_EQ(Parsed(bob)["lapMs"], 133583);
    EXPECT_EQ(Parsed(bob)["rank"], 1);
    const lbtest::Answer cy =
        lbtest::PostRun(port, "Cy", kSecretB, lbtest::CommittedRun("desert_second_lap"));
    ASSERT_EQ(cy.status, 201) << cy.body;
    EXPECT_EQ(Parsed(cy)["lapMs"], 130467);
    // 130467 ms beats Bob's 133583, so Cy is first now and Bob, who was told rank 1, has moved to
    // second.
    EXPECT_EQ(Parsed(cy)["rank"], 1);
    // The name's owner is found whatever the letters' case.
    const lbtest::Answer slower =
        lbtest::PostRun(port, "BOB", kSecretA, lbtest::CommittedRun("desert_crash"));
    ASSERT_EQ(slower.status, 201) << slower.body;
    EXPECT_EQ(Parsed(slower)["lapMs"], 140333);
    EXPECT_EQ(Parsed(slower)["personalBest"], false);
    // The rank is that of the player's best lap. Counted as a lap of its own, 140333 would be
    // third, behind Cy and Bob's 133583.
    EXPECT_EQ(Parsed(slower)["rank"], 2);
    // A lap on another course: it must not show on the desert board read next, but it counts in
    // the course list and in the final total.
    ASSERT_EQ(lbtest::PostRun(port, "Cy", kSecretB, lbtest::CommittedRun("canyon")).status, 201);

    const json top = Parsed(lbtest::Get(port, std::string("/v1/courses/") + kDesert + "/top"));
    // Three desert laps are stored, but the board has one row for each name, holding its best.
    ASSERT_EQ(top["runs"].size(), 2u) << top.dump();
    EXPECT_EQ(top["runs"][0]["name"], "Cy");
    EXPECT_EQ(top["runs"][0]["rank"], 1);
    EXPECT_EQ(top["runs"][1]["name"], "Bob");
    EXPECT_EQ(top["runs"][1]["lapMs"], 133583);
    EXPECT_EQ(top["runs"][1]["rank"], 2);
    const json one =
        Parsed(lbtest::Get(port, std::string("/v1/courses/") + kDesert + "/top?limit=1"));
    EXPECT_EQ(one["runs"].size(), 1u);

    // Around 132 s: Cy just above, Bob just below.
    const json around =
        Parsed(lbtest::Get(port, std::string("/v1/courses/") + kDesert + "/around?time=132000"));
    // 132000 lies between Cy's 130467 and Bob's 133583, so each side has exactly one row. Bob
    // keeps his rank on the whole board, 2, and is not numbered from the time asked for.
    ASSERT_EQ(around["above"].size(), 1u) << around.dump();
    EXPECT_EQ(around["above"][0]["name"], "Cy");
    ASSERT_EQ(around["below"].size(), 1u);
    EXPECT_EQ(around["below"][0]["name"], "Bob");
    EXPECT_EQ(around["below"][0]["rank"], 2);

    // The ghost: the run file as stored drives the same lap.
    const lbtest::Answer ghost =
        lbtest::Get(port, "/v1/runs/" + std::to_string(Parsed(bob)["id"].get<int64_t>()));
    ASSERT_EQ(ghost.status, 200);
    save::Run stored;
    save::Run sent;
    std::string why;
    // The stored and the sent file are compared by what they parse to, not byte by byte: the
    // commands, the lap time and the hash of the final state.
    ASSERT_TRUE(save::ParseRun(ghost.body, &stored, &why)) << why;
    ASSERT_TRUE(save::ParseRun(lbtest::CommittedRun("desert"), &sent, &why));
    EXPECT_EQ(stored.commands, sent.commands);
    EXPECT_EQ(stored.lapMs, sent.lapMs);
    EXPECT_EQ(stored.stateHash, sent.stateHash);

    const json courses = Parsed(lbtest::Get(port, "/v1/courses"));
    ASSERT_GE(courses["courses"].size(), 3u);
    for (const json& course : courses["courses"]) {
        // The desert has 3 laps because the slower one counts here as well, and a course that
        // nobody has driven is still listed, with 0.
        EXPECT_EQ(course["laps"], course["digest"] == kDesert ? 3
                                  : course["id"] == "canyon"  ? 1
                                                              : 0)
            << course.dump();
    }
    server_.Kill(SIGTERM);
    // One log line per request, with its status (written after the answer: read once stopped).
    const std::string log = server_.Log();
    const std::regex line(R"(\n\S+Z 127\.0\.0\.1 (GET|POST) "[^"]*"( name="[^"]*")? \d{3} \d+)");
    // Nine requests were made: four posts, then top, top with a limit, around, the ghost and the
    // course list. The pattern begins at a line break and stops before the next one, so
    // neighbouring lines can both match.
    EXPECT_EQ(
        std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator()),
        9)
        << log;
    ExpectStoreClean(4);
}

// One bad request: what is sent, and the status and error it must get.
struct Hostile {
    // Says in words what is wrong with the request; it is printed when the expectation fails.
    const char* what;
    int status;
    const char* error;  // the JSON error; "" when the answer may be the HTTP library's own
};

// Replaces the first place where "from" occurs and returns the text unchanged when there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Stores one run, keeps the board's text, and then sends bad posts, bad targets and raw bytes. At
// the end the board must read the same and the database must still hold that one run.
TEST_P(LeaderboardTest, RefusesHostileRequestsAndStoresNothing) {
    // The body limit lies under the 300000 bytes of the oversized case. Two seconds for a request
    // is less than the 4000 ms the raw exchanges wait, so the server gives up on an unfinished
    // request first. With a rate of 0 no request in this long series is expected to get a 429.
    StartServer({"--max-body", "262144", "--request-seconds", "2", "--rate", "0"});
    const int port = server_.Port();
    const std::string desert = lbtest::CommittedRun("desert");
    // This run and its owner are what later cases clash with: the same commands under another
    // name, and the name "ann" with another secret.
    ASSERT_EQ(lbtest::PostRun(port, "Ann", kSecretA, desert).status, 201);
    const std::string before =
        lbtest::Get(port, std::string("/v1/courses/") + kDesert + "/top").body;

    // A command of the 100th line changed: the run no longer drives its lap.
    std::string tampered = desert;
    size_t at = 0;
    // Each pass steps over one line break, so after 106 of them "at" is the start of the file's
    // 107th line.
    for (int i = 0; i < 106; ++i) {
        at = tampered.find('\n', at) + 1;
    }
    // A 'b' becomes 'g' and any other letter found becomes 'b', so the command differs from what
    // it was whichever letter stood there.
    tampered[tampered.find_first_of("abcdefghijkl", at)] =
        tampered[tampered.find_first_of("abcdefghijkl", at)] == 'b' ? 'g' : 'b';
    // (Another run than the one stored: the same commands again are refused before driving.)
    const std::string lateClaim =
        std::regex_replace(lbtest::CommittedRun("dusk"), std::regex("\nlap (\\d+) (\\d+) (\\d+)\n"),
                           "\nlap $1 $2 99999\n");
    // The new digest has the right form, 16 hex digits, so the run still parses and is refused for
    // its course rather than as no run at all.
    const std::string otherCourse = std::regex_replace(desert, std::regex("\ncourse [0-9a-f]+\n"),
                                                       "\ncourse 0123456789abcdef\n");
    // Should this line be missing from the run, the text would stay as it was and the case would
    // fail, since the server would see the run it already has.
    const std::string otherVersion = Replaced(desert, "\nsimulation 1\n", "\nsimulation 2\n");
    // Used whole, it makes the request line too long to be read; cut to 200 bytes, it arrives and
    // is turned down by the rule for names.
    const std::string hugeName(10000, 'a');
    // PostRun percent-encodes the name, so these bytes reach the server as a name and do not break
    // up the request line.
    const std::string controlName = "\x01\x02\x1b[31m\n";

    struct Case {
        Hostile expect;
        std::string name;
        std::string secret;
        std::string body;
        // Empty stands for application/octet-stream, the type a run is sent with.
        std::string contentType;
    };
    // Each case is meant to be wrong in one way, so that the expected error is the one met. The
    // taken name comes with the canyon lap, which is not stored yet and so cannot be answered as
    // the same run. "Cid" can be used again and again because none of these posts is accepted, and
    // the name never gets an owner.
    const std::vector<Case> posts = {
        {{"the same run under another name", 409, "same-run"}, "Bea", kSecretB, desert, ""},
        {{"a name of another secret", 403, "name-taken"},
         "ann",
         kSecretB,
         lbtest::CommittedRun("canyon"),
         ""},
        {{"no secret", 401, "no-secret"}, "Cid", "", desert, ""},
        {{"a short secret", 400, "secret-not-allowed"}, "Cid", "short", desert, ""},
        {{"an empty name", 400, "name-not-allowed"}, "", kSecretB, desert, ""},
        {{"a name of control characters", 400, "name-not-allowed"},
         controlName,
         kSecretB,
         desert,
         ""},
        // (Longer than any request line the HTTP library reads.)
        {{"a name of 10000 bytes", 414, "uri-too-long"}, hugeName, kSecretB, desert, ""},
        {{"a name of 200 bytes", 400, "name-not-allowed"},
         hugeName.substr(0, 200),
         kSecretB,
         desert,
         ""},
        {{"SQL in the name", 400, "name-not-allowed"},
         "x'); DROP TABLE runs;--",
         kSecretB,
         desert,
         ""},
        {{"a path in the name", 400, "name-not-allowed"}, "../../etc/passwd", kSecretB, desert, ""},
        {{"a wrong content type", 415, "wrong-content-type"},
         "Cid",
         kSecretB,
         desert,
         "text/plain"},
        {{"a form", 415, "wrong-content-type"},
         "Cid",
         kSecretB,
         "name=Cid",
         "application/x-www-form-urlencoded"},
        {{"not a run", 400, "not-a-run"}, "Cid", kSecretB, "hello\n", ""},
        {{"an empty body", 400, "not-a-run"}, "Cid", kSecretB, "", ""},
        {{"a truncated run", 400, "not-a-run"},
         "Cid",
         kSecretB,
         desert.substr(0, desert.size() / 2),
         ""},
        {{"a tampered command", 422, "not-reproduced"}, "Cid", kSecretB, tampered, ""},
        {{"a claimed time not driven", 422, "not-reproduced"}, "Cid", kSecretB, lateClaim, ""},
        {{"another course", 422, "unknown-course"}, "Cid", kSecretB, otherCourse, ""},
        {{"another simulation version", 422, "other-simulation-version"},
         "Cid",
         kSecretB,
         otherVersion,
         ""},
        {{"too large", 413, ""}, "Cid", kSecretB, std::string(300000, 'x'), ""},
    };
    for (const Case& c : posts) {
        const lbtest::Answer answer = lbtest::PostRun(
            port, c.name, c.secret, c.body,
            c.contentType.empty() ? std::string("application/octet-stream") : c.contentType);
        EXPECT_EQ(answer.status, c.expect.status) << c.expect.what << ": " << answer.body;
        const json reply = Parsed(answer);
        // A refusal must carry a JSON object even where the case leaves its error text open, as
        // the oversized body does.
        ASSERT_TRUE(reply.is_object()) << c.expect.what << ": " << answer.body;
        if (c.expect.error[0] != '\0') {
            EXPECT_EQ(reply["error"], c.expect.error) << c.expect.what;
        }
    }
    // Get does not encode the target itself, so blanks are written as %20 here. The run id of
    // twenty nines is larger than a 64-bit integer can hold; it must be answered as a run that
    // does not exist, not wrapped round to some other id.
    const std::vector<std::pair<std::string, Hostile>> gets = {
        {std::string("/v1/courses/x'%20OR%201=1--/top"),
         {"SQL in the course", 404, "unknown-course"}},
        {std::string("/v1/courses/") + kDesert + "/top?limit=1;DROP",
         {"a bad limit", 400, "bad-limit"}},
        {std::string("/v1/courses/") + kDesert + "/top?limit=100000",
         {"a huge limit", 400, "bad-limit"}},
        {std::string("/v1/courses/") + kDesert + "/around?time=-5",
         {"a negative time", 400, "bad-time"}},
        {std::string("/v1/courses/") + kDesert + "/around", {"no time", 400, "bad-time"}},
        {"/v1/runs/1%20OR%201=1", {"SQL in the run id", 404, "no-such-run"}},
        {"/v1/runs/99999999999999999999", {"a run id past 64 bits", 404, "no-such-run"}},
        {"/v1/runs/0", {"run 0", 404, "no-such-run"}},
        {"/v1/runs/../../../etc/passwd", {"a path out", 404, ""}},
        {"/v1/../../etc/passwd", {"a path out at the root", 404, ""}},
    };
    for (const auto& [target, expect] : gets) {
        const lbtest::Answer answer = lbtest::Get(port, target);
        EXPECT_EQ(answer.status, expect.status) << expect.what << ": " << answer.body;
        if (expect.error[0] != '\0') {
            EXPECT_EQ(Parsed(answer)["error"], expect.error) << expect.what;
        }
    }

    // Bytes no HTTP client would send: each is refused or dropped, and nothing of it stays.
    const std::string head =
        "POST /v1/runs?name=Dee HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/octet-stream\r\n"
        "X-Sabulor-Secret: " +
        std::string(kSecretB) + "\r\n";
    // The short body announces the length of the whole desert run but brings 1000 bytes, so the
    // server is left waiting for the rest. The garbage is built with its length, 11, because it
    // contains zero bytes at which a plain C string would end.
    const std::vector<std::pair<std::string, std::string>> raw = {
        {"a header of 100 KB",
         "GET /v1/courses HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Big: " +
             std::string(100000, 'b') + "\r\n\r\n"},
        {"a request line of 100 KB",
         "GET /v1/courses?" + std::string(100000, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a body shorter than its length",
         head + "Content-Length: " + std::to_string(desert.size()) + "\r\n\r\n" +
             lbtest::CommittedRun("dusk").substr(0, 1000)},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
        {"a bad chunked body", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"},
    };
    for (const auto& [what, bytes] : raw) {
        const std::string reply = lbtest::RawExchange(port, bytes, 4000);
        // Either the connection was dropped without a word or the reply starts with a 4xx status
        // line; rfind from position 0 tests just the start.
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 4", 0) == 0) << what << ": " << reply;
    }
    // A client that sends half a request and stops: the server drops it after its time and
    // answers others meanwhile.
    std::thread slow([&] { lbtest::RawExchange(port, "GET /v1/cour", 4000); });
    EXPECT_EQ(lbtest::Get(port, "/v1/courses").status, 200);
    slow.join();

    // The whole body is compared, so a changed rank, time or name would show as well as an added
    // row.
    EXPECT_EQ(lbtest::Get(port, std::string("/v1/courses/") + kDesert + "/top").body, before);
    EXPECT_EQ(lbtest::Get(port, "/v1/courses").status, 200);
    server_.Kill(SIGTERM);
    ExpectStoreClean(1);
}

// Sends eight requests from one address as fast as they are answered and counts the refusals; any
// answer other than 429 must be a normal 200.
TEST_P(LeaderboardTest, LimitsRequestsPerAddress) {
    StartServer({"--rate", "5"});
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        const lbtest::Answer answer = lbtest::Get(server_.Port(), "/v1/courses");
        if (answer.status == 429) {
            refused += 1;
            EXPECT_EQ(Parsed(answer)["error"], "too-many-requests");
        } else {
            EXPECT_EQ(answer.status, 200);
        }
    }
    // A burst of 5, refilled at 5 a minute: 3 of 8 refused (the loop takes well under 12 s).
    EXPECT_EQ(refused, 3);
}

// kill -9 in the middle of a burst of submissions from several clients: after a restart every
// run answered 201 is there, and the database checks clean.
TEST_P(LeaderboardTest, KeepsEveryAcceptedRunAcrossKill) {
    constexpr int kRuns = 24;
    constexpr int kClients = 4;
    // The made runs all differ, so none is refused as a run the server already has. The size check
    // matters because MadeRuns leaves out a run that does not drive as it claims.
    const std::vector<std::string> runs =
        lbtest::MadeRuns(lbtest::CommittedRun("canyon"), "canyon", kRuns);
    ASSERT_EQ(runs.size(), static_cast<size_t>(kRuns));
    StartServer({"--rate", "0"});
    const int port = server_.Port();
    // Guards "accepted" while the clients run. The two counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<int64_t> accepted;
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // The first 30 characters of the secret and two digits make 32 again; client 2 ends in
            // 12. Each client so owns its name, and none is refused for using another's.
            const std::string secret = std::string(kSecretA).substr(0, 30) + std::to_string(10 + c);
            // The atomic increment hands each index to one client only, so no run is posted twice.
            for (int i = next++; i < kRuns; i = next++) {
                const lbtest::Answer answer = lbtest::PostRun(port, "Driver " + std::to_string(c),
                                                              secret, runs[static_cast<size_t>(i)]);
                if (answer.status == 201) {
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted.push_back(Parsed(answer)["id"].get<int64_t>());
                }
                // Counts failed posts too, after a 201 has been noted. The main thread's wait
                // therefore ends even if posts are refused, and eight good answers mean at least
                // eight ids.
                answered += 1;
            }
        });
    }
    while (answered < kRuns / 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Kill also waits for the process to end. The clients may still be posting; their remaining
    // requests then fail, the indexes run out, and the threads can be joined.
    server_.Kill(SIGKILL);
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_GE(accepted.size(), static_cast<size_t>(kRuns / 3));
    // If all 24 runs had been accepted, the kill would have interrupted nothing and the test would
    // prove nothing.
    EXPECT_LT(accepted.size(), static_cast<size_t>(kRuns)) << "the kill came after the burst";

    // Starts on the same database, which was never closed in order, so the store has to recover by
    // itself.
    StartServer();
    for (const int64_t id : accepted) {
        EXPECT_EQ(lbtest::Get(server_.Port(), "/v1/runs/" + std::to_string(id)).status, 200)
            << "run " << id << " was answered 201 and is gone";
    }
    server_.Kill(SIGTERM);
    std::string why;
    // A run can be stored without its answer having reached the client, so there may be more runs
    // than accepted ids. No exact count is asked for here, which is why ExpectStoreClean does not
    // fit.
    std::unique_ptr<leaderboard::Store> store = leaderboard::OpenStore(db_, &why);
    ASSERT_TRUE(store) << why;
    std::vector<std::string> problems;
    ASSERT_TRUE(store->Check(&problems, &why)) << why;
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// A full disk (here the file's cap, which fails the same way inside SQLite): runs are refused
// with a 503 while the board keeps serving, and every run answered 201 before stays.
TEST(LeaderboardFullDiskTest, RefusesWith503AndKeepsWhatItHas) {
    // Thirty different runs, more than the small file can take, all posted under one name.
    const std::vector<std::string> runs =
        lbtest::MadeRuns(lbtest::CommittedRun("canyon"), "canyon", 30);
    ASSERT_EQ(runs.size(), 30u);
    const std::string folder = lbtest::TempFolder("sabulor-lb-full.");
    const std::string db = folder + "/leaderboard.sqlite";
    lbtest::ServerProcess server;
    std::string why;
    // The cap of 96 KB has to leave room for at least one run and be reached before the thirtieth;
    // the two checks after the loop hold it to both.
    ASSERT_TRUE(server.Start(db, {"--sqlite-max-kb", "96", "--rate", "0"}, &why)) << why;
    std::vector<int64_t> accepted;
    int full = 0;
    // The loop goes on after the first refusal, so the server is also shown to keep answering with
    // a 503 once it is full.
    for (const std::string& run : runs) {
        const lbtest::Answer answer = lbtest::PostRun(server.Port(), "Filler", kSecretA, run);
        if (answer.status == 201) {
            accepted.push_back(Parsed(answer)["id"].get<int64_t>());
        } else {
            EXPECT_EQ(answer.status, 503) << answer.body;
            EXPECT_EQ(Parsed(answer)["error"], "storage-unavailable") << answer.body;
            full += 1;
        }
    }
    EXPECT_GT(accepted.size(), 0u);
    EXPECT_GT(full, 0) << "the cap was never reached";
    // Read from the same server after the refusals, without a restart in between.
    for (const int64_t id : accepted) {
        EXPECT_EQ(lbtest::Get(server.Port(), "/v1/runs/" + std::to_string(id)).status, 200);
    }
    const json top = Parsed(lbtest::Get(server.Port(), "/v1/courses/b0064ba19652e631/top"));
    // One row, however many runs were accepted, because they share a name.
    ASSERT_EQ(top["runs"].size(), 1u) << top.dump();
    EXPECT_EQ(top["runs"][0]["name"], "Filler");
    server.Kill(SIGTERM);

    std::unique_ptr<leaderboard::Store> store = leaderboard::OpenStore(db, &why);
    ASSERT_TRUE(store) << why;
    std::vector<std::string> problems;
    ASSERT_TRUE(store->Check(&problems, &why)) << why;
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::map<std::string, int64_t> counts;
    ASSERT_TRUE(store->RunCounts(&counts, &why)) << why;
    // One client that waits for each answer allows an exact count: a run refused with a 503 must
    // have left nothing behind.
    EXPECT_EQ(counts["b0064ba19652e631"], static_cast<int64_t>(accepted.size()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // The value serves as the test's name suffix, where gtest takes only
                             // letters, digits and underscores, and it is the same text SetUp
                             // compares with "sqlite".
                             return info.param;
                         });

}  // namespace
