/*
 * Checks how the fs layer maps backslash device paths onto a host folder tree: resolution that
 * ignores case and keeps ".." and symbolic links within the root or a mount, share modes and
 * creation dispositions of File, read-only handling, injected faults, finding and wildcards,
 * grouped renames and file mapping. Each test works through the DeviceRootTest fixture, whose
 * root_ and helpers such as Put, Get, Host and HostList reach the same tree from the host side.
 * Failures report through a per-thread last error, so most checks read GetLastError right after
 * the call, and test::Reset lifts armed faults before host-side checks.
 */
#include "platform/fs/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/fs/fs_internal.h"
#include "tests/platform/fs_test_root.h"

using namespace fs;

namespace {

// Joins the names in the order the find calls give them; a failing first call yields its error in
// angle brackets, which FindFirstNext expects as <2> for no match and <3> for a missing folder.
// The check after the loop makes sure the walk ended by running out of names.
std::string Names(const WString& pattern) {
    std::string out;
    FindData d;
    FindHandle* h = FindFirstFile(pattern, &d);
    if (!h) return "<" + std::to_string(GetLastError()) + ">";
    do {
        if (!out.empty()) out += ",";
        out += text::ToUtf8(d.fileName);
    } while (FindNextFile(h, &d));
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
    FindClose(h);
    return out;
}

// True only when the command exits with status zero; callers single-quote host paths since the
// command goes through the shell.
bool Shell(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

using Paths = DeviceRootTest;

// A link to a folder inside the root serves as the folder it leads to,
// found by any case; one that leads nowhere is refused; a file on the way
// is no folder.
TEST_F(Paths, LinkedFoldersOnTheWay) {
    Put("data/sub/x.txt", "x");
    Put("data/file.txt", "f");
    // Makes "in", a link to the folder data/sub, and "dangling", a link to a name that does not
    // exist.
    ASSERT_TRUE(Shell("cd '" + root_ + "' && ln -s data/sub in && ln -s gone dangling"));
    struct Case {
        const char16_t* device;
        uint32_t error;      // 0: resolves
        const char* parent;  // the host folder of the last name, when it resolves
    } cases[] = {
        {u"\\in\\x.txt", 0, "data/sub"},
        {u"\\IN\\X.TXT", 0, "data/sub"},
        {u"\\in\\new.txt", 0, "data/sub"},
        {u"\\dangling\\x.txt", kErrorAccessDenied, ""},
        {u"\\data\\file.txt\\x.txt", kErrorPathNotFound, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.device));
        // Cleared each time so a code left by the previous case cannot pass; a resolved case must
        // leave it at zero. "\in\new.txt" resolves though the file is missing, as only its parent
        // must exist.
        SetLastError(0);
        detail::Split split;
        EXPECT_EQ(detail::ResolveParent(c.device, false, &split), c.error == 0);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error == 0) {
            // canonical follows the link, so the parent reached through "in" compares equal to the
            // real data/sub.
            EXPECT_EQ(std::filesystem::canonical(split.parentHost).string(), Host(c.parent));
        }
    }
    std::string read;
    EXPECT_TRUE(ReadWholeFile(u"\\IN\\X.TXT", &read));
    EXPECT_EQ(read, "x");
    SetLastError(0);
}

