// The table object: which record buffer a value goes to, replacing tables on
// one object, titles, and ownership.
#include "formats/dbf/dbf_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dbf_test_util.h"

namespace {

class DbfTableObject : public DbfRootTest {
protected:
    // Writes a fresh table with `fields` character columns named F0, F1, … each `width` wide, plus
    // one appended record whose field i holds "v<i>", then closes the handle so later opens read
    // it from disk. An ASSERT failure here only leaves Make, so the caller should check for
    // failures itself.
    void Make(const WChar* path, int fields, int width) {
        DbfHandle h = DbfCreate(path, 0);
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < fields; ++i)
            DbfAddField(h, text::Format(u"F%d", i).c_str(), 'C', width, 0);
        // The record is blanked before the texts go in, so every byte of the appended row is set.
        DbfBlankRecord(h);
        for (int i = 0; i < fields; ++i) DbfPutText(h, i, text::Format(u"v%d", i).c_str());
        DbfWriteRecord(h, kDbfAppend);
        DbfClose(h);
    }
};

// CDbfTable writes to the table's own buffer until GetRecordBuffer is first called, and to the
// object's buffer after that; a buffer passed in by the caller overrides both.
TEST_F(DbfTableObject, BufferRule) {
    Make(u"\\b.dbf", 2, 6);
    CDbfTable t;
    ASSERT_TRUE(t.Open(u"\\b.dbf", kDbfReadWrite));
    // Fresh object: the table's own buffer.
    EXPECT_EQ(t.SetFieldText(0, u"table"), 1);
    EXPECT_EQ(WString(DbfGetText(t.Table(), 0)), u"table");
    // After GetRecordBuffer: the object's buffer.
    uint8_t* own = t.GetRecordBuffer();
    ASSERT_NE(own, nullptr);
    // The name "f0" finds field F0, so field names are matched without regard to case.
    EXPECT_EQ(t.SetFieldString(u"f0", u"object"), 1);
    EXPECT_EQ(WString(DbfGetText(t.Table(), 0, nullptr, own)), u"object");
    // The table's own buffer still holds "table", so the write went only into the object's buffer.
    EXPECT_EQ(WString(DbfGetText(t.Table(), 0)), u"table");
    EXPECT_EQ(t.GetFieldString(0), u"object");
    // A caller's buffer always wins.
    uint8_t* mine = DbfAllocRecordBuffer(t.Table());
    DbfBlankRecord(t.Table(), mine);
    EXPECT_EQ(t.SetFieldDouble(1, 2.5, mine), 1);
    EXPECT_EQ(t.GetFieldString(1, mine), u"2.5");
    // Without a buffer argument the read uses the object's buffer, not `mine`; an unknown name
    // gives an empty string.
    EXPECT_EQ(t.GetFieldStringByName(u"F0"), u"object");
    EXPECT_EQ(t.GetFieldStringByName(u"nope"), u"");
    WChar buf[7];
    // Field 0 is 6 wide and holds "object", so 6 characters come back and the seventh WChar holds
    // the terminator.
    EXPECT_EQ(t.GetFieldText(0, buf), 6);
    WString s;
    // `mine` was blanked and field 0 was never set in it, so the text's length is 0.
    EXPECT_EQ(t.GetFieldTextLen(0, s, mine), 0);
    DbfFreeRecordBuffer(mine);
    EXPECT_FALSE(t.IsDeleted());
    // Byte 0 of a dBase record is the deletion flag, so putting '*' there shows that IsDeleted
    // reads the object's buffer.
    own[0] = '*';
    EXPECT_TRUE(t.IsDeleted());
}

TEST_F(DbfTableObject, ReopeningAWiderTableReplacesTheBuffer) {
    Make(u"\\narrow.dbf", 1, 2);
    Make(u"\\wide.dbf", 20, 200);
    CDbfTable t;
    ASSERT_TRUE(t.Open(u"\\narrow.dbf", 0));
    t.GetRecordBuffer();
    // Heap blocks counted while the narrow table and its short buffer are both alive; the reopen
    // must free them.
    const int64_t handles = DbfHeap().LiveBlocks();
    ASSERT_TRUE(t.Open(u"\\wide.dbf", kDbfReadWrite));
    // The old table is closed and the old (short) buffer gone.
    EXPECT_LT(DbfHeap().LiveBlocks(), handles);
    uint8_t* own = t.GetRecordBuffer();
    ASSERT_EQ(DbfReadRecord(t.Table(), 0, own), 1);
    // Field 19 starts at byte 1 + 19 × 200 = 3801, while a narrow record is only 1 + 2 = 3 bytes.
    EXPECT_EQ(t.SetFieldText(19, u"last field"), 1);  // would overrun the old buffer
    EXPECT_EQ(t.GetFieldString(19), u"last field");
    // Field 18 still holds the value that DbfReadRecord put into `own`, so that read filled the
    // object's buffer.
    EXPECT_EQ(t.GetFieldString(18), u"v18");
    t.Close();
    EXPECT_EQ(fs::test::OpenFileCount(), 0u);
}

