// Recordsets from scripts: the cursor's states, searches by expression and
// box against answers ogrinfo gave for the same file, field values by type,
// edits read back by other tools, the export against ogr2ogr's, and objects
// kept past the recordset's files.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "data/data_world.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shp_engine.h"
#include "platform/fs/fs.h"
#include "script/data/script_field.h"
#include "script/data/script_fields.h"
#include "script/data/script_recordset.h"
#include "tests/support/run_command.h"

namespace scripttest {
namespace {

class Recordset : public DataWorld {
protected:
    // The find20 fixture under the device root as `name`; its device path.
    WString Find20(const std::string& name = "find20") {
        for (const char* ext : {".shp", ".shx", ".dbf"})
            Fixture(std::string("script/find20") + ext, "data/" + name + ext);
        return u"\\data\\" + text::FromUtf8(name) + u".shp";
    }
    std::string Host(const std::string& rel) { return root_ + "/" + rel; }
};

// The log writes Booleans as True/False; VBScript reports E_INVALIDARG as
// error 5, E_NOTIMPL as 445 (1BD), E_ACCESSDENIED as 70.
TEST_F(Recordset, CursorStates) {
    Find20();
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset")
' The step's error, the flags and the bookmark (with its own error).
Sub S(label)
  Dim e : e = Hex(Err.Number) : Err.Clear
  On Error Resume Next
  Dim b : b = rs.Bookmark
  Log.Write label & " " & e & " " & rs.BOF & " " & rs.EOF & " " & b & " " & Hex(Err.Number)
  Err.Clear
End Sub
On Error Resume Next
n = rs.RecordCount : S "before"
rs.Open "\data\find20.shp" : S "open"
Log.Write rs.RecordCount
rs.MoveLast : S "last"
rs.MoveNext : S "next"
rs.MoveNext : S "again"
rs.MoveFirst : S "first"
rs.MovePrevious : S "prev"
rs.MovePrevious : S "prev2"
rs.MoveNext : Log.Write rs.Fields("NAME").Value : S "next"
rs.MoveFirst : S "first"
rs.Bookmark = 0 : S "bm0"
rs.Bookmark = 7 : S "bm7"
rs.Move 2 : S "move2"
rs.Move -3, 5 : S "move-3from5"
rs.Move 30 : S "move30"
rs.Move 1 : S "move1"
rs.Bookmark = 21 : S "bm21"
rs.MoveFirst : rs.Open "\data\find20.shp" : S "reopen"
rs.Close : S "close"
rs.MoveFirst : S "closed"
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "before 80004005 True True  80004005",
                       "open 0 True True  80004005",
                       "20",
                       "last 0 False False 20 0",
                       "next 0 False True  80004005",
                       "again 80004005 False True  80004005",
                       "first 0 False False 1 0",
                       "prev 0 True False  80004005",
                       "prev2 80004005 True False  80004005",
                       "Alpha",
                       "next 0 True False  80004005",
                       "first 0 False False 1 0",
                       "bm0 5 False False 1 0",
                       "bm7 0 False False 7 0",
                       "move2 0 False False 9 0",
                       "move-3from5 0 False False 2 0",
                       "move30 0 False True  80004005",
                       "move1 80004005 False True  80004005",
                       "bm21 80004005 False True  80004005",
                       "reopen 0 True True  80004005",
                       "close 0 True True  80004005",
                       "closed 80004005 True True  80004005",
                   }));
}

// Every hit of a search, walked with FromBookmark, as bookmarks. The answers
// are ogrinfo's for the same file (-where, -spat; feature ids + 1), the
// expressions translated by hand.
struct FindCase {
    const char16_t* expression;  // VBScript text of a string literal
    const char16_t* envelope;    // "Nothing" or a rectangle variable
    const char* hits;
};

TEST_F(Recordset, FindAgainstOgrinfoAnswers) {
    Find20();
    Find20("indexed");
    const FindCase cases[] = {
        {u"\"[NAME] = \"\"[Bravo]\"\"\"", u"Nothing", "2"},
        // Brackets inside quoted text stay text.
        {u"\"InStr([NAME], \"\"[\"\") > 0\"", u"Nothing", "2 6"},
        {u"\"[N] = 5\"", u"Nothing", "1 5 10 15"},
        {u"\"[N] = 5 ' a comment\"", u"Nothing", "1 5 10 15"},
        {u"\"[N] = \"\"5\"\"\"", u"Nothing", "1 5 10 15"},
        // A value alone qualifies when it is true: non-zero numbers.
        {u"\"[N]\"", u"Nothing", "1 2 4 5 7 8 9 10 11 13 14 15 16 17 19 20"},
        {u"\"[R]\"", u"Nothing", "1 3 5 6 7 8 10 12 13 15 16 17 19 20"},
        {u"\"[POP] > 5000 And [NAME] <> \"\"\"\"\"", u"Nothing", "1 3 5 7 11 13 15 17 18 20"},
        {u"\"IsNull([D])\"", u"Nothing", "2 5 8 11 14 17"},
        {u"\"[D] < #2016-01-01#\"", u"Nothing", "15 16 18 19 20"},
        {u"\"\"", u"Nothing", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
        {u"\"\"", u"box", "1 2 6 7 11 12"},
        {u"\"\"", u"reversed", "1 2 6 7 11 12"},
        {u"\"[N] = 5\"", u"box", "1"},
        // Blank numbers read 0 (ogrinfo, which takes them as null, says 7).
        {u"\"[N] < 4\"", u"box", "6 7 12"},
    };
    std::u16string script =
        uR"VB(
Set box = App.CreateAppObject("rectangle")
box.Left = 0 : box.Bottom = 0 : box.Right = 12 : box.Top = 2.5
Set reversed = App.CreateAppObject("rectangle")
reversed.Left = 12 : reversed.Bottom = 2.5 : reversed.Right = 0 : reversed.Top = 0
Function All(rs, expression, envelope)
  Dim b, s : b = rs.Find(expression, envelope)
  Do While b > 0
    s = s & " " & b
    b = rs.Find(expression, envelope, b)
  Loop
  All = Mid(s, 2)
End Function
Set plain = App.CreateAppObject("recordset") : plain.Open "\data\find20.shp"
Set idx = App.CreateAppObject("recordset") : idx.Open "\data\indexed.shp", 2
Log.Write idx.BuildSpatialIndex
idx.Open "\data\indexed.shp"
)VB";
    for (const FindCase& c : cases) {
        script += u"Log.Write All(plain, " + std::u16string(c.expression) + u", " + c.envelope +
                  u") & \"|\" & All(idx, " + c.expression + u", " + c.envelope + u")\n";
    }
    auto log = Run(script);
    ASSERT_EQ(log.size(), std::size(cases) + 1);
    EXPECT_EQ(log[0], "-1");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(log[i + 1], std::string(cases[i].hits) + "|" + cases[i].hits)
            << text::ToUtf8(cases[i].expression);
}

