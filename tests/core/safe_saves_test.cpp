// The write helper against what a save may meet on disk: a change made by
// someone else since the file was read, another writer, links, pipes and
// devices, modes and read-only files, long names.

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/documents/child_process.h"
#include "core/formats/backups.h"
#include "core/util/core_dumps.h"
#include "core/util/fs.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of this statement, and a stamp
// taken right after the call sees the whole text. An existing file is truncated and rewritten in
// place, so it stays the same file on disk, unlike one replaced by a rename.
fs::path write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Gives the permission bits together with set-user-id, set-group-id and sticky, without the file
// type. stat follows links, so a link reports its target's mode, and a path that cannot be read
// gives 0.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Everything in `dir` but the files named in `keep`: what a save left behind.
std::vector<std::string> debris(const fs::path& dir, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    // The iterator skips "." and "..", lists other dot files, does not descend into subfolders and
    // promises no order. A caller that expects more than one name back has to sort the result
    // first.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), n) == keep.end()) out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(SafeSaves, SaveIsRefusedWhenTheFileChangedSinceItWasRead) {
    test::TempHome home;
    const fs::path p = write_text(home.path() / "p.twproj", "first");
    // The stamp has to be taken after the file is written and before the save, since it stands for
    // what the program last read.
    const FileStamp read = file_stamp(p);
    ASSERT_TRUE(read.exists);

    // Nobody else wrote: the save goes ahead and gives the stamp for the next one.
    auto saved = write_if_unchanged(p, "mine", read);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, file_stamp(p));
    // The save changed the file, so the old stamp is used up. A second save has to pass the stamp
    // returned by the first, or it would be refused because of the program's own write.
    EXPECT_NE(*saved, read);

    // Another program writes the file (same size, in place): our next save,
    // from what we read before, is refused and their text stays.
    write_text(p, "ours");
    auto refused = write_if_unchanged(p, "late", *saved);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_info().brief, CHANGED_ON_DISK);
    EXPECT_NE(refused.error().find(p.string()), std::string::npos) << refused.error();
    EXPECT_EQ(test::slurp(p), "ours");

    // A file that was missing when read and appeared since counts as changed;
    // one still missing is written.
    const FileStamp none = file_stamp(home.path() / "new.twproj");
    EXPECT_FALSE(none.exists);
    write_text(home.path() / "new.twproj", "theirs");
    EXPECT_FALSE(write_if_unchanged(home.path() / "new.twproj", "mine", none).ok());
    // The stamp came from another missing path and still fits here, because all it has to say is
    // that there was no file.
    EXPECT_TRUE(write_if_unchanged(home.path() / "other.twproj", "mine", none).ok());
    // Successful and refused saves alike must leave neither a lock nor a temporary file; either
    // one would show up here by name.
    EXPECT_EQ(debris(home.path(), {"p.twproj", "new.twproj", "other.twproj"}), std::vector<std::string>{});
}

TEST(SafeSaves, LockBesideTheFileKeepsOutASecondWriterAndGoesWithItsHolder) {
    test::TempHome home;
    const fs::path p = home.path() / "p.twproj";
    {
        // The lock lives as long as this object. The inner block ends its life, which is what
        // removes the lock file checked for below.
        auto first = lock_beside(p);
        ASSERT_TRUE(first.ok()) << first.error();
        EXPECT_TRUE(first->held());
        EXPECT_TRUE(fs::exists(home.path() / ".p.twproj.lock"));
        // A wait of zero makes the second attempt fail at once instead of sitting out the default
        // wait.
        auto second = lock_beside(p, std::chrono::milliseconds(0));
        ASSERT_FALSE(second.ok());
        EXPECT_NE(second.error().find("being saved by another program"), std::string::npos) << second.error();
        // A writer that holds the lock saves under it; one that does not
        // waits for it and gives up.
        EXPECT_TRUE(write_if_unchanged(p, "held", file_stamp(p), 0644, &*first).ok());
    }
    EXPECT_FALSE(fs::exists(home.path() / ".p.twproj.lock"));
    // Success without any waiting shows that the first holder left nothing behind that still
    // blocks a writer.
    auto again = lock_beside(p, std::chrono::milliseconds(0));
    EXPECT_TRUE(again.ok()) << again.error();
}

