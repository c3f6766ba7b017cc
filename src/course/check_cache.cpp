// Course checks kept by the files' sizes and times, and the worker thread that makes new ones.
// The worker only reads course files (through the platform's readers, which allow one worker
// thread) and hands each finished check back through the shared list, under its lock.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "course/course.h"
#include "platform/platform.h"

namespace course {

// In the browser the check runs on the game's thread: its build without threads cannot start
// one (and ignores the exception that would say so), and the courses there are few.
#if defined(__EMSCRIPTEN__)
constexpr bool kWorkerThread = false;
#else
constexpr bool kWorkerThread = true;
#endif

struct CheckCache::Shared {
    struct Job {
        CourseEntry entry;
        std::string stamp;
    };
    struct Result {
        std::string folder;
        std::string stamp;
        Done done;
    };
    std::mutex mutex;
    std::vector<Job> queue;
    std::vector<Result> finished;
    bool stop = false;
    bool running = false;  // a worker thread is taking jobs
};

namespace {

void Work(std::shared_ptr<CheckCache::Shared> shared,
          std::function<std::string(const CourseInfo&)> keyOf) {
    for (;;) {
        CheckCache::Shared::Job job;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stop || shared->queue.empty()) {
                shared->running = false;
                break;
            }
            job = std::move(shared->queue.front());
            shared->queue.erase(shared->queue.begin());
        }
        CheckCache::Done done;
        done.check = CheckCourse(job.entry.id, job.entry.folder);
        if (done.check.problems.empty() && keyOf) {
            done.key = keyOf(done.check.info);
        }
        std::lock_guard lock(shared->mutex);
        shared->finished.push_back({job.entry.folder, job.stamp, std::move(done)});
    }
    platform::EndWorkerThread();
}

}  // namespace

CheckCache::CheckCache(std::function<std::string(const CourseInfo&)> keyOf)
    : keyOf_(std::move(keyOf)), shared_(std::make_shared<Shared>()) {}

CheckCache::~CheckCache() {
    Stop();
}

void CheckCache::Stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->queue.clear();
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    pending_.clear();
    std::lock_guard lock(shared_->mutex);
    shared_->finished.clear();
    shared_->stop = false;
}

const CheckCache::Done* CheckCache::Find(const CourseEntry& entry) {
    const std::string stamp = platform::FolderStamp(entry.folder);
    const auto kept = kept_.find(entry.folder);
    if (kept != kept_.end() && kept->second.stamp == stamp && !stamp.empty()) {
        return &kept->second.done;
    }
    const auto pending = pending_.find(entry.folder);
    if (pending != pending_.end() && pending->second == stamp) {
        return nullptr;  // in the queue or in hand
    }
    pending_[entry.folder] = stamp;
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back({entry, stamp});
    if (!shared_->running) {
        if (worker_.joinable()) {
            worker_.join();  // it has ended: running is false
        }
        shared_->running = true;
        if (kWorkerThread) {
            try {
                worker_ = std::thread(Work, shared_, keyOf_);
                return nullptr;
            } catch (const std::system_error&) {
            }
        }
        shared_->running = false;  // no thread: checked here, now
        shared_->queue.pop_back();
        pending_.erase(entry.folder);
        Done done;
        done.check = CheckCourse(entry.id, entry.folder);
        if (done.check.problems.empty() && keyOf_) {
            done.key = keyOf_(done.check.info);
        }
        kept_[entry.folder] = Kept{stamp, std::move(done)};
        return &kept_[entry.folder].done;
    }
    return nullptr;
}

bool CheckCache::Collect() {
    std::vector<Shared::Result> finished;
    {
        std::lock_guard lock(shared_->mutex);
        finished.swap(shared_->finished);
    }
    for (Shared::Result& result : finished) {
        const auto pending = pending_.find(result.folder);
        if (pending != pending_.end() && pending->second == result.stamp) {
            pending_.erase(pending);
        }
        kept_[result.folder] = Kept{result.stamp, std::move(result.done)};
    }
    return !finished.empty();
}

}  // namespace course
