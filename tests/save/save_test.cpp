// The save module on real files in a scratch XDG folder: where the files go, a round trip of
// both formats, a table of bad files on the real loaders (each refused with one warning, every
// one kept under its own .bad name, defaults used, a fresh file written later), files of a newer
// game left alone, two games saving the same files, links, unwritable folders, and atomicity:
// an interrupted or failed save leaves the previous file whole.
#include "save/save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int CountLines(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// A record of a course of three checkpoints.
save::CourseRecord SampleRecord(int32_t lapMs) {
    save::CourseRecord record;
    record.lapMs = lapMs;
    record.splitMs = {-1, lapMs / 2, lapMs / 4, lapMs - 100};
    record.intervalMs = 50;
    for (int k = 0; k <= lapMs / 50; ++k) {
        record.path.push_back(save::PathSample{1000.0f + k, 2000.5f - k, float(k % 360)});
    }
    return record;
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sabulor-save-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        save::FinishWrites();
        save::SetWriteFault(save::WriteFault::None);
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(SaveTest, FoldersFollowXdgWithHomeFallbacks) {
    EXPECT_EQ(save::SettingsPath(), (root_ / "config/sabulor/settings.ini").string());
    EXPECT_EQ(save::RecordPath("00ff"), (root_ / "data/sabulor/course-00ff.record").string());
    // Unset, empty or relative variables fall back to HOME.
    for (const char* value : {"", "relative/path"}) {
        setenv("XDG_DATA_HOME", value, 1);
        setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(save::DataFolder(), (root_ / "home/.local/share/sabulor").string());
        EXPECT_EQ(save::ConfigFolder(), (root_ / "home/.config/sabulor").string());
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(save::DataFolder(), "");
    EXPECT_EQ(save::RecordPath("00ff"), "");
}

TEST_F(SaveTest, DigestChangesWithEitherFile) {
    const std::string key = save::DigestContents({"placement", "heights"});
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(save::DigestContents({"placement", "heights"}), key);
    EXPECT_NE(save::DigestContents({"placement", "heightz"}), key);
    // Bytes moved from one file to the other make another course.
    EXPECT_NE(save::DigestContents({"placementh", "eights"}), key);
}

TEST_F(SaveTest, SettingsAndRecordsComeBackAsSaved) {
    save::Settings settings;
    settings.masterVolume = 30;
    settings.viewRange = 85;
    settings.fullscreen = true;
    settings.renderer = "cpu";
    settings.coDriver = false;
    settings.camera = "chase";
    settings.ghost = "map";
    settings.unknown = {{"futureKey", "some value"}};
    save::SaveSettings(settings);
    save::CourseRecord record = SampleRecord(61234);
    for (size_t k = 0; k < record.path.size(); ++k) {
        const float f = static_cast<float>(k % 50);
        record.replay.push_back(save::ReplaySample{f * 1.5f - 20.0f, -45.0f + f, 3.25f - f * 0.5f,
                                                   -7.5f + f * 0.25f, f < 10.0f ? 100.0f : 0.0f});
    }
    save::SaveRecord("0123456789abcdef", record);
    save::FinishWrites();
    EXPECT_EQ(save::FailedWrites(), 0);

    const save::Settings loaded = save::LoadSettings();
    EXPECT_EQ(loaded.masterVolume, 30);
    EXPECT_EQ(loaded.viewRange, 85);
    EXPECT_TRUE(loaded.fullscreen);
    EXPECT_EQ(loaded.renderer, "cpu");
    EXPECT_FALSE(loaded.coDriver);
    EXPECT_EQ(loaded.camera, "chase");
    EXPECT_EQ(loaded.ghost, "map");
    ASSERT_EQ(loaded.unknown.size(), 1u);
    EXPECT_EQ(loaded.unknown[0].second, "some value");

    const save::CourseRecord back = save::LoadRecord("0123456789abcdef", 3);
    EXPECT_EQ(back.lapMs, 61234);
    EXPECT_EQ(back.splitMs, record.splitMs);
    ASSERT_EQ(back.path.size(), record.path.size());
    for (size_t k = 0; k < back.path.size(); ++k) {
        EXPECT_NEAR(back.path[k].x, record.path[k].x, 0.051f);
        EXPECT_NEAR(back.path[k].z, record.path[k].z, 0.051f);
        EXPECT_NEAR(back.path[k].heading, record.path[k].heading, 0.051f);
    }
    ASSERT_EQ(back.replay.size(), record.replay.size());
    for (size_t k = 0; k < back.replay.size(); ++k) {
        EXPECT_NEAR(back.replay[k].speed, record.replay[k].speed, 0.051f);
        EXPECT_NEAR(back.replay[k].steer, record.replay[k].steer, 0.051f);
        EXPECT_NEAR(back.replay[k].pitch, record.replay[k].pitch, 0.051f);
        EXPECT_NEAR(back.replay[k].roll, record.replay[k].roll, 0.051f);
        EXPECT_NEAR(back.replay[k].throttle, record.replay[k].throttle, 0.051f);
    }
    // No temporary files are left behind.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(SaveTest, MissingFilesGiveDefaultsSilently) {
    testing::internal::CaptureStderr();
    const save::Settings settings = save::LoadSettings();
    const save::CourseRecord record = save::LoadRecord("0123456789abcdef", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings.masterVolume, 75);
    EXPECT_EQ(settings.viewRange, 50);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.renderer, "auto");
    EXPECT_TRUE(settings.coDriver);
    EXPECT_EQ(record.lapMs, -1);
}

struct BadFile {
    const char* name;
    std::string text;
};

std::string GoodRecordText() {
    return save::FormatRecord(SampleRecord(1000));  // 21 samples
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(SaveTest, BadRecordFilesAreRefusedKeptAsBadAndReplacedByTheNextSave) {
    const std::string good = GoodRecordText();
    const BadFile cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no end line", Replace(good, "end\n", "")},
        {"foreign", "\x89PNG\r\n\x1a\n binary picture bytes"},
        {"zero lap", Replace(good, "lap 1000", "lap 0")},
        {"negative lap", Replace(good, "lap 1000", "lap -5")},
        {"lap over a day", Replace(good, "lap 1000", "lap 999999999")},
        {"nan position", Replace(good, "1000.0 2000.5", "nan 2000.5")},
        {"infinite heading", Replace(good, "2000.5 0.0", "2000.5 inf")},
        {"absurd replayed speed", Replace(good, "2000.5 0.0 0.0", "2000.5 0.0 5000.0")},
        {"nan replayed roll",
         Replace(good, "2000.5 0.0 0.0 0.0 0.0 0.0", "2000.5 0.0 0.0 0.0 0.0 nan")},
        {"sample without its replay",
         Replace(good, "2000.5 0.0 0.0 0.0 0.0 0.0 0.0", "2000.5 0.0")},
        {"first format with replay values", Replace(good, "sabulor-record 2", "sabulor-record 1")},
        {"billion samples", Replace(good, "samples 21", "samples 1000000000")},
        {"more samples than the lap", Replace(good, "samples 21", "samples 22")},
        {"split after the lap", Replace(good, "split 3 900", "split 3 1001")},
        {"negative split", Replace(good, "split 1 500", "split 1 -1")},
        {"split twice", Replace(good, "split 2 250", "split 1 250")},
        {"other course", Replace(good, "checkpoints 3", "checkpoints 4")},
        {"garbage in a sample", Replace(good, "1001.0", "10x1.0")},
        {"too large", good + std::string(8u << 20, ' ')},
    };
    const std::string key = "0123456789abcdef";
    const fs::path path = save::RecordPath(key);
    // Each refused file is kept under the next free name; none replaces an earlier one.
    std::vector<std::string> kept;
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        kept.push_back(path.string() + ".bad" +
                       (kept.empty() ? std::string() : "." + std::to_string(kept.size())));
        WriteText(path, bad.text);
        testing::internal::CaptureStderr();
        const save::CourseRecord record = save::LoadRecord(key, 3);
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(record.lapMs, -1);
        EXPECT_EQ(CountLines(warning), 1) << warning;
        EXPECT_NE(warning.find("warning"), std::string::npos) << warning;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_NE(warning.find(kept.back()), std::string::npos) << warning;
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(ReadText(kept[k]), cases[k].text) << kept[k];
    }
    // A later good lap writes a fresh file.
    save::SaveRecord(key, SampleRecord(2000));
    save::FinishWrites();
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 2000);
}