TEST_F(Recordset, FindStartsAfterTheBookmarkStopsAtTheFirstErrorAndRequeries) {
    Find20();
    Find20("indexed");
    Put("data/empty.dbf", "");
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\indexed.shp", 2
rs.BuildSpatialIndex : rs.Open "\data\indexed.shp"
Set box = App.CreateAppObject("rectangle") : box.Right = 12 : box.Top = 2.5
Set east = App.CreateAppObject("rectangle") : east.Left = 10 : east.Right = 20 : east.Top = 5
Log.Write rs.Find("[N] = 5", Nothing, 5)
' The same expression over the files opened again reads those.
rs.Open "\data\indexed.shp" : Log.Write rs.Find("[N] = 5") & " " & rs.Find("[N] = 5", Nothing, 5)
rs.MoveLast : rs.MoveNext
Log.Write rs.EOF & " " & rs.Find("") & " " & rs.EOF & " " & rs.BOF & " " & rs.Bookmark
' A continuing call with another box searches that box.
b = rs.Find("", box) : Log.Write b & " " & rs.Find("", east, b)
' The first error ends the search and reaches the caller; no box is shown.
On Error Resume Next
b = -1 : b = rs.Find("[NAME] / 2 > 1") : Log.Write Err.Number & " " & b : Err.Clear
b = -1 : b = rs.Find("[NAME] / 2 > 1") : Log.Write Err.Number & " " & b : Err.Clear
b = -1 : b = rs.Find("[NOSUCH] = 1") : Log.Write Err.Number & " " & b : Err.Clear
b = rs.Find("", 5) : Log.Write Hex(Err.Number) : Err.Clear
Set t = App.CreateAppObject("recordset")
t.Create "\data\none.dbf" : t.Fields.Append "A", 129, 5
Log.Write t.Find("[A] = 1") & " " & Hex(Err.Number)
b = t.Find("", box) : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"10", "1 10", "True 1 False False 1", "1 10", "13 -1",
                                             "13 -1", "91 -1", "D", "0 0", "80004005"}));
}

// Comparisons of fields with literals and with fields of their kind, under
// And, Or and Not, are read from the record's bytes; each search here gives
// the same hits as the same expression with "And True" added, which the
// script engine evaluates record by record. Text compares as binary, also
// beyond ASCII; numbers without decimals compare as their whole part.
TEST_F(Recordset, PlannedSearchesAnswerAsTheEngine) {
    Find20();
    const struct {
        const char16_t* expression;  // VBScript text of a string literal
        const char* hits;
    } cases[] = {
        {u"\"[POP] > 5000 And [NAME] <> \"\"\"\"\"", "1 3 5 7 11 13 15 17 18 20"},
        {u"\"[R] > 2\"", "3 8 12 17 20"},
        {u"\"Not ([N] < 5 Or [N] > 10)\"", "1 4 5 10 11 15 16 17"},
        {u"\"[n] = 5 aNd NOT [pop] < 6000\"", "1 5 15"},
        {u"\"[NAME] < \"\"Echo\"\"\"", "1 3 4 9"},
        {u"\"[NAME] >= \"\"a\"\"\"", ""},
        {u"\"[NAME] = \"\"Fox [trot]\"\"\"", "6"},
        {u"\"\"\"Kilo\"\" <= [NAME] And [NAME] <= \"\"Mike\"\"\"", "12 13 14"},
        {u"\"-1 = [R] Or [R] = - 1.0\"", "7"},
        {u"\"1.5e1 < [N]\"", "8"},
        {u"\"[POP] < [N]\"", "14 16 19"},
        {u"\"([N]>=14)or([POP]<=1)\"", "6 8 12 14 16"},
    };
    std::u16string script =
        uR"VB(
Function All(rs, expression)
  Dim b, s : b = rs.Find(expression)
  Do While b > 0
    s = s & " " & b
    b = rs.Find(expression, Nothing, b)
  Loop
  All = Mid(s, 2)
End Function
Function Both(rs, expression)
  Both = All(rs, expression) & "|" & All(rs, expression & " And True")
End Function
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\find20.shp"
)VB";
    for (const auto& c : cases)
        script += u"Log.Write Both(rs, " + std::u16string(c.expression) + u")\n";
    // Text beyond ASCII, in a table of its own.
    script +=
        uR"VB(
