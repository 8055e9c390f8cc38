// The New Shapefile and Field dialogs: what they create, read back with
// ogrinfo, dbfdump and projinfo; what they refuse; and that a failed
// creation leaves no files behind.
#include "map/dialogs/new_shapefile_dlg.h"

#include "crs/coord_sys.h"
#include "map/dialogs/field_dlg.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/list_actions.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "tests/map/map_doubles.h"
#include "tests/platform/win_golden.h"
#include "tests/platform/win_screen_pictures.h"
#include "tests/support/run_command.h"

namespace {

// Builds a DbfFieldInfo from a zero-initialised struct, so the name's UTF-16 units are copied in
// and the rest of the name array stays zero. The callers here pass widths and decimals within
// 0..255, which the uint8_t casts keep unchanged.
DbfFieldInfo Field(const WChar* name, char type, int width, int decimals) {
    DbfFieldInfo f{};
    std::u16string_view n(name);
    std::copy(n.begin(), n.end(), f.name);
    f.type = type;
    f.length = static_cast<uint8_t>(width);
    f.decimals = static_cast<uint8_t>(decimals);
    return f;
}

// Fixture for both dialogs. Every file dialog they open is answered from answers_, and every
// dialog scripted through win::PushModalHook runs inside the dialog call that opens it.
class NewShapefile : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ::mkdir(Host("d").c_str(), 0755);
        // Logs each common dialog's title, then hands out queued paths front-first, one per
        // dialog. The second argument is ignored, so open and save dialogs share the queue.
        win::SetCommonDialogResponder({[this](OPENFILENAME& ofn, bool save) {
                                           fileDialogs_.push_back(ofn.title);
                                           // With the queue empty the responder returns false, so
                                           // the file dialog acts as cancelled, though its title
                                           // is still logged.
                                           if (answers_.empty()) return false;
                                           ofn.file = answers_.front();
                                           answers_.erase(answers_.begin());
                                           (void)save;
                                           return true;
                                       },
                                       nullptr, nullptr});
    }
    // Hooks left unused by a failing test are cleared here, before the base teardown, so they
    // cannot answer a dialog in the next test.
    void TearDown() override {
        win::ClearModalHooks();
        MapTest::TearDown();
    }
    static HWND List(HWND dlg) { return GetDlgItem(dlg, IDC_NEWSHP_FIELDS); }
    static int Rows(HWND dlg) {
        // Counts the field list's rows through LVM_GETITEMCOUNT, which includes rows added by Add
        // and Import.
        return static_cast<int>(SendMessage(List(dlg), LVM_GETITEMCOUNT, 0, 0));
    }
    // Sends the same WM_COMMAND a click would, with the control's handle. SendMessage returns only
    // after the handler, and any modal dialog it opens, has finished.
    static void Press(HWND dlg, int id) {
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
    }
    // OK is a caption button, so its availability is the WS_EX_CAPTIONOKBTN extended-style bit of
    // the dialog, not an enabled child window.
    static bool OkEnabled(HWND dlg) {
        return (static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE)) & WS_EX_CAPTIONOKBTN) != 0;
    }
    // Adds a field through the Field dialog.
    static void AddField(HWND dlg, const WChar* name, int type, const WChar* width,
                         const WChar* decimals) {
        // The hook must be pushed before Press opens the Field dialog. The type index is added to
        // IDC_FIELD_CHARACTER; the tables below show 0 as C, 1 as N, 2 as D and 3 as L. A null
        // width or decimals leaves that box as the dialog filled it.
        win::PushModalHook([=](HWND field) {
            SendMessage(GetDlgItem(field, IDC_FIELD_CHARACTER + type), BM_CLICK, 0, 0);
            SetDlgItemText(field, IDC_FIELD_NAME, name);
            if (width) SetDlgItemText(field, IDC_FIELD_WIDTH, width);
            if (decimals) SetDlgItemText(field, IDC_FIELD_DECIMALS, decimals);
            win::PressCaptionOk(field);
        });
        Press(dlg, IDC_NEWSHP_ADD);
    }
    std::string Run(const std::string& command) {
        // Appending 2>&1 brings the tools' error text into the returned string, so a failed find
        // prints why.
        return testsupport::RunCommand(command + " 2>&1");
    }

    // answers_ is consumed by the responder; fileDialogs_ keeps the title of every file dialog,
    // answered or not.
    std::vector<WString> answers_;
    std::vector<WString> fileDialogs_;
};

