// The leaderboard's HTTP side (cpp-httplib): routes to the service, the limits on body size,
// request rate per address and time per request, JSON for every refusal (including those the
// HTTP library makes itself), and one log line per request on stderr.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "leaderboard/leaderboard.h"

namespace leaderboard {
namespace {

constexpr size_t kMaxRateEntries = 100000;  // addresses remembered before idle ones are dropped
constexpr size_t kMaxLoggedBytes = 80;      // of a path or a name in the log

// A token bucket per client address: requestsPerMinute tokens, refilled evenly.
class RateLimiter {
public:
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}

    bool Allow(const std::string& address) {
        if (perMinute_ <= 0) {
            return true;
        }
        const double now = Seconds();
        const double capacity = perMinute_;
        const double perSecond = perMinute_ / 60.0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (buckets_.size() > kMaxRateEntries) {
            // Forget the addresses whose buckets have filled up again: they lose nothing.
            for (auto it = buckets_.begin(); it != buckets_.end();) {
                it = it->second.tokens + (now - it->second.at) * perSecond >= capacity
                         ? buckets_.erase(it)
                         : std::next(it);
            }
        }
        auto [it, added] = buckets_.try_emplace(address, Bucket{capacity, now});
        Bucket& bucket = it->second;
        bucket.tokens = std::min(capacity, bucket.tokens + (now - bucket.at) * perSecond);
        bucket.at = now;
        if (bucket.tokens < 1.0) {
            return false;
        }
        bucket.tokens -= 1.0;
        return true;
    }

private:
    struct Bucket {
        double tokens = 0.0;
        double at = 0.0;  // seconds, steady clock
    };
    static double Seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int perMinute_ = 0;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Text from a client made safe for one log line: control bytes and non-ASCII as \xNN, cut.
std::string Loggable(const std::string& text) {
    std::string out;
    for (const char ch : text.substr(0, kMaxLoggedBytes)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f || c == '\\' || c == '"') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    if (text.size() > kMaxLoggedBytes) {
        out += "...";
    }
    return out;
}

void Answer(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
}

// JSON for the refusals the HTTP library makes before a handler runs.
Reply LibraryRefusal(int status) {
    switch (status) {
        case 400:
            return Refusal(400, "bad-request", "the request could not be read");
        case 404:
            return Refusal(404, "not-found", "no such resource");
        case 413:
            return Refusal(413, "too-large", "the body is larger than this leaderboard takes");
        case 414:
            return Refusal(414, "uri-too-long", "the request line is too long");
        case 416:
            return Refusal(416, "bad-range", "the range cannot be served");
        default:
            return Refusal(status < 500 ? status : 503, "refused", "the request was refused");
    }
}

}  // namespace

struct HttpServer::Impl {
    explicit Impl(Service& service)
        : service(service), limiter(service.limits().requestsPerMinute) {}
    Service& service;
    RateLimiter limiter;
    httplib::Server server;
    int port = 0;
    int listeningSocket = -1;  // seen by the socket options hook before the library binds it
};

HttpServer::HttpServer(Service& service) : impl_(std::make_unique<Impl>(service)) {
    httplib::Server& svr = impl_->server;
    Service& svc = impl_->service;
    const Limits& limits = svc.limits();
    const int threads = std::max(1, limits.httpThreads);
    svr.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    svr.set_payload_max_length(limits.maxBodyBytes);
    svr.set_read_timeout(limits.secondsPerRequest, 0);
    svr.set_write_timeout(limits.secondsPerRequest, 0);
    svr.set_keep_alive_timeout(std::min(5, limits.secondsPerRequest));
    svr.set_tcp_nodelay(true);
    svr.set_socket_options([this](socket_t sock) {
        // The library's own options (address reuse), and the socket kept for the backlog.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        impl_->listeningSocket = sock;
    });

    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!impl_->limiter.Allow(req.remote_addr)) {
            Answer(res, Refusal(429, "too-many-requests", "too many requests; wait a minute"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.Post("/v1/runs", [&svc](const httplib::Request& req, httplib::Response& res) {
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/octet-stream", 0) != 0) {
            Answer(res,
                   Refusal(415, "wrong-content-type", "a run is sent as application/octet-stream"));
            return;
        }
        Answer(res, svc.SubmitRun(req.get_param_value("name"),
                                  req.get_header_value("X-Sabulor-Secret"), req.body));
    });
    svr.Get("/v1/courses", [&svc](const httplib::Request&, httplib::Response& res) {
        Answer(res, svc.Courses());
    });
    svr.Post("/v1/courses", [](const httplib::Request&, httplib::Response& res) {
        Answer(res, Refusal(403, "course-uploads-off",
                            "this leaderboard ranks only the courses it was given"));
    });
    svr.Get(R"(/v1/courses/([^/]+)/top)",
            [&svc](const httplib::Request& req, httplib::Response& res) {
                Answer(res, svc.Top(req.matches[1], req.get_param_value("limit")));
            });
    svr.Get(R"(/v1/courses/([^/]+)/around)",
            [&svc](const httplib::Request& req, httplib::Response& res) {
                Answer(res, svc.Around(req.matches[1], req.get_param_value("time"),
                                       req.get_param_value("count")));
            });
    svr.Get(R"(/v1/runs/([^/]+))", [&svc](const httplib::Request& req, httplib::Response& res) {
        Answer(res, svc.RunFile(req.matches[1]));
    });
    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            Answer(res, LibraryRefusal(res.status));
        }
    });
    svr.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // Out of memory or the like: the client is not at fault and may try again.
            Answer(res, Refusal(503, "busy", "the leaderboard cannot answer now; try again"));
        });
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        char when[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        const std::string name = req.get_param_value("name");
        std::fprintf(stderr, "%s %s %s \"%s\"%s%s%s %d %zu\n", when,
                     Loggable(req.remote_addr).c_str(), Loggable(req.method).c_str(),
                     Loggable(req.path).c_str(), name.empty() ? "" : " name=\"",
                     Loggable(name).c_str(), name.empty() ? "" : "\"", res.status, res.body.size());
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const std::string& host, int port, std::string* why) {
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port(host);
    } else if (impl_->server.bind_to_port(host, port)) {
        impl_->port = port;
    }
    if (impl_->port <= 0) {
        *why = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    // The library listens with a backlog of 5: a burst of clients connecting at once would
    // wait for their connection to be retried, a second and more. Listening again on the same
    // socket only raises the backlog.
    if (impl_->listeningSocket >= 0) {
        ::listen(impl_->listeningSocket, SOMAXCONN);
    }
    return true;
}

int HttpServer::Port() const {
    return impl_->port;
}

void HttpServer::Serve() {
    impl_->server.listen_after_bind();
}

void HttpServer::Stop() {
    impl_->server.stop();
}

}  // namespace leaderboard