Set t = App.CreateAppObject("recordset") : t.Create "\data\words.dbf"
t.Fields.Append "W", 129, 12
For Each w In Array("Zebra", ChrW(196) & "rger", "abc", "", "Z" & ChrW(233) & "ro")
  t.AddNew : t.Fields("W").Value = w : t.Update
Next
Log.Write Both(t, "[W] > ""Z""")
Log.Write Both(t, "[W] = """ & ChrW(196) & "rger""")
Log.Write Both(t, "[W] < ""Zf""")
)VB";
    auto log = Run(script);
    ASSERT_EQ(log.size(), std::size(cases) + 3);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(log[i], std::string(cases[i].hits) + "|" + cases[i].hits)
            << text::ToUtf8(cases[i].expression);
    EXPECT_EQ(log[std::size(cases)], "1 2 3 5|1 2 3 5");
    EXPECT_EQ(log[std::size(cases) + 1], "2|2");
    EXPECT_EQ(log[std::size(cases) + 2], "1 4|1 4");
}

// Members called without arguments answer as through Invoke: a method
// that answers nothing gives Empty, a property its value, a failure its
// error; a site that meets objects of another type calls theirs.
TEST_F(Recordset, MembersWithoutArgumentsAnswerAsThroughInvoke) {
    Find20();
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\find20.shp"
v = rs.MoveFirst : Log.Write TypeName(v) & " " & TypeName(rs.EOF) & " " & rs.RecordCount
Set box = App.CreateAppObject("rectangle") : box.Right = 3
On Error Resume Next
For Each o In Array(rs, box, rs) : t = "" : t = TypeName(o.Fields) : Log.Write t & " " & Err.Number : Err.Clear : Next
rs.Close : n = -1 : n = rs.RecordCount : Log.Write Hex(Err.Number) & " " & n : Err.Clear
rs.MoveNext : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"Empty Boolean 20", "Fields 0", " 438", "Fields 0",
                                             "80004005 -1", "80004005"}));
}

TEST_F(Recordset, FieldValuesByType) {
    {
        std::filesystem::create_directories(Host("data"));
        DbfHandle t = DbfCreate(u"\\data\\types.dbf", kDbfReadWrite);
        ASSERT_NE(t, nullptr);
        const struct {
            const char* name;
            char type;
            int length, decimals;
        } fields[] = {{"T", 'C', 10, 0}, {"I", 'N', 9, 0}, {"BIG", 'N', 18, 0}, {"DEC", 'N', 10, 2},
                      {"D", 'D', 8, 0},  {"L", 'L', 1, 0}, {"FL", 'F', 10, 3},  {"S4", 'N', 4, 0}};
        for (const auto& f : fields)
            ASSERT_GE(DbfAddField(t, f.name, f.type, f.length, f.decimals), 0);
        DbfClose(t);
    }
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\types.dbf", 2
Set f = rs.Fields
s = ""
For Each fld In f
  s = s & fld.Name & ":" & fld.Type & ":" & fld.DefinedSize & ":" & fld.NumericScale & ":" & fld.Precision & " "
Next
Log.Write s
For i = 1 To 4 : rs.AddNew : f("L") = True : f("S4") = i : Next
rs.MoveFirst
f("T") = "ab  " : f("I") = -7.9 : f("BIG") = 9999999999 : f("DEC") = 3.14159 : f("D") = #2024-02-29#
rs.Update
s = ""
For Each fld In f
  If fld.Name <> "FL" Then s = s & VarType(fld.Value) & "=" & fld.Value & " "
Next
Log.Write s
rs.MoveNext : Log.Write VarType(f("D").Value) & " " & f("D").IsNull & " " & f("T").IsNull
On Error Resume Next
v = f("FL").Value : Log.Write Hex(Err.Number) : Err.Clear
f("S4") = 123456 : Log.Write Err.Number & " " & f("S4").Value : Err.Clear
f("I") = "many" : Log.Write Err.Number & " " & f("I").Value : Err.Clear
f.Append "X", 5 : Log.Write Hex(Err.Number) : Err.Clear
Set t = App.CreateAppObject("recordset") : t.Create "\data\new.dbf"
t.Fields.Append "X", 3 : Log.Write Hex(Err.Number) : Err.Clear
t.Fields.Append "X", 20 : missing = t.Fields("C") Is Nothing
t.Fields.Append "C", 130, 12 : t.Fields.Append "W", 133
Log.Write Hex(Err.Number) & " " & t.Fields.Count & " " & t.Fields("C").DefinedSize & " " & _
  t.Fields(3).Type & " " & missing
rs.Close
rs.Open "\data\types.dbf"
v = f("T").Value : Log.Write Hex(Err.Number) : Err.Clear
Set f = rs.Fields : rs.MoveFirst
f("T") = "x" : Log.Write Err.Number & " " & f("T").Value : Err.Clear
Log.Write rs.Supports(&H200) & " " & rs.Supports(&H2000) & " " & rs.Supports(&H1000400) & " " & rs.Supports(&H1008000)
)VB");
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[0],
              "T:129:10:0:0 I:5:9:0:9 BIG:5:18:0:18 DEC:5:10:2:10 D:7:8:0:0 L:11:1:0:0 "
              "FL:10:10:3:10 S4:5:4:0:4 ");
    EXPECT_EQ(log[1], "8=ab 3=-8 5=9999999999 5=3.14 7=2/29/2024 11=True 3=1 ");
    EXPECT_EQ(log[2], "1 True True");
    EXPECT_EQ(log[3], "80004005");
    EXPECT_EQ(log[4], "5 2");
    EXPECT_EQ(log[5], "13 0");
    EXPECT_EQ(log[6], "80004005");
    EXPECT_EQ(log[7], "80004005");
    EXPECT_EQ(log[8], "0 3 12 7 True");
    // A Fields kept past Close fails; a read-only recordset refuses writes.
    EXPECT_EQ(log[9], "80004005");
    EXPECT_EQ(log[10], "70 ab");
    EXPECT_EQ(log[11], "True True False False");

    // Logical values other programs write: T, y, F and ? (unknown).
    std::string bytes = ReadHostFile(Host("data/types.dbf"));
    const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const size_t length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    const size_t lAt = 1 + 10 + 9 + 18 + 10 + 8;
    const char marks[] = {'T', 'y', 'F', '?'};
    for (size_t r = 0; r < 4; ++r) bytes[header + r * length + lAt] = marks[r];
    Put("data/types.dbf", bytes);
    log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\types.dbf"
