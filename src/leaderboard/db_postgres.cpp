// PostgreSQL behind the leaderboard's database door (libpq): for several server processes
// sharing one database behind a load balancer. Parameters go as text; the server infers their
// types from the statement.
#include <libpq-fe.h>

#include <string>

#include "leaderboard/database.h"

namespace leaderboard {
namespace {

// Carries statements to a PostgreSQL server and brings back rows as text, over one libpq
// connection that the object owns from OpenPostgres until its destructor. Run does the statement
// work: Begin, Check and LockForMigration all go through it and so report failures the same way.
// Healthy instead asks libpq for the connection's state and repairs it, either by reconnecting or
// by ending a transaction left open. Since all calls share that one connection and its transaction
// state, they must not overlap.
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() override {
        PQfinish(conn_);
    }

    bool Run(const std::string& sql, const std::vector<Value>& params, std::vector<Row>* rows,
             std::string* why) override {
        std::vector<std::string> texts;
        // All texts are built before any pointer into them is taken below, because a vector that
        // grew afterwards could move its strings and leave those pointers dangling.
        texts.reserve(params.size());
        for (const Value& value : params) {
            texts.push_back(std::holds_alternative<int64_t>(value)
                                ? std::to_string(std::get<int64_t>(value))
                                : std::get<std::string>(value));
        }
        std::vector<const char*> values;
        for (const std::string& text : texts) {
            values.push_back(text.c_str());
        }
        // The null type list lets the server infer types, the null lengths and formats mean
        // zero-terminated text, and the final 0 asks for text results. If libpq returns no result
        // at all, PQresultStatus reports a fatal error for the null pointer, so the check below
        // covers that too.
        PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            *why = PQerrorMessage(conn_);
            while (!why->empty() && (why->back() == '\n' || why->back() == ' ')) {
                why->pop_back();
            }
            PQclear(result);
            return false;
        }
        if (rows != nullptr) {
            rows->clear();
            const int count = PQntuples(result);
            const int columns = PQnfields(result);
            for (int r = 0; r < count; ++r) {
                // A NULL column has length 0 in libpq, so it ends up as an empty string.
                Row row(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    row[static_cast<size_t>(c)].assign(
                        PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c)));
                }
                rows->push_back(std::move(row));
            }
        }
        PQclear(result);
        return true;
    }

    bool Begin(std::string* why) override {
        return Run("BEGIN", {}, nullptr, why);
    }

    bool Check(std::vector<std::string>* problems, std::string* why) override {
        // Every table readable from end to end, and the rankings agreeing with the runs.
        problems->clear();
        std::vector<Row> rows;
        // A table that cannot be counted becomes a listed problem and the loop goes on, so one
        // pass can name several tables. Only a failure of the join below makes Check itself return
        // false.
        for (const char* table : {"players", "runs", "bests"}) {
            if (!Run(std::string("SELECT count(*) FROM ") + table, {}, &rows, why)) {
                problems->push_back(std::string(table) + ": " + *why);
            }
        }
        // The left join keeps bests whose run is missing, with r.id as NULL, and the second
        // condition adds those whose lap time differs from their run's. Both kinds go into one
        // count.
        if (!Run("SELECT count(*) FROM bests b LEFT JOIN runs r ON r.id = b.run_id "
                 "WHERE r.id IS NULL OR r.lap_ms <> b.lap_ms",
                 {}, &rows, why)) {
            return false;
        }
        if (!rows.empty() && rows[0][0] != "0") {
            problems->push_back(rows[0][0] + " best laps without their run");
        }
        return true;
    }

    bool Healthy() override {
        // PQreset closes the connection and opens a new one with the same parameters, so whatever
        // transaction was open is gone and no ROLLBACK is needed on this path.
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
            return PQstatus(conn_) == CONNECTION_OK;
        }
        // After an error inside a transaction PostgreSQL refuses further statements until it is
        // rolled back, so the next user of the connection must not inherit one.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
        return true;
    }

    bool LockForMigration(std::string* why) override {
        // The lock is released when the transaction ends, so this must follow Begin; outside a
        // transaction it would be dropped as soon as the statement finished. Processes exclude
        // each other only by asking for the same number.
        return Run("SELECT pg_advisory_xact_lock(87870001)", {}, nullptr, why);
    }

    bool IsPostgres() const override {
        return true;
    }

private:
    PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& uri, std::string* why) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        *why = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
        while (!why->empty() && why->back() == '\n') {
            why->pop_back();
        }
        // libpq hands back an object even for a failed connection, and it must still be freed; the
        // message is copied out first because it belongs to that object.
        PQfinish(conn);
        return nullptr;
    }
    auto connection = std::make_unique<PostgresConnection>(conn);
    // Notices (such as "relation already exists") stay out of the server's log.
    connection->Run("SET client_min_messages = warning", {}, nullptr, why);
    return connection;
}

}  // namespace leaderboard
