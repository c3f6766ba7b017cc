// Folders, digests, the atomic write, the background writer and the bad-file handling of the
// save module. The writer thread is the only thread of the game besides the main one; it
// touches nothing but the files it is given and the queue below.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "save/save.h"
#include "save/save_local.h"

namespace save {
namespace {

constexpr const char* kGameFolder = "sabulor";

// Without threads (the web build) every save is written at once, on the game's thread; its
// files are small and the browser's file system is in memory.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWriterThread = false;
#else
constexpr bool kWriterThread = true;
#endif

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return std::string(value) + "/" + kGameFolder;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/" + fallback + "/" + kGameFolder;
    }
    return std::string();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// mkdir -p; XDG asks for 0700 on folders it creates.
bool MakeFolders(const std::string& folder, std::string* error) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        *error = folder + " is not a folder";
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !parent.empty() && !MakeFolders(parent, error)) {
        return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = ErrnoText(("cannot create " + folder).c_str());
        return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::mutex faultMutex;
WriteFault nextFault = WriteFault::None;

WriteFault CurrentFault() {
    std::lock_guard<std::mutex> lock(faultMutex);
    return nextFault;
}

// The background writer: one queue of pending files, newest bytes per path.
struct Writer {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::pair<std::string, std::function<std::string()>>> queue;
    bool busy = false;
    bool stopping = false;
    int failed = 0;
    std::thread thread;

    void Run() {
        // Below the game's threads: on a busy machine formatting and syncing a file must not
        // take the processor from a frame (Linux gives each thread its own nice value).
#ifdef SYS_gettid
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;  // stopping with nothing left to write
            }
            std::pair<std::string, std::function<std::string()>> job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            const bool ok = Write(job.first, job.second());
            lock.lock();
            failed += ok ? 0 : 1;
            busy = false;
            if (queue.empty()) {
                idle.notify_all();
            }
        }
    }

    // Writes one file now; false (after the one warning) when it cannot.
    static bool Write(const std::string& path, const std::string& bytes) {
        std::string error;
        const bool ok = WriteFileAtomically(path, bytes, &error);
        if (!ok) {
            // A folder that cannot be written warns once; the game plays on without saving.
            local::WarnOnce("write " + FolderOf(path), "cannot save " + path + " (" + error +
                                                           "); playing on without saving there");
        }
        return ok;
    }

    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();  // pending saves are finished before the process ends
        }
    }
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

namespace local {

ReadResult ReadFileLimited(const std::string& path, long long maxBytes, std::string* text) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // A file where a folder should be means no file here; saving warns about it.
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        return ReadResult::Failed;
    }
    if (info.st_size > maxBytes) {
        return ReadResult::TooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadResult::Failed;
    }
    text->assign(static_cast<size_t>(info.st_size), '\0');
    in.read(text->data(), info.st_size);
    text->resize(static_cast<size_t>(in.gcount()));
    return in.bad() ? ReadResult::Failed : ReadResult::Ok;
}

void RefuseBadFile(const std::string& path, const std::string& why) {
    const std::string kept = path + ".bad";
    if (std::rename(path.c_str(), kept.c_str()) == 0) {
        std::fprintf(stderr, "sabulor: warning: %s: %s; using defaults (kept as %s)\n",
                     path.c_str(), why.c_str(), kept.c_str());
    } else {
        std::fprintf(stderr, "sabulor: warning: %s: %s; using defaults (cannot rename it: %s)\n",
                     path.c_str(), why.c_str(), std::strerror(errno));
    }
}

void WarnOnce(const std::string& key, const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> given;
    std::lock_guard<std::mutex> lock(mutex);
    if (given.insert(key).second) {
        std::fprintf(stderr, "sabulor: warning: %s\n", text.c_str());
    }
}

}  // namespace local

std::string ConfigFolder() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::string DataFolder() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string SettingsPath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/settings.ini";
}

std::string RecordPath(const std::string& courseKey) {
    const std::string folder = DataFolder();
    if (folder.empty() || courseKey.empty()) {
        return std::string();
    }
    return folder + "/course-" + courseKey + ".record";
}

std::string DigestFiles(const std::vector<std::string>& paths) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ull;
        }
    };
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::string();
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint64_t size = bytes.size();
        mix(reinterpret_cast<const char*>(&size), sizeof size);
        mix(bytes.data(), bytes.size());
    }
    char text[17] = {};
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text);
}

void SetWriteFault(WriteFault fault) {
    std::lock_guard<std::mutex> lock(faultMutex);
    nextFault = fault;
}

// Removes this file's temporary copies left by games killed during a save: "<file>.tmp<pid>"
// where no process <pid> runs any more. A running game's copy is left alone.
void RemoveLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(folder.size() + 1) + ".tmp";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
            name.size() - prefix.size() > 9) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) {
            unlink((folder + "/" + name).c_str());
        }
    }
    closedir(dir);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string folder = FolderOf(path);
    if (!MakeFolders(folder, error)) {
        return false;
    }
    RemoveLeftovers(path);
    const WriteFault fault = CurrentFault();
    // A name of this process's own, so two running games never write into each other's file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = ErrnoText(("cannot create " + temp).c_str());
        return false;
    }
    if (fault == WriteFault::DuringWrite) {
        errno = ENOSPC;
    }
    if (fault == WriteFault::DuringWrite || !WriteAll(fd, bytes) || fsync(fd) != 0) {
        *error = ErrnoText(("cannot write " + temp).c_str());
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    if (close(fd) != 0) {
        *error = ErrnoText(("cannot write " + temp).c_str());
        unlink(temp.c_str());
        return false;
    }
    if (fault == WriteFault::BeforeRename) {
        *error = "interrupted before the rename";
        return false;  // as a killed writer would: the temporary file stays behind
    }
    if (fault == WriteFault::Rename) {
        errno = EIO;
    }
    if (fault == WriteFault::Rename || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = ErrnoText(("cannot rename " + temp).c_str());
        unlink(temp.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void WriteInBackground(const std::string& path, std::string bytes) {
    WriteInBackground(path, [kept = std::move(bytes)]() { return kept; });
}

void WriteInBackground(const std::string& path, std::function<std::string()> makeBytes) {
    Writer& writer = TheWriter();
    std::lock_guard<std::mutex> lock(writer.mutex);
    if (!kWriterThread) {
        writer.failed += Writer::Write(path, makeBytes()) ? 0 : 1;
        return;
    }
    if (!writer.thread.joinable()) {
        writer.thread = std::thread([&writer] { writer.Run(); });
    }
    for (auto& job : writer.queue) {
        if (job.first == path) {
            job.second = std::move(makeBytes);  // the newer save replaces the one still waiting
            return;
        }
    }
    writer.queue.emplace_back(path, std::move(makeBytes));
    writer.wake.notify_one();
}

void FinishWrites() {
    Writer& writer = TheWriter();
    std::unique_lock<std::mutex> lock(writer.mutex);
    writer.idle.wait(lock, [&] { return writer.queue.empty() && !writer.busy; });
}

int FailedWrites() {
    Writer& writer = TheWriter();
    std::lock_guard<std::mutex> lock(writer.mutex);
    return writer.failed;
}

}  // namespace save