TEST_F(NewShapefile, CreatesWhatOgrinfoAndDbfdumpRead) {
    struct Case {
        int typeIndex;
        const char* geometry;
        const char* codePage;
        bool utm;
    };
    // Each case picks a geometry type index, a code page typed into the dialog and whether a UTM
    // coordinate system is passed in.
    const Case cases[] = {{0, "Point", "1252", false},
                          {2, "Polygon", "1255", true},
                          {4, "3D Measured Line String", "0", false},
                          {7, "Measured Line String", "1252", false}};
    // n numbers the outputs new1 to new4, so every case writes its own set of files.
    int n = 0;
    for (const Case& c : cases) {
        const WString path = text::Format(u"\\d\\new%d.shp", ++n);
        answers_ = {path};
        // A null pointer means no coordinate system, and then no .prj file is expected at the end
        // of the case.
        std::unique_ptr<CCoordSys> utm(c.utm ? MakeCoordSys(kUtm33Wkt) : nullptr);
        win::PushModalHook([&](HWND dlg) {
            // OK starts disabled with an empty field list and is checked again after four fields
            // are added.
            EXPECT_FALSE(OkEnabled(dlg));
            win::ComboUserSelect(GetDlgItem(dlg, IDC_NEWSHP_TYPE), c.typeIndex);
            AddField(dlg, u"NAME", 0, u"20", nullptr);
            AddField(dlg, u"AREA", 1, u"12", u"3");
            AddField(dlg, u"SEEN", 2, nullptr, nullptr);
            AddField(dlg, u"DONE", 3, nullptr, nullptr);
            EXPECT_EQ(Rows(dlg), 4);
            EXPECT_TRUE(OkEnabled(dlg));
            SetDlgItemText(dlg, IDC_NEWSHP_CODEPAGE, text::FromUtf8(c.codePage).c_str());
            win::PressCaptionOk(dlg);
        });
        WString created;
        ASSERT_TRUE(RunNewShapefileDialog(nullptr, created, utm.get())) << c.geometry;
        EXPECT_EQ(created, path);
        // Kept without extension so the .dbf, .cpg and .prj companions can be named from it.
        const std::string rel = "d/new" + std::to_string(n);  // host-relative, no extension
        const std::string host = Host(rel + ".shp");
        const std::string base = Host(rel);
        const std::string info = Run("ogrinfo -so -al '" + host + "'");
        EXPECT_NE(info.find(std::string("Geometry: ") + c.geometry), std::string::npos) << info;
        EXPECT_NE(info.find("NAME: String (20.0)"), std::string::npos) << info;
        EXPECT_NE(info.find("AREA: Real (12.3)"), std::string::npos) << info;
        EXPECT_NE(info.find("SEEN: Date"), std::string::npos) << info;
        // The logical field (type 3) is read back by ogrinfo as a one-character string.
        EXPECT_NE(info.find("DONE: String (1.0)"), std::string::npos) << info;
        EXPECT_NE(Run("dbfdump --info '" + base + ".dbf'").find("NAME"), std::string::npos);
        // Reads the one byte at offset 29 of the dbf header, its language driver id. 1252 expects
        // 03, 1255 expects 00, and code page 0 is not checked.
        const std::string ldid = Run("od -An -tx1 -j29 -N1 '" + base + ".dbf'");
        const std::string cp = c.codePage;
        if (cp != "0") EXPECT_EQ(ldid, cp == "1252" ? " 03\n" : " 00\n") << c.codePage;
        // Of these cases only 1255 writes a .cpg, and its text is the number followed by CRLF.
        EXPECT_EQ(HostExists(rel + ".cpg"), cp == "1255");
        if (cp == "1255") EXPECT_EQ(Get(rel + ".cpg"), "1255\r\n");
        EXPECT_EQ(HostExists(rel + ".prj"), c.utm);
        if (c.utm) EXPECT_NE(info.find("UTM zone 33N"), std::string::npos);
    }
    // One save dialog per case, each answered from answers_.
    EXPECT_EQ(fileDialogs_.size(), 4u);
    EXPECT_EQ(fileDialogs_[0], u"Create New ShapeFile Layer");
}