// ".." never climbs above the root, so "\..\..\etc" lands on the root's own etc and the passwd
// read gives "inside". Doubled or forward separators, "." segments, a missing leading separator,
// case, and trailing dots or spaces on a name ("x.txt.", "sub ") all fold to the same host path;
// "", "\" and "\.." are the root itself.
TEST_F(Paths, ResolutionStaysInsideTheRoot) {
    Put("etc/passwd", "inside");
    Put("data/sub/x.txt", "x");
    struct Case {
        const char16_t* device;
        const char* host;  // relative to the root; "" is the root itself
    } cases[] = {
        {u"\\..\\..\\etc", "etc"},
        {u"..\\..\\..\\etc\\passwd", "etc/passwd"},
        {u"\\data\\sub\\..\\..\\..\\etc", "etc"},
        {u"\\\\data\\\\sub\\x.txt", "data/sub/x.txt"},
        {u"/data//sub/./x.txt", "data/sub/x.txt"},
        {u"data\\sub\\x.txt", "data/sub/x.txt"},
        {u"\\DATA\\Sub\\X.TXT", "data/sub/x.txt"},
        {u"\\data\\sub\\x.txt.", "data/sub/x.txt"},
        {u"\\data.\\sub \\x.txt", "data/sub/x.txt"},
        {u"\\", ""},
        {u"", ""},
        {u"\\..", ""},
    };
    for (const auto& c : cases) {
        Resolved r;
        ASSERT_TRUE(ResolvePath(c.device, &r)) << text::ToUtf8(c.device);
        std::string want = *c.host ? Host(c.host) : root_;
        EXPECT_EQ(r.host, want) << text::ToUtf8(c.device);
        EXPECT_TRUE(r.exists) << text::ToUtf8(c.device);
    }
    EXPECT_EQ(GetLastError(), 0u);
    std::string read;
    ASSERT_TRUE(ReadWholeFile(u"\\..\\..\\etc\\passwd", &read));
    EXPECT_EQ(read, "inside");

    // Drive letters are refused as a missing path, as is a file used as a folder; ":", "*", "|"
    // and a tab inside a name make it an invalid name.
    struct Bad {
        const char16_t* device;
        uint32_t error;
    } bad[] = {
        {u"C:\\data\\sub\\x.txt", kErrorPathNotFound},
        {u"c:x.txt", kErrorPathNotFound},
        {u"\\nowhere\\x.txt", kErrorPathNotFound},
        {u"\\data\\sub\\x.txt\\y", kErrorPathNotFound},
        {u"\\data\\a:b", kErrorInvalidName},
        {u"\\data\\a*b", kErrorInvalidName},
        {u"\\data\\a|b", kErrorInvalidName},
        {u"\\data\\a\tb", kErrorInvalidName},
    };
    for (const auto& b : bad) {
        Resolved r;
        EXPECT_FALSE(ResolvePath(b.device, &r)) << text::ToUtf8(b.device);
        EXPECT_EQ(GetLastError(), b.error) << text::ToUtf8(b.device);
        EXPECT_EQ(GetFileAttributes(b.device), kInvalidAttributes);
    }
    // A missing last name is not an error of the resolution.
    Resolved r;
    ASSERT_TRUE(ResolvePath(u"\\data\\new.txt", &r));
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.host, Host("data/new.txt"));
    EXPECT_EQ(GetFileAttributes(u"\\data\\new.txt"), kInvalidAttributes);
    // A missing last name is "file not found", where a missing folder on the way is "path not
    // found".
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// Symbolic links are followed only where they lead inside the root or a
// mount; one leading elsewhere, or nowhere, is refused, also for creating
// a file through it.
TEST_F(Paths, SymbolicLinksStayInsideTheRootOrAMount) {
    // Two host folders outside the root: one stays foreign, the other becomes the "\Storage Card"
    // mount, so a link into it is followed.
    char outsideTmpl[] = "/tmp/zn-fs-out-XXXXXX", mountTmpl[] = "/tmp/zn-fs-mnt-XXXXXX";
    ASSERT_NE(mkdtemp(outsideTmpl), nullptr);
    ASSERT_NE(mkdtemp(mountTmpl), nullptr);
    const std::string outside = outsideTmpl, mount = mountTmpl;
    ASSERT_TRUE(Shell("echo secret > '" + outside + "/secret.txt' && echo card > '" + mount +
                      "/card.txt'"));
    AddMount(u"\\Storage Card", mount);
    Put("data/x.txt", "x");
    const std::string links =
        "cd '" + root_ + "' && ln -s data in && ln -s data/x.txt x.lnk && ln -s '" + outside +
        "' out && ln -s '" + outside + "/secret.txt' secret.lnk && ln -s '" + mount +
        "' card && ln -s '" + outside + "/missing.txt' dangling && ln -s /etc etc";
    // "in" and "x.lnk" stay inside the root and "card" leads into the mount; "out", "secret.lnk"
    // and "etc" lead outside, and "dangling" to a missing file outside.
    ASSERT_TRUE(Shell(links));
    const struct {
        const char16_t* device;
        bool followed;
    } cases[] = {
        {u"\\in\\"
         u"x.txt",
         true},
        {u"\\"
         u"x.lnk",
         true},
        {u"\\card\\card.txt", true},
        {u"\\out\\secret.txt", false},
        {u"\\secret.lnk", false},
        {u"\\dangling", false},
        {u"\\etc\\passwd", false},
        {u"\\OUT\\Secret.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.device));
        std::string bytes;
        EXPECT_EQ(ReadWholeFile(c.device, &bytes), c.followed);
        // A refused link reads as access denied in any case of its name, as the "\OUT" row shows.
        if (!c.followed) EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    }
    // Nothing is written through a link that leads out.
    File f;
    EXPECT_FALSE(f.Open(u"\\dangling", kGenericWrite, 0, kCreateAlways));
    EXPECT_FALSE(WriteWholeFile(u"\\out\\new.txt", "n", 1));
    EXPECT_FALSE(WriteWholeFile(u"\\secret.lnk", "n", 1));
    // Neither the dangling target nor a new file appeared in the outside folder, and the secret
    // kept its content.
    EXPECT_FALSE(
        Shell("test -e '" + outside + "/missing.txt' || test -e '" + outside + "/new.txt'"));
    EXPECT_TRUE(Shell("grep -qx secret '" + outside + "/secret.txt'"));
    ASSERT_TRUE(Shell("rm -rf '" + outside + "' '" + mount + "'"));
}

// Two of the three files differ only in case: an exact spelling opens its own file, another
// spelling takes the first match in byte order, and "b.TXT" has the single candidate B.txt.
TEST_F(Paths, ExactNameWinsThenFirstInByteOrder) {
    Put("d/a.txt", "lower");
    Put("d/A.TXT", "upper");
    Put("d/B.txt", "b");
    std::string s;
    ASSERT_TRUE(ReadWholeFile(u"\\d\\a.txt", &s));
    EXPECT_EQ(s, "lower");
    ASSERT_TRUE(ReadWholeFile(u"\\d\\A.TXT", &s));
    EXPECT_EQ(s, "upper");
    ASSERT_TRUE(ReadWholeFile(u"\\D\\a.Txt", &s));
    EXPECT_EQ(s, "upper");  // "A.TXT" sorts before "a.txt"
    ASSERT_TRUE(ReadWholeFile(u"\\d\\b.TXT", &s));
    EXPECT_EQ(s, "b");
}

// A folder's names are learnt once and reused while it stays unchanged:
// files made, renamed or removed since, by this program or another, are seen.
TEST_F(Paths, NamesInOtherCaseFollowChangesToTheFolder) {
    // Every scan is kept, however recent the folder's last change.
    detail::SetFolderSettleSecondsForTests(-1);
    // The first lookups scan "old": ROADS.SHP is found under another case and lakes.shp is not
    // there.
    Put("old/ROADS.SHP", "roads");
    const std::string folder = Host("old");
    std::string s;
    ASSERT_TRUE(ReadWholeFile(u"\\OLD\\roads.shp", &s));
    EXPECT_EQ(s, "roads");
    EXPECT_FALSE(ReadWholeFile(u"\\old\\lakes.shp", &s));
    // Another program adds a file, renames one, and sets the folder's time
    // back to what it was (a moment later: the kernel's clock for these
    // times moves in ticks).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat before;
    ASSERT_EQ(stat(folder.c_str(), &before), 0);
    Put("old/LAKES.SHP", "lakes");
    ASSERT_EQ(std::rename((folder + "/ROADS.SHP").c_str(), (folder + "/Rivers.shp").c_str()), 0);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // With the folder's times put back, an unchanged time alone would not show the change; the
    // lookups below must still see LAKES.SHP, lose ROADS.SHP and find its content as Rivers.shp.
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    ASSERT_TRUE(ReadWholeFile(u"\\old\\lakes.shp", &s));
    EXPECT_EQ(s, "lakes");
    EXPECT_FALSE(ReadWholeFile(u"\\old\\roads.shp", &s));
    ASSERT_TRUE(ReadWholeFile(u"\\old\\RIVERS.SHP", &s));
    EXPECT_EQ(s, "roads");
    // This program removes one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A delete by this program must drop the name at once, so "RIVERS.shp" is no longer found.
    ASSERT_TRUE(DeleteFile(u"\\old\\rivers.shp"));
    EXPECT_FALSE(ReadWholeFile(u"\\old\\RIVERS.shp", &s));
    // Sets the settle time to 2 seconds for the tests that follow.
    detail::SetFolderSettleSecondsForTests(2);
}

// Companion files from desktop tools come in any case; writing one of them
// must overwrite it, never leave a lower-case twin beside it.
TEST_F(Paths, MixedCaseShapefileCompanions) {
    // The shpcreate, dbfcreate and dbfadd tools must be on the path; they make a shapefile with
    // one record, whose three files are then renamed to different case patterns.
    std::string dir = Host("Maps");
    ASSERT_TRUE(Shell("mkdir -p '" + dir + "' && cd '" + dir +
                      "' && shpcreate roads arc >/dev/null && dbfcreate roads -s NAME 20 "
                      ">/dev/null && dbfadd roads.dbf Main >/dev/null && mv roads.shp ROADS.SHP "
                      "&& mv roads.dbf ROADS.DBF && mv roads.shx Roads.Shx"));
    // Lower-case device names reach the upper- and mixed-case host files; no .prj exists yet.
    EXPECT_TRUE(Exists(u"\\maps\\roads.shp"));
    EXPECT_TRUE(Exists(u"\\MAPS\\roads.SHX"));
    EXPECT_FALSE(Exists(u"\\maps\\roads.prj"));

    File dbf;
    ASSERT_TRUE(dbf.Open(u"\\maps\\roads.dbf", kGenericRead, kShareRead, kOpenExisting));
    unsigned char header[32];
    size_t got = 0;
    ASSERT_TRUE(dbf.Read(header, sizeof header, &got));
    EXPECT_EQ(got, 32u);
    EXPECT_EQ(header[0], 0x03);
    EXPECT_EQ(header[4], 1);  // one record
    EXPECT_EQ(dbf.HostPath(), dir + "/ROADS.DBF");
    dbf.Close();

    // Overwrite through the lower-case name; then through a whole-file write.
    File out;
    ASSERT_TRUE(out.Open(u"\\maps\\roads.dbf", kGenericWrite, kShareNone, kCreateAlways));
    // Opening an existing file with kCreateAlways succeeds and reports "already exists" through
    // the last error.
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    ASSERT_TRUE(out.Write("new", 3));
    out.Close();
    ASSERT_TRUE(WriteWholeFile(u"\\maps\\roads.prj", "GEOGCS", 6));
    // The first write made roads.prj, since none existed; the second, through ROADS.PRJ, finds and
    // overwrites it. The listing shows four files under their first spellings and no twins.
    ASSERT_TRUE(WriteWholeFile(u"\\maps\\ROADS.PRJ", "PROJCS", 6));
    ASSERT_TRUE(WriteWholeFile(u"\\maps\\roads.shx", "x", 1));
    EXPECT_EQ(HostList("Maps"),
              (std::vector<std::string>{"ROADS.DBF", "ROADS.SHP", "Roads.Shx", "roads.prj"}));
    EXPECT_EQ(Get("Maps/ROADS.DBF"), "new");
    EXPECT_EQ(Get("Maps/roads.prj"), "PROJCS");
}

TEST_F(Paths, MountsMatchWithoutRegardToCase) {
    char tmpl[] = "/tmp/zn-card-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string card = tmpl;
    std::string env = "\\Storage Card=" + card + ";\\Host=/nonexistent-zn";
    // Two mounts are given through the environment, the second to a host folder that does not
    // exist.
    setenv("ZARNIP_MOUNTS", env.c_str(), 1);
    ResetConfiguration();
    // A root folder named like the mount: the mount wins, so hidden.txt is not found.
    Put("Storage Card/hidden.txt", "shadowed");  // a root folder the mount hides

    ASSERT_TRUE(WriteWholeFile(u"\\STORAGE CARD\\Track.txt", "t", 1));
    std::string s;
    ASSERT_TRUE(ReadWholeFile(u"\\storage card\\TRACK.TXT", &s));
    EXPECT_EQ(s, "t");
    EXPECT_FALSE(Exists(u"\\Storage Card\\hidden.txt"));
    // A mount point reads as a folder with the temporary attribute.
    EXPECT_EQ(GetFileAttributes(u"\\storage CARD"), kAttrDirectory | kAttrTemporary);
    // A mount whose host folder is missing (no card inserted) is not listed.
    EXPECT_EQ(Names(u"\\*.*"), "Storage Card");
    EXPECT_EQ(Names(u"\\Storage Card\\*"), "Track.txt");
    // DevicePathFromHost maps back: under the mount to its configured spelling, under the root
    // after folding "a/../b" to "\b", and outside both to an empty string.
    EXPECT_EQ(DevicePathFromHost(card + "/Track.txt"), u"\\Storage Card\\Track.txt");
    EXPECT_EQ(DevicePathFromHost(root_ + "/a/../b"), u"\\b");
    EXPECT_EQ(DevicePathFromHost("/definitely/outside"), u"");
    // ".." from a mount goes to the device root, not to the host folder above the card.
    Resolved r;
    ASSERT_TRUE(ResolvePath(u"\\Storage Card\\..\\x", &r));
    EXPECT_EQ(r.host, Host("x"));
    std::filesystem::remove_all(card);
}

// A second open succeeds only when each open's access is allowed by the other's sharing. In row
// four the first open only reads and shares writing, so a writer sharing reading gets in; in row
// five the first open writes but the second does not share writing, so it is refused. An open with
// no access, the last row, conflicts with nothing.
TEST_F(Paths, ShareModesRefuseConflictingOpens) {
    Put("f.bin", "0123456789");
    struct Case {
        uint32_t access1, share1, access2, share2;
        bool second;
    } cases[] = {
        {kGenericRead, kShareNone, kGenericRead, kShareRead, false},
        {kGenericRead, kShareRead, kGenericRead, kShareRead, true},
        {kGenericRead, kShareRead, kGenericWrite, kShareRead, false},
        {kGenericRead, kShareRead | kShareWrite, kGenericWrite, kShareRead, true},
        {kGenericRead | kGenericWrite, kShareRead, kGenericRead, kShareRead, false},
        {kGenericRead | kGenericWrite, kShareRead, kGenericRead, kShareRead | kShareWrite, true},
        {kGenericRead, kShareRead, 0, kShareNone, true},  // a query-only open
    };
    for (const auto& c : cases) {
        File a, b;
        ASSERT_TRUE(a.Open(u"\\F.BIN", c.access1, c.share1, kOpenExisting));
        EXPECT_EQ(b.Open(u"\\f.bin", c.access2, c.share2, kOpenExisting), c.second)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (!c.second) {
            EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        }
    }
    // The File objects close on leaving the loop body, so no handle is left open.
    EXPECT_EQ(test::OpenFileCount(), 0u);

    File held;
    // A handle held open blocks delete and move, which it does not share, as well as a whole-file
    // write and a kCreateAlways open; the unchanged content shows the refused kCreateAlways
    // truncated nothing.
    ASSERT_TRUE(held.Open(u"\\f.bin", kGenericRead, kShareRead | kShareWrite, kOpenExisting));
    EXPECT_FALSE(DeleteFile(u"\\f.bin"));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    EXPECT_FALSE(MoveFile(u"\\f.bin", u"\\g.bin"));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    EXPECT_FALSE(WriteWholeFile(u"\\f.bin", "x", 1));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    File writer;  // kCreateAlways must not truncate a file it may not open
    EXPECT_FALSE(writer.Open(u"\\f.bin", kGenericWrite, kShareNone, kCreateAlways));
    EXPECT_EQ(Get("f.bin"), "0123456789");
    held.Close();
    // With kShareDelete the same file can be deleted while the handle is open.
    ASSERT_TRUE(held.Open(u"\\f.bin", kGenericRead, kShareRead | kShareDelete, kOpenExisting));
    EXPECT_TRUE(DeleteFile(u"\\f.bin"));
}

// Rows run in order on the same files: the kCreateAlways row empties old.txt, so the last row
// expects "". Even successful opens set the last error, to "already exists" for kOpenAlways and
// kCreateAlways on an existing file and to 0 otherwise. With read access only, kTruncateExisting
// is an invalid parameter, as is an unknown disposition such as 9.
TEST_F(Paths, CreationDispositions) {
    Put("old.txt", "abcdef");
    struct Case {
        const char16_t* path;
        uint32_t access, disposition;
        bool ok;
        uint32_t error;
        const char* content;  // after the open ("-" when the file must not exist)
    } cases[] = {
        {u"\\old.txt", kGenericWrite, kCreateNew, false, kErrorFileExists, "abcdef"},
        {u"\\new1.txt", kGenericWrite, kCreateNew, true, 0, ""},
        {u"\\old.txt", kGenericRead, kOpenExisting, true, 0, "abcdef"},
        {u"\\missing.txt", kGenericRead, kOpenExisting, false, kErrorFileNotFound, "-"},
        {u"\\no\\missing.txt", kGenericRead, kOpenAlways, false, kErrorPathNotFound, "-"},
        {u"\\OLD.TXT", kGenericRead, kOpenAlways, true, kErrorAlreadyExists, "abcdef"},
        {u"\\new2.txt", kGenericRead, kOpenAlways, true, 0, ""},
        {u"\\old.txt", kGenericRead, kTruncateExisting, false, kErrorInvalidParameter, "abcdef"},
        {u"\\missing.txt", kGenericWrite, kTruncateExisting, false, kErrorFileNotFound, "-"},
        {u"\\old.txt", kGenericRead, kCreateAlways, true, kErrorAlreadyExists, ""},
        {u"\\", kGenericRead, kOpenExisting, false, kErrorAccessDenied, nullptr},
        {u"\\old.txt", kGenericRead, 9, false, kErrorInvalidParameter, ""},
    };
    for (const auto& c : cases) {
        File f;
        EXPECT_EQ(f.Open(c.path, c.access, kShareRead, c.disposition), c.ok)
            << text::ToUtf8(c.path) << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << text::ToUtf8(c.path) << " " << c.disposition;
        f.Close();
        // A null content skips the host check, used for the root.
        if (!c.content) continue;
        std::string rel = text::ToUtf8(WStringView(c.path).substr(1));
        // Lower-cased because the host files are lower case while a row may spell them otherwise,
        // as "\OLD.TXT" does.
        for (auto& ch : rel) ch = static_cast<char>(std::tolower(ch));
        if (std::string(c.content) == "-")
            EXPECT_FALSE(HostExists(rel)) << rel;
        else
            EXPECT_EQ(Get(rel), c.content) << text::ToUtf8(c.path) << " " << c.disposition;
    }
}

TEST_F(Paths, ReadWriteSeekAndSize) {
    File f;
    ASSERT_TRUE(f.Open(u"\\rw.bin", kGenericRead | kGenericWrite, kShareNone, kCreateAlways));
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_TRUE(f.Write("hello world", 11));
    EXPECT_EQ(f.Size(), 11u);
    uint64_t pos = 0;
    // From the end of 11 bytes, -5 lands at 6, where "world" starts; the read asks for 16 bytes
    // and gets the 5 that remain.
    ASSERT_TRUE(f.Seek(-5, kSeekEnd, &pos));
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    size_t got = 0;
    ASSERT_TRUE(f.Read(buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "world");
    ASSERT_TRUE(f.Read(buf, 4, &got));  // at the end: success, nothing read
    EXPECT_EQ(got, 0u);
    // A seek before the start fails with a negative-seek error and leaves the position at 11.
    EXPECT_FALSE(f.Seek(-20, kSeekCurrent));
    EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
    EXPECT_EQ(f.Tell(), 11u);
    ASSERT_TRUE(f.Seek(5, kSeekBegin));
    ASSERT_TRUE(f.SetEnd());
    EXPECT_EQ(f.Size(), 5u);
    ASSERT_TRUE(f.Seek(8, kSeekBegin));  // past the end: a later write fills with zeros
    ASSERT_TRUE(f.Write("!", 1));
    ASSERT_TRUE(f.Flush());
    uint64_t created = 0, written = 0;
    ASSERT_TRUE(f.GetTimes(&created, nullptr, &written));
    EXPECT_GT(written, FileTimeFromUnix(1600000000, 0));
    f.Close();
    EXPECT_EQ(Get("rw.bin"), std::string("hello\0\0\0!", 9));
    EXPECT_FALSE(f.Read(buf, 1));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

    File ro;
    ASSERT_TRUE(ro.Open(u"\\rw.bin", kGenericRead, kShareRead, kOpenExisting));
    // A handle opened for reading only can neither write nor cut the file.
    EXPECT_FALSE(ro.Write("x", 1));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(ro.SetEnd());
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);

    // The Unix epoch is 116444736000000000 in FileTime units, and 25 units past it still convert
    // to Unix second 0.
    EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ULL);
    EXPECT_EQ(UnixFromFileTime(116444736000000000ULL + 25), 0);
}