// The title is the base name without its last extension: the dot in "v1.2" is not an extension,
// '/' also separates, and "a.b.dbf" keeps "a.b".
TEST_F(DbfTableObject, Titles) {
    std::filesystem::create_directories(Host("data/v1.2"));
    struct {
        const WChar* path;
        const WChar* title;
    } cases[] = {
        {u"\\data\\roads.dbf", u"roads"},   {u"\\data\\noext", u"noext"},
        {u"\\data\\v1.2\\roads", u"roads"}, {u"/data/v1.2/trees.dbf", u"trees"},
        {u"\\data\\a.b.dbf", u"a.b"},
    };
    for (const auto& c : cases) {
        CDbfTable t;
        ASSERT_TRUE(t.Create(c.path, 0));
        EXPECT_EQ(t.GetTitle(), c.title);
    }
    EXPECT_EQ(CDbfTable().GetTitle(), u"");
}

TEST_F(DbfTableObject, OwnershipAndInfo) {
    Make(u"\\o.dbf", 3, 4);
    DbfHandle h = DbfOpen(u"\\o.dbf", 0);
    ASSERT_NE(h, nullptr);
    {
        // `false`: the object does not own h, so its destructor leaves the table open.
        CDbfTable view(h, false);
        EXPECT_EQ(view.GetFieldCount(), 3);
        EXPECT_EQ(view.GetRecordCount(), 1);
        DbfFieldInfo info{};
        ASSERT_TRUE(view.GetFieldInfo(2, &info));
        EXPECT_EQ(WString(info.name), u"F2");
        EXPECT_EQ(info.type, 'C');
        EXPECT_EQ(info.length, 4);
        // The '#' marker shows that a failed GetFieldInfo leaves `info` untouched.
        info.type = '#';
        EXPECT_FALSE(view.GetFieldInfo(3, &info));
        EXPECT_EQ(info.type, '#');
        EXPECT_EQ(view.GetFieldName(1), u"F1");
        EXPECT_EQ(view.GetFieldName(3), u"");
        // Not its table: the owner's open stops the delete.
        EXPECT_FALSE(view.DeleteFile());
    }
    // The non-owning object closed without closing the table.
    EXPECT_EQ(DbfReadRecord(h, 0), 1);
    EXPECT_EQ(WString(DbfGetText(h, 1)), u"v1");

    // The owner's DeleteFile closes h first, which is why Table() is null afterwards.
    CDbfTable owner(h, true);
    // CreateLike gives a new file with the same fields, and the caller owns the returned object.
    std::unique_ptr<CDbfTable> like(owner.CreateLike(u"\\like.dbf"));
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->GetFieldCount(), 3);
    EXPECT_TRUE(like->DeleteFile());
    EXPECT_FALSE(fs::Exists(u"\\like.dbf"));
    EXPECT_TRUE(owner.DeleteFile());
    EXPECT_FALSE(fs::Exists(u"\\o.dbf"));
    EXPECT_EQ(owner.Table(), nullptr);
}

TEST_F(DbfTableObject, ErrorText) {
    CDbfTable t;
    EXPECT_FALSE(t.Open(u"\\missing.dbf", 0));
    EXPECT_EQ(t.GetErrorText(), u"#2:Win#2:DBF Error:2 WinError:2(00000002)");
    Make(u"\\e.dbf", 1, 3);
    ASSERT_TRUE(t.Open(u"\\e.dbf", 0));
    EXPECT_EQ(t.GetErrorText(), u"#0:Win#0:");
    // The date's text is cut to the 3-character width of F0, which leaves "202".
    EXPECT_EQ(t.SetFieldDate(u"F0", DbfDateTime{2020, 1, 0, 2, 0, 0, 0, 0}), 1);
    EXPECT_EQ(t.GetFieldString(0), u"202");
    double lo, hi;
    EXPECT_EQ(t.GetMinMax(0, &lo, &hi), 0);
    EXPECT_EQ(t.FindText(0, u"V", 0, 0), 0);
}

}  // namespace