TEST_F(SaveTest, BadSettingsFilesAreRefusedKeptAsBadAndDefaultsUsed) {
    const BadFile cases[] = {
        {"empty", ""},
        {"no version", "masterVolume = 20\n"},
        {"foreign", "<html><body>not settings</body></html>\n"},
        {"binary", std::string("\0\1\2\3version = 1", 15)},
        {"volume out of range", "version = 1\nmasterVolume = 250\n"},
        {"volume negative", "version = 1\nmasterVolume = -10\n"},
        {"view range too small", "version = 1\nviewRange = 5\n"},
        {"not a number", "version = 1\nviewRange = far\n"},
        {"bad renderer", "version = 1\nrenderer = vulkan\n"},
        {"bad flag", "version = 1\nfullscreen = maybe\n"},
        {"bad camera", "version = 1\ncamera = helicopter\n"},
        {"bad ghost", "version = 1\nghost = on\n"},
        {"truncated line", "version = 1\nmasterVol"},
        {"too large", "version = 1\n" + std::string(100000, '#') + "\n"},
    };
    const fs::path path = save::SettingsPath();
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        fs::remove(path.string() + ".bad");
        WriteText(path, bad.text);
        testing::internal::CaptureStderr();
        const save::Settings settings = save::LoadSettings();
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.masterVolume, 75);
        EXPECT_EQ(settings.viewRange, 50);
        EXPECT_EQ(settings.renderer, "auto");
        EXPECT_EQ(CountLines(warning), 1) << warning;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadText(path.string() + ".bad"), bad.text);
    }
}