rs.MoveFirst : s = ""
Do Until rs.EOF : s = s & rs.Fields("L").Value & " " : rs.MoveNext : Loop
Log.Write s
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"True True False False "}));
    // Another reader sees what the script wrote; the refused value left no stars.
    const std::string info =
        testsupport::RunCommand("ogrinfo -al -q '" + Host("data/types.dbf") + "' 2>&1");
    for (const char* line :
         {"T (String) = ab\n", "I (Integer) = -8\n", "BIG (Integer64) = 9999999999\n",
          "DEC (Real) = 3.14\n", "D (Date) = 2024/02/29\n", "S4 (Integer) = 2\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_EQ(ReadHostFile(Host("data/types.dbf")).find('*'), std::string::npos);
}

// Dates written to a dBASE date field near midnight around 1899-12-30 keep
// the day the script's own parts give them; another reader sees the same.
TEST_F(Recordset, DateFieldsAroundTheEpochAtMidnight) {
    {
        std::filesystem::create_directories(Host("data"));
        DbfHandle t = DbfCreate(u"\\data\\days.dbf", kDbfReadWrite);
        ASSERT_NE(t, nullptr);
        ASSERT_GE(DbfAddField(t, "D", 'D', 8, 0), 0);
        DbfClose(t);
    }
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\days.dbf", 2
Set f = rs.Fields
For Each v In Array(-0.9999999, -1.9999999, -0.99999, -1.0000001, 0.9999999, -1.5)
  d = CDate(v) : rs.AddNew : f("D") = d : rs.Update
  Log.Write Year(d) & "-" & Month(d) & "-" & Day(d)
Next
rs.MoveFirst : s = ""
Do Until rs.EOF
  d = f("D").Value : s = s & Year(d) & "-" & Month(d) & "-" & Day(d) & " " : rs.MoveNext
Loop
Log.Write s
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"1899-12-31", "1899-12-30", "1899-12-30", "1899-12-29",
                                             "1899-12-31", "1899-12-29",
                                             "1899-12-31 1899-12-30 1899-12-30 1899-12-29 "
                                             "1899-12-31 1899-12-29 "}));
    const std::string info =
        testsupport::RunCommand("ogrinfo -al -q '" + Host("data/days.dbf") + "' 2>&1");
    size_t at = 0;
    for (const char* day :
         {"1899/12/31", "1899/12/30", "1899/12/30", "1899/12/29", "1899/12/31", "1899/12/29"}) {
        at = info.find(std::string("D (Date) = ") + day + "\n", at);
        ASSERT_NE(at, std::string::npos) << day << info;
        ++at;
    }
}

