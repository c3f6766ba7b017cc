// Folders, digests, the atomic write, the background writer and the bad-file handling of the
// save module. The writer thread is the only thread of the game besides the main one; it
// touches nothing but the files it is given and the queue below.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "save/save.h"
#include "save/save_local.h"

namespace save {
namespace {

constexpr const char* kGameFolder = "sabulor";

// In the browser every save is written at once, on the game's thread: its files are small,
// the browser's file system is in memory, and it lives on the page's main thread, to which a
// writer thread would have to hand every call (and wait for it while the game holds the turn).
#if defined(__EMSCRIPTEN__)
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

// The file a path names: the target of a symbolic link (followed as far as it goes), so that
// saving writes through the link instead of replacing it. Empty for a loop of links.
std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 32; ++hops) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return at;
        }
        char target[4096];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return at;
        }
        target[n] = '\0';
        at = target[0] == '/' ? std::string(target) : FolderOf(at) + "/" + target;
    }
    return std::string();
}

// Holds an exclusive lock on a folder while it lives: games saving the same file take turns.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);  // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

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
    struct Job {
        std::string path;
        long long maxBytes = -1;  // the current file is read for the merge up to this; -1: not
        local::Merge merge;
    };
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    int failed = 0;
    std::set<std::string> failedPaths;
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
            Job job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            const bool ok = Write(job);
            lock.lock();
            failed += ok ? 0 : 1;
            busy = false;
            if (queue.empty()) {
                idle.notify_all();
            }
        }
    }

    // Writes one file now, merged with what it holds under the folder's lock; false (after the
    // one warning) when it cannot.
    bool Write(const Job& job) {
        const std::string& path = job.path;
        std::string error;
        const std::string target = FollowLinks(path);
        bool ok = !target.empty() && MakeFolders(FolderOf(target), &error);
        if (target.empty()) {
            error = "a loop of symbolic links";
        }
        if (ok) {
            const FolderLock folderLock(FolderOf(target));
            std::string current;
            bool exists = false;
            if (job.maxBytes >= 0) {
                exists = local::ReadFileLimited(target, job.maxBytes, &current) ==
                         local::ReadResult::Ok;
                if (!exists) {
                    current.clear();
                }
            }
            std::string bytes;
            if (job.merge(current, exists, &bytes)) {
                ok = WriteFileAtomically(target, bytes, &error);
            }
        }
        if (!ok) {
            std::lock_guard<std::mutex> lock(mutex);
            failedPaths.insert(path);
        }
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
    text->clear();
    // Without blocking: a FIFO put in the file's place must not stop the game in open().
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file where a folder should be means no file here; saving warns about it.
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    ReadResult result = ReadResult::Ok;
    if (fstat(fd, &info) != 0) {
        result = ReadResult::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        result = ReadResult::NotAFile;
    } else if (info.st_size > maxBytes) {
        result = ReadResult::TooLarge;
    }
    // Read to the end, never more than the limit: a file that grows meanwhile is too large.
    char buffer[65536];
    while (result == ReadResult::Ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = ReadResult::Failed;
        } else if (n == 0) {
            break;
        } else if (static_cast<long long>(text->size()) + n > maxBytes) {
            result = ReadResult::TooLarge;
        } else {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (result != ReadResult::Ok) {
        text->clear();
    }
    return result;
}

void RefuseBadFile(const std::string& path, const std::string& why) {
    // The first free name of path.bad, path.bad.1, path.bad.2, ...: link() never replaces a
    // name, so an earlier refused file is never lost, also with two games at once.
    std::string kept;
    int error = 0;
    for (int n = 0; n < 1000; ++n) {
        kept = path + ".bad";
        if (n > 0) {
            kept += '.';
            kept += std::to_string(n);
        }
        if (link(path.c_str(), kept.c_str()) == 0) {
            error = 0;
            break;
        }
        error = errno;
        if (error != EEXIST) {
            // A file system without hard links (the browser's): a rename to a free name.
            struct stat taken {};
            if (lstat(kept.c_str(), &taken) != 0 && std::rename(path.c_str(), kept.c_str()) == 0) {
                error = 0;
            }
            break;
        }
    }
    if (error == 0) {
        unlink(path.c_str());  // nothing when it was renamed
        std::fprintf(stderr, "sabulor: warning: %s: %s; using defaults (kept as %s)\n",
                     path.c_str(), why.c_str(), kept.c_str());
    } else {
        std::fprintf(stderr, "sabulor: warning: %s: %s; using defaults (cannot keep it: %s)\n",
                     path.c_str(), why.c_str(), std::strerror(error));
    }
}

namespace {
std::mutex newerMutex;
std::set<std::string> newerFiles;
}  // namespace

void LeaveNewerFile(const std::string& path, const std::string& why) {
    {
        std::lock_guard<std::mutex> lock(newerMutex);
        newerFiles.insert(path);
    }
    WarnOnce("newer " + path, path + ": " + why + "; left as it is, not read or saved by this game");
}

bool IsLeftForNewerGame(const std::string& path) {
    std::lock_guard<std::mutex> lock(newerMutex);
    return newerFiles.count(path) != 0;
}

std::string_view WithoutBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return text;
}

void MergeInBackground(const std::string& path, long long maxBytes, Merge merge) {
    Writer& writer = TheWriter();
    Writer::Job job{path, maxBytes, std::move(merge)};
    if (!kWriterThread) {
        const bool ok = writer.Write(job);
        std::lock_guard<std::mutex> lock(writer.mutex);
        writer.failed += ok ? 0 : 1;
        return;
    }
    std::lock_guard<std::mutex> lock(writer.mutex);
    if (!writer.thread.joinable()) {
        writer.thread = std::thread([&writer] { writer.Run(); });
    }
    for (Writer::Job& waiting : writer.queue) {
        if (waiting.path == path) {
            waiting = std::move(job);  // the newer save replaces the one still waiting
            return;
        }
    }
    writer.queue.push_back(std::move(job));
    writer.wake.notify_one();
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

std::string DigestContents(const std::vector<std::string>& contents) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ull;
        }
    };
    for (const std::string& bytes : contents) {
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

bool WriteFileAtomically(const std::string& linkPath, const std::string& bytes,
                         std::string* error) {
    const std::string path = FollowLinks(linkPath);
    if (path.empty()) {
        *error = linkPath + " is a loop of symbolic links";
        return false;
    }
    const std::string folder = FolderOf(path);
    if (!MakeFolders(folder, error)) {
        return false;
    }
    RemoveLeftovers(path);
    const WriteFault fault = CurrentFault();
    // A name of this process's own, so two running games never write into each other's file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    // A fresh file, never one found under that name (a leftover, or a link planted there).
    unlink(temp.c_str());
    const int fd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
    local::MergeInBackground(path, -1,
                             [make = std::move(makeBytes)](const std::string&, bool,
                                                           std::string* bytes) {
                                 *bytes = make();
                                 return true;
                             });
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

bool SaveFailed(const std::string& path) {
    Writer& writer = TheWriter();
    std::lock_guard<std::mutex> lock(writer.mutex);
    return writer.failedPaths.count(path) != 0;
}

}  // namespace save