TEST(SafeSaves, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    test::TempHome home;
    fs::create_directories(home.path() / "synced" / "deep");
    const fs::path target = write_text(home.path() / "synced" / "deep" / "p.twproj", "old");
    // A relative link, and a link to that link.
    fs::create_symlink("synced/deep/p.twproj", home.path() / "p.twproj");
    // This link is absolute and leads to a relative one, so a save has to follow two hops and
    // resolve the second against the folder of the link, not the working directory.
    fs::create_symlink(home.path() / "p.twproj", home.path() / "again.twproj");

    // Renaming a temporary file onto the link's own path would turn the link into a regular file
    // and leave "old" in the target. The next two checks tell these outcomes apart.
    ASSERT_TRUE(atomic_write_file(home.path() / "p.twproj", "new").ok());
    EXPECT_TRUE(fs::is_symlink(home.path() / "p.twproj"));
    EXPECT_EQ(test::slurp(target), "new");
    // The path is the outer link but the stamp is the target's, so the save only goes through if
    // the comparison is made on the file at the end of the chain.
    ASSERT_TRUE(write_if_unchanged(home.path() / "again.twproj", "newer", file_stamp(target)).ok());
    EXPECT_TRUE(fs::is_symlink(home.path() / "again.twproj"));
    EXPECT_EQ(test::slurp(target), "newer");
    // The temporary file and the lock were beside the target, and are gone.
    EXPECT_EQ(debris(target.parent_path(), {"p.twproj"}), std::vector<std::string>{});
    EXPECT_EQ(debris(home.path(), {"p.twproj", "again.twproj", "synced"}), std::vector<std::string>{});

    // A link to a file not there yet creates it.
    fs::create_symlink("synced/later.json", home.path() / "later.json");
    // The target does not exist, so the path cannot be resolved by asking for an existing file;
    // the link's text has to be followed to the place where the file will be.
    ASSERT_TRUE(atomic_write_file(home.path() / "later.json", "made").ok());
    EXPECT_TRUE(fs::is_symlink(home.path() / "later.json"));
    EXPECT_EQ(test::slurp(home.path() / "synced" / "later.json"), "made");
}

TEST(SafeSaves, OnlyRegularFilesAreReplaced) {
    test::TempHome home;
    const fs::path fifo = home.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path sock = home.path() / "sock.json";
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a fixed array and strcpy checks no length. The strict comparison leaves one byte
    // for the terminating null.
    ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    // Binding is what creates the socket file. It needs no listener, and it stays on disk until
    // the folder is removed.
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directories(home.path() / "folder.json");
    fs::create_symlink(fifo, home.path() / "to-pipe.json");

    // The link to the pipe is refused for what it points to, not for being a link. /dev/null lies
    // outside the temporary home, so the leftover check below does not cover its folder.
    for (const fs::path& p :
         {fifo, sock, home.path() / "folder.json", home.path() / "to-pipe.json", fs::path("/dev/null")}) {
        SCOPED_TRACE(p.string());
        auto written = atomic_write_file(p, "data");
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find("not a regular file"), std::string::npos) << written.error();
        // The message must speak of the path the user chose, not of a temporary name they have
        // never seen.
        EXPECT_EQ(written.error().find(".tmp-"), std::string::npos) << written.error();
    }
    // A refusal alone would not show that the file survived, so the types are read again to see
    // that nothing was swapped for a regular file.
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(sock).type(), fs::file_type::socket);
    EXPECT_TRUE(fs::is_symlink(home.path() / "to-pipe.json"));
    EXPECT_EQ(debris(home.path(), {"pipe.json", "sock.json", "folder.json", "to-pipe.json"}),
              std::vector<std::string>{});
    ::close(sfd);
}

TEST(SafeSaves, ReplacedFileKeepsItsModeAndReadOnlyOnesAreRefused) {
    test::TempHome home;
    // The modes are both tighter and wider than the 0644 passed to the save, so the old file's
    // mode has to win in each direction: 0600 must not open up, and 0755 must not lose its execute
    // bits.
    for (const unsigned mode : {0600u, 0640u, 0664u, 0755u}) {
        SCOPED_TRACE(mode);
        const fs::path p = write_text(home.path() / "p.twproj", "old");
        // chmod sets the bits exactly, while the mode of a newly created file would be cut by the
        // umask.
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        ASSERT_TRUE(atomic_write_file(p, "new", 0644).ok());
        EXPECT_EQ(mode_of(p), mode);
        EXPECT_EQ(test::slurp(p), "new");
        fs::remove(p);
    }
    // A new file gets the mode asked for, whatever the umask.
    const mode_t old_mask = ::umask(077);
    // With a umask of 077, a file created with 0644 would end up as 0600, so the mode has to be
    // set explicitly after creation.
    ASSERT_TRUE(atomic_write_file(home.path() / "fresh.json", "x", 0644).ok());
    ::umask(old_mask);
    EXPECT_EQ(mode_of(home.path() / "fresh.json"), 0644u);

    const fs::path ro = write_text(home.path() / "ro.twproj", "keep");
    // A rename needs write permission on the folder only, so without a check of its own the save
    // would replace a read-only file with no error from the system.
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    auto refused = atomic_write_file(ro, "lost");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("read-only"), std::string::npos) << refused.error();
    EXPECT_EQ(test::slurp(ro), "keep");
    EXPECT_EQ(mode_of(ro), 0444u);
}

