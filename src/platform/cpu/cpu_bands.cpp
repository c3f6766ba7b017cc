// The CPU drawer's fixed pool of threads, one band of rows each.
#include <algorithm>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {

// Splits a flush between the calling thread, which draws band 0, and kept workers, one for each
// further band. Run raises generation_ to release them and returns once pending_ is back to zero.
// Start must come first; Stop joins the workers.
void BandPool::Start(CpuDrawer* drawer, int bands) {
    drawer_ = drawer;
    bands_ = std::clamp(bands, 1, kMaxThreads);
    for (int band = 1; band < bands_; ++band) {
        threads_.emplace_back([this, band] { Work(band); });
    }
}

void BandPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void BandPool::Run() {
    if (threads_.empty()) {
        drawer_->DrawBand(0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With 4 bands pending_ becomes 3, set under the lock before any worker can see the new
        // generation and count down.
        ++generation_;
        pending_ = bands_ - 1;
    }
    wake_.notify_all();
    drawer_->DrawBand(0, bands_);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void BandPool::Work(int band) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A thread that starts late still finds generation_ ahead of seen, so it misses no
            // flush.
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                return;
            }
            seen = generation_;
        }
        drawer_->DrawBand(band, bands_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) {
            done_.notify_one();
        }
    }
}

}  // namespace platform::cpu
