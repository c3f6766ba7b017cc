// The leaderboard's one door to a database: statements with $1..$n parameters (in order of
// first use), rows of text, transactions. SQLite and PostgreSQL each fill it; store.cpp writes
// the schema and every query once on top of it. Used only inside src/leaderboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace leaderboard {

using Value = std::variant<int64_t, std::string>;
using Row = std::vector<std::string>;

// One connection; used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    // Runs one statement; rows (when not null) gets what it returned, NULL as "". False with
    // the database's message in why.
    virtual bool Run(const std::string& sql, const std::vector<Value>& params,
                     std::vector<Row>* rows, std::string* why) = 0;
    // Starts a transaction that takes the write lock at once where the database has one.
    virtual bool Begin(std::string* why) = 0;
    // The database's own consistency check.
    virtual bool Check(std::vector<std::string>* problems, std::string* why) = 0;
    // Whether the connection is still usable after a failure.
    virtual bool Healthy() = 0;
    // Serialises schema migrations between server processes, inside a transaction.
    virtual bool LockForMigration(std::string* why) = 0;
    // Which of the schema's alternative spellings this database takes.
    virtual bool IsPostgres() const = 0;
};

struct SqliteOptions;
std::unique_ptr<Connection> OpenSqlite(const std::string& path, const SqliteOptions& options,
                                       std::string* why);
std::unique_ptr<Connection> OpenPostgres(const std::string& uri, std::string* why);

}  // namespace leaderboard