// A PointZ shapefile made, filled and edited by a script, read by shpdump
// and ogrinfo.
TEST_F(Recordset, EditsReadBackByOtherTools) {
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Fixture(std::string("script/lines") + ext, std::string("data/lines") + ext);
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset")
rs.Create "\data\made.shp", 11
Set f = rs.Fields
f.Append "NAME", 129, 20 : f.Append "VAL", 5, 10, 2 : f.Append "BIG", 5, 18
f.Append "SEEN", 7 : f.Append "OK", 11
Set pt = App.CreateAppObject("point")
For i = 1 To 3
  rs.AddNew
  pt.x = 10 * i : pt.y = -i : pt.Z = i / 2 : pt.Measure = 100 + i
  Set f.Shape = pt
  f("NAME") = "site " & i : f("VAL") = i * 1.25 : f("BIG") = 9999999999
  f("SEEN") = DateSerial(2024, 3, i) : f("OK") = (i <> 2)
  ' The first is written by Update, the others by the next move.
  If i = 1 Then rs.Update
Next
rs.MoveFirst
rs.MoveNext
rs.Delete
Log.Write rs.IsDeleted & " " & rs.Bookmark & " " & (f.Shape Is Nothing)
rs.MoveNext
Log.Write rs.Bookmark & " " & f("NAME") & " " & f.Shape.x & " " & rs.RecordCount
On Error Resume Next
Set f.Shape = Nothing : Log.Write Err.Number : Err.Clear
Set f.Shape = App.CreateAppObject("rectangle") : Log.Write Err.Number : Err.Clear
rs.Close
Set l = App.CreateAppObject("recordset") : l.Open "\data\lines.shp", 2
l.AddNew : Log.Write Hex(Err.Number) : Err.Clear
Set l.Fields.Shape = pt : Log.Write Hex(Err.Number) : Err.Clear
)VB");
    EXPECT_EQ(log,
              (std::vector<std::string>{"True 2 True", "3 site 3 30 3", "5", "430", "1BD", "1BD"}));

    const std::string shp = Host("data/made.shp");
    const std::string dump = testsupport::RunCommand("shpdump -validate '" + shp + "' 2>&1");
    // shpdump stops at a deleted record (its index entry has no length), so
    // it reads the first; ogrinfo reads them all.
    EXPECT_NE(dump.find("Shapefile Type: PointZ   # of Shapes: 3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(10,-1, 0.5, 101)"), std::string::npos) << dump;
    // The header box holds the written points, not the placeholders of AddNew.
    EXPECT_NE(dump.find("File Bounds: (10,-3,0.5,101)\n         to  (30,-1,1.5,103)"),
              std::string::npos)
        << dump;
    const std::string info = testsupport::RunCommand("ogrinfo -al -q '" + shp + "' 2>&1");
    for (const char* line :
         {"NAME (String) = site 1\n", "VAL (Real) = 1.25\n", "BIG (Integer64) = 9999999999\n",
          "SEEN (Date) = 2024/03/01\n", "OK (String) = T\n", "NAME (String) = site 3\n",
          "VAL (Real) = 3.75\n", "SEEN (Date) = 2024/03/03\n", "POINT ZM (30 -3 1.5 103)"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    // Deleted rows are not listed by ogrinfo.
    EXPECT_EQ(info.find("site 2"), std::string::npos) << info;
}

// Ends the process at once, as a kill does, from inside a script.
class TKill : public CScriptObject<TKill> {
public:
    static const InterfaceDesc& Desc() {
        static const InterfaceDesc d =
            InterfaceBuilder<TKill>(u"ITestKill", MakeProgramGuid(0x7F000111))
                .Method(u"Now", 0x20001, &TKill::Now)
                .Build();
        return d;
    }
    static const CoclassDesc& Class() {
        static const CoclassDesc c{MakeProgramGuid(0x7F000112), u"TestKill", &Desc(), nullptr};
        return c;
    }
    HRESULT Now() {
        raise(SIGKILL);
        return S_OK;
    }
};

// What other readers find in a point shapefile: ogrinfo's feature count and
// extent line, shpdump's count and dbfdump's rows.
struct Readers {
    std::string ogrCount, ogrExtent, shpCount, rows;
};
Readers ReadWithTools(const std::string& shp) {
    Readers r;
    const std::string info = testsupport::RunCommand("ogrinfo -so -al '" + shp + "' 2>&1");
    for (const char* key : {"Feature Count: ", "Extent: "}) {
        const size_t at = info.find(key);
        std::string& out = key[0] == 'F' ? r.ogrCount : r.ogrExtent;
        if (at != std::string::npos) out = info.substr(at, info.find('\n', at) - at);
    }
    const std::string dump = testsupport::RunCommand("shpdump '" + shp + "' 2>&1");
    const size_t at = dump.find("# of Shapes: ");
    if (at != std::string::npos) r.shpCount = dump.substr(at, dump.find('\n', at) - at);
    std::string dbf = shp;
    dbf.replace(dbf.size() - 3, 3, "dbf");
    r.rows = testsupport::RunCommand("dbfdump '" + dbf + "' 2>&1");
    return r;
}

// A record a script adds reaches the files with Update alone: a script that
// ends or fails between AddNew and Update leaves them as they were, and the
// host, which still holds the recordset, finds the record taken back when
// it runs again. Read back by ogrinfo, shpdump and dbfdump.
TEST_F(Recordset, ARecordNoUpdateCompletedIsTakenBack) {
    struct Case {
        const char* what;
        const char16_t* language;
        std::u16string end;  // after the second AddNew
        std::u16string later;
        const char* seenLater;
    };
    const std::u16string vb =
        uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\pts.shp", 2
Set pt = App.CreateAppObject("point") : pt.x = 5 : pt.y = 6
rs.AddNew : Set rs.Fields.Shape = pt : rs.Fields("NAME") = "second" : rs.Update
rs.AddNew : pt.x = 9 : Set rs.Fields.Shape = pt : rs.Fields("NAME") = "never"
Log.Write rs.RecordCount & " " & rs.Bookmark
)VB";
    const std::u16string js =
        uR"JS(
var rs = App.CreateAppObject("recordset"); rs.Open("\\data\\pts.shp", 2);
var pt = App.CreateAppObject("point"); pt.x = 5; pt.y = 6;
rs.AddNew(); rs.Fields.Shape = pt; rs.Fields("NAME").Value = "second"; rs.Update();
rs.AddNew(); pt.x = 9; rs.Fields.Shape = pt; rs.Fields("NAME").Value = "never";
Log.Write(rs.RecordCount + " " + rs.Bookmark);
)JS";
    const std::u16string vbLater =
        u"Log.Write rs.RecordCount & \" \" & rs.EOF\n"
        u"rs.MoveLast : Log.Write rs.Fields(\"NAME\")";
    const std::u16string jsLater =
        u"Log.Write(rs.RecordCount + \" \" + rs.EOF);\n"
        u"rs.MoveLast(); Log.Write(rs.Fields(\"NAME\").Value);";
    const Case cases[] = {
        {"VBScript fails", u"VBScript", vb + u"x = 1 / 0\nrs.Update", vbLater, "2 True"},
        {"VBScript ends", u"VBScript", vb, vbLater, "2 True"},
        {"JScript fails", u"JScript", js + u"noSuchFunction(); rs.Update();", jsLater, "2 true"},
        {"JScript ends", u"JScript", js, jsLater, "2 true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Host("data"));
        std::filesystem::create_directories(Host("data"));
        win::ClearMessageBoxLog();
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Create "\data\pts.shp", 1
rs.Fields.Append "NAME", 129, 12
Set pt = App.CreateAppObject("point") : pt.x = 3 : pt.y = 4
rs.AddNew : Set rs.Fields.Shape = pt : rs.Fields("NAME") = "first" : rs.Update
rs.Close
)VB");
        Log().clear();
        CScriptHost& host = DataWorld::Host(c.language);
        host.ExecuteString(c.end.c_str());
        host.SetScriptState(ScriptState::Started);
        // The record had its number and place while the script ran.
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(Log()[0], "3 3");
        EXPECT_EQ(Boxes().size(), std::string(c.what).find("fails") != std::string::npos ? 1u : 0u);

        const Readers after = ReadWithTools(Host("data/pts.shp"));
        EXPECT_EQ(after.ogrCount, "Feature Count: 2");
        EXPECT_EQ(after.ogrExtent, "Extent: (3.000000, 4.000000) - (5.000000, 6.000000)");
        EXPECT_EQ(after.shpCount, "# of Shapes: 2");
        EXPECT_EQ(after.rows, "NAME         \nfirst        \nsecond       \n");

        // The same recordset in the next run: the record is gone, the cursor
        // past the end, and nothing of it is written by a later move.
        Log().clear();
        host.ExecuteString(c.later.c_str());
        EXPECT_EQ(Log(), (std::vector<std::string>{c.seenLater, "second"}));
        host.StopEngine();
        const Readers last = ReadWithTools(Host("data/pts.shp"));
        EXPECT_EQ(last.ogrCount, after.ogrCount);
        EXPECT_EQ(last.rows, after.rows);
    }
}

