// Runs the built corbeam program against a fake machine: a DRM tree of connector folders, an
// application folder, a source root of model folders and a destination folder.

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qv::test::readFileBytes;
using qv::test::TempDir;
using qv::test::writeFileBytes;

// The sync file in place before each run; cases compare against it to tell that a run left it
// alone.
const std::string kInstalledSync = "[PSYN]\nMODE=installed\n";

// Each member is built from those declared above it (root from tmp, the rest from root), so the
// declaration order must stay; a case's setup may point dst elsewhere afterwards.
struct Machine {
    TempDir tmp;
    std::string root = tmp.path().string();
    std::string drm = root + "/drm";
    std::string app = root + "/app";
    std::string installedSync = app + "/resources/PSYN.INI";
    std::string src = root + "/src";
    std::string dst = root + "/dst";
    std::string errors = root + "/stderr.txt";
};

void put(const std::string& path, const std::string& bytes) {
    // Missing parent folders are made first, so fixtures can name deep paths directly.
    fs::create_directories(fs::path(path).parent_path());
    writeFileBytes(path, bytes);
}

// A 128-byte EDID base block naming the maker by its three letters and the product code.
std::string edid(const char* maker, unsigned product) {
    // The first eight bytes are the fixed EDID header and the rest stays zero. Each maker letter
    // takes five bits with 'A' as 1: for "QXR", a = 17, b = 24, c = 18, so byte 8 is (17 << 2) |
    // (24 >> 3) = 0x47 and byte 9 is ((24 & 7) << 5) | 18 = 0x12. The product code is stored low
    // byte first, so 0x1A2B gives 0x2B then 0x1A.
    std::string e(128, '\0');
    const char header[] = {0, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
    e.replace(0, 8, header, 8);
    const unsigned a = maker[0] - '@', b = maker[1] - '@', c = maker[2] - '@';
    e[8] = static_cast<char>((a << 2) | (b >> 3));
    e[9] = static_cast<char>(((b & 7) << 5) | c);
    e[10] = static_cast<char>(product & 0xFF);
    e[11] = static_cast<char>(product >> 8);
    return e;
}

void addDisplay(const Machine& m, const std::string& connector, const std::string& edidBytes,
                const char* status = "connected\n") {
    // Each connector folder gets a status file and an edid file; the default status marks the
    // display connected.
    put(m.drm + "/" + connector + "/status", status);
    put(m.drm + "/" + connector + "/edid", edidBytes);
}

// Model folders: 1A2B and 00FE are the machine's QXR models, the others belong to displays that
// must be passed over.
void addModels(const Machine& m) {
    put(m.src + "/1A2B/a.icc", "profile a");
    put(m.src + "/1A2B/b.icm", "profile b");
    // The cases expect only a.icc, b.icm and sub/c.icc from this model: the upper-case x.ICC and
    // notes.txt are passed over, and other/d.icc because the destination has no other folder.
    put(m.src + "/1A2B/x.ICC", "upper-case extension");
    put(m.src + "/1A2B/notes.txt", "not a profile");
    put(m.src + "/1A2B/sub/c.icc", "profile c");
    put(m.src + "/1A2B/other/d.icc", "no such folder in the destination");
    put(m.src + "/1A2B/PSYN.INI", "[PSYN]\nMODE=1A2B\n");
    put(m.src + "/00FE/e.icc", "profile e");
    put(m.src + "/00FE/PSYN.INI", "[PSYN]\nMODE=00FE\n");
    // These are the models of the displays twoModels makes unusable: another maker, disconnected,
    // or an EDID cut short.
    for (const char* other : {"0BAD", "0C0C", "0D0D"}) {
        put(m.src + "/" + other + "/" + other + ".icc", "must not be installed");
        put(m.src + "/" + other + "/PSYN.INI", "must not be installed");
    }
}

// Every entry below root (except the program's error output): the file contents, link targets
// and folders, so that "nothing changed" can be checked in one comparison.
std::map<std::string, std::string> snapshot(const Machine& m) {
    std::map<std::string, std::string> out;
    // The iterator does not descend through links to folders, so a linked folder is recorded once,
    // as its target, and never walked.
    for (const auto& e : fs::recursive_directory_iterator(m.root)) {
        const std::string rel = fs::relative(e.path(), m.root).string();
        // Left out because every run rewrites the error file.
        if (rel == "stderr.txt") {
            continue;
        }
        // The link test must come first: is_directory follows links, so a link to a folder would
        // otherwise be recorded as a plain folder.
        if (e.is_symlink()) {
            out[rel] = "link " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            out[rel] = "folder";
        } else {
            out[rel] = readFileBytes(e.path().string());
        }
    }
    return out;
}

std::vector<std::string> leftoverTemporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // A prefix test: rfind from position 0 can match only at the start of the name. Sorting
        // lets callers compare with a sorted list of expected paths.
        if (e.path().filename().string().rfind(".corbeam-", 0) == 0) {
            found.push_back(e.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Runs corbeam with the machine's folders in its environment and returns its exit status. A
// file size limit makes writes fail as a full disk would, whoever runs the test.
// With killedAtLimit the limit ends the program as a kill would (the signal's number plus 1000
// is returned then).
int runCorbeam(const Machine& m, const std::vector<std::string>& args, rlim_t fileSizeLimit,
               bool killedAtLimit = false) {
    // The program comes from the build tree; its environment points it at this machine's DRM and
    // application folders.
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/corbeam";
    const qv::test::ProgramCommand command(
        program, args, {"CORBEAM_DRM_DIR=" + m.drm, "QUORVEL_APP_DIR=" + m.app});
    // Forked, not started by runProgram: the limits are set in the child before the program
    // starts, which posix_spawn cannot do.
    const pid_t child = ::fork();
    if (child < 0) {
        return -2;
    }
    // In the child each failure exits at once with a status of its own: 120 when stderr cannot be
    // sent to the error file, 121 when the size limit cannot be set, 122 when the program cannot
    // start.
    if (child == 0) {
        const int err = ::open(m.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(120);
        }
        // A limit of 0 means none. Core files are turned off because SIGXFSZ dumps core by
        // default; ignoring the signal makes an over-limit write fail with an error instead, and
        // an ignored disposition survives execve into the program.
        if (fileSizeLimit != 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, killedAtLimit ? SIG_DFL : SIG_IGN);
            // Soft and hard limit alike, so the program cannot raise its own.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(121);
            }
        }
        ::execve(program.c_str(), command.argv(), command.envp());
        ::_exit(122);
    }
    int status = 0;
    // A failed wait, or a child that neither exited nor was killed, gives -3, and a failed fork
    // -2, so neither can be taken for a status of the program.
    if (::waitpid(child, &status, 0) != child) {
        return -3;
    }
    if (WIFSIGNALED(status)) {
        // A kill by SIGXFSZ thus returns 1000 + SIGXFSZ, the value the killed-run test compares
        // against.
        return 1000 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

bool isSymlink(const std::string& path) {
    // symlink_status does not follow the link, so a dangling link still counts.
    return fs::is_symlink(fs::symlink_status(path));
}

TEST(CorbeamTest, InstallsTheProfilesAndSyncFileOfConnectedQxrMonitors) {
    // status is the expected exit status; a fileSizeLimit of 0 runs without a limit.
    struct Case {
        const char* name;
        std::function<void(Machine&)> setup;
        std::function<std::vector<std::string>(const Machine&)> args; // default: source, dest
        int status;
        bool unchanged; // the whole machine stays as it was
        std::function<void(const Machine&, const std::string& errors)> check;
        rlim_t fileSizeLimit = 0;
    };

    // Of these six displays only the first three are the machine's QXR models: card2-HDMI-A-1 has
    // another maker, card2-DP-3 is disconnected and card3-DP-1's EDID is one byte short of a
    // block. dst/sub is made so sub/c.icc has a folder to go into.
    const auto twoModels = [](Machine& m) {
        addModels(m);
        // By card, then connector, taking both numbers by value: card2-DP-1, card10-DP-9,
        // card10-DP-10; so 1A2B is the last display and its PSYN.INI ends in place.
        addDisplay(m, "card2-DP-1", edid("QXR", 0x00FE));
        addDisplay(m, "card10-DP-10", edid("QXR", 0x1A2B));
        addDisplay(m, "card10-DP-9", edid("QXR", 0x00FE));
        addDisplay(m, "card2-HDMI-A-1", edid("QXS", 0x0BAD));
        addDisplay(m, "card2-DP-3", edid("QXR", 0x0C0C), "disconnected\n");
        addDisplay(m, "card3-DP-1", edid("QXR", 0x0D0D).substr(0, 127));
        fs::create_directories(m.dst + "/sub");
    };
    const auto oneModel = [](Machine& m) {
        addModels(m);
        addDisplay(m, "card0-DP-1", edid("QXR", 0x00FE));
    };

    // Bad arguments and a missing DRM folder give 255 and must leave every file as it was.
    const Case cases[] = {
        {"one argument", twoModels, [](const Machine& m) { return std::vector{m.src}; }, 255,
         true,
         [](const Machine&, const std::string& errors) {
             // The usage text goes to standard error.
             EXPECT_NE(errors.find("usage"), std::string::npos);
         }},
        {"three arguments", twoModels,
         [](const Machine& m) { return std::vector{m.src, m.dst, m.dst}; }, 255, true, nullptr},
        {"missing DRM folder",
         [&](Machine& m) {
             twoModels(m);
             // Moved rather than removed, so its contents stay under root and any change to them
             // would show in the snapshot.
             fs::rename(m.drm, m.root + "/drm-elsewhere");
         },
         nullptr, 255, true, nullptr},
        {"two QXR models among displays to pass over", twoModels, nullptr, 0, false,
         [](const Machine& m, const std::string& errors) {
             // Both models install: the last display's model supplies the sync file, files reach
             // only folders already in the destination, and the run exits 0 while still naming the
             // DRM folder in its error output.
             EXPECT_EQ(readFileBytes(m.dst + "/a.icc"), "profile a");
             EXPECT_EQ(readFileBytes(m.dst + "/b.icm"), "profile b");
             EXPECT_EQ(readFileBytes(m.dst + "/sub/c.icc"), "profile c");
             EXPECT_EQ(readFileBytes(m.dst + "/e.icc"), "profile e");
             EXPECT_EQ(qv::test::folderEntries(m.dst),
                       (std::vector<std::string>{"a.icc", "b.icm", "e.icc", "sub"}));
             EXPECT_EQ(qv::test::folderEntries(m.dst + "/sub"), std::vector<std::string>{"c.icc"});
             EXPECT_EQ(readFileBytes(m.installedSync), "[PSYN]\nMODE=1A2B\n");
             EXPECT_EQ(qv::test::folderEntries(m.app + "/resources"),
                       std::vector<std::string>{"PSYN.INI"});
             EXPECT_NE(errors.find(m.drm), std::string::npos);
         }},
        {"taken destination names stay as they are",
         [](Machine& m) {
             // Names already taken in the destination (a file, a link to a file, a dangling link
             // and a link to a folder) must keep what they are and where they point; nothing is
             // written through any of them.
             addModels(m);
             addDisplay(m, "card0-DP-1", edid("QXR", 0x1A2B));
             put(m.dst + "/a.icc", "the user's own a");
             put(m.root + "/outside.txt", "outside");
             fs::create_symlink(m.root + "/outside.txt", m.dst + "/b.icm");
             fs::create_symlink(m.root + "/missing.txt", m.dst + "/dangling.icc");
             put(m.src + "/1A2B/dangling.icc", "profile dangling");
             fs::create_directories(m.root + "/elsewhere");
             fs::create_directory_symlink(m.root + "/elsewhere", m.dst + "/sub");
         },
         nullptr, 0, false,
         [](const Machine& m, const std::string&) {
             EXPECT_EQ(readFileBytes(m.dst + "/a.icc"), "the user's own a");
             EXPECT_TRUE(isSymlink(m.dst + "/b.icm"));
             EXPECT_EQ(readFileBytes(m.root + "/outside.txt"), "outside");
             EXPECT_TRUE(isSymlink(m.dst + "/dangling.icc"));
             // The dangling link's target is not created, so the copy did not follow it.
             EXPECT_FALSE(fs::exists(m.root + "/missing.txt"));
             // x.ICC stays out here too, for its upper-case extension.
             EXPECT_FALSE(fs::exists(m.dst + "/x.ICC"));
             EXPECT_TRUE(isSymlink(m.dst + "/sub"));
             // The folder behind dst/sub stays empty: c.icc is not copied through the link.
             EXPECT_TRUE(fs::is_empty(m.root + "/elsewhere"));
         }},
        {"model without PSYN.INI",
         [&](Machine& m) {
             // Without a model sync file the run still succeeds and the installed sync file stays
             // as it was.
             oneModel(m);
             fs::remove(m.src + "/00FE/PSYN.INI");
         },
         nullptr, 0, false,
         [](const Machine& m, const std::string&) {
             EXPECT_EQ(readFileBytes(m.dst + "/e.icc"), "profile e");
             EXPECT_EQ(readFileBytes(m.installedSync), kInstalledSync);
         }},
        {"model PSYN.INI that cannot be copied",
         [&](Machine& m) {
             oneModel(m);
             fs::remove(m.src + "/00FE/PSYN.INI");
             // A folder where PSYN.INI should be makes its copy fail: exit 1 naming it, yet
             // profiles still install and the resources folder holds only the untouched PSYN.INI,
             // no temporary.
             fs::create_directories(m.src + "/00FE/PSYN.INI");
         },
         nullptr, 1, false,
         [](const Machine& m, const std::string& errors) {
             EXPECT_EQ(readFileBytes(m.dst + "/e.icc"), "profile e");
             EXPECT_EQ(readFileBytes(m.installedSync), kInstalledSync);
             EXPECT_EQ(qv::test::folderEntries(m.app + "/resources"),
                       std::vector<std::string>{"PSYN.INI"});
             EXPECT_NE(errors.find("00FE/PSYN.INI"), std::string::npos);
         }},
        {"profile copy cut short by a full disk",
         [&](Machine& m) {
             oneModel(m);
             // 64 KB against the 16 KB size limit, so this copy fails part-way.
             put(m.src + "/00FE/big.icc", std::string(64 * 1024, 'p'));
         },
         nullptr, 1, false,
         [](const Machine& m, const std::string& errors) {
             // No partial big.icc is left under its name, while e.icc and the model's sync file
             // still install and the error names the destination.
             EXPECT_EQ(qv::test::folderEntries(m.dst), std::vector<std::string>{"e.icc"});
             EXPECT_EQ(readFileBytes(m.installedSync), "[PSYN]\nMODE=00FE\n");
             EXPECT_NE(errors.find(m.dst), std::string::npos);
         },
         16 * 1024},
        {"links to folders are not walked",
         [&](Machine& m) {
             oneModel(m);
             // A relative link from 00FE to its parent, the source root; dst/loop/00FE exists so a
             // walk through the link would have somewhere to copy into.
             fs::create_directory_symlink("..", m.src + "/00FE/loop");
             fs::create_directories(m.dst + "/loop/00FE");
             // sub links to the other model's folder, and dst/sub exists so its c.icc could land
             // there if the link were walked.
             fs::create_directory_symlink(m.src + "/1A2B", m.src + "/00FE/sub");
             fs::create_directories(m.dst + "/sub");
         },
         nullptr, 0, false,
         [](const Machine& m, const std::string&) {
             EXPECT_EQ(qv::test::folderEntries(m.dst),
                       (std::vector<std::string>{"e.icc", "loop", "sub"}));
             EXPECT_TRUE(fs::is_empty(m.dst + "/loop/00FE"));
             // Both destination folders staying empty shows neither link was walked.
             EXPECT_TRUE(fs::is_empty(m.dst + "/sub"));
         }},
        {"links below the source root are not followed",
         [&](Machine& m) {
             oneModel(m);
             put(m.root + "/secret.txt", "secret");
             fs::remove(m.src + "/00FE/PSYN.INI");
             // Linked files in a model folder are neither installed nor taken as the sync file,
             // and 0ABC's model folder is itself a link; the error output must name both 0ABC and
             // the linked PSYN.INI.
             fs::create_symlink(m.root + "/secret.txt", m.src + "/00FE/PSYN.INI");
             fs::create_symlink(m.root + "/secret.txt", m.src + "/00FE/secret.icc");
             addDisplay(m, "card0-DP-2", edid("QXR", 0x0ABC));
             fs::create_directory_symlink(m.src + "/1A2B", m.src + "/0ABC");
         },
         nullptr, 1, false,
         [](const Machine& m, const std::string& errors) {
             EXPECT_EQ(qv::test::folderEntries(m.dst), std::vector<std::string>{"e.icc"});
             EXPECT_EQ(readFileBytes(m.installedSync), kInstalledSync);
             EXPECT_NE(errors.find("00FE/PSYN.INI"), std::string::npos);
             EXPECT_NE(errors.find("0ABC"), std::string::npos);
         }},
        {"missing destination takes its parent's permission bits",
         [&](Machine& m) {
             oneModel(m);
             fs::create_directories(m.root + "/parent");
             // Only root may hand a folder to another owner, so ownership is set and checked only
             // then. An ASSERT here ends just this lambda; the loop checks for its fatal failure.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown((m.root + "/parent").c_str(), 4321, 4322), 0);
             }
             // 03751 adds the setgid and sticky bits to 0751; the new folder must get 0751 alone.
             ASSERT_EQ(::chmod((m.root + "/parent").c_str(), 03751), 0);
             m.dst = m.root + "/parent/profiles";
         },
         nullptr, 0, false,
         [](const Machine& m, const std::string&) {
             struct stat st;
             ASSERT_EQ(::lstat(m.dst.c_str(), &st), 0);
             EXPECT_TRUE(S_ISDIR(st.st_mode));
             EXPECT_EQ(st.st_mode & 07777, 0751u);
             if (::geteuid() == 0) {
                 EXPECT_EQ(st.st_uid, 4321u);
                 EXPECT_EQ(st.st_gid, 4322u);
             }
             EXPECT_EQ(readFileBytes(m.dst + "/e.icc"), "profile e");
         }},
        {"destination that cannot be made",
         [&](Machine& m) {
             oneModel(m);
             // The parent does not exist: the run must not create it, exits 1 naming it, and still
             // installs the sync file.
             m.dst = m.root + "/no-such-parent/profiles";
         },
         nullptr, 1, false,
         [](const Machine& m, const std::string& errors) {
             EXPECT_FALSE(fs::exists(m.root + "/no-such-parent"));
             EXPECT_EQ(readFileBytes(m.installedSync), "[PSYN]\nMODE=00FE\n");
             EXPECT_NE(errors.find("no-such-parent"), std::string::npos);
         }},
    };

    // Each case gets a fresh machine with empty DRM, source and destination folders and the
    // installed sync file before its own setup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        ASSERT_FALSE(m.root.empty());
        fs::create_directories(m.drm);
        fs::create_directories(m.src);
        fs::create_directories(m.dst);
        put(m.installedSync, kInstalledSync);
        c.setup(m);
        // An ASSERT in setup returns only from the lambda, so its fatal failure is caught here
        // before the run.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // Taken after setup, so the unchanged cases compare only what the run itself did.
        const auto before = snapshot(m);
        const auto args = c.args ? c.args(m) : std::vector<std::string>{m.src, m.dst};
        EXPECT_EQ(runCorbeam(m, args, c.fileSizeLimit), c.status);
        const std::string errors = readFileBytes(m.errors);
        if (c.unchanged) {
            EXPECT_EQ(snapshot(m), before);
        }
        if (c.check) {
            c.check(m, errors);
        }
        // No case, passing or failing, may leave an entry whose name starts with ".corbeam-".
        EXPECT_TRUE(leftoverTemporaries(m.root).empty());
    }
}

// A run killed while it writes (here by the file size limit, in the middle of a large profile
// and again in the middle of the synchronisation file) leaves no temporary file behind once a
// later run has written into the same folders, and that run installs everything.
TEST(CorbeamTest, ARunKilledHalfWayLeavesNoTemporariesAfterTheNextRun) {
    Machine m;
    put(m.installedSync, kInstalledSync);
    // 300000 bytes for both the profile and the sync file, each far over the 100000-byte limit, so
    // the first run dies copying big.icc.
    put(m.src + "/00FE/big.icc", std::string(300000, 'b'));
    put(m.src + "/00FE/PSYN.INI", std::string(300000, 's'));
    addDisplay(m, "card0-DP-1", edid("QXR", 0x00FE));
    fs::create_directories(m.dst);
    // A temporary of this pattern from a process that is still running stays.
    const std::string live = m.dst + "/.corbeam-" + std::to_string(::getpid()) + "-0123456789abcdef";
    writeFileBytes(live, "in use");

    // Killed by SIGXFSZ: neither big.icc nor a changed sync file may appear.
    EXPECT_EQ(runCorbeam(m, {m.src, m.dst}, 100000, true), 1000 + SIGXFSZ);
    EXPECT_FALSE(fs::exists(m.dst + "/big.icc"));
    EXPECT_EQ(readFileBytes(m.installedSync), kInstalledSync);
    fs::remove(m.src + "/00FE/big.icc");
    put(m.src + "/00FE/small.icc", "small");
    // With big.icc gone the second run dies copying the 300000-byte PSYN.INI instead.
    EXPECT_EQ(runCorbeam(m, {m.src, m.dst}, 100000, true), 1000 + SIGXFSZ);

    // What a killed run leaves where the file system has no unnamed files.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string leftover = "/.corbeam-" + std::to_string(dead) + "-fedcba9876543210";
    writeFileBytes(m.dst + leftover, "partial");
    writeFileBytes(m.app + "/resources" + leftover, "partial");
    // A folder with a temporary's name, which the run must leave, as the message on the last check
    // says.
    fs::create_directory(m.dst + "/.corbeam-" + std::to_string(dead) + "-0000000000000000");

    fs::remove(m.src + "/00FE/PSYN.INI");
    put(m.src + "/00FE/PSYN.INI", "[PSYN]\nMODE=00FE\n");
    put(m.src + "/00FE/big.icc", std::string(300000, 'b'));
    // Without a limit the third run succeeds and must sweep the gone PID's leftover files in both
    // folders.
    EXPECT_EQ(runCorbeam(m, {m.src, m.dst}, 0), 0);
    EXPECT_EQ(readFileBytes(m.dst + "/big.icc"), std::string(300000, 'b'));
    EXPECT_EQ(readFileBytes(m.installedSync), "[PSYN]\nMODE=00FE\n");
    // Only the live temporary and the folder may remain.
    std::vector<std::string> kept = {live,
                                     m.dst + "/.corbeam-" + std::to_string(dead) + "-0000000000000000"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(leftoverTemporaries(m.root), kept)
        << "a folder of that name is not ours to remove";
}

// A run in another PID namespace or on another machine writes its copies under a process ID
// that is not alive here. It holds each of them locked (here this test process does, as that
// run would) while they have a name, so a sweep keeps them; an unlocked leftover of a process
// that is gone still goes.
TEST(CorbeamTest, ALockedTemporaryOfAProcessIdGoneHereStays) {
    Machine m;
    put(m.installedSync, kInstalledSync);
    addModels(m);
    addDisplay(m, "card0-DP-1", edid("QXR", 0x00FE));
    fs::create_directories(m.dst);
    pid_t dead = -1;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    // Spawning true and reaping it gives a process ID that is not alive when corbeam runs.
    ASSERT_EQ(::posix_spawnp(&dead, "true", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string d = std::to_string(dead);

    std::vector<std::string> live, leftovers;
    std::vector<int> held;
    // In both the destination and the resources folder, one unlocked leftover and one locked file,
    // both named with that PID.
    for (const std::string& folder : {m.dst, m.app + "/resources"}) {
        live.push_back(folder + "/.corbeam-" + d + "-0123456789abcdef");
        leftovers.push_back(folder + "/.corbeam-" + d + "-fedcba9876543210");
        writeFileBytes(leftovers.back(), "partial");
        const int fd = ::open(live.back().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << live.back();
        // Zero-initialised, so l_start and l_len are 0 and the write lock covers the whole file.
        // An open-file-description lock belongs to the open file rather than the process, and it
        // holds for as long as this test keeps the descriptor.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        held.push_back(fd);
    }

    // On failure the error output is printed to show why.
    EXPECT_EQ(runCorbeam(m, {m.src, m.dst}, 0), 0) << readFileBytes(m.errors);
    EXPECT_EQ(readFileBytes(m.dst + "/e.icc"), "profile e");
    EXPECT_EQ(readFileBytes(m.installedSync), "[PSYN]\nMODE=00FE\n");
    // Closing drops the locks; the locked files must have outlived the run while the leftovers are
    // gone.
    for (const int fd : held) {
        ::close(fd);
    }
    std::sort(live.begin(), live.end());
    EXPECT_EQ(leftoverTemporaries(m.root), live);
}

} // namespace
