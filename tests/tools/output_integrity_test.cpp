// What the commands promise about the files they write, through the real
// binary: a pack is never replaced by accident, temporaries are exclusive
// and never follow a planted link, the outputs of a page appear all together
// or not at all, and a signal leaves no temporary behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "common/output_file.h"
#include "image_fixtures.h"
#include "pack/file_io.h"
#include "pack/pack.h"

extern char** environ;

namespace sontra52::tools {
namespace {

using testing::ScratchDir;

struct CommandRun {
    int status = -1;  // exit status, or -1 when killed
    std::string err;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command through sh; prefix goes before it (e.g. "setpriv ...").
// fileSizeLimit > 0 makes every write past that many bytes fail, as on a
// full disk (EFBIG instead of ENOSPC).
CommandRun RunCommand(const ScratchDir& dir, const std::string& args, const std::string& prefix = "",
                      rlim_t fileSizeLimit = 0) {
    const std::string errPath = dir.File("stderr.txt");
    const std::string command =
        prefix + std::string(SONTRA52_COMMAND) + " " + args + " > /dev/null 2> " + errPath + " < /dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        if (fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    CommandRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadText(errPath);
    std::filesystem::remove(errPath);
    return run;
}

// One line, "sontra52: ", naming the file and the cause.
void ExpectOneLineNaming(const CommandRun& run, const std::string& file, const std::string& cause) {
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("sontra52: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
}

std::vector<std::string> HiddenEntries(const std::filesystem::path& dir) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') hidden.push_back(name);
    }
    return hidden;
}

class PackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Pack pack;
        PackBlock block;
        block.id = 7;
        block.bytes = {1, 2, 3};
        pack.blocks.push_back(block);
        original_ = SerializePack(pack);
        testing::WriteBytes(dir_.File("block.bin"), {9, 9});
    }
    std::string Add(const std::string& pack, int id) const {
        return "pack add " + pack + " --id " + std::to_string(id) + " --kind unknown " + dir_.File("block.bin");
    }
    std::vector<int32_t> Ids(const std::string& path) const {
        Pack pack;
        std::string error;
        EXPECT_TRUE(LoadPackFile(path, &pack, &error)) << error;
        std::vector<int32_t> ids;
        for (const PackBlock& b : pack.blocks) ids.push_back(b.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    ScratchDir dir_;
    std::vector<uint8_t> original_;
};

TEST_F(PackFiles, APackThatCannotBeReadIsReportedAndLeftAsItIs) {
    const std::string pack = dir_.File("unreadable.pack");
    struct Case {
        const char* name;
        std::string setUp;  // shell commands that put the obstacle in place
        std::string prefix;
        const char* cause;
    };
    // Root reads any file: the unreadable pack belongs to another user, who
    // runs the command.
    const bool root = geteuid() == 0;
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const bool asNobody = root && std::system((nobody + SONTRA52_COMMAND + " --version > /dev/null 2>&1").c_str()) == 0;
    if (root && !asNobody) std::printf("  skipped the write-only pack: cannot run the command as another user\n");
    const Case cases[] = {
        {"write-only pack", (root ? "chown 65534:65534 " + pack + " && " : std::string()) + "chmod 0200 " + pack,
         root ? nobody : "", "Permission denied"},
        {"link loop", "rm -f " + pack + " && ln -s " + pack + " " + pack, "", "Too many levels of symbolic links"},
        {"directory", "rm -f " + pack + " && mkdir " + pack, "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (root && !asNobody && c.prefix == nobody) continue;
        std::filesystem::remove_all(pack);
        testing::WriteBytes(pack, original_);
        if (root) chmod(dir_.Path().c_str(), 0777);
        ASSERT_EQ(std::system(c.setUp.c_str()), 0);
        const CommandRun run = RunCommand(dir_, Add(pack, 8), c.prefix);
        ExpectOneLineNaming(run, pack, c.cause);
        const std::filesystem::file_type left = std::filesystem::symlink_status(pack).type();
        if (left == std::filesystem::file_type::regular) {
            chmod(pack.c_str(), 0600);
            EXPECT_EQ(ReadText(pack), std::string(original_.begin(), original_.end()));
        } else {
            EXPECT_TRUE(left == std::filesystem::file_type::symlink || left == std::filesystem::file_type::directory);
        }
        EXPECT_TRUE(HiddenEntries(dir_.Path()).empty());
    }
}

TEST_F(PackFiles, AddCreatesAMissingPackAndWritesThroughALinkToItsTarget) {
    const std::string fresh = dir_.File("fresh.pack");
    ASSERT_EQ(RunCommand(dir_, Add(fresh, 8)).status, 0);
    EXPECT_EQ(Ids(fresh), (std::vector<int32_t>{8}));

    testing::WriteBytes(dir_.File("real.pack"), original_);
    std::filesystem::create_directory(dir_.File("links"));
    std::filesystem::create_symlink("../real.pack", dir_.File("links/link.pack"));
    const CommandRun run = RunCommand(dir_, Add(dir_.File("links/link.pack"), 8));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("links/link.pack")));
    EXPECT_EQ(Ids(dir_.File("real.pack")), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(HiddenEntries(dir_.Path()).empty());
}

TEST_F(PackFiles, ConcurrentAddsLoseNoBlock) {
    const std::string pack = dir_.File("shared.pack");
    testing::WriteBytes(pack, original_);
    std::vector<int32_t> expected = {7};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> adds;
        for (int k = 0; k < 6; ++k) {
            const int id = 100 + round * 10 + k;
            expected.push_back(id);
            adds.emplace_back([&, id] {
                const std::string command = std::string(SONTRA52_COMMAND) + " " + Add(pack, id) + " 2>/dev/null";
                EXPECT_EQ(std::system(command.c_str()), 0) << id;
            });
        }
        for (std::thread& t : adds) t.join();
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Ids(pack), expected);
}

// The pid the next process gets is about the last one handed out.
pid_t LastPid() {
    std::ifstream in("/proc/sys/kernel/ns_last_pid");
    pid_t last = 0;
    return in >> last ? last : getpid();
}
constexpr pid_t kPlanted = 2000;

// The old writers named their temporary PATH.tmp-<pid>: a link planted under
// every name a child of this test may get must neither be followed nor end
// up as the output.
TEST_F(PackFiles, WritersNeverFollowALinkPlantedAtATemporaryName) {
    const std::string victim = dir_.File("victim.txt");
    testing::WriteBytes(victim, {'k', 'e', 'e', 'p'});
    struct Case {
        const char* name;
        std::string output;
        std::string args;
    };
    const Case cases[] = {
        {"pack add", "out.pack", Add(dir_.File("out.pack"), 8)},
        {"pack extract", "out.bin", "pack extract @default 0 -o " + dir_.File("out.bin")},
        {"make-matrix", "out.matrix", "make-matrix --size 8x8 -o " + dir_.File("out.matrix")},
        {"make-table", "out.icc", "make-table --make-profile -o " + dir_.File("out.icc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir_.File(c.output);
        const pid_t self = LastPid();
        for (pid_t pid = self; pid < self + kPlanted; ++pid) {
            std::filesystem::create_symlink(victim, output + ".tmp-" + std::to_string(pid));
        }
        const CommandRun run = RunCommand(dir_, c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadText(victim), "keep");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(output)));
        for (pid_t pid = self; pid < self + kPlanted; ++pid) {
            std::filesystem::remove(output + ".tmp-" + std::to_string(pid));
        }
        EXPECT_TRUE(HiddenEntries(dir_.Path()).empty());
    }
}

// A 256 x 256 gray page of noise: its planes do not compress below 8 KiB.
std::vector<uint8_t> NoisyPage() {
    std::string noisy = "P5 256 256 255\n";
    uint32_t seed = 12345;
    for (int i = 0; i < 256 * 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        noisy += static_cast<char>(seed >> 24);
    }
    return {noisy.begin(), noisy.end()};
}

// Pages printed into out/: the name stays, the picture changes.
class PrintedSet : public ::testing::Test {
protected:
    void SetUp() override {
        // A flat page compresses to a few bytes; a noisy one does not.
        std::string flat = "P5 64 64 255\n" + std::string(64 * 64, '\xC0');
        flat_ = std::vector<uint8_t>(flat.begin(), flat.end());
        noisy_ = NoisyPage();
    }
    std::string Print(const std::vector<uint8_t>& picture, const std::string& out) const {
        testing::WriteBytes(dir_.File("page.pgm"), picture);
        return "print " + dir_.File("page.pgm") + " -o " + out + " --mode photo-6ink-diffusion-720-plain-standard";
    }
    // Every file of the set, by name, with its bytes.
    static std::map<std::string, std::string> Files(const std::string& out) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadText(entry.path().string());
        }
        return files;
    }
    ScratchDir dir_;
    std::vector<uint8_t> flat_;
    std::vector<uint8_t> noisy_;
};