// Killed between AddNew and Update, again and again (each time after a few
// records were completed): the files hold exactly the records Update wrote,
// as ogrinfo counts them, and no point of a record that was never completed
// widens their extent.
TEST_F(Recordset, KilledBetweenAddNewAndUpdateLeavesOnlyUpdatedRecords) {
    std::filesystem::create_directories(Host("data"));
    Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Create "\data\k.shp", 1
rs.Fields.Append "NAME", 129, 12
rs.Close
)VB");
    AddItem(u"Kill", new TKill);
    constexpr int kKills = 60;
    int written = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // 0 to 2 completed records, then one begun: with nothing set, a
        // shape, or a shape and a value.
        const int complete = kill % 3;
        const int edits = (kill / 3) % 3;
        std::u16string script =
            u"Set rs = App.CreateAppObject(\"recordset\") : rs.Open \"\\data\\k.shp\", 2\n"
            u"Set pt = App.CreateAppObject(\"point\")\n"
            u"For i = 1 To " +
            text::FromUtf8(std::to_string(complete)) +
            u"\n  rs.AddNew : pt.x = rs.Bookmark - 1 : pt.y = 1 : Set rs.Fields.Shape = pt\n"
            u"  rs.Fields(\"NAME\") = \"done\" : rs.Update\nNext\n"
            u"rs.AddNew : pt.x = 1000 : pt.y = 1000\n";
        if (edits >= 1) script += u"Set rs.Fields.Shape = pt\n";
        if (edits >= 2) script += u"rs.Fields(\"NAME\") = \"begun\"\n";
        script += u"Kill.Now\nrs.Update\n";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CScriptHost& host = DataWorld::Host();
            host.ExecuteString(script.c_str());
            host.SetScriptState(ScriptState::Started);
            _exit(3);  // never reached: the script kills the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        written += complete;
        // Our reader, after the next open settled whatever there was.
        ShpHandle h = ShpOpen(u"\\data\\k.shp", kShpReadWrite);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ShpGetRecordCount(h), written);
        EXPECT_EQ(DbfGetRecordCount(ShpGetTable(h)), written);
        ASSERT_TRUE(ShpClose(h));
        if (kill % 10 != 9) continue;
        const Readers r = ReadWithTools(Host("data/k.shp"));
        EXPECT_EQ(r.ogrCount, "Feature Count: " + std::to_string(written));
        EXPECT_EQ(r.ogrExtent, "Extent: (0.000000, 1.000000) - (" + std::to_string(written - 1) +
                                   ".000000, 1.000000)");
        EXPECT_EQ(r.rows.find("begun"), std::string::npos);
    }
}