TEST_F(NewShapefile, DuplicateNamesAreRefusedOnAddAndImport) {
    // other.dbf gets the fields Name, COUNT and EXTRA. Name differs from the list's NAME only in
    // case.
    ASSERT_TRUE(ShellIn("d", "dbfcreate other -s Name 10 -n COUNT 5 0 -s EXTRA 4 >/dev/null"));
    win::PushModalHook([&](HWND dlg) {
        AddField(dlg, u"NAME", 0, nullptr, nullptr);
        // The next default name skips a name in use.
        win::PushModalHook([](HWND field) {
            EXPECT_EQ(GetDlgItemTextString(field, IDC_FIELD_NAME), u"FIELD2");
            SetDlgItemText(field, IDC_FIELD_NAME, u"FIELD3");
            win::PressCaptionOk(field);
        });
        Press(dlg, IDC_NEWSHP_ADD);
        // With FIELD3 in the list the default moves on to FIELD4. Hooks run in the order pushed,
        // so this one answers the first opening and the next one the reopened dialog.
        win::PushModalHook([](HWND field) {
            EXPECT_EQ(GetDlgItemTextString(field, IDC_FIELD_NAME), u"FIELD4");
            // Taken means equal ignoring case: "name" matches NAME.
            SetDlgItemText(field, IDC_FIELD_NAME, u"name");  // taken: the dialog comes back
            win::PressCaptionOk(field);
        });
        win::PushModalHook([](HWND field) {
            EXPECT_EQ(GetDlgItemTextString(field, IDC_FIELD_NAME), u"name");
            win::PressCaptionClose(field);
        });
        Press(dlg, IDC_NEWSHP_ADD);
        // NAME and FIELD3. Closing the reopened dialog adds nothing.
        EXPECT_EQ(Rows(dlg), 2);
        answers_ = {u"\\d\\other.dbf"};
        Press(dlg, IDC_NEWSHP_IMPORT);
        // Both refusals, the typed "name" and the imported "Name", appear in the message log in
        // that order.
        EXPECT_EQ(Rows(dlg), 4);  // COUNT and EXTRA; Name refused
        EXPECT_EQ(MessageTexts(),
                  (std::vector<WString>{u"The field 'name' is already in the list.",
                                        u"The field 'Name' is already in the list."}));
        // A table that does not open.
        answers_ = {u"\\d\\missing.dbf"};
        // The failed open only reports an error; the four rows stay.
        Press(dlg, IDC_NEWSHP_IMPORT);
        EXPECT_EQ(MessageTexts().back(), u"Error opening '\\d\\missing.dbf'");
        // Delete follows the selection.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_NEWSHP_DELETE)));
        // Tapping the last row selects it, which is what enables Delete.
        win::ListViewUserTap(List(dlg), 3);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_NEWSHP_DELETE)));
        Press(dlg, IDC_NEWSHP_DELETE);
        EXPECT_EQ(Rows(dlg), 3);
        win::PressCaptionClose(dlg);
    });
    WString path;
    // Closing the dialog returns false and writes no shapefile.
    EXPECT_FALSE(RunNewShapefileDialog(nullptr, path, nullptr));
    EXPECT_FALSE(HostExists("d/FIELD3.shp"));
}