TEST_F(PrintedSet, AFileThatCannotBeReplacedLeavesThePreviousSetWhole) {
    const std::string out = dir_.File("out");
    ASSERT_EQ(RunCommand(dir_, Print(flat_, out)).status, 0);
    // A directory where the last output goes.
    const std::string proof = out + "/page-proof.png";
    std::filesystem::remove(proof);
    std::filesystem::create_directory(proof);
    const std::map<std::string, std::string> before = Files(out);
    ASSERT_EQ(before.size(), 6u);

    const CommandRun run = RunCommand(dir_, Print(noisy_, out));
    ExpectOneLineNaming(run, proof, "Is a directory");
    EXPECT_EQ(Files(out), before);
    EXPECT_TRUE(HiddenEntries(out).empty());
}

// A disk that fills up part-way: first through the file-size limit (any
// user), then on a real file system of a few pages where one can be mounted.
TEST_F(PrintedSet, AFullDiskLeavesThePreviousSetWhole) {
    struct Case {
        const char* name;
        rlim_t fileSizeLimit;
        bool mount;
        const char* cause;
    };
    const Case cases[] = {
        {"file-size limit", 8192, false, "File too large"},
        {"full tmpfs", 0, true, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_.File(std::string("out-") + (c.mount ? "mounted" : "limited"));
        std::filesystem::create_directory(out);
        if (c.mount && mount("tmpfs", out.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::printf("  skipped the full tmpfs: cannot mount one here (%s)\n", std::strerror(errno));
            continue;
        }
        // Unmounted however the case ends, so the scratch folder can go.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> mounted(
            c.mount ? &out : nullptr, [](const std::string* path) { umount2(path->c_str(), MNT_DETACH); });
        const CommandRun first = RunCommand(dir_, Print(flat_, out), "", c.fileSizeLimit);
        ASSERT_EQ(first.status, 0) << first.err;
        const std::map<std::string, std::string> before = Files(out);
        ASSERT_EQ(before.size(), 7u);

        const CommandRun run = RunCommand(dir_, Print(noisy_, out), "", c.fileSizeLimit);
        ExpectOneLineNaming(run, out + "/page-", c.cause);
        EXPECT_EQ(Files(out), before);
        EXPECT_TRUE(HiddenEntries(out).empty());
    }
}

TEST_F(PrintedSet, ASignalLeavesNoTemporary) {
    const std::string out = dir_.File("out");
    std::filesystem::create_directory(out);
    testing::WriteBytes(dir_.File("page.pgm"), noisy_);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // An A4 page at 720 dpi takes seconds: long enough to be caught mid-way.
        std::vector<std::string> args = {SONTRA52_COMMAND,
                                         "print",
                                         dir_.File("page.pgm"),
                                         "-o",
                                         out,
                                         "--page",
                                         "a4",
                                         "--quiet",
                                         "--mode",
                                         "photo-6ink-diffusion-720-plain-standard"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, SONTRA52_COMMAND, nullptr, nullptr, argv.data(), environ), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (HiddenEntries(out).size() < 7 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(HiddenEntries(out).size(), 7u);
        kill(pid, sig);
        int raw = 0;
        waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << raw;
        EXPECT_TRUE(HiddenEntries(out).empty());
        EXPECT_TRUE(std::filesystem::is_empty(out));
        for (const std::string& name : HiddenEntries(out)) std::filesystem::remove(out + "/" + name);
    }
}

// A rename that fails part-way through a set (here a directory that appears
// after the files were opened) undoes the renames before it: the previous
// file is back, a file that did not exist before is gone.
TEST(OutputSets, ARenameFailingPartWayPutsThePreviousFilesBack) {
    ScratchDir dir;
    testing::WriteBytes(dir.File("a.txt"), {'o', 'l', 'd'});
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    std::vector<OutputFile> set(names.size());
    std::string error;
    for (size_t k = 0; k < names.size(); ++k) {
        ASSERT_TRUE(OpenOutput(dir.File(names[k]), &set[k], &error)) << error;
        std::fputs("new", set[k].file);
    }
    std::filesystem::create_directory(dir.File("c.txt"));
    EXPECT_FALSE(CommitOutputs(&set, &error));
    EXPECT_NE(error.find("cannot write " + dir.File("c.txt") + ": Is a directory"), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir.File("a.txt")), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("c.txt")));
    EXPECT_TRUE(HiddenEntries(dir.Path()).empty());

    // The same set commits once the way is clear, and keeps no backup.
    std::filesystem::remove(dir.File("c.txt"));
    for (size_t k = 0; k < names.size(); ++k) {
        ASSERT_TRUE(OpenOutput(dir.File(names[k]), &set[k], &error)) << error;
        std::fputs("new", set[k].file);
    }
    ASSERT_TRUE(CommitOutputs(&set, &error)) << error;
    for (const std::string& name : names) EXPECT_EQ(ReadText(dir.File(name)), "new") << name;
    EXPECT_TRUE(HiddenEntries(dir.Path()).empty());
}

