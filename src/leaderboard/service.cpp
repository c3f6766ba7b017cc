// What the leaderboard answers, independent of HTTP: a run is parsed, driven again on the
// course it names and stored only when it drives the lap it claims; the rankings are read from
// the store. Every refusal is a 4xx with a JSON reason; a store that cannot answer is a 503.
#include <openssl/evp.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "course/course.h"
#include "leaderboard/leaderboard.h"
#include "save/save.h"

namespace leaderboard {
namespace {

using nlohmann::json;

// Rows returned by Top when the request gives no limit; kDefaultAround is the same for Around, on
// each side of the time.
constexpr int kDefaultTop = 10;
constexpr int kDefaultAround = 5;
constexpr size_t kMinSecretBytes = 16;  // the game's secret is 32 hex digits
constexpr size_t kMaxSecretBytes = 256;
constexpr size_t kMaxNameBytes = 24;

// Serialises without indentation or line breaks, and leaves valid non-ASCII characters as UTF-8
// instead of escaping them.
std::string Dump(const json& value) {
    // Course names come from files the operator installed: bad UTF-8 is replaced, not thrown.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply Json(int status, const json& value) {
    Reply reply;
    reply.status = status;
    reply.body = Dump(value);
    return reply;
}

// A whole decimal number in [low, high]; false for anything else (signs, spaces, overflow).
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars neither skips spaces nor throws, and reports overflow in ec. Comparing ptr with
    // end refuses trailing text: "12ms" would otherwise pass as 12.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// Accepts '!' to '~', which is printable ASCII without the space. Bytes above 127 fail too,
// whether char is signed (negative, below '!') or unsigned (above '~').
bool SecretAllowed(const std::string& secret) {
    if (secret.size() < kMinSecretBytes || secret.size() > kMaxSecretBytes) {
        return false;
    }
    for (const char c : secret) {
        if (c < '!' || c > '~') {
            return false;
        }
    }
    return true;
}

json RowsJson(const std::vector<RankedRun>& rows) {
    // Starting from json::array() makes a board without runs come out as [] and not null.
    json out = json::array();
    for (const RankedRun& row : rows) {
        out.push_back(
            {{"rank", row.rank}, {"id", row.id}, {"name", row.name}, {"lapMs", row.lapMs}});
    }
    return out;
}

// The detailed reason goes to the server's log only; the client gets a fixed text that tells
// nothing about the database.
Reply StoreFailed(const std::string& why) {
    std::fprintf(stderr, "sabulor-leaderboard: store: %s\n", why.c_str());
    return Refusal(503, "storage-unavailable", "the leaderboard cannot reach its database");
}

}  // namespace

// Lowercase hex, two digits a byte, so 32 bytes of hash become 64 characters. Run digests and
// secret hashes are stored in this form and compared as text, so its case must not change.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // The high four bits come first: byte 0x3f is written as "3f".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// Builds the identity under which the store refuses duplicates. The digests are kept in the
// database, so changing the byte layout would make runs already stored look new.
std::string RunDigest(const save::Run& run) {
    // The course and each tick's command, nothing a client could vary without driving another
    // lap: the claimed time, hash and version are checked by driving, not part of the identity.
    std::string bytes = run.courseKey + "\n";
    // Six bytes for each command: three values of two bytes.
    bytes.reserve(bytes.size() + run.commands.size() * 6);
    for (const save::RunCommand& c : run.commands) {
        // The cast keeps the bits of a negative steer: -1 becomes 65535 and is hashed as ff ff.
        const uint16_t values[3] = {c.throttle, c.brake, static_cast<uint16_t>(c.steer)};
        for (const uint16_t v : values) {
            // Low byte first by explicit shifts, so the digest does not depend on the machine's
            // byte order: 0x1234 is added as 34 12.
            bytes += static_cast<char>(v & 0xff);
            bytes += static_cast<char>(v >> 8);
        }
    }
    return Sha256Hex(bytes);
}

// Letters are ASCII only, which lets the store fold case by plain arithmetic. The emptiness test
// comes first because front() and back() may not be called on an empty string.
bool NameAllowed(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == ' ' || name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

// The one form of an error reply: "error" is a fixed word a client can test, "reason" is text for
// people.
Reply Refusal(int status, const std::string& error, const std::string& reason) {
    return Json(status, {{"error", error}, {"reason", reason}});
}

// Keeps a reference to the store, which must outlive the service. A driveSlots of 0 or less means
// one per processor; hardware_concurrency may return 0 when it cannot tell, so that is raised to
// 1. With 0 on an 8-processor machine there are 8 slots, and the clamp caps the result at 1024.
Service::Service(Store& store, std::vector<RankedCourse> courses, const Limits& limits)
    : store_(store),
      courses_(std::move(courses)),
      limits_(limits),
      driveSlots_(std::clamp(limits.driveSlots > 0 ? limits.driveSlots
                                                   : static_cast<int>(std::max(
                                                         1u, std::thread::hardware_concurrency())),
                             1, 1024)) {}

// The pointer leads into courses_, which none of the methods here changes, so it stays valid as
// long as the service. Null means the course is not ranked.
const RankedCourse* Service::CourseOf(const std::string& digest) const {
    for (const RankedCourse& course : courses_) {
        if (course.digest == digest) {
            return &course;
        }
    }
    return nullptr;
}

// Runs its checks from cheap to costly: sizes and headers, then parsing, then a database lookup,
// and only then the drive. A refusal at any step leaves the store unchanged. Keep new checks that
// need no simulation ahead of the slot.
Reply Service::SubmitRun(const std::string& name, const std::string& secret,
                         const std::string& body) {
    if (body.size() > limits_.maxBodyBytes) {
        return Refusal(413, "too-large",
                       "a run is at most " + std::to_string(limits_.maxBodyBytes) + " bytes");
    }
    if (secret.empty()) {
        return Refusal(401, "no-secret", "the X-Sabulor-Secret header is missing");
    }
    if (!SecretAllowed(secret)) {
        return Refusal(400, "secret-not-allowed",
                       "the secret must be 16 to 256 printable ASCII characters");
    }
    if (!NameAllowed(name)) {
        return Refusal(400, "name-not-allowed",
                       "a name is 1 to 24 letters, digits, spaces, '-', '_' or '.', without "
                       "spaces at its ends");
    }
    save::Run run;
    std::string why;
    if (!save::ParseRun(body, &run, &why)) {
        return Refusal(400, "not-a-run", "not a run file: " + why);
    }
    // A run names its course by digest, so one driven on an altered copy of a course does not
    // match and is refused.
    const RankedCourse* course = CourseOf(run.courseKey);
    if (course == nullptr) {
        return Refusal(422, "unknown-course",
                       "this leaderboard does not rank course " + run.courseKey);
    }
    // A different simulation could give another lap from the same commands, so the version is
    // compared before any driving.
    if (run.simulationVersion != save::kSimulationVersion) {
        return Refusal(422, "other-simulation-version",
                       "driven with simulation version " + std::to_string(run.simulationVersion) +
                           ", this leaderboard drives version " +
                           std::to_string(save::kSimulationVersion));
    }
    const std::string digest = RunDigest(run);
    bool stored = false;
    // Saves driving a run already stored. It does not settle the matter: two equal submissions can
    // both pass here, and AddRun then decides between them.
    if (!store_.HasRun(digest, &stored, &why)) {
        return StoreFailed(why);
    }
    if (stored) {
        return Refusal(409, "same-run", "this run is already on the board");
    }
    // Driving a lap again is the costly part: at most driveSlots at once, and a request that
    // cannot get a slot in its time is told to come back.
    if (!driveSlots_.try_acquire_for(std::chrono::seconds(limits_.secondsPerRequest))) {
        return Refusal(503, "busy", "too many runs are being checked; send it again later");
    }
    race::RunResult result;
    const bool proven = race::DriveRun(run, course->world->scene.terrain, course->world->track,
                                       course::kWorldSize, &result);
    // Given back before the store is used, so that a slow database does not hold up other runs
    // waiting to be checked.
    driveSlots_.release();
    if (!proven) {
        return Refusal(422, "not-reproduced",
                       "the run does not drive the lap it claims: " + result.why);
    }
    NewRun row;
    row.course = course->digest;
    row.name = name;
    // The row carries the hash of the secret, not the secret; the store compares hashes to tell
    // who owns a name.
    row.secretHash = Sha256Hex(secret);
    // The time comes from the lap just driven, not from the claim in the request.
    row.lapMs = result.lapMs;
    row.runDigest = digest;
    // Stores the parsed run written out again rather than the body as received, so RunFile later
    // serves text made by FormatRun.
    row.runText = save::FormatRun(run);
    const AddResult added = store_.AddRun(row);
    switch (added.outcome) {
        case AddOutcome::added:
            // The rank is that of the name's best lap, which is this run only when personalBest is
            // true. A rank of 0 means it could not be read although the run was stored.
            return Json(201, {{"id", added.id},
                              {"course", course->digest},
                              {"name", name},
                              {"lapMs", result.lapMs},
                              {"rank", added.rank},
                              {"personalBest", added.improved}});
        // Reached when an equal run was stored after the HasRun check, while this one was being
        // driven.
        case AddOutcome::sameRun:
            return Refusal(409, "same-run", "this run is already on the board");
        case AddOutcome::nameTaken:
            return Refusal(403, "name-taken",
                           "the name \"" + name + "\" belongs to another player");
        case AddOutcome::failed:
            break;
    }
    return StoreFailed(added.why);
}

// Lists the courses this server ranks. Counts for courses in the database that are no longer
// ranked are left out, because the loop goes over courses_.
Reply Service::Courses() {
    std::map<std::string, int64_t> counts;
    std::string why;
    if (!store_.RunCounts(&counts, &why)) {
        return StoreFailed(why);
    }
    json list = json::array();
    for (const RankedCourse& course : courses_) {
        const auto found = counts.find(course.digest);
        // The store returns no entry for a course without runs, which is shown as 0 laps. The
        // number covers stored runs, not names, so one player can account for many.
        list.push_back({{"id", course.id},
                        {"name", course.name},
                        {"digest", course.digest},
                        {"laps", found == counts.end() ? 0 : found->second}});
    }
    return Json(200, {{"courses", list}});
}

// An unknown course is a 404, while a ranked course without runs gives a 200 with an empty list.
Reply Service::Top(const std::string& digest, const std::string& limitText) {
    if (CourseOf(digest) == nullptr) {
        return Refusal(404, "unknown-course", "this leaderboard does not rank that course");
    }
    int64_t limit = kDefaultTop;
    // An absent limit keeps the default. One that is present must be valid: it is refused, not cut
    // to the nearest allowed value.
    if (!limitText.empty() && !ParseInt(limitText, 1, limits_.topLimit, &limit)) {
        return Refusal(400, "bad-limit",
                       "limit is a whole number from 1 to " + std::to_string(limits_.topLimit));
    }
    std::vector<RankedRun> rows;
    std::string why;
    if (!store_.Top(digest, static_cast<int>(limit), &rows, &why)) {
        return StoreFailed(why);
    }
    return Json(200, {{"course", digest}, {"runs", RowsJson(rows)}});
}

// The time is required and the count optional: empty time text fails ParseInt, whereas empty count
// text selects the default.
Reply Service::Around(const std::string& digest, const std::string& timeText,
                      const std::string& countText) {
    if (CourseOf(digest) == nullptr) {
        return Refusal(404, "unknown-course", "this leaderboard does not rank that course");
    }
    int64_t time = 0;
    if (!ParseInt(timeText, 0, int64_t{1} << 31, &time)) {
        return Refusal(400, "bad-time", "time is a lap time in milliseconds");
    }
    int64_t count = kDefaultAround;
    if (!countText.empty() && !ParseInt(countText, 1, limits_.topLimit, &count)) {
        return Refusal(400, "bad-count",
                       "count is a whole number from 1 to " + std::to_string(limits_.topLimit));
    }
    std::vector<RankedRun> above;
    std::vector<RankedRun> below;
    std::string why;
    // ParseInt lets through 2147483648, one more than an int32_t holds, so the time is capped at
    // 2147483647 for the store. The reply repeats the time as it was asked.
    if (!store_.Around(digest, static_cast<int32_t>(std::min<int64_t>(time, INT32_MAX)),
                       static_cast<int>(count), &above, &below, &why)) {
        return StoreFailed(why);
    }
    return Json(200, {{"course", digest},
                      {"time", time},
                      {"above", RowsJson(above)},
                      {"below", RowsJson(below)}});
}

// Text that is not a positive number gets the same 404 as an id that does not exist.
Reply Service::RunFile(const std::string& idText) {
    int64_t id = 0;
    if (!ParseInt(idText, 1, INT64_MAX, &id)) {
        return Refusal(404, "no-such-run", "no run has that id");
    }
    bool found = false;
    Reply reply;
    std::string why;
    // The store writes the run straight into the reply's body. On failure or when nothing is found
    // this reply is dropped and a refusal is returned instead.
    if (!store_.RunText(id, &found, &reply.body, &why)) {
        return StoreFailed(why);
    }
    if (!found) {
        return Refusal(404, "no-such-run", "no run has that id");
    }
    reply.contentType = "application/octet-stream";
    return reply;
}

}  // namespace leaderboard