TEST_F(NewShapefile, OverwritingRemovesStaleCompanionsAndAFailedTableLeavesNothing) {
    // Stale companions, plus a .znl, under the name about to be overwritten.
    for (const char* ext : {"shp", "shx", "dbf", "sbn", "sbx", "ain", "aih", "prj", "cpg", "znl"})
        Put(std::string("d/old.") + ext, "x");
    answers_ = {u"\\d\\old.shp"};
    win::PushModalHook([&](HWND dlg) {
        AddField(dlg, u"ID", 1, u"6", nullptr);
        SetDlgItemText(dlg, IDC_NEWSHP_CODEPAGE, u"1252");
        win::PressCaptionOk(dlg);
    });
    WString path;
    ASSERT_TRUE(RunNewShapefileDialog(nullptr, path, nullptr));
    // These companions are removed; .shp, .shx and .dbf are rewritten rather than removed.
    for (const char* ext : {"sbn", "sbx", "ain", "aih", "prj", "cpg"})
        EXPECT_FALSE(HostExists(std::string("d/old.") + ext)) << ext;
    EXPECT_TRUE(HostExists("d/old.znl"));  // the user's own design stays
    EXPECT_NE(Run("ogrinfo -so -al '" + Host("d/old.shp") + "'").find("ID: Integer"),
              std::string::npos);

    // The second field's write fails: a message, no files, the dialog open.
    answers_ = {u"\\d\\half.shp", u"\\d\\half.shp"};
    win::PushModalHook([&](HWND dlg) {
        AddField(dlg, u"A", 0, u"5", nullptr);
        AddField(dlg, u"B", 0, u"5", nullptr);
        SetDlgItemText(dlg, IDC_NEWSHP_CODEPAGE, u"1255");
        // Arms the file-system double so the fourth write fails; Reset at the end disarms it for
        // what follows.
        fs::test::FailNthWrite(4);
        win::PressCaptionOk(dlg);
        // Lets the OK handling and its message box run before the checks.
        win::input::DrainQueue();
        EXPECT_TRUE(win::IsDialogRunning(dlg));
        ASSERT_FALSE(MessageTexts().empty());
        EXPECT_EQ(MessageTexts().back(), u"Error creating shape file '\\d\\half.shp'");
        // No half.* file remains; only the set written by the overwrite above is left.
        EXPECT_EQ(HostList("d"),
                  (std::vector<std::string>{"old.dbf", "old.shp", "old.shx", "old.znl"}));
        EXPECT_EQ(Rows(dlg), 2);
        fs::test::Reset();
        win::PressCaptionClose(dlg);
    });
    EXPECT_FALSE(RunNewShapefileDialog(nullptr, path, nullptr));
}

// A new shapefile that cannot be created over an old one of its name (the
// first write fails) leaves every file of the old set as it was.
TEST_F(NewShapefile, AFailedReplacementKeepsTheOldShapefile) {
    for (const char* ext : {"shp", "shx", "dbf", "sbn", "sbx", "ain", "aih", "prj", "cpg"})
        Put(std::string("d/old.") + ext, std::string("old ") + ext);
    answers_ = {u"\\d\\old.shp"};
    WString path;
    win::PushModalHook([&](HWND dlg) {
        AddField(dlg, u"ID", 1, u"6", nullptr);
        // The very first write of the creation fails.
        fs::test::FailNthWrite(1);
        win::PressCaptionOk(dlg);
        win::input::DrainQueue();
        // Disarmed before the ASSERT below, because a failed ASSERT returns from the hook and
        // would skip a later Reset.
        fs::test::Reset();
        ASSERT_FALSE(MessageTexts().empty());
        EXPECT_EQ(MessageTexts().back(), u"Error creating shape file '\\d\\old.shp'");
        win::PressCaptionClose(dlg);
    });
    EXPECT_FALSE(RunNewShapefileDialog(nullptr, path, nullptr));
    for (const char* ext : {"shp", "shx", "dbf", "sbn", "sbx", "ain", "aih", "prj", "cpg"})
        EXPECT_EQ(Get(std::string("d/old.") + ext), std::string("old ") + ext) << ext;
}