// Every failure: one line naming the file the user named and the cause.
TEST(Messages, NameTheFileAndTheCauseOnOneLine) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    testing::WriteBytes(dir.File("broken.pack"), {'n', 'o'});
    testing::WriteBytes(dir.File("page.pgm"), {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 0});
    const std::string out = " -o " + dir.File("out");
    struct Case {
        std::string args;
        std::string file;
        const char* cause;
    };
    const Case cases[] = {
        {"print " + dir.File("folder") + out, dir.File("folder"), "Is a directory"},
        {"print " + dir.File("no\nsuch.png") + out, dir.File("no\\nsuch.png"), "No such file or directory"},
        {"print " + dir.File("page.pgm") + out + " --pack " + dir.File("broken.pack"), dir.File("broken.pack"),
         "truncated header"},
        {"print " + dir.File("page.pgm") + out + " --pack " + dir.File("missing.pack"), dir.File("missing.pack"),
         "No such file or directory"},
        {"pack extract @default 0 -o " + dir.File("missing/index.txt"), dir.File("missing/index.txt"),
         "No such file or directory"},
        {"pack add " + dir.File("missing/x.pack") + " --id 1 --kind unknown " + dir.File("page.pgm"),
         dir.File("missing/x.pack"), "No such file or directory"},
        {"make-table --icc " + dir.File("missing.icc") + " -o " + dir.File("table.bin"), dir.File("missing.icc"),
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The shell gets the newline of a file name quoted.
        std::string quoted;
        for (const char ch : c.args) quoted += ch == '\n' ? std::string("'\n'") : std::string(1, ch);
        const CommandRun run = RunCommand(dir, quoted);
        ExpectOneLineNaming(run, c.file, c.cause);
        // The file is named once, not once per layer that passed the message on.
        EXPECT_EQ(run.err.find(c.file), run.err.rfind(c.file)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
}

// A listing that cannot be written is a failure, not an exit 0.
TEST(Messages, AStandardOutputThatCannotBeWrittenFailsTheCommand) {
    ScratchDir dir;
    for (const char* args : {"pack list @default", "modes", "--version", "pack show @default 0"}) {
        SCOPED_TRACE(args);
        const std::string errPath = dir.File("stderr.txt");
        const std::string command = std::string(SONTRA52_COMMAND) + " " + args + " > /dev/full 2> " + errPath;
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_EQ(ReadText(errPath), "sontra52: cannot write the standard output: No space left on device\n");
    }
}

TEST(Messages, FailedRunsReportACauseOnceAndLeaveNoEmptyFolder) {
    ScratchDir dir;
    const std::string out = dir.File("charts");
    const CommandRun run = RunCommand(dir, "demo " + out + " --quiet", "", 8192);
    ExpectOneLineNaming(run, out + "/", "File too large");
    EXPECT_FALSE(std::filesystem::exists(out));

    // print likewise removes the folders it made for outputs that failed.
    testing::WriteBytes(dir.File("page.pgm"), NoisyPage());
    const std::string printed = dir.File("new/out");
    const CommandRun print = RunCommand(dir, "print " + dir.File("page.pgm") + " -o " + printed, "", 8192);
    ExpectOneLineNaming(print, printed + "/page-", "File too large");
    EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
}

}  // namespace
}  // namespace sontra52::tools