TEST_F(Recordset, AFailedImplicitUpdateFailsTheMoveAndChangesNothing) {
    Find20();
    const std::string before = ReadHostFile(Host("data/find20.dbf"));
    ComPtr<IDispatch> made;
    ASSERT_EQ(CreateDataScriptObject(u"recordset", nullptr, made.Receive()), S_OK);
    auto* rs = static_cast<CScriptRecordset*>(made.Get());
    ComVariant path(u"\\data\\find20.shp");
    ASSERT_EQ(rs->Open(path.bstrVal, 2), S_OK);
    ASSERT_EQ(rs->MoveFirst(), S_OK);
    ComPtr<IDispatch> fields;
    ASSERT_EQ(rs->get_Fields(fields.Receive()), S_OK);
    ComPtr<IDispatch> name;
    ASSERT_EQ(static_cast<CScriptFields*>(fields.Get())->Item(ComVariant(u"NAME"), name.Receive()),
              S_OK);
    ASSERT_EQ(static_cast<CScriptField*>(name.Get())->put_Value(ComVariant(u"Changed")), S_OK);
    fs::test::FailNthWrite(1);
    EXPECT_EQ(rs->MoveNext(), E_FAIL);
    fs::test::Reset();
    int32_t bookmark = 0;
    EXPECT_EQ(rs->get_Bookmark(&bookmark), S_OK);
    EXPECT_EQ(bookmark, 1);
    EXPECT_EQ(ReadHostFile(Host("data/find20.dbf")), before);
    // The edit is still pending and is written once writing works.
    EXPECT_EQ(rs->MoveNext(), S_OK);
    EXPECT_NE(ReadHostFile(Host("data/find20.dbf")).find("Changed"), std::string::npos);
}

std::vector<std::vector<std::string>> TabRows(const std::string& textUtf8) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(textUtf8);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string c;
        while (std::getline(s, c, '\t')) cells.push_back(c);
        if (!line.empty() && line.back() == '\t') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// A cell as both tools mean it: ogr2ogr quotes integers and writes dates as
// YYYY/MM/DD; the table's own text pads numbers, writes dates as YYYYMMDD,
// zeros for no date and stars for no number.
std::string Plain(std::string c) {
    c.erase(0, c.find_first_not_of(' '));
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    if (c == "00000000" || c.find_first_not_of('*') == std::string::npos) c.clear();
    c.erase(std::remove(c.begin(), c.end(), '/'), c.end());
    return c;
}

// The export against ogr2ogr's tab-separated text of the same table; a
// deleted row is exported too, and a table without rows gives its header.
TEST_F(Recordset, ExportEqualsOgr2ogrText) {
    Find20();
    Find20("deleted");
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\find20.dbf"
Log.Write rs.Export("\data\find20.txt")
rs.Open "\data\deleted.shp", 2 : rs.Move 3, 1 : rs.Delete
rs.Fields("NAME") = "lost"
Log.Write rs.Export("\data\deleted.txt")
Set t = App.CreateAppObject("recordset") : t.Create "\data\empty.dbf"
t.Fields.Append "A", 129, 4 : t.Fields.Append "B", 5, 3
Log.Write t.Export("\data\empty.txt")
On Error Resume Next
ok = 5 : ok = t.Export("\nowhere\empty.txt") : Log.Write ok & " " & Hex(Err.Number)
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"-1", "-1", "-1", "5 80004005"}));
    const std::string ours =
        testsupport::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + Host("data/find20.txt") + "'");
    ASSERT_EQ(ours.substr(0, 3), "\xEF\xBB\xBF");  // the byte-order mark
    int status = -1;
    testsupport::RunCommand(
        "ogr2ogr -f CSV -lco SEPARATOR=TAB '" + Host("csv") + "' '" + Host("data/find20.dbf") + "'",
        &status);
    ASSERT_EQ(status, 0);
    const auto mine = TabRows(ours.substr(3));
    const auto theirs = TabRows(ReadHostFile(Host("csv/find20.csv")));
    ASSERT_EQ(mine.size(), 21u);
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t r = 0; r < mine.size(); ++r) {
        ASSERT_EQ(mine[r].size(), theirs[r].size()) << r;
        for (size_t c = 0; c < mine[r].size(); ++c) {
            if (r > 0 && c == 2 && !Plain(mine[r][c]).empty())
                EXPECT_EQ(std::stod(mine[r][c]), std::stod(theirs[r][c])) << r;
            else
                EXPECT_EQ(Plain(mine[r][c]), Plain(theirs[r][c])) << r << " " << c;
        }
    }
    // The deleted fourth row stays, and the pending edit of the cursor's
    // record is in the file, not lost.
    const auto deleted = TabRows(
        testsupport::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + Host("data/deleted.txt") + "'")
            .substr(3));
    ASSERT_EQ(deleted.size(), 21u);
    EXPECT_EQ(deleted[4][0], "lost");
    EXPECT_EQ(
        testsupport::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + Host("data/empty.txt") + "'"),
        "\xEF\xBB\xBF"
        "A\tB\r\n");
}

// Objects a script keeps outlive what the recordset had open: shapes are
// copies, fields and systems fail once the files are closed.
TEST_F(Recordset, ObjectsKeptPastClose) {
    Find20();
    Fixture("crs/prj/wgs84_geographic.prj", "data/find20.prj");
    for (const char* ext : {".shp", ".shx", ".dbf"})
        Fixture(std::string("script/lines") + ext, std::string("data/lines") + ext);
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\lines.shp"
rs.MoveFirst
Set ps = rs.Fields.Shape.Parts
Set nm = rs.Fields("NAME")
rs.MoveNext : rs.Close
Log.Write ps.Count & " " & ps(1).Count & " " & ps(2)(1).x & " " & ps(1)(3).Measure
Set rs = Nothing
Log.Write ps(1)(2).y
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\find20.shp"
rs.MoveFirst
Set p = rs.Fields.Shape : Set cs = rs.CoordinateSystem : Set f = rs.Fields
Log.Write p.ShapeType & " " & p.x & " " & Len(p.MGRS) & " " & cs.GeographicName
rs.Open "\data\lines.shp"
On Error Resume Next
m = p.MGRS : Log.Write Hex(Err.Number) : Err.Clear
g = cs.GeographicName : Log.Write Hex(Err.Number) : Err.Clear
v = nm.Value : Log.Write Hex(Err.Number) : Err.Clear
n = f.Count : Log.Write Hex(Err.Number) : Err.Clear
Log.Write p.x & " " & rs.Fields("NAME").Value
)VB");
    EXPECT_EQ(log, (std::vector<std::string>{"2 3 10 12", "4", "1 1 15 GCS_WGS_1984", "80004005",
                                             "80004005", "80004005", "80004005", "1 "}));
}