// Edited by hand: Windows line ends and a UTF-8 byte-order mark are taken as they are.
TEST_F(SaveTest, SettingsOfAnOlderGameKeepDefaultsForMissingKeys) {
    WriteText(save::SettingsPath(), "\xEF\xBB\xBFversion = 1\r\n# by hand\r\n  viewRange=40  \r\n");
    testing::internal::CaptureStderr();
    const save::Settings settings = save::LoadSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings.viewRange, 40);
    EXPECT_EQ(settings.masterVolume, 75);
    EXPECT_TRUE(settings.coDriver);
    WriteText(save::RecordPath("0123456789abcdef"), "\xEF\xBB\xBF" + GoodRecordText());
    EXPECT_EQ(save::LoadRecord("0123456789abcdef", 3).lapMs, 1000);
}

// A file of a later version is another game's good file: one warning, then it is neither
// renamed nor written over.
TEST_F(SaveTest, FilesOfANewerGameAreLeftAsTheyAre) {
    const std::string key = "0123456789abcdef";
    const std::string newerRecord =
        Replace(GoodRecordText(), "sabulor-record 2", "sabulor-record 99");
    const std::string newerSettings = "version = 2\nmasterVolume = 20\nnewKey = x\n";
    WriteText(save::RecordPath(key), newerRecord);
    WriteText(save::SettingsPath(), newerSettings);
    testing::internal::CaptureStderr();
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, -1);
    EXPECT_EQ(save::LoadSettings().masterVolume, 75);
    save::SaveRecord(key, SampleRecord(900));
    save::SaveSettings(save::Settings{});
    save::FinishWrites();
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(warnings), 2) << warnings;
    EXPECT_EQ(ReadText(save::RecordPath(key)), newerRecord);
    EXPECT_EQ(ReadText(save::SettingsPath()), newerSettings);
    EXPECT_FALSE(fs::exists(save::RecordPath(key) + ".bad"));
    EXPECT_FALSE(fs::exists(save::SettingsPath() + ".bad"));
}