TEST_F(Paths, ReadOnlyFilesEvenForRoot) {
    Put("ro.txt", "keep");
    ASSERT_TRUE(SetFileAttributes(u"\\RO.TXT", kAttrReadOnly));
    EXPECT_EQ(GetFileAttributes(u"\\ro.txt"), kAttrReadOnly);
    File f;
    EXPECT_FALSE(f.Open(u"\\ro.txt", kGenericWrite, kShareNone, kOpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // kCreateAlways is refused on a read-only file even with read access only, so it cannot
    // truncate it; a plain read open still works.
    EXPECT_FALSE(f.Open(u"\\ro.txt", kGenericRead, kShareNone, kCreateAlways));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(DeleteFile(u"\\ro.txt"));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(WriteWholeFile(u"\\ro.txt", "x", 1));
    EXPECT_TRUE(f.Open(u"\\ro.txt", kGenericRead, kShareRead, kOpenExisting));
    f.Close();
    EXPECT_EQ(Get("ro.txt"), "keep");
    ASSERT_TRUE(SetFileAttributes(u"\\ro.txt", kAttrNormal));
    EXPECT_EQ(GetFileAttributes(u"\\ro.txt"), kAttrNormal);

    // Simulated, and a new file created read-only.
    test::SetReadOnly(u"\\ro.txt", true);
    // The simulated attribute reads back and blocks deletion like the real one.
    EXPECT_EQ(GetFileAttributes(u"\\ro.txt"), kAttrReadOnly);
    EXPECT_FALSE(DeleteFile(u"\\ro.txt"));
    test::SetReadOnly(u"\\ro.txt", false);
    // Created with kAttrReadOnly, the file is still writable through the handle that made it, and
    // reads as read-only afterwards.
    ASSERT_TRUE(f.Open(u"\\made.txt", kGenericWrite, kShareNone, kCreateNew, kAttrReadOnly));
    ASSERT_TRUE(f.Write("m", 1));
    f.Close();
    EXPECT_EQ(GetFileAttributes(u"\\made.txt"), kAttrReadOnly);

    Put(".hidden", "");
    Put("dir/x", "");
    // A name starting with a dot reads as hidden; a folder reads as a directory only.
    EXPECT_EQ(GetFileAttributes(u"\\.hidden"), kAttrHidden);
    EXPECT_EQ(GetFileAttributes(u"\\DIR"), kAttrDirectory);
}

TEST_F(Paths, FaultInjection) {
    File f;
    ASSERT_TRUE(f.Open(u"\\w.bin", kGenericWrite, kShareNone, kCreateAlways));
    // Only the second write fails, with "disk full"; the third goes through.
    test::FailNthWrite(2);
    EXPECT_TRUE(f.Write("aa", 2));
    EXPECT_FALSE(f.Write("bb", 2));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_TRUE(f.Write("cc", 2));
    test::SetWriteBudget(3);
    size_t done = 0;
    // A budget of 3 lets 3 of the 5 bytes in, reported through done, then fails; with the budget
    // spent the next write fails too, leaving "aacc123".
    EXPECT_FALSE(f.Write("12345", 5, &done));
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_FALSE(f.Write("6", 1));
    f.Close();
    EXPECT_EQ(Get("w.bin"), "aacc123");
    test::Reset();

    ASSERT_TRUE(f.Open(u"\\w.bin", kGenericRead, kShareRead, kOpenExisting));
    // Only the first read fails, with the given error.
    test::FailNthRead(1, kErrorReadFault);
    char buf[4];
    EXPECT_FALSE(f.Read(buf, 4));
    EXPECT_EQ(GetLastError(), kErrorReadFault);
    EXPECT_TRUE(f.Read(buf, 4));
    f.Close();

    // FailPath matches the name without regard to case and blocks both open and delete; an error
    // of 0 lifts it.
    test::FailPath(u"\\W.BIN", kErrorAccessDenied);
    EXPECT_FALSE(f.Open(u"\\w.bin", kGenericRead, kShareRead, kOpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(DeleteFile(u"\\w.bin"));
    test::FailPath(u"\\w.bin", 0);
    EXPECT_TRUE(f.Open(u"\\w.bin", kGenericRead, kShareRead, kOpenExisting));
    f.Close();

    // A failed whole-file write keeps the old content and leaves no temporary file.
    test::SetWriteBudget(2);
    // With 2 bytes allowed the whole-file write fails, yet the old content stays and the listing
    // shows no leftover temporary file.
    EXPECT_FALSE(WriteWholeFile(u"\\w.bin", "replacement", 11));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    test::Reset();
    EXPECT_EQ(Get("w.bin"), "aacc123");
    EXPECT_EQ(HostList(""), std::vector<std::string>{"w.bin"});

    // So does a copy over it that fails halfway; a good one keeps the
    // source's time of last writing.
    Put("src.bin", "replacement");
    // The copy fails after 4 bytes with the same outcome: the old content, and only the two files.
    test::SetWriteBudget(4);
    EXPECT_FALSE(CopyFile(u"\\src.bin", u"\\w.bin", false));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    test::Reset();
    EXPECT_EQ(Get("w.bin"), "aacc123");
    EXPECT_EQ(HostList(""), (std::vector<std::string>{"src.bin", "w.bin"}));
    // Sets src.bin's last-write time to 1000000000 seconds and 500 nanoseconds, leaving its access
    // time alone; the good copy must carry the seconds over.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("src.bin").c_str(), old, 0), 0);
    ASSERT_TRUE(CopyFile(u"\\src.bin", u"\\w.bin", false));
    EXPECT_EQ(Get("w.bin"), "replacement");
    struct stat st;
    ASSERT_EQ(stat(Host("w.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(Paths, WholeFileWriteKeepsPermissions) {
    Put("doc.znm", "old");
    // A whole-file write must keep the mode bits, here 0640, of the file it replaces; a missing
    // folder gives "path not found".
    chmod(Host("doc.znm").c_str(), 0640);
    ASSERT_TRUE(WriteWholeFile(u"\\DOC.ZNM", "new", 3));
    struct stat st;
    ASSERT_EQ(stat(Host("doc.znm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Get("doc.znm"), "new");
    EXPECT_FALSE(WriteWholeFile(u"\\missing\\doc.znm", "x", 1));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

// Data opens and whole-file reads take regular files only: a FIFO (whose
// open would wait for a writer), a folder, a device or a socket is refused
// at once with "access denied".
TEST_F(Paths, OnlyRegularFilesAreOpened) {
    Put("plain.txt", "plain");
    // A FIFO, a folder, and /dev reached through a mount give the four non-regular names tried
    // below.
    ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Host("folder").c_str(), 0755), 0);
    AddMount(u"\\dev", "/dev");
    for (const char16_t* name : {u"\\pipe", u"\\folder", u"\\dev\\null", u"\\dev\\zero"}) {
        SCOPED_TRACE(text::ToUtf8(name));
        File f;
        EXPECT_FALSE(f.Open(name, kGenericRead, kShareRead, kOpenExisting));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        // kOpenAlways with write access is refused as well.
        EXPECT_FALSE(f.Open(name, kGenericRead | kGenericWrite, kShareRead, kOpenAlways));
        std::string bytes;
        EXPECT_FALSE(ReadWholeFile(name, &bytes));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        EXPECT_FALSE(ReadWholeHostFile(HostPath(name), &bytes));
        EXPECT_FALSE(WriteWholeFile(name, "x", 1));
    }
    // The regular file is unchanged, and opens as before.
    File f;
    ASSERT_TRUE(f.Open(u"\\plain.txt", kGenericRead | kGenericWrite, kShareRead, kOpenExisting));
    ASSERT_TRUE(f.Write("P", 1));
    f.Close();
    // The one byte written at offset 0 replaces "p", so "plain" becomes "Plain".
    EXPECT_EQ(Get("plain.txt"), "Plain");
    struct stat st;
    ASSERT_EQ(lstat(Host("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A whole-file write refuses a read-only file (permission bits or the
// platform's attribute), and writes through a symbolic link that stays
// inside the root: the link stays a link and its target has the content.
TEST_F(Paths, WholeFileWritesRespectReadOnlyFilesAndLinks) {
    // link.txt points at data/target.txt and ro.lnk at ro.txt, whose mode 0444 makes it read-only;
    // attr.txt is read-only only through the simulated attribute.
    Put("data/target.txt", "old");
    Put("ro.txt", "keep");
    chmod(Host("ro.txt").c_str(), 0444);
    Put("attr.txt", "keep");
    test::SetReadOnly(u"\\attr.txt", true);
    ASSERT_TRUE(
        Shell("cd '" + root_ + "' && ln -s data/target.txt link.txt && ln -s ro.txt ro.lnk"));
    struct Row {
        const char16_t* name;
        bool written;
        const char* file;  // the host file that must hold the result
        const char* content;
    } rows[] = {
        {u"\\link.txt", true, "data/target.txt", "new"},
        {u"\\ro.txt", false, "ro.txt", "keep"},
        {u"\\ro.lnk", false, "ro.txt", "keep"},
        {u"\\attr.txt", false, "attr.txt", "keep"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(text::ToUtf8(r.name));
        EXPECT_EQ(WriteWholeFile(r.name, "new", 3), r.written);
        if (!r.written) EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        EXPECT_EQ(Get(r.file), r.content);
    }
    struct stat st;
    ASSERT_EQ(lstat(Host("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(Host("ro.lnk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    test::SetReadOnly(u"\\attr.txt", false);
}

// "a:b" and "bad\name" hold characters a device name may not have, so they are left out along with
// the two names commented below. Results here come in byte order, so ".git" and "Roads.dbf"
// precede the lower-case names.
TEST_F(Paths, FindFirstNext) {
    Put("d/readme", "12345");
    Put("d/roads.shp", "");
    Put("d/Roads.dbf", "");
    Put("d/sub/x", "");
    Put("d/.git", "");
    Put("d/a:b", "");
    Put("d/bad\\name", "");
    Put(std::string("d/latin\xE9"), "");  // not UTF-8: hidden
    Put("d/dotted.", "");                 // unreachable on the device: hidden
    EXPECT_EQ(Names(u"\\d\\*.*"), ".git,Roads.dbf,readme,roads.shp,sub");
    EXPECT_EQ(Names(u"\\d\\*"), ".git,Roads.dbf,readme,roads.shp,sub");
    EXPECT_EQ(Names(u"\\D\\*.SHP"), "roads.shp");
    EXPECT_EQ(Names(u"\\d\\r*"), "Roads.dbf,readme,roads.shp");
    // "*." matches only names without a dot, "?" stands for one character, and a ".*" ending also
    // matches a name with no extension, as readme shows.
    EXPECT_EQ(Names(u"\\d\\*."), "readme,sub");
    EXPECT_EQ(Names(u"\\d\\READ?E.*"), "readme");
    EXPECT_EQ(Names(u"\\d\\ROADS.SHP"), "roads.shp");
    EXPECT_EQ(Names(u"\\d\\*.prj"), "<2>");
    EXPECT_EQ(Names(u"\\nowhere\\*.*"), "<3>");
    EXPECT_EQ(Names(u"\\d\\"), "<2>");

    FindData d;
    FindHandle* h = FindFirstFile(u"\\d\\readme", &d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.attributes, kAttrNormal);
    EXPECT_EQ(d.fileSize, 5u);
    EXPECT_GT(d.lastWriteTime, FileTimeFromUnix(1600000000, 0));
    // Creation may lie at most 10000000 FileTime units after the last write.
    EXPECT_LE(d.creationTime, d.lastWriteTime + 10000000);
    // A pattern naming one file finds just it, then ends with "no more files".
    EXPECT_FALSE(FindNextFile(h, &d));
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
    FindClose(h);
    h = FindFirstFile(u"\\d\\sub", &d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.attributes, kAttrDirectory);
    FindClose(h);
    h = FindFirstFile(u"d\\.git", &d);  // no leading separator: from the root
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.attributes, kAttrHidden);
    FindClose(h);
}

// "*.*" also matches names with no dot while "*." matches only those without one, "?" needs
// exactly one character, a trailing ".*" matches "x.", and case is folded beyond ASCII, so "É*"
// matches "été".
TEST(Wildcards, PlatformRules) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*.*", u"readme", true},
        {u"*.*", u"a.b.c", true},
        {u"*", u"readme", true},
        {u"*.shp", u"ROADS.SHP", true},
        {u"*.shp", u"roads.shpx", false},
        {u"*.shp", u"shp", false},
        {u"r?ads.*", u"roads", true},
        {u"r?ads", u"rads", false},
        {u"*.", u"readme", true},
        {u"*.", u"a.b", false},
        {u"a*b*c", u"aXbYbZc", true},
        {u"a*b*c", u"aXbYbZ", false},
        {u"*s", u"ROADS", true},
        {u"\u00C9*", u"\u00E9t\u00E9", true},
        {u"?", u"", false},
        {u"x.*", u"x.", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match)
            << text::ToUtf8(c.pattern) << " vs " << text::ToUtf8(c.name);
}

TEST_F(Paths, RenameCopyDeleteAndFolders) {
    Put("a.txt", "A");
    Put("B.TXT", "B");
    // Moving onto a name that exists in any case fails unless replacing is asked for; a missing
    // source gives "file not found".
    EXPECT_FALSE(MoveFile(u"\\a.txt", u"\\b.txt"));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_FALSE(MoveFile(u"\\missing", u"\\c.txt"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    ASSERT_TRUE(MoveFile(u"\\a.txt", u"\\b.txt", true));  // replaces B.TXT, no twin
    EXPECT_EQ(HostList(""), std::vector<std::string>{"B.TXT"});
    EXPECT_EQ(Get("B.TXT"), "A");
    // A move that changes only the case renames the host file.
    ASSERT_TRUE(MoveFile(u"\\B.TXT", u"\\b.txt"));  // only the case changes
    EXPECT_EQ(HostList(""), std::vector<std::string>{"b.txt"});

    ASSERT_TRUE(CreateDirectory(u"\\Folder"));
    EXPECT_FALSE(CreateDirectory(u"\\FOLDER"));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    ASSERT_TRUE(CopyFile(u"\\b.txt", u"\\folder\\c.txt", true));
    // A second copy with the same flag onto C.TXT finds c.txt and is refused as "file exists".
    EXPECT_FALSE(CopyFile(u"\\b.txt", u"\\folder\\C.TXT", true));
    EXPECT_EQ(GetLastError(), kErrorFileExists);
    EXPECT_EQ(Get("Folder/c.txt"), "A");
    EXPECT_FALSE(RemoveDirectory(u"\\folder"));
    EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
    // A folder can be neither deleted as a file nor removed while it holds a file; removing a file
    // as a folder gives kErrorDirectory.
    EXPECT_FALSE(DeleteFile(u"\\folder"));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    ASSERT_TRUE(DeleteFile(u"\\FOLDER\\C.txt"));
    EXPECT_FALSE(DeleteFile(u"\\folder\\c.txt"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(RemoveDirectory(u"\\b.txt"));
    EXPECT_EQ(GetLastError(), kErrorDirectory);
    ASSERT_TRUE(RemoveDirectory(u"\\folder"));
    EXPECT_FALSE(Exists(u"\\folder"));
}

// The renames of a set go together. Committed, each stays and the files set
// aside go; a failure at any one of them, a rollback, or the set going away
// uncommitted puts every file back byte for byte under its own name, and the
// failing rename's error survives the undo.
TEST_F(Paths, RenameSetIsAllOrNothing) {
    using Files = std::map<std::string, std::string>;
    // Every host file in the root with its content; two snapshots compare equal only when names,
    // spellings and contents all match.
    auto snapshot = [&] {
        Files files;
        for (const std::string& name : HostList("")) files[name] = Get(name);
        return files;
    };
    // Empties the root and makes the five starting files, returning their snapshot.
    const auto fresh = [&] {
        for (const std::string& name : HostList("")) std::filesystem::remove(Host(name));
        Put("NEW.A", "new a");
        Put("Old.A", "old a");
        Put("new.b", "new b");
        Put("c", "c");
        Put("d", "d");
        return snapshot();
    };
    // Five renames: Old.A aside, NEW.A over it, new.b to a free name, c
    // aside under a chosen name, d moved.
    auto run = [](RenameSet& set) {
        return set.Replace(u"\\new.a", u"\\old.a") && set.Replace(u"\\new.b", u"\\b") &&
               set.SetAside(u"\\c", u"\\c.bak") && set.Move(u"\\d", u"\\e");
    };
    // A fault at the source of each rename in turn.
    for (const char16_t* broken : {u"\\Old.A", u"\\NEW.A", u"\\new.b", u"\\c", u"\\d"}) {
        SCOPED_TRACE(text::ToUtf8(broken));
        const auto before = fresh();
        // The set is still alive when the snapshot is compared, so the failing step must already
        // have undone the earlier renames, each under its own name.
        test::FailPath(broken, kErrorWriteProtect);
        RenameSet set;
        EXPECT_FALSE(run(set));
        EXPECT_EQ(GetLastError(), kErrorWriteProtect);
        test::Reset();
        EXPECT_EQ(snapshot(), before);
    }
    // Rollback and the destructor must undo alike. A successful Replace keeps the old target as
    // "Old.A~old" until commit.
    for (const bool explicitly : {true, false}) {
        const auto before = fresh();
        {
            RenameSet set;
            ASSERT_TRUE(run(set));
            EXPECT_EQ(Get("Old.A"), "new a");
            EXPECT_EQ(Get("Old.A~old"), "old a");
            test::FailPath(u"\\e", kErrorWriteProtect);  // the undo goes on past it
            if (explicitly) {
                SetLastError(kErrorDiskFull);
                // The blocked undo of d to e makes Rollback report false while leaving the last
                // error as it stood; every other rename is undone and only e stays moved.
                EXPECT_FALSE(set.Rollback());
                EXPECT_EQ(GetLastError(), kErrorDiskFull);
            }
        }
        test::Reset();
        auto expected = before;
        expected.erase("d");
        expected["e"] = "d";
        EXPECT_EQ(snapshot(), expected);
    }
    fresh();
    {
        RenameSet set;
        ASSERT_TRUE(run(set));
        // Commit removes what was set aside, Old.A~old and c.bak, so c is gone afterwards.
        EXPECT_TRUE(set.Commit());
    }
    EXPECT_EQ(snapshot(), (Files{{"Old.A", "new a"}, {"b", "new b"}, {"e", "d"}}));
    // ReplaceFiles is one such set: all the moves or none.
    fresh();
    const auto before = snapshot();
    // The fault on the target b breaks the second move, which takes the first move back with it.
    test::FailPath(u"\\b", kErrorAccessDenied);
    EXPECT_FALSE(ReplaceFiles({{u"\\NEW.A", u"\\old.a"}, {u"\\new.b", u"\\b"}}));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    test::Reset();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(ReplaceFiles({{u"\\NEW.A", u"\\old.a"}, {u"\\new.b", u"\\b"}}));
    EXPECT_EQ(snapshot(), (Files{{"Old.A", "new a"}, {"b", "new b"}, {"c", "c"}, {"d", "d"}}));
}

TEST_F(Paths, MemoryMapping) {
    Put("m.bin", "abcdefgh");
    File f;
    FileMapping map;
    ASSERT_TRUE(f.Open(u"\\m.bin", kGenericRead, kShareRead, kOpenExisting));
    // Mapping without write access works on a read-only handle; a writable mapping on it is
    // refused.
    ASSERT_TRUE(map.Map(f, false));
    EXPECT_EQ(map.Size(), 8u);
    EXPECT_EQ(std::memcmp(map.Data(), "abcdefgh", 8), 0);
    EXPECT_FALSE(map.IsWritable());
    FileMapping other;
    EXPECT_FALSE(other.Map(f, true));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    map.Unmap();
    f.Close();

    ASSERT_TRUE(f.Open(u"\\m.bin", kGenericRead | kGenericWrite, kShareNone, kOpenExisting));
    // Mapping 16 bytes of an 8-byte file grows it, and bytes 8 to 14 read as zeros.
    ASSERT_TRUE(map.Map(f, true, 16));  // grows the file
    static_cast<char*>(map.Data())[0] = 'A';
    static_cast<char*>(map.Data())[15] = 'Z';
    ASSERT_TRUE(map.Flush());
    map.Unmap();
    f.Close();
    EXPECT_EQ(Get("m.bin"), std::string("Abcdefgh\0\0\0\0\0\0\0Z", 16));

    ASSERT_TRUE(f.Open(u"\\empty.bin", kGenericRead | kGenericWrite, kShareNone, kCreateNew));
    // An empty file cannot be mapped at its own size: "file invalid".
    EXPECT_FALSE(map.Map(f, false));
    EXPECT_EQ(GetLastError(), kErrorFileInvalid);
    f.Close();

    // Windows of a larger file at offsets that are not page-aligned.
    std::string big(3 * 4096 + 100, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Put("big.bin", big);
    ASSERT_TRUE(f.Open(u"\\big.bin", kGenericRead | kGenericWrite, kShareNone, kOpenExisting));
    for (uint64_t offset : {0ull, 1ull, 4095ull, 4096ull, 8000ull}) {
        // Offsets that are not page multiples still map the requested 100 bytes, and Size reports
        // the length asked for.
        ASSERT_TRUE(map.MapView(f, false, offset, 100)) << offset;
        EXPECT_EQ(std::memcmp(map.Data(), big.data() + offset, 100), 0) << offset;
        EXPECT_EQ(map.Size(), 100u);
    }
    // Byte 1 of a view at 5000 is file byte 5001.
    ASSERT_TRUE(map.MapView(f, true, 5000, 2));
    static_cast<char*>(map.Data())[1] = 'W';
    ASSERT_TRUE(map.Flush());
    map.Unmap();
    f.Close();
    EXPECT_EQ(Get("big.bin")[5001], 'W');
    ASSERT_TRUE(f.Open(u"\\big.bin", kGenericRead, kShareRead, kOpenExisting));
    // big.bin holds 12388 bytes: 11 from 10 before the end runs one byte past and is refused, as
    // is a zero length, while 10 reaches exactly the end.
    EXPECT_FALSE(map.MapView(f, false, big.size() - 10, 11));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(map.MapView(f, false, 0, 0));
    EXPECT_TRUE(map.MapView(f, false, big.size() - 10, 10));
}

// A view read on while another handle cuts its file (a writer removing
// records while a reader walks them): the pages past the new end read as
// zeros instead of faulting the reader, what stays in the file reads as
// before, and a view made after the cut sees the file as it is.
TEST_F(Paths, CuttingAFileUnderAViewDoesNotFaultIt) {
    // 20490 bytes of a repeating alphabet. Row two maps from 4099 and cuts to 100, so every byte
    // of its view lies past the new end; the last row truncates by reopening with kCreateAlways.
    std::string data(5 * 4096 + 10, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    struct Cut {
        const char* what;
        uint64_t offset;  // of the views
        uint64_t end;     // of the file after the cut
    };
    for (const Cut& c : {Cut{"SetEnd", 0, 4097}, Cut{"SetEnd", 4096 + 3, 100}, Cut{"SetEnd", 0, 0},
                         Cut{"CreateAlways", 0, 0}}) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.end));
        Put("cut.bin", data);
        File reader, writer;
        ASSERT_TRUE(reader.Open(u"\\cut.bin", kGenericRead | kGenericWrite,
                                kShareRead | kShareWrite, kOpenExisting));
        FileMapping view, written;
        ASSERT_TRUE(view.MapView(reader, false, c.offset, data.size() - c.offset));
        // A second, writable mapping of the whole file must show the cut the same way as the view.
        ASSERT_TRUE(written.Map(reader, true));
        if (std::string(c.what) == "SetEnd") {
            ASSERT_TRUE(
                writer.Open(u"\\cut.bin", kGenericWrite, kShareRead | kShareWrite, kOpenExisting));
            ASSERT_TRUE(writer.Seek(static_cast<int64_t>(c.end), 0));
            ASSERT_TRUE(writer.SetEnd());
        } else {
            ASSERT_TRUE(
                writer.Open(u"\\cut.bin", kGenericWrite, kShareRead | kShareWrite, kCreateAlways));
        }
        EXPECT_EQ(Get("cut.bin"), data.substr(0, c.end));
        const char* seen = static_cast<const char*>(view.Data());
        const char* all = static_cast<const char*>(written.Data());
        // Each mapped byte below the new end reads as the file held it, and every one past it as
        // zero.
        for (uint64_t at = c.offset; at < data.size(); ++at) {
            const char want = at < c.end ? data[at] : '\0';
            ASSERT_EQ(seen[at - c.offset], want) << at;
            ASSERT_EQ(all[at], want) << at;
        }
        view.Unmap();
        written.Unmap();
        // A new view is possible only when bytes remain beyond the offset; for rows two to four
        // none do.
        if (c.end > c.offset) {
            ASSERT_TRUE(view.MapView(reader, false, c.offset, c.end - c.offset));
            EXPECT_EQ(std::memcmp(view.Data(), data.data() + c.offset, c.end - c.offset), 0);
        }
    }
}

// Writes into a mapped first page reach the file at once, count for the
// injected faults like any write, and stop at the bytes the file holds, also
// after it was cut below them (a store past the end would kill the process).
TEST_F(Paths, HeadPageWrites) {
    Put("h.bin", "0123456789");
    File f;
    ASSERT_TRUE(
        f.Open(u"\\h.bin", kGenericRead | kGenericWrite, kShareRead | kShareWrite, kOpenExisting));
    EXPECT_FALSE(f.MapHead());  // another writer could cut the file under the page
    // Reopening with only reading shared lets the head page be mapped.
    ASSERT_TRUE(f.Open(u"\\h.bin", kGenericRead | kGenericWrite, kShareRead, kOpenExisting));
    ASSERT_TRUE(f.MapHead());
    // Writes inside the held bytes go through the page: 8 bytes at 2 turn "0123456789" into
    // "01abcdefgh".
    ASSERT_TRUE(f.WriteAt(2, "abcdefgh", 8));
    EXPECT_EQ(Get("h.bin"), "01abcdefgh");
    ASSERT_TRUE(f.WriteAt(8, "XYZ", 3));  // past the held bytes: grows the file
    EXPECT_EQ(Get("h.bin"), "01abcdefXYZ");

    test::FailNthWrite(1);
    // A write through the page counts for injected faults like any other; with a budget of 1 only
    // "z" lands at 0.
    EXPECT_FALSE(f.WriteAt(0, "q", 1));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    test::SetWriteBudget(1);
    size_t done = 0;
    EXPECT_FALSE(f.WriteAt(0, "zz", 2, &done));
    EXPECT_EQ(done, 1u);
    test::Reset();
    EXPECT_EQ(Get("h.bin"), "z1abcdefXYZ");

    ASSERT_TRUE(f.Seek(0, kSeekBegin));
    // After the cut to zero bytes, WriteAt still succeeds and the file becomes "new".
    ASSERT_TRUE(f.SetEnd());
    ASSERT_TRUE(f.WriteAt(0, "new", 3));
    f.Close();
    EXPECT_EQ(Get("h.bin"), "new");
}

TEST_F(Paths, FreeSpaceIs64Bit) {
    Put("d/x", "");
    uint64_t avail = 0, total = 0, free = 0;
    // A path ending in a separator names the folder d.
    ASSERT_TRUE(GetDiskFreeSpace(u"\\d\\", &avail, &total, &free));
    struct statvfs vfs;
    ASSERT_EQ(statvfs(root_.c_str(), &vfs), 0);
    // The total must equal the host's block count times its fragment size, computed in 64 bits.
    EXPECT_EQ(total, static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_LE(avail, free);
    // A file that does not exist yet is fine, as only its folder must; a missing folder gives
    // "path not found".
    EXPECT_TRUE(GetDiskFreeSpace(u"\\d\\not-yet.txt", &avail, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpace(u"\\nowhere\\x", &avail, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST_F(Paths, LastErrorIsPerThread) {
    SetLastError(77);
    // A new thread starts with a last error of 0, and its own setting leaves the main thread's 77
    // unchanged.
    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(5);
    }).join();
    EXPECT_EQ(GetLastError(), 77u);
}
