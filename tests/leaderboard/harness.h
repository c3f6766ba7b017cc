// What the leaderboard's tests and benchmark share: the real sabulor-leaderboard started on a
// loopback port of its own and stopped after, a throwaway PostgreSQL cluster in a temporary
// folder, requests over loopback, and laps made by driving a committed run again with idle
// ticks before its start (each a new run that proves its own lap).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "save/save.h"

namespace lbtest {

// A PostgreSQL cluster of its own in a temporary folder, listening only on a unix socket
// there; run as the postgres system user when the test runs as root (PostgreSQL refuses root).
class PostgresCluster {
public:
    // Starts it (initdb, pg_ctl start); why says what failed.
    bool Start(std::string* why);
    // Stops it and removes the folder.
    ~PostgresCluster();
    // A new empty database; its libpq URI.
    std::string NewDatabase(std::string* why);

private:
    std::string RunAsOwner(const std::string& command) const;
    std::string bin_;
    std::string folder_;
    std::string owner_;  // "" when the test's own user runs it
    int databases_ = 0;
    bool started_ = false;
};

// The one cluster of a test process, started on first use; null with why when it cannot be.
PostgresCluster* SharedCluster(std::string* why);

// One sabulor-leaderboard process.
class ServerProcess {
public:
    ~ServerProcess();
    // Starts it on db with extra options, on a free loopback port; waits until it listens.
    bool Start(const std::string& db, const std::vector<std::string>& extra, std::string* why);
    // Kills it with the signal and waits for it.
    void Kill(int signal);
    int Port() const {
        return port_;
    }
    bool Running() const {
        return pid_ > 0;
    }
    // Everything it wrote on stderr so far.
    std::string Log() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

struct Answer {
    int status = 0;  // 0: no answer (the connection failed or was closed)
    std::string body;
};

Answer Get(int port, const std::string& target);
Answer PostRun(int port, const std::string& name, const std::string& secret,
               const std::string& body,
               const std::string& contentType = "application/octet-stream");
// Bytes written as they stand to a new connection; what came back before it closed or the
// timeout passed.
std::string RawExchange(int port, const std::string& bytes, int timeoutMs);

// The committed run tests/race/runs/<name>.run, as text.
std::string CommittedRun(const std::string& name);
// count new runs on the course of the committed run, each with 1..count idle ticks before its
// commands and the lap, time and state it drives to. The course is loaded from the repository's
// files/ (the working directory). Without verify the claims are not driven a second time to be
// checked (the benchmark's many laps; the server checks them anyway).
std::vector<std::string> MadeRuns(const std::string& committed, const std::string& courseId,
                                  int count, int firstIdle = 1, bool verify = true);

// A fresh temporary folder (removed by the caller).
std::string TempFolder(const std::string& prefix);

}  // namespace lbtest