// The longest settings file the reader takes, of short lines of each kind: saved with its
// spaces around "=" it would be longer, so lines are left out (one warning) rather than the
// whole file being refused at the next start. Bind lines follow the same rule as unknown keys.
TEST_F(SaveTest, SavedSettingsAreNeverLongerThanTheReaderTakes) {
    struct Kind {
        const char* name;
        const char* format;  // one line of about 10 bytes, numbered
    };
    const Kind kinds[] = {
        {"unknown keys", "k%05d=1\n"},
        {"bind lines", "bind.a%05d=1\n"},
        {"both", "k%05d=1\nbind.a%05d=1\n"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string text = "version=1\n";
        for (int k = 0;; ++k) {
            char line[48];
            std::snprintf(line, sizeof line, kind.format, k, k);
            if (text.size() + std::strlen(line) > static_cast<size_t>(save::kMaxSettingsBytes)) {
                break;
            }
            text += line;
        }
        WriteText(save::SettingsPath(), text);
        save::Settings settings = save::LoadSettings();
        ASSERT_GT(settings.unknown.size() + settings.bindings.size(), 4000u);
        settings.masterVolume = 10;
        testing::internal::CaptureStderr();
        save::SaveSettings(settings);
        save::FinishWrites();
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_LE(CountLines(warning), 1) << warning;
        EXPECT_LE(fs::file_size(save::SettingsPath()),
                  static_cast<uintmax_t>(save::kMaxSettingsBytes));
        testing::internal::CaptureStderr();
        const save::Settings back = save::LoadSettings();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(back.masterVolume, 10);
        EXPECT_GT(back.unknown.size() + back.bindings.size(), 3000u);
    }
}

// Another game saved the files after this one read them: this game's save keeps the other's
// setting (it changes only its own keys) and never replaces a faster record.
TEST_F(SaveTest, TwoGamesAtOnceLoseNothing) {
    save::Settings mine = save::LoadSettings();
    save::SaveSettings(mine);  // nothing changed yet: the defaults
    save::FinishWrites();
    save::Settings theirs = mine;
    theirs.viewRange = 90;
    WriteText(save::SettingsPath(), save::FormatSettings(theirs));
    mine.masterVolume = 20;
    save::SaveSettings(mine);
    save::FinishWrites();
    const save::Settings both = save::LoadSettings();
    EXPECT_EQ(both.masterVolume, 20);
    EXPECT_EQ(both.viewRange, 90);

    const std::string key = "0123456789abcdef";
    WriteText(save::RecordPath(key), save::FormatRecord(SampleRecord(1000)));
    save::SaveRecord(key, SampleRecord(1500));  // this game's record, slower than the file's
    save::FinishWrites();
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 1000);
    save::SaveRecord(key, SampleRecord(800));
    save::FinishWrites();
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 800);
}

// Format 4 keeps the best sectors of every lap and the medal beside the record lap: two games
// saving at once keep the faster lap, the best of both games' sectors and the better medal; a
// record of format 3 loads with its own lap's sectors as the best.
TEST_F(SaveTest, RecordsKeepTheBestSectorsAndTheMedal) {
    const auto withRun = [](int32_t lapMs) {
        save::CourseRecord record = SampleRecord(lapMs);
        record.path.clear();
        record.run.courseKey = "0123456789abcdef";
        record.run.lapEndTick = 3;
        record.run.lapMs = lapMs;
        record.run.commands.assign(3, save::RunCommand{10000, 0, 0});
        return record;
    };
    const std::string key = "0123456789abcdef";
    save::CourseRecord format3 = withRun(1000);
    const std::string text3 = save::FormatRecord(format3);
    ASSERT_EQ(text3.rfind("sabulor-record 3\n", 0), 0u);
    WriteText(save::RecordPath(key), text3);
    save::CourseRecord onDisk = save::LoadRecord(key, 3);
    EXPECT_EQ(onDisk.lapMs, 1000);
    EXPECT_EQ(onDisk.bestSectorMs, (std::vector<int32_t>{100, 250, 250, 400}));
    EXPECT_EQ(onDisk.medal, save::Medal::None);

    // This game: a slower lap with a faster first sector, and silver.
    save::CourseRecord mine = withRun(1200);
    mine.bestSectorMs = {300, 100, 300, 500};
    mine.medal = save::Medal::Silver;
    save::SaveRecord(key, mine);
    save::FinishWrites();
    const save::CourseRecord merged = save::LoadRecord(key, 3);
    EXPECT_EQ(merged.lapMs, 1000);
    EXPECT_EQ(merged.bestSectorMs, (std::vector<int32_t>{100, 100, 250, 400}));
    EXPECT_EQ(save::BestPossibleMs(merged.bestSectorMs), 850);
    EXPECT_EQ(merged.medal, save::Medal::Silver);
    EXPECT_EQ(ReadText(save::RecordPath(key)).rfind("sabulor-record 4\n", 0), 0u);

    // Bad lines of format 4 are refused as any bad record.
    const std::string text4 = save::FormatRecord(merged);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"medal silver", "medal tin"},
                                   {"sectors 100 100 250 400", "sectors 100 100 250"},
                                   {"sectors 100", "sectors -7"},
                                   {"medal silver\n", "medal silver\nmedal gold\n"}}) {
        save::CourseRecord out;
        std::string why;
        EXPECT_FALSE(save::ParseRecord(Replace(text4, from, to), 3, &out, &why)) << to;
    }
}