TEST_F(NewShapefile, TheFieldDialogKeepsTypesConsistent) {
    struct Case {
        int type;
        const WChar* width;
        char letter;
        int expectedWidth, decimals;
        bool widthOn, decimalsOn;
    };
    // The width is typed as 30 before the type is picked. D forces 8 and L forces 1, both with the
    // width and decimals boxes disabled and decimals 0. N keeps 30 and the starting 2 decimals; C
    // keeps 30 and drops the decimals.
    const Case cases[] = {{2, u"30", 'D', 8, 0, false, false},
                          {3, u"30", 'L', 1, 0, false, false},
                          {1, u"30", 'N', 30, 2, true, true},
                          {0, u"30", 'C', 30, 0, true, false}};
    for (const Case& c : cases) {
        // Every case starts from F as N(10,2), so any change to width and decimals comes from the
        // type switch.
        DbfFieldInfo field = Field(u"F", 'N', 10, 2);
        win::PushModalHook([&](HWND dlg) {
            SetDlgItemText(dlg, IDC_FIELD_WIDTH, c.width);
            SendMessage(GetDlgItem(dlg, IDC_FIELD_CHARACTER + c.type), BM_CLICK, 0, 0);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, IDC_FIELD_WIDTH)) != 0, c.widthOn);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, IDC_FIELD_DECIMALS)) != 0, c.decimalsOn);
            win::PressCaptionOk(dlg);
        });
        ASSERT_TRUE(RunFieldDialog(nullptr, field));
        EXPECT_EQ(field.type, c.letter);
        EXPECT_EQ(field.length, c.expectedWidth) << c.letter;
        EXPECT_EQ(field.decimals, c.decimals) << c.letter;
    }
    // An empty name disables OK; a width of 300 is refused with the dialog open.
    DbfFieldInfo field = Field(u"F", 'C', 10, 0);
    win::PushModalHook([&](HWND dlg) {
        SetDlgItemText(dlg, IDC_FIELD_NAME, u"");
        EXPECT_FALSE(OkEnabled(dlg));
        SetDlgItemText(dlg, IDC_FIELD_NAME, u"WIDE");
        EXPECT_TRUE(OkEnabled(dlg));
        // 300 is past the 254 limit named in the prompt checked below, so OK is refused and the
        // dialog stays open with the typed value.
        SetDlgItemText(dlg, IDC_FIELD_WIDTH, u"300");
        win::PressCaptionOk(dlg);
        win::input::DrainQueue();
        EXPECT_TRUE(win::IsDialogRunning(dlg));
        EXPECT_EQ(GetDlgItemTextString(dlg, IDC_FIELD_WIDTH), u"300");
        win::PressCaptionClose(dlg);
    });
    // Closing after the refusal makes RunFieldDialog return false.
    EXPECT_FALSE(RunFieldDialog(nullptr, field));
    ASSERT_FALSE(win::MessageBoxLog().empty());
    EXPECT_EQ(win::MessageBoxLog().back().text, u"Please enter an integer between 1 and 254.");
}

// A numeric field's decimals must leave a digit and the point: N(3,3)
// was accepted, and every value typed into it later was refused. The
// dialog stays open with the platform's prompt; N(3,1) is kept.
TEST_F(NewShapefile, TheFieldDialogRefusesDecimalsThatLeaveNoRoom) {
    struct Case {
        const WChar* width;
        const WChar* decimals;
        // The bound shown is 1 for width 3 and 0 for width 1. So 3,3 and 3,2 are refused, while
        // 3,1 and 20,15 are kept.
        const WChar* prompt;  // none: accepted
    } cases[] = {
        {u"3", u"3", u"Please enter an integer between 0 and 1."},
        {u"3", u"2", u"Please enter an integer between 0 and 1."},
        {u"1", u"1", u"Please enter an integer between 0 and 0."},
        {u"3", u"1", nullptr},
        {u"20", u"15", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(WString(c.width) + u"," + c.decimals));
        // Cleared so that back() is this case's prompt, if it has one.
        win::ClearMessageBoxLog();
        DbfFieldInfo field = Field(u"F", 'N', 10, 2);
        // Records whether OK left the dialog open. Closing it then makes RunFieldDialog return
        // false, which ties the two EXPECTs below together.
        bool stayed = false;
        win::PushModalHook([&](HWND dlg) {
            SetDlgItemText(dlg, IDC_FIELD_WIDTH, c.width);
            SetDlgItemText(dlg, IDC_FIELD_DECIMALS, c.decimals);
            win::PressCaptionOk(dlg);
            win::input::DrainQueue();
            stayed = win::IsDialogRunning(dlg);
            if (stayed) win::PressCaptionClose(dlg);
        });
        EXPECT_EQ(RunFieldDialog(nullptr, field), c.prompt == nullptr);
        EXPECT_EQ(stayed, c.prompt != nullptr);
        if (c.prompt) {
            ASSERT_FALSE(win::MessageBoxLog().empty());
            EXPECT_EQ(win::MessageBoxLog().back().text, c.prompt);
        } else {
            // An accepted value is stored unchanged in the field.
            EXPECT_EQ(field.decimals, text::ParseLong(c.decimals));
        }
    }
}