TEST_F(Recordset, FromJScript) {
    Find20();
    auto log =
        Run(uR"JS(
var rs = App.CreateAppObject("recordset");
rs.Open("\\data\\find20.shp");
rs.MoveFirst();
var n = 0, names = 0;
while (!rs.EOF) {
  n += rs.Fields("N").Value;
  if (rs.Fields("NAME").Value.length > 0) names++;
  rs.MoveNext();
}
Log.Write(n + " " + names + " " + rs.RecordCount + " " + rs.Find("[N] = 5", null, 1));
Log.Write(rs.Fields.Shape.x + " " + rs.Fields.Item(1).Name + " " + rs.Fields.Count);
)JS",
            u"JScript");
    EXPECT_EQ(log, (std::vector<std::string>{"117 19 20 5", "5 NAME 5"}));
}

// Packing and indexing the recordset's own shapefile: the index is let go
// before the files are replaced and opened again in mode 1; records are
// numbered anew, so the cursor starts over.
TEST_F(Recordset, PackAndIndexTheRecordsetsOwnFiles) {
    Find20();
    auto log =
        Run(uR"VB(
Set rs = App.CreateAppObject("recordset") : rs.Open "\data\find20.shp", 2
rs.Bookmark = 3 : rs.Delete : rs.Bookmark = 8 : rs.Delete
Log.Write rs.IsDeleted & " " & rs.Find("", Nothing, 2) & " " & rs.BuildSpatialIndex
rs.Open "\data\find20.shp"
Set box = App.CreateAppObject("rectangle") : box.Right = 12 : box.Top = 2.5
Log.Write rs.Find("", box) & " " & rs.Pack & " " & rs.RecordCount
rs.Open "\data\find20.shp", 2
Log.Write rs.Pack & " " & rs.RecordCount & " " & rs.BOF & " " & rs.EOF & " " & rs.BuildSpatialIndex
rs.Open "\data\find20.shp"
b = rs.Find("", box) : s = ""
Do While b > 0 : s = s & b & " " : b = rs.Find("", box, b) : Loop
Log.Write s
Set t = App.CreateAppObject("recordset") : t.Open "\data\find20.dbf"
Log.Write t.Pack & " " & t.Supports(&H1000800) & " " & t.Supports(&H200)
)VB");
    // Records 3 and 8 are gone; the hits in the box are renumbered (1 2 6
    // 7 11 12 become 1 2 5 6 9 10).
    EXPECT_EQ(log, (std::vector<std::string>{"True 4 True", "1 True 18", "True 18 True True True",
                                             "1 2 5 6 9 10 ", "False False True"}));
}

}  // namespace
// A text the table's code page cannot hold was written with a '?' for each
// such character. The field keeps its value, and the script gets an error
// it can trap whose description names the field and the characters; the
// stored row is unchanged (dbfdump).
TEST_F(Recordset, TextTheCodePageCannotHoldIsAnErrorTheScriptCanTrap) {
    struct {
        const char16_t* value;  // a VBScript expression
        const char16_t* named;  // in the description; null: stored
        const char* stored;     // dbfdump's NAME afterwards (code page 1252)
    } cases[] = {
        {u"ChrW(1055) & ChrW(1088) & ChrW(1080) & \" Caf\" & ChrW(233)", u"“При”", "Old"},
        {u"ChrW(26481) & ChrW(20140) & ChrW(26481)", u"“東京”", "Old"},
        {u"\"Zo\" & ChrW(235) & \" \" & ChrW(8364)", nullptr, "Zo\xEB \x80"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.value));
        const std::u16string file = u"\\names" + text::FromUtf8(std::to_string(++n)) + u".dbf";
        auto log =
            Run(uR"VB(
Set t = App.CreateAppObject("recordset") : t.Create ")VB" +
                file +
                uR"VB("
t.Fields.Append "NAME", 129, 20
t.AddNew : t.Fields("NAME").Value = "Old" : t.Update
On Error Resume Next
t.Fields("NAME").Value = )VB" +
                std::u16string(c.value) +
                uR"VB(
If Err.Number <> 0 Then Log.Write "refused" Else Log.Write "stored"
Log.Write Err.Description
Err.Clear
Log.Write t.Fields("NAME").Value
t.Update : t.Close
)VB");
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], c.named ? "refused" : "stored");
        if (c.named) {
            EXPECT_NE(log[1].find("NAME"), std::string::npos) << log[1];
            EXPECT_NE(log[1].find(text::ToUtf8(c.named)), std::string::npos) << log[1];
            EXPECT_EQ(log[2], "Old");
        }
        const std::string dump = testsupport::RunCommand(
            "dbfdump -m '" + Host("names" + std::to_string(n) + ".dbf") + "'");
        const size_t at = dump.find("NAME: ");
        ASSERT_NE(at, std::string::npos) << dump;
        std::string value = dump.substr(at + 6, dump.find('\n', at) - at - 6);
        value.erase(value.find_last_not_of(' ') + 1);
        EXPECT_EQ(value, c.stored);
    }
}

}  // namespace scripttest