// A settings file that is a link (to a dotfiles folder, say) stays a link and its target gets
// the new text; a link planted under the temporary name is never written through.
TEST_F(SaveTest, SavesWriteThroughLinksButNeverThroughTheTemporaryName) {
    const fs::path target = root_ / "dotfiles" / "sabulor.ini";
    WriteText(target, "version = 1\n");
    fs::create_directories(fs::path(save::SettingsPath()).parent_path());
    fs::create_symlink(target, save::SettingsPath());
    save::Settings settings = save::LoadSettings();
    settings.viewRange = 33;
    save::SaveSettings(settings);
    save::FinishWrites();
    EXPECT_TRUE(fs::is_symlink(save::SettingsPath()));
    EXPECT_EQ(save::LoadSettings().viewRange, 33);

    const std::string key = "0123456789abcdef";
    const fs::path victim = root_ / "victim";
    WriteText(victim, "not the game's");
    fs::create_directories(fs::path(save::RecordPath(key)).parent_path());
    fs::create_symlink(victim, save::RecordPath(key) + ".tmp" + std::to_string(getpid()));
    save::SaveRecord(key, SampleRecord(1000));
    save::FinishWrites();
    EXPECT_EQ(ReadText(victim), "not the game's");
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 1000);
}

TEST_F(SaveTest, UnwritableFolderWarnsOnceAndKeepsPlaying) {
    // A file where the data folder should be (this also fails for root, unlike permissions).
    WriteText(root_ / "data", "not a folder");
    testing::internal::CaptureStderr();
    const int failedBefore = save::FailedWrites();
    save::SaveRecord("0123456789abcdef", SampleRecord(1000));
    save::FinishWrites();
    save::SaveRecord("0123456789abcdef", SampleRecord(900));
    save::FinishWrites();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(save::FailedWrites(), failedBefore + 2);
    EXPECT_EQ(CountLines(warning), 1) << warning;
    EXPECT_EQ(save::LoadRecord("0123456789abcdef", 3).lapMs, -1);
}

TEST_F(SaveTest, InterruptedOrFailedSavesLeaveThePreviousFileWhole) {
    const std::string key = "0123456789abcdef";
    save::SaveRecord(key, SampleRecord(3000));
    save::FinishWrites();
    const std::string before = ReadText(save::RecordPath(key));
    const save::WriteFault faults[] = {save::WriteFault::DuringWrite,
                                       save::WriteFault::BeforeRename, save::WriteFault::Rename};
    for (save::WriteFault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        save::SetWriteFault(fault);
        std::string error;
        EXPECT_FALSE(save::WriteFileAtomically(save::RecordPath(key),
                                               save::FormatRecord(SampleRecord(1500)), &error));
        EXPECT_FALSE(error.empty());
        save::SetWriteFault(save::WriteFault::None);
        EXPECT_EQ(ReadText(save::RecordPath(key)), before);
        EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 3000);
    }
}

// A game killed during a save leaves "<file>.tmp<pid>"; the next save of that file clears it,
// but not a running game's copy, nor other files' copies.
TEST_F(SaveTest, SavesClearTemporaryFilesOfKilledGames) {
    const std::string key = "0123456789abcdef";
    const fs::path record = save::RecordPath(key);
    fs::create_directories(record.parent_path());
    pid_t dead = 0;
    for (pid_t pid = 4000000; pid > 1000 && dead == 0; pid -= 7919) {
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            dead = pid;
        }
    }
    ASSERT_NE(dead, 0);
    const fs::path leftover = record.string() + ".tmp" + std::to_string(dead);
    const fs::path running = record.string() + ".tmp" + std::to_string(getppid());
    const fs::path otherFile = save::SettingsPath() + ".tmp" + std::to_string(dead);
    const fs::path notOurs = record.string() + ".tmpx" + std::to_string(dead);
    for (const fs::path& file : {leftover, running, otherFile, notOurs}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "partial";
    }
    save::SaveRecord(key, SampleRecord(3000));
    save::FinishWrites();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(otherFile));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_EQ(save::LoadRecord(key, 3).lapMs, 3000);
}

}  // namespace
