// tesk-scan's output files keep what they replace: mode, owner, links; they
// refuse what a shell's > refuses; and names are told apart by the file they
// lead to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "frontend_binary.h"
#include "output.h"

namespace {

using frontend_test::Workspace;

// Replaces files through scan::replaceFile, each test in a workspace of its own, and checks on
// disk what survived: mode, owner, links and the content under other names. replaceFile answers
// with an empty string on success and with the system's error text on refusal, so the tests
// compare its return value directly. statOf uses lstat, which describes a link itself and not its
// target; the link test depends on that. The last test leaves replacing aside and compares names
// through identify and sameFile, including names of files that do not exist yet.
struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(ScanOutput, AReplacedFileKeepsItsModeAndOwner) {
    Workspace ws;
    ws.write("private.tsv", "earlier\n");
    ASSERT_EQ(::chmod(ws.path("private.tsv").c_str(), 0600), 0);
    ws.write("shared.tsv", "earlier\n");
    ASSERT_EQ(::chmod(ws.path("shared.tsv").c_str(), 0664), 0);
    // Only root may give a file away, so the owner checks below meet a foreign owner only in a
    // root run; otherwise both files belong to the user who runs the tests.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(ws.path("shared.tsv").c_str(), 65534, 65534), 0);
    }
    for (const char* name : {"private.tsv", "shared.tsv"}) {
        const struct stat before = statOf(ws.path(name));
        EXPECT_EQ(scan::replaceFile(ws.path(name), "new\n"), "") << name;
        const struct stat after = statOf(ws.path(name));
        EXPECT_EQ(ws.read(name), "new\n");
        EXPECT_EQ(after.st_mode, before.st_mode) << name;
        EXPECT_EQ(after.st_uid, before.st_uid) << name;
        EXPECT_EQ(after.st_gid, before.st_gid) << name;
    }
}

TEST(ScanOutput, WritesThroughLinksDanglingOrNot) {
    Workspace ws;
    std::filesystem::create_directory(ws.path("d"));
    ws.write("d/target.tsv", "earlier\n");
    ASSERT_EQ(::symlink("d/target.tsv", ws.path("link.tsv").c_str()), 0);
    // link2.tsv reaches the target in two steps. A relative link target is resolved from the
    // folder that holds the link, so the content must end up in d, not beside the link.
    ASSERT_EQ(::symlink("link.tsv", ws.path("link2.tsv").c_str()), 0);
    ASSERT_EQ(::symlink("d/later.tsv", ws.path("dangling.tsv").c_str()), 0);
    EXPECT_EQ(scan::replaceFile(ws.path("link2.tsv"), "one\n"), "");
    EXPECT_EQ(scan::replaceFile(ws.path("dangling.tsv"), "two\n"), "");
    for (const char* link : {"link.tsv", "link2.tsv", "dangling.tsv"}) EXPECT_TRUE(S_ISLNK(statOf(ws.path(link)).st_mode)) << link;
    EXPECT_EQ(ws.read("d/target.tsv"), "one\n");
    EXPECT_EQ(ws.read("d/later.tsv"), "two\n");
    EXPECT_TRUE(S_ISREG(statOf(ws.path("d/later.tsv")).st_mode));
    for (const auto& entry : std::filesystem::directory_iterator(ws.path("d")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The name gets the new table; the file's other names keep the earlier one
// (as the manual states): a table is replaced whole, never rewritten in place.
TEST(ScanOutput, AHardLinkKeepsTheEarlierContent) {
    Workspace ws;
    ws.write("a.tsv", "earlier\n");
    ASSERT_EQ(::link(ws.path("a.tsv").c_str(), ws.path("b.tsv").c_str()), 0);
    EXPECT_EQ(scan::replaceFile(ws.path("a.tsv"), "new\n"), "");
    EXPECT_EQ(ws.read("a.tsv"), "new\n");
    EXPECT_EQ(ws.read("b.tsv"), "earlier\n");
}

// Run as another user where the tests run as root: root may write anything.
TEST(ScanOutput, RefusesAFileThatMayNotBeWritten) {
    Workspace ws;
    const std::string folder = ws.path("open");
    std::filesystem::create_directory(folder);
    // The folder is open to all, so a refusal can come only from the mode of the file itself:
    // renaming or deleting in a folder asks for rights on the folder, not on the file.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::filesystem::path work = std::filesystem::path(folder).parent_path();
    ASSERT_EQ(::chmod(work.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(work.parent_path().c_str(), 0755), 0);
    ws.write("open/readonly.tsv", "earlier\n");
    ASSERT_EQ(::chmod(ws.path("open/readonly.tsv").c_str(), 0444), 0);
    ws.write("open/mine.tsv", "earlier\n");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(ws.path("open/mine.tsv").c_str(), 65534, 65534), 0);
    }
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. The drop cannot be undone, hence the child process, which reports through its exit
        // status; 3 means that the drop failed.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        if (scan::replaceFile(ws.path("open/readonly.tsv"), "new\n") != "Permission denied") _exit(1);
        if (scan::replaceFile(ws.path("open/mine.tsv"), "new\n") != "") _exit(2);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was replaced; 2: a writable one was refused";
    EXPECT_EQ(ws.read("open/readonly.tsv"), "earlier\n");
    EXPECT_EQ(ws.read("open/mine.tsv"), "new\n");
}

TEST(ScanOutput, NamesAreToldApartByTheirFile) {
    Workspace ws;
    ws.write("a.txt", "1\n");
    ASSERT_EQ(::symlink("a.txt", ws.path("l.txt").c_str()), 0);
    ASSERT_EQ(::symlink("new.txt", ws.path("d.txt").c_str()), 0);
    std::filesystem::create_directory(ws.path("x"));
    EXPECT_TRUE(scan::sameFile(scan::identify(ws.path("a.txt")), scan::identify(ws.path("l.txt"))));
    EXPECT_TRUE(scan::sameFile(scan::identify(ws.path("new.txt")), scan::identify(ws.path("d.txt"))));
    // A path through x/.. resolves only if x exists, hence the folder made above.
    EXPECT_TRUE(scan::sameFile(scan::identify(ws.path("new.txt")), scan::identify(ws.path("./x/../new.txt"))));
    EXPECT_FALSE(scan::sameFile(scan::identify(ws.path("a.txt")), scan::identify(ws.path("new.txt"))));
    // Two missing files must still differ, so being absent is not enough to count as the same.
    EXPECT_FALSE(scan::sameFile(scan::identify(ws.path("new.txt")), scan::identify(ws.path("other.txt"))));
}

}  // namespace
