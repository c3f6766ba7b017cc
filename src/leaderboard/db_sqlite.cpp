// SQLite behind the leaderboard's database door: one file in WAL mode, every commit synced
// (a 201 is only sent for a run that a crash or a power cut keeps).
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "leaderboard/database.h"
#include "leaderboard/leaderboard.h"

namespace leaderboard {
namespace {

// Runs the leaderboard's statements on a single SQLite file and hands results back as text.
// OpenSqlite opens the file, sets the wait for locks, then applies the settings through the
// connection's own Run, and returns the connection only if they hold. Run prepares, binds, steps
// and finalizes a fresh statement on each call, and Begin and Check are built on it. Healthy
// clears a transaction left open by a failure, so the connection can be used again.
constexpr int kBusyMs = 10000;  // writers queue on the file's lock this long at most

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        sqlite3_close_v2(db_);
    }

    bool Run(const std::string& sql, const std::vector<Value>& params, std::vector<Row>* rows,
             std::string* why) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            *why = sqlite3_errmsg(db_);
            return false;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1 and treats $1 as a name, numbered by where it first
            // appears in the statement. Values therefore match only if the statement first uses
            // $1, then $2 and so on.
            const int at = static_cast<int>(i) + 1;
            // SQLITE_TRANSIENT makes SQLite copy the text, and the explicit length means it need
            // not end at a zero byte.
            const int rc =
                std::holds_alternative<int64_t>(params[i])
                    ? sqlite3_bind_int64(stmt, at, std::get<int64_t>(params[i]))
                    : sqlite3_bind_text(stmt, at, std::get<std::string>(params[i]).data(),
                                        static_cast<int>(std::get<std::string>(params[i]).size()),
                                        SQLITE_TRANSIENT);
            if (rc != SQLITE_OK) {
                *why = sqlite3_errmsg(db_);
                sqlite3_finalize(stmt);
                return false;
            }
        }
        if (rows != nullptr) {
            rows->clear();
        }
        int rc = SQLITE_ROW;
        // Stepping goes on to the end even when the caller wants no rows, since outside a
        // transaction a statement's changes are committed only once it completes.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (rows == nullptr) {
                continue;
            }
            Row row(static_cast<size_t>(sqlite3_column_count(stmt)));
            for (size_t c = 0; c < row.size(); ++c) {
                // The text is fetched before its byte count because the fetch may convert the
                // value, for example an integer to digits, and the count must be of the converted
                // form. NULL gives a null pointer and leaves the string empty.
                const auto* text = sqlite3_column_text(stmt, static_cast<int>(c));
                const int bytes = sqlite3_column_bytes(stmt, static_cast<int>(c));
                if (text != nullptr) {
                    row[c].assign(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
                }
            }
            rows->push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            *why = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_finalize(stmt);
        return true;
    }

    bool Begin(std::string* why) override {
        // IMMEDIATE takes the write lock up front, where waiting is possible. A transaction that
        // began by reading and then tried to write could be refused at once if another connection
        // had written in between.
        return Run("BEGIN IMMEDIATE", {}, nullptr, why);
    }

    bool Check(std::vector<std::string>* problems, std::string* why) override {
        std::vector<Row> rows;
        if (!Run("PRAGMA integrity_check", {}, &rows, why)) {
            return false;
        }
        problems->clear();
        for (const Row& row : rows) {
            if (!row.empty() && row[0] != "ok") {
                problems->push_back(row[0]);
            }
        }
        return true;
    }

    bool Healthy() override {
        // A failed statement inside a transaction may leave it open; roll it back.
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return true;
    }

    bool LockForMigration(std::string* /*why*/) override {
        return true;  // BEGIN IMMEDIATE already holds the file's write lock
    }

    bool IsPostgres() const override {
        return false;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, const SqliteOptions& options,
                                       std::string* why) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, which relies on the caller keeping
    // it to one thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *why = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // closing null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyMs);
    // From here the connection owns the handle, so the early returns below close it.
    auto connection = std::make_unique<SqliteConnection>(db);
    std::vector<Row> mode;
    // The synchronous and foreign_keys settings belong to the connection, not the file, so they
    // are needed on every open; foreign keys are normally not enforced by default.
    if (!connection->Run("PRAGMA journal_mode=WAL", {}, &mode, why) ||
        !connection->Run(
            options.syncEveryCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", {},
            nullptr, why) ||
        !connection->Run("PRAGMA foreign_keys=ON", {}, nullptr, why)) {
        *why = path + ": " + *why;
        return nullptr;
    }
    std::vector<Row> pageSize;
    // SQLite caps a file in pages, so the byte limit is divided by the page size: 1048576 bytes at
    // 4096 per page gives 256 pages. The lower bound of 1 keeps an unreadable size from causing a
    // division by zero.
    if (options.maxBytes > 0 &&
        (!connection->Run("PRAGMA page_size", {}, &pageSize, why) || pageSize.empty() ||
         !connection->Run(
             "PRAGMA max_page_count = " +
                 std::to_string(options.maxBytes /
                                std::max<int64_t>(1, std::atoll(pageSize[0][0].c_str()))),
             {}, nullptr, why))) {
        *why = path + ": " + *why;
        return nullptr;
    }
    if (mode.empty() || mode[0].empty() || mode[0][0] != "wal") {
        *why = path + ": cannot use write-ahead logging";
        return nullptr;
    }
    return connection;
}

}  // namespace leaderboard