TEST(SafeSaves, LongestLegalNamesAreSavedAndErrorsNameTheUsersFile) {
    test::TempHome home;
    // Lengths count bytes, and 255 is the longest file name common Linux file systems take. A
    // temporary name that simply adds to a name of that length could not be created, so it has to
    // be shortened.
    for (const std::size_t length : {200u, 239u, 250u, 255u}) {
        SCOPED_TRACE(length);
        // Multi-byte letters near the cut, so a shortened name stays UTF-8.
        std::string name = std::string(length - 5 - 2 * 20, 'a');
        // Each letter takes two bytes. For a length of 200 that is 155 plain letters, 40 bytes of
        // accented ones and 5 for ".json".
        for (int i = 0; i < 20; ++i) name += "\xC3\xA9";
        name += ".json";
        ASSERT_EQ(name.size(), length);
        const fs::path p = home.path() / name;
        ASSERT_TRUE(atomic_write_file(p, "one").ok());
        // This path needs a lock as well as a temporary file. A dot in front and ".lock" behind
        // add six bytes, so a 255-byte name would reach 261 if it were not shortened.
        ASSERT_TRUE(write_if_unchanged(p, "two", file_stamp(p)).ok());
        EXPECT_EQ(test::slurp(p), "two");
        EXPECT_EQ(debris(home.path(), {name}), std::vector<std::string>{});
        fs::remove(p);
    }

    const fs::path missing = home.path() / "no-such-folder" / "p.twproj";
    auto failed = atomic_write_file(missing, "x");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find(missing.string()), std::string::npos) << failed.error();
    EXPECT_EQ(failed.error().find(".tmp-"), std::string::npos) << failed.error();
}

TEST(SafeSaves, FolderCleanUpRemovesEveryUnheldTemporaryAndNothingElse) {
    test::TempHome home;
    // A temporary is recognised by its shape: a dot, the name of the final file, then ".tmp-" and
    // numbers. No writer holds these two, so both may go.
    write_text(home.path() / ".backup_20250301_140509.json.tmp-1-2-3", "stale");
    write_text(home.path() / ".backup_20250302_140509.json.tmp-4-5-6", "stale");
    write_text(home.path() / "backup_20250301_140509.json", "kept");
    // A leading dot alone must not be enough to get a file deleted.
    write_text(home.path() / ".hidden", "kept");
    remove_stale_temporaries_in(home.path());
    std::vector<std::string> left = debris(home.path(), {});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden", "backup_20250301_140509.json"}));

    // A backup cleans its folder of what killed backups left.
    const fs::path backups = home.path() / "backups";
    fs::create_directories(backups);
    write_text(backups / ".backup_20240101_000000.json.tmp-7-8-9", std::string(4096, 'x'));
    Lorebook book;
    auto saved = save_backup(backups, book, 0, std::nullopt);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Only the new backup remains, so the stale temporary is gone and the backup's own one was not
    // left behind either.
    EXPECT_EQ(debris(backups, {saved->filename().string()}), std::vector<std::string>{});
}

TEST(ChildPrograms, GetNoSecretsAndDumpsAreOff) {
    const char* env[] = {"PATH=/usr/bin:/bin",
                         "HOME=/home/ana",
                         "LANG=de_DE.UTF-8",
                         "LC_ALL=C.UTF-8",
                         "TOMEWRIGHT_API_KEY=sk-secret",
                         "OPENAI_API_KEY=sk-other",
                         "GITHUB_TOKEN=ghp_x",
                         "AWS_SECRET_ACCESS_KEY=a",
                         "PATHLIKE=no",
                         "broken",
                         nullptr};
    // Variables pass by a list of allowed names, in their original order. Names are compared
    // whole, so PATHLIKE does not slip through as PATH, and an entry without "=" is dropped.
    EXPECT_EQ(child_environment(env), (std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/home/ana",
                                                                "LANG=de_DE.UTF-8", "LC_ALL=C.UTF-8"}));

    // A real child sees the same.
    ::setenv("TOMEWRIGHT_API_KEY", "sk-from-the-environment", 1);
    auto run = run_process({"/usr/bin/env"}, std::chrono::seconds(60), 1 << 20);
    ::unsetenv("TOMEWRIGHT_API_KEY");
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->out.find("sk-from-the-environment"), std::string::npos) << run->out;
    // Without this, empty output would also satisfy the check above and prove nothing.
    EXPECT_NE(run->out.find("PATH="), std::string::npos) << run->out;

    // The work is done in a child because an unprivileged process cannot raise a hard limit again
    // once it is lowered; the test program keeps its own limits.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit code alone and leaves by _exit, so the test framework's
    // exit handlers do not run a second time.
    if (child == 0) {
        disable_core_dumps();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        ::_exit(core.rlim_cur == 0 && core.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only after a normal exit, so a child killed by a signal counts
    // as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