TEST_F(NewShapefile, Pictures) {
    win::PushModalHook([&](HWND dlg) {
        AddField(dlg, u"NAME", 0, u"20", nullptr);
        AddField(dlg, u"AREA", 1, u"12", u"3");
        // The queued work and every pending paint of the dialog and its children are done before
        // the picture is compared.
        win::input::DrainQueue();
        UpdateWindow(dlg);
        for (HWND child : GetChildren(dlg)) UpdateWindow(child);
        golden::Expect("new_shapefile_dialog", dlg);
        // Pushed before Press, because the Add button opens the Field dialog synchronously.
        win::PushModalHook([](HWND field) {
            win::input::DrainQueue();
            UpdateWindow(field);
            for (HWND child : GetChildren(field)) UpdateWindow(child);
            golden::Expect("field_dialog", field);
            win::PressCaptionClose(field);
        });
        Press(dlg, IDC_NEWSHP_ADD);
        win::PressCaptionClose(dlg);
    });
    WString path;
    // The result is ignored; only the two pictures are checked.
    RunNewShapefileDialog(nullptr, path, nullptr);
}

// On a screen of 192 dots per inch the field list's columns grow with
// their titles' font, so no title is cut.
TEST_F(NewShapefile, ColumnTitlesFitOnADenserScreen) {
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 192, 192});
    win::PushModalHook([&](HWND dlg) {
        HWND header = reinterpret_cast<HWND>(SendMessage(List(dlg), LVM_GETHEADER, 0, 0));
        // The list has four columns, and CutTitles must find none whose title is cut.
        ASSERT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 4);
        EXPECT_EQ(screenpics::CutTitles(List(dlg)), std::vector<std::string>{});
        win::PressCaptionClose(dlg);
    });
    WString path;
    RunNewShapefileDialog(nullptr, path, nullptr);
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
}

// At 96 and 192 dots per inch the field list's type pictures are the ones
// drawn for that screen ("293@192" at 192), its rows grow with them, and a
// field's row shows its type's picture.
TEST_F(NewShapefile, FieldTypePicturesAtTheScreensScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // u is the pixel scale, 1 or 2. The screen size is multiplied by it so the same layout
        // fits.
        const int u = dpi / 96;
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        win::SetScreenSize(240 * u, 320 * u);
        win::PushModalHook([&](HWND dlg) {
            AddField(dlg, u"AREA", 1, u"12", u"3");
            HWND list = List(dlg);
            auto images =
                reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            // A reference list built from the bitmap strip for this scale, with magenta as the
            // transparent mask and images the size the list should use.
            HIMAGELIST drawn = ImageList_Create(16 * u, 16 * u, ILC_COLOR | ILC_MASK, 0, 4);
            HBITMAP strip = u == 1 ? LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_FIELD_TYPES))
                                   : LoadBitmap(nullptr, u"293@192");
            ImageList_AddMasked(drawn, strip, RGB(255, 0, 255));
            DeleteObject(strip);
            LVITEM item;
            item.mask = LVIF_IMAGE;
            item.iItem = 0;
            // Reads the picture index of row 0, the AREA field just added.
            SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
            ASSERT_GE(item.iImage, 0);
            const screenpics::Pixels picture = screenpics::OfImage(drawn, item.iImage);
            EXPECT_EQ(screenpics::OfImage(images, item.iImage).px, picture.px);
            // LVM_GETITEMRECT takes the wanted rectangle kind in left, so the rectangle is seeded
            // with LVIR_BOUNDS.
            RECT row{LVIR_BOUNDS, 0, 0, 0};
            SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
            // The row is taller than its picture at either scale.
            EXPECT_GT(row.bottom - row.top, 16 * u);
            win::input::DrainQueue();
            UpdateWindow(list);
            // Checks the painted row shows the same pixels as the reference picture.
            EXPECT_TRUE(screenpics::Shows(list, row, picture));
            ImageList_Destroy(drawn);
            win::PressCaptionClose(dlg);
        });
        WString path;
        RunNewShapefileDialog(nullptr, path, nullptr);
    }
    // Both screen settings are restored after the loop so later tests run at 96 dpi and 240 by
    // 320.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

}  // namespace
