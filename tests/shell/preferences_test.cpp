// The preferences object and its file: defaults, every option through a
// write and a read (checked by xmllint), the odd files users and older
// versions leave, and saves that fail.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "crs/datum_table.h"
#include "map/symbology/font_attributes.h"
#include "platform/fs/fs.h"
#include "platform/res/locale.h"
#include "platform/sys/registry.h"
#include "platform/win/msgbox.h"
#include "shell/app/win_app_ext.h"
#include "shell/options/options_sheet.h"
#include "tests/shell/shell_doubles.h"

namespace {

const char kPrefs[] = "Docs/ZarnipPrefs.znx";

// Copies the face name up to its first null or LF_FACESIZE characters, whichever comes first, so a
// name that fills the whole array still stops; the result is narrowed so it compares with plain
// strings such as "Verdana" or "Tahoma".
std::string Face(const LOGFONT& font) {
    WString face;
    for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i) face.push_back(font.lfFaceName[i]);
    return Narrow(face);
}

// Compares only face, height, weight, italics and character set; width, escapement, quality and
// the other LOGFONT fields may differ and the fonts still count as the same.
bool SameFont(const LOGFONT& a, const LOGFONT& b) {
    return Face(a) == Face(b) && a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight &&
           a.lfItalic == b.lfItalic && a.lfCharSet == b.lfCharSet;
}

// One option: how to give it a value other than its default, the value as
// xmllint reads it from the written file, and how to see it read back.
struct OptionRow {
    // Absolute path of the attribute the option writes; the round-trip test wraps it in
    // string(...) so that an absent attribute reads as an empty text and fails as a mismatch.
    const char* xpath;
    // The exact attribute text expected in the file: a color is written as "1,2,3", a locale id as
    // eight hex digits, a boolean as "true" or "false".
    const char* text;
    // set writes the value into the data before the save; holds is checked on the data of a fresh
    // sheet that read the file back.
    std::function<void(PreferencesData&)> set;
    std::function<bool(const PreferencesData&)> holds;
};

// The rows are built anew on each call, so each test gets its own copies. The map grid row shows a
// scale between memory and file: m_size 120 is expected as fontsize "12", a tenth of the stored
// number, and the default 80 would be 8.
std::vector<OptionRow> OptionTable() {
    using D = PreferencesData;
    return {
        {"/Zarnip/PREFERENCES/PATHS/@system", "\\Sys2", [](D& d) { d.paths.system = u"\\Sys2"; },
         [](const D& d) { return d.paths.system == u"\\Sys2"; }},
        {"/Zarnip/PREFERENCES/PATHS/@data", "\\Data2", [](D& d) { d.paths.data = u"\\Data2"; },
         [](const D& d) { return d.paths.data == u"\\Data2"; }},
        {"/Zarnip/PREFERENCES/PATHS/@applets", "\\Apps2",
         [](D& d) { d.paths.applets = u"\\Apps2"; },
         [](const D& d) { return d.paths.applets == u"\\Apps2"; }},
        {"/Zarnip/PREFERENCES/LOCALE/@lcid", "0000040c", [](D& d) { d.locale.lcid = 0x40C; },
         [](const D& d) { return d.locale.lcid == 0x40C; }},
        {"/Zarnip/PREFERENCES/GPS/@protocol", "TSIP", [](D& d) { d.gps.protocol = u"TSIP"; },
         [](const D& d) { return d.gps.protocol == u"TSIP"; }},
        {"/Zarnip/PREFERENCES/GPS/@datum", "NAD27", [](D& d) { d.gps.datum = u"NAD27"; },
         [](const D& d) { return d.gps.datum == u"NAD27"; }},
        {"/Zarnip/PREFERENCES/GPS/@checksum", "false", [](D& d) { d.gps.checksum = false; },
         [](const D& d) { return !d.gps.checksum; }},
        {"/Zarnip/PREFERENCES/GPS/@useheight", "true", [](D& d) { d.gps.useheight = true; },
         [](const D& d) { return d.gps.useheight; }},
        {"/Zarnip/PREFERENCES/GPS/@initialize", "$PGRMO,,2",
         [](D& d) { d.gps.initialize = u"$PGRMO,,2"; },
         [](const D& d) { return d.gps.initialize == u"$PGRMO,,2"; }},
        {"/Zarnip/PREFERENCES/GPS/@autoactivate", "true", [](D& d) { d.gps.autoactivate = true; },
         [](const D& d) { return d.gps.autoactivate; }},
        {"/Zarnip/PREFERENCES/GPS/@log", "2", [](D& d) { d.gps.log = 2; },
         [](const D& d) { return d.gps.log == 2; }},
        {"/Zarnip/PREFERENCES/GPS/@logfile", "\\Logs\\g.log",
         [](D& d) { d.gps.logfile = u"\\Logs\\g.log"; },
         [](const D& d) { return d.gps.logfile == u"\\Logs\\g.log"; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/@level", "2",
         [](D& d) { d.gps.qualitycontrolLevel = 2; },
         [](const D& d) { return d.gps.qualitycontrolLevel == 2; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/PDOP/@active", "true",
         [](D& d) { d.gps.pdopActive = true; }, [](const D& d) { return d.gps.pdopActive; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/PDOP/@maximum", "4.5",
         [](D& d) { d.gps.pdopMaximum = 4.5; },
         [](const D& d) { return d.gps.pdopMaximum == 4.5; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/EPE/@active", "true",
         [](D& d) { d.gps.epeActive = true; }, [](const D& d) { return d.gps.epeActive; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/EPE/@maximum", "12.25",
         [](D& d) { d.gps.epeMaximum = 12.25; },
         [](const D& d) { return d.gps.epeMaximum == 12.25; }},
        {"/Zarnip/PREFERENCES/GPS/QUALITYCONTROL/MODE/@dgps", "true",
         [](D& d) { d.gps.modeDgps = true; }, [](const D& d) { return d.gps.modeDgps; }},
        {"/Zarnip/PREFERENCES/GPS/AVERAGING/@enabled", "true",
         [](D& d) { d.gps.averagingEnabled = true; },
         [](const D& d) { return d.gps.averagingEnabled; }},
        {"/Zarnip/PREFERENCES/GPS/AVERAGING/@point", "10", [](D& d) { d.gps.averagingPoint = 10; },
         [](const D& d) { return d.gps.averagingPoint == 10; }},
        {"/Zarnip/PREFERENCES/GPS/AVERAGING/@vertex", "3", [](D& d) { d.gps.averagingVertex = 3; },
         [](const D& d) { return d.gps.averagingVertex == 3; }},
        {"/Zarnip/PREFERENCES/GPS/STREAMING/@interval", "7",
         [](D& d) { d.gps.streamingInterval = 7; },
         [](const D& d) { return d.gps.streamingInterval == 7; }},
        {"/Zarnip/PREFERENCES/LOCATION/@dstalert", "250.5",
         [](D& d) { d.location.dstalert = 250.5; },
         [](const D& d) { return d.location.dstalert == 250.5; }},
        {"/Zarnip/PREFERENCES/TRACKLOG/@name", "\\T\\track.shp",
         [](D& d) { d.tracklog.name = u"\\T\\track.shp"; },
         [](const D& d) { return d.tracklog.name == u"\\T\\track.shp"; }},
        {"/Zarnip/PREFERENCES/TRACKLOG/@interval", "30", [](D& d) { d.tracklog.interval = 30; },
         [](const D& d) { return d.tracklog.interval == 30; }},
        {"/Zarnip/PREFERENCES/TRACKLOG/@qualitycontrol", "false",
         [](D& d) { d.tracklog.qualitycontrol = false; },
         [](const D& d) { return !d.tracklog.qualitycontrol; }},
        {"/Zarnip/PREFERENCES/TRACKLOG/@measure", "2", [](D& d) { d.tracklog.measure = 2; },
         [](const D& d) { return d.tracklog.measure == 2; }},
        {"/Zarnip/PREFERENCES/DISPLAY/@units", "2", [](D& d) { d.display.units = 2; },
         [](const D& d) { return d.display.units == 2; }},
        {"/Zarnip/PREFERENCES/DISPLAY/@backgroundcolor", "1,2,3",
         [](D& d) { d.display.backgroundcolor = RGB(1, 2, 3); },
         [](const D& d) { return d.display.backgroundcolor == RGB(1, 2, 3); }},
        {"/Zarnip/PREFERENCES/DISPLAY/@highlightcolor", "0,255,0",
         [](D& d) { d.display.highlightcolor = RGB(0, 255, 0); },
         [](const D& d) { return d.display.highlightcolor == RGB(0, 255, 0); }},
        {"/Zarnip/PREFERENCES/DISPLAY/@highlightwidth", "5",
         [](D& d) { d.display.highlightwidth = 5; },
         [](const D& d) { return d.display.highlightwidth == 5; }},
        {"/Zarnip/PREFERENCES/DISPLAY/@panframe", "true", [](D& d) { d.display.panframe = true; },
         [](const D& d) { return d.display.panframe; }},
        {"/Zarnip/PREFERENCES/DISPLAY/@tolerance", "9", [](D& d) { d.display.tolerance = 9; },
         [](const D& d) { return d.display.tolerance == 9; }},
        {"/Zarnip/PREFERENCES/DISPLAY/SYSTEMTRAY/@gps", "false",
         [](D& d) { d.display.systemtrayGps = false; },
         [](const D& d) { return !d.display.systemtrayGps; }},
        {"/Zarnip/PREFERENCES/STATUSBAR/@coordsformat", "5",
         [](D& d) { d.statusbar.coordsformat = 5; },
         [](const D& d) { return d.statusbar.coordsformat == 5; }},
        {"/Zarnip/PREFERENCES/IMS/@log", "true", [](D& d) { d.ims.log = true; },
         [](const D& d) { return d.ims.log; }},
        {"/Zarnip/PREFERENCES/IMS/@autorefresh", "false", [](D& d) { d.ims.autorefresh = false; },
         [](const D& d) { return !d.ims.autorefresh; }},
        {"/Zarnip/PREFERENCES/LAYERS/@autopack", "false", [](D& d) { d.layers.autopack = false; },
         [](const D& d) { return !d.layers.autopack; }},
        {"/Zarnip/PREFERENCES/DEFAULTSYMBOLS/SIMPLEMARKERSYMBOL/@width", "7",
         [](D& d) {
             // The marker symbol is reached only through GetStyle and SetStyle, so the style is
             // copied, changed and set back whole; a size of 7 is expected as the
             // SIMPLEMARKERSYMBOL width attribute.
             SymbolStyle point = d.defaultsymbols.point.GetStyle();
             point.size = 7;
             d.defaultsymbols.point.SetStyle(point);
         },
         [](const D& d) { return d.defaultsymbols.point.GetStyle().size == 7; }},
        {"/Zarnip/PREFERENCES/MAPGRID/TEXTSYMBOL/@fontsize", "12",
         [](D& d) { d.mapgrid.text.m_size = 120; },
         [](const D& d) { return d.mapgrid.text.m_size == 120; }},
        {"/Zarnip/PREFERENCES/FONTS/LABEL/@font", "Verdana",
         [](D& d) { std::memcpy(d.fonts.label.lfFaceName, u"Verdana", 16); },
         [](const D& d) { return Face(d.fonts.label) == "Verdana"; }},
    };
}

// Same shape as OptionRow, but each row is applied to both the GPS and the AUX port records, and
// its xpath is relative so the test can put either port's COMPORT path in front.
struct PortRow {
    const char* xpath;  // under COMPORT of GPS and of AUX
    const char* text;
    std::function<void(CSerialSettings&)> set;
    std::function<bool(const CSerialSettings&)> holds;
};

// The control fields are numbers in memory but words in the file: dtrcontrol 2 is written
// "handshake" and rtscontrol 0 "disable", while the default-file test shows 1 written as "enable".
std::vector<PortRow> PortTable() {
    using S = CSerialSettings;
    return {
        {"@port", "4", [](S& s) { s.port = 4; }, [](const S& s) { return s.port == 4u; }},
        {"@baud", "9600", [](S& s) { s.baud = 9600; }, [](const S& s) { return s.baud == 9600u; }},
        {"@parity", "E", [](S& s) { s.parity = 'E'; }, [](const S& s) { return s.parity == 'E'; }},
        {"@databits", "7", [](S& s) { s.databits = 7; },
         [](const S& s) { return s.databits == 7u; }},
        {"@stopbits", "2", [](S& s) { s.stopbits = 2; },
         [](const S& s) { return s.stopbits == 2u; }},
        {"@dtrcontrol", "handshake", [](S& s) { s.dtrcontrol = 2; },
         [](const S& s) { return s.dtrcontrol == 2u; }},
        {"@rtscontrol", "disable", [](S& s) { s.rtscontrol = 0; },
         [](const S& s) { return s.rtscontrol == 0u; }},
        {"@ctshandshake", "true", [](S& s) { s.ctshandshake = 1; },
         [](const S& s) { return s.ctshandshake == 1; }},
        {"@dsrhandshake", "true", [](S& s) { s.dsrhandshake = 1; },
         [](const S& s) { return s.dsrhandshake == 1; }},
        {"@infrared", "true", [](S& s) { s.infrared = 1; },
         [](const S& s) { return s.infrared == 1; }},
    };
}

// The fixture adds nothing of its own; gps_, the host folder helpers and the XPath checks used
// below come from ShellTest.
class Preferences : public ShellTest {};

// With no preferences file on disk, building a sheet loads the defaults and also sets the datum
// table path and the GPS datum list from them.
TEST_F(Preferences, WithoutAFileTheDefaultsHold) {
    COptionsSheet sheet;
    const PreferencesData& d = sheet.Data();
    EXPECT_EQ(d.gps.protocol, u"NMEA");
    EXPECT_EQ(d.gps.datum, u"WGS84");
    EXPECT_EQ(d.gps.streamingInterval, 1);
    EXPECT_TRUE(d.fonts.systemDialogFont);
    // While systemDialogFont is on, no dialog font object exists, so GetDialogFont gives null; the
    // odd-file rows show a DIALOG element turning it off and making one.
    EXPECT_EQ(sheet.GetDialogFont(), nullptr);
    EXPECT_TRUE(SameFont(d.fonts.label, SystemFontRecord()));
    EXPECT_EQ(d.paths.system, u"\\Program\\System");
    EXPECT_EQ(d.paths.data, u"\\Docs");
    EXPECT_EQ(d.gps.logfile, u"\\Docs\\GPS.log");
    EXPECT_EQ(d.tracklog.name, u"\\Docs\\TrackLog.shp");
    EXPECT_EQ(d.locale.lcid, res::GetUserDefaultLCID());
    EXPECT_EQ(d.defaultsymbols.point.GetStyle().size, 3);
    EXPECT_EQ(d.defaultsymbols.point.GetStyle().fillColor, RGB(192, 192, 192));
    EXPECT_EQ(d.mapgrid.line.GetStyle().pen.lopnColor, RGB(68, 140, 203));
    EXPECT_EQ(d.mapgrid.text.m_size, 80);
    // The datum table path is the default system path with znDatums.dbf added, so it follows
    // paths.system.
    EXPECT_EQ(GetDatumTableFile(), u"\\Program\\System\\znDatums.dbf");
    EXPECT_EQ(gps_.datums, std::vector<WString>{u"WGS84"});
    EXPECT_TRUE(HostList("Docs").empty());  // nothing is written until the user saves
}

// Writes every option and both ports from one sheet, checks each attribute's text in the file,
// then reads the file into a fresh sheet after clearing the port records, so port values must come
// from the file and not from memory.
TEST_F(Preferences, EveryOptionSurvivesWriteAndRead) {
    auto options = OptionTable();
    auto ports = PortTable();
    {
        COptionsSheet sheet;
        for (auto& row : options) row.set(sheet.Data());
        for (auto& row : ports) {
            // Port settings are shared records reached through GetGpsPortSettings and
            // GetAuxPortSettings, not through the sheet; every row is applied to both.
            row.set(GetGpsPortSettings());
            row.set(GetAuxPortSettings());
        }
        AlertSettings* alerts = GetAlertSettings();
        // Index 2 is the alert the file names maxepe, by the fixed alert order checked in the
        // default-file test (nogpsdata, maxpdop, maxepe, ...), which is why the checks below query
        // ALERT[@name="maxepe"].
        alerts[2] = {false, false, u"\\Windows\\alarm.wav"};
        alerts[6].play = false;
        // A negative zero longitude checks that the sign survives the text form; it is read back
        // with signbit set.
        sheet.Data().location.longitude = -0.0;
        sheet.Data().location.latitude = 51.477928;
        sheet.Data().location.altitude = 46.5;
        sheet.Data().location.restore = 0;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    ASSERT_TRUE(XmlWellFormed(kPrefs)) << Get(kPrefs);
    for (const auto& row : options) {
        SCOPED_TRACE(row.xpath);
        // XPath string() of an absent attribute gives an empty string, so a row that was never
        // written fails here with a plain mismatch.
        EXPECT_EQ(XPath(kPrefs, std::string("string(") + row.xpath + ")"), row.text);
    }
    for (const char* port : {"GPS", "AUX"})
        for (const auto& row : ports) {
            SCOPED_TRACE(std::string(port) + " " + row.xpath);
            std::string xpath =
                std::string("string(/Zarnip/PREFERENCES/") + port + "/COMPORT/" + row.xpath + ")";
            EXPECT_EQ(XPath(kPrefs, xpath), row.text);
        }
    EXPECT_EQ(XPath(kPrefs, "string(//ALERT[@name=\"maxepe\"]/@sound)"), "\\Windows\\alarm.wav");
    EXPECT_EQ(XPath(kPrefs, "string(//ALERT[@name=\"maxepe\"]/@show)"), "false");

    // Clears the in-memory port records so the reads that follow must fill them from the file
    // alone.
    ResetPortRecordsForTests();
    COptionsSheet again;
    for (const auto& row : options) {
        SCOPED_TRACE(row.xpath);
        EXPECT_TRUE(row.holds(again.Data()));
    }
    for (const auto& row : ports) {
        SCOPED_TRACE(row.xpath);
        EXPECT_TRUE(row.holds(GetGpsPortSettings()));
        EXPECT_TRUE(row.holds(GetAuxPortSettings()));
    }
    const AlertSettings* alerts = GetAlertSettings();
    EXPECT_FALSE(alerts[2].show);
    EXPECT_FALSE(alerts[2].play);
    EXPECT_EQ(alerts[2].sound, u"\\Windows\\alarm.wav");
    EXPECT_TRUE(alerts[6].show);
    EXPECT_FALSE(alerts[6].play);
    // Alert 0 was never changed, so its play flag stays at the default true, while alert 6 keeps
    // show true with only play turned off.
    EXPECT_TRUE(alerts[0].play);
    const PreferencesData::Location& l = again.Data().location;
    EXPECT_EQ(l.latitude, 51.477928);
    EXPECT_EQ(l.altitude, 46.5);
    // EXPECT_EQ cannot tell -0.0 from 0.0, since they compare equal; the sign is checked
    // separately with signbit.
    EXPECT_EQ(l.longitude, 0.0);
    EXPECT_TRUE(std::signbit(l.longitude));  // "-0" reads back as negative zero
    EXPECT_EQ(l.restore, 0);
    EXPECT_EQ(again.Data().gps.datum, u"NAD27");
    // Reading the preferences also pushes the chosen datum into the GPS double's list, so NAD27
    // comes last after the WGS84 of construction.
    EXPECT_EQ(gps_.datums.back(), u"NAD27");
}

// The file is the same, and reads back the same, when the process runs in a
// comma-decimal locale set from the environment (as the display sets it).
TEST_F(Preferences, NumbersAreTheSameInACommaDecimalLocale) {
    // Writes five fractional numbers, checks each reads back exactly, and returns the file's bytes
    // so the runs in the two locales can be compared byte for byte.
    auto writeAndRead = [&] {
        {
            COptionsSheet sheet;
            sheet.Data().location.latitude = 51.477928;
            sheet.Data().location.altitude = 46.5;
            sheet.Data().location.dstalert = 12.25;
            sheet.Data().gps.pdopMaximum = 6.5;
            sheet.Data().gps.epeMaximum = 2.75;
            EXPECT_TRUE(sheet.WritePreferences());
        }
        ResetPortRecordsForTests();
        COptionsSheet again;
        const PreferencesData& d = again.Data();
        EXPECT_EQ(d.location.latitude, 51.477928);
        EXPECT_EQ(d.location.altitude, 46.5);
        EXPECT_EQ(d.location.dstalert, 12.25);
        EXPECT_EQ(d.gps.pdopMaximum, 6.5);
        EXPECT_EQ(d.gps.epeMaximum, 2.75);
        return Get(kPrefs);
    };
    // The C locale run gives the reference file with a dot as decimal separator.
    setlocale(LC_ALL, "C");
    const std::string plain = writeAndRead();
    // setlocale with an empty name takes the locale from the environment; the variable is removed
    // at once so later tests do not inherit it.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const char* chosen = setlocale(LC_ALL, "");
    unsetenv("LC_ALL");
    // A null result means the locale could not be set; the test stops rather than compare two
    // C-locale runs.
    ASSERT_NE(chosen, nullptr) << "the de_DE.UTF-8 locale is not installed";
    const std::string german = writeAndRead();
    // C is restored before the comparisons, so a failing expectation does not leave the process in
    // the comma-decimal locale.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(german, plain);
    // Attributes at their defaults are left out, so each of these elements carries only the one
    // value changed, which lets the whole element text be matched.
    EXPECT_NE(plain.find("<PDOP maximum=\"6.5\"/>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("<LOCATION dstalert=\"12.25\"/>"), std::string::npos) << plain;
}

// "3d" is the attribute name older files have, though XML names cannot start
// with a digit: kept for those files, so strict parsers refuse the file
// while the option is on.
TEST_F(Preferences, TheThreeDimensionalFixOptionKeepsItsOldName) {
    {
        COptionsSheet sheet;
        sheet.Data().gps.mode3d = true;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    // The match includes the CR LF and eight spaces of indent, so it pins the element's depth
    // under GPS and QUALITYCONTROL as well as its name and value.
    EXPECT_NE(Get(kPrefs).find("\r\n        <MODE 3d=\"true\"/>\r\n"), std::string::npos);
    // Read back through the program's own parser, which accepts the digit-led attribute name.
    COptionsSheet again;
    EXPECT_TRUE(again.Data().gps.mode3d);
}

TEST_F(Preferences, DefaultValuesAreLeftOutAndTheLayoutIsFixed) {
    {
        // A sheet left wholly at its defaults, so the file holds only what is always written.
        COptionsSheet sheet;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    const std::string bytes = Get(kPrefs);
    ASSERT_TRUE(XmlWellFormed(kPrefs));
    EXPECT_EQ(
        bytes.rfind(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Zarnip>\r\n  <PREFERENCES>\r\n", 0),
        0u);
    // No UTF-8 byte-order mark may come before the declaration.
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Every line ends with CR LF.
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        ASSERT_EQ(bytes[i - 1], '\r') << i;
    // Each path is an attribute or element at its default value; count() of 0 shows it was left
    // out.
    for (const char* absent :
         {"//GPS/@checksum", "//COMPORT/@databits", "//DISPLAY/@highlightwidth", "//GPS/@datum",
          "//TRACKLOG/@qualitycontrol", "//FONTS/DIALOG", "//ALERT/@show", "//ALERT/@play",
          "//LAYERS/@autopack", "//PDOP/@maximum", "//SCRIPTS"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(XPath(kPrefs, std::string("count(") + absent + ")"), "0");
    }
    // These are written even at their default values; count() of 1 also shows each appears once.
    for (const char* present :
         {"//GPS/@protocol", "//GPS/@initialize", "//GPS/@logfile", "//GPS/COMPORT/@port",
          "//GPS/COMPORT/@baud", "//AUX/COMPORT/@port", "//AUX/COMPORT/@baud",
          "//QUALITYCONTROL/@level", "//TRACKLOG/@interval"}) {
        SCOPED_TRACE(present);
        EXPECT_EQ(XPath(kPrefs, std::string("count(") + present + ")"), "1");
    }
    // All seven alerts are written with name and sound even at defaults, while their show and play
    // flags were shown absent above.
    EXPECT_EQ(XPath(kPrefs, "count(//ALERT/@name)"), "7");
    EXPECT_EQ(XPath(kPrefs, "count(//ALERT/@sound)"), "7");
    // Elements in their fixed order.
    std::string order;
    // name() of a missing position gives an empty string, so a missing or moved element shows up
    // as a changed or doubled gap in the joined text.
    for (int i = 1; i <= 14; ++i)
        order += XPath(kPrefs, "name(/Zarnip/PREFERENCES/*[" + std::to_string(i) + "])") + " ";
    EXPECT_EQ(order,
              "PATHS LOCALE GPS ALERTS LOCATION AUX DEFAULTSYMBOLS MAPGRID TRACKLOG DISPLAY "
              "STATUSBAR FONTS IMS LAYERS ");
    std::string alerts;
    for (int i = 1; i <= 7; ++i)
        alerts += XPath(kPrefs, "string(//ALERT[" + std::to_string(i) + "]/@name)") + " ";
    EXPECT_EQ(alerts, "nogpsdata maxpdop maxepe nofix notdgps not3d approachingdestination ");
    EXPECT_NE(bytes.find("\r\n    <GPS protocol=\"NMEA\""), std::string::npos);
    // The port element ends after rtscontrol, so parity, data bits, stop bits and the handshake
    // flags are all left out at their defaults.
    EXPECT_NE(bytes.find("\r\n      <COMPORT port=\"1\" baud=\"4800\" dtrcontrol=\"enable\" "
                         "rtscontrol=\"enable\"/>"),
              std::string::npos);
}

// Each row puts a whole file in place, clears the port records, builds a sheet that reads it, and
// checks how the reader settled the odd value.
TEST_F(Preferences, OddFilesReadAsTheUserMeant) {
    // Wraps a body in the declaration, the root and PREFERENCES; two rows give bytes of their own
    // instead, to test where PREFERENCES sits.
    auto file = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Zarnip><PREFERENCES>" + body +
               "</PREFERENCES></Zarnip>\r\n";
    };
    // A trace name, the file's bytes, and a check on the reading sheet; checks of alerts and ports
    // read shared records and ignore the sheet. Other cases: a blank log file becomes GPS.log
    // under the data path in force, \Docs by default or \Field when the same file moves it;
    // interval 0 becomes 1; highlight width -4 becomes 1; a negative memory limit becomes 0; a
    // lowercase datum is kept as written; PREFERENCES below an extra X element is still found, but
    // none at all leaves units at 0.
    struct Row {
        const char* what;
        std::string bytes;
        std::function<void(COptionsSheet&)> check;
    } rows[] = {
        {"empty FONTS", file("<FONTS/>"),
         [](COptionsSheet& s) {
             // An empty FONTS element gives the label font Tahoma at 10 points, unlike the system
             // font record used when no file exists, and leaves the system dialog font on.
             EXPECT_TRUE(SameFont(s.Data().fonts.label, TahomaTenPoints()));
             EXPECT_TRUE(s.Data().fonts.systemDialogFont);
         }},
        {"FONTS with an empty DIALOG", file("<FONTS><DIALOG/></FONTS>"),
         [](COptionsSheet& s) {
             // A DIALOG element, even empty, turns the system dialog font off and fills in Tahoma
             // at 10 points, so a dialog font object then exists.
             EXPECT_FALSE(s.Data().fonts.systemDialogFont);
             EXPECT_EQ(Face(s.Data().fonts.dialog), "Tahoma");
             EXPECT_EQ(s.Data().fonts.dialog.lfHeight, FontPointsToHeight(10));
             EXPECT_NE(s.GetDialogFont(), nullptr);
         }},
        {"empty log file", file("<GPS logfile=\"  \"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().gps.logfile, u"\\Docs\\GPS.log"); }},
        {"log file after a moved data path", file("<PATHS data=\"\\Field\"/><GPS logfile=\"\"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().gps.logfile, u"\\Field\\GPS.log"); }},
        {"streaming interval 0", file("<GPS><STREAMING interval=\"0\"/></GPS>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().gps.streamingInterval, 1); }},
        {"lcid of zeros", file("<LOCALE lcid=\"00000000\"/>"),
         [](COptionsSheet& s) {
             // The all-zero id is kept as read, while the ANSI code page is taken from the user
             // default locale.
             EXPECT_EQ(s.Data().locale.lcid, 0u);
             EXPECT_EQ(s.GetAnsiCodePage(), AnsiCodePageOfLocale(res::GetUserDefaultLCID()));
         }},
        {"alerts of any element name, unknown names skipped",
         file("<ALERTS><X name=\"NOFIX\" show=\"false\" sound=\"a.wav\"/><ALERT name=\"bogus\" "
              "play=\"false\"/></ALERTS>"),
         [](COptionsSheet&) {
             // Alerts are matched by their name attribute whatever the element is called and in
             // any case: NOFIX sets index 3, the fourth in the fixed order; the unknown name's
             // play="false" reaches no alert, so every play flag stays true.
             const AlertSettings* a = GetAlertSettings();
             EXPECT_FALSE(a[3].show);
             EXPECT_EQ(a[3].sound, u"a.wav");
             for (int i = 0; i < kAlertCount; ++i) EXPECT_TRUE(a[i].play) << i;
         }},
        {"control words in any case, an unknown word enables",
         file("<GPS><COMPORT dtrcontrol=\"HandShake\" rtscontrol=\"sometimes\"/></GPS>"
              "<AUX><COMPORT dtrcontrol=\"DISABLE\"/></AUX>"),
         [](COptionsSheet&) {
             // Control words match in any case; the unknown word "sometimes" reads as 1, the
             // enable value, and the AUX port's DISABLE sets 0 there without touching the GPS
             // port.
             EXPECT_EQ(GetGpsPortSettings().dtrcontrol, 2u);
             EXPECT_EQ(GetGpsPortSettings().rtscontrol, 1u);
             EXPECT_EQ(GetAuxPortSettings().dtrcontrol, 0u);
         }},
        {"highlight width below one", file("<DISPLAY highlightwidth=\"-4\"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().display.highlightwidth, 1); }},
        {"a datum in other letters", file("<GPS datum=\"wgs84\"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().gps.datum, u"wgs84"); }},
        {"PREFERENCES deeper in the tree",
         "<Zarnip><X><PREFERENCES><DISPLAY units=\"1\"/></PREFERENCES></X></Zarnip>",
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().display.units, 1); }},
        {"no PREFERENCES", "<Zarnip><DISPLAY units=\"1\"/></Zarnip>",
         [](COptionsSheet& s) { EXPECT_EQ(s.Data().display.units, 0); }},
        {"a script memory limit", file("<SCRIPTS memorylimit=\"64\"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.m_scriptMemoryLimitMb, 64); }},
        {"a negative script memory limit", file("<SCRIPTS memorylimit=\"-5\"/>"),
         [](COptionsSheet& s) { EXPECT_EQ(s.m_scriptMemoryLimitMb, 0); }},
    };
    // Port records are cleared before each row, so a row's port values cannot come from an earlier
    // row's file.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetPortRecordsForTests();
        // Put replaces the file whole before the sheet is built and reads it.
        Put(kPrefs, row.bytes);
        COptionsSheet sheet;
        row.check(sheet);
    }
}

// The script memory limit has no page: a file that sets it keeps it when
// the preferences are written; one that does not gets no SCRIPTS element.
TEST_F(Preferences, TheScriptMemoryLimitSurvivesAWrite) {
    {
        COptionsSheet sheet;
        // The limit lives on the sheet itself, not in its data, and is set there directly.
        sheet.m_scriptMemoryLimitMb = 128;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    // Written as a SCRIPTS memorylimit attribute; at the default no SCRIPTS element is written, as
    // the default-file test counts.
    EXPECT_EQ(XPath(kPrefs, "string(/Zarnip/PREFERENCES/SCRIPTS/@memorylimit)"), "128");
    COptionsSheet again;
    EXPECT_EQ(again.m_scriptMemoryLimitMb, 128);
}

TEST_F(Preferences, AnEmptyDialogFontIsWrittenBack) {
    // A file with no declaration and an empty DIALOG element; rewriting it fills the dialog font
    // in as Tahoma size 10 rather than dropping or emptying it.
    Put(kPrefs, "<Zarnip><PREFERENCES><FONTS><DIALOG/></FONTS></PREFERENCES></Zarnip>");
    {
        COptionsSheet sheet;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/DIALOG/@font)"), "Tahoma");
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/DIALOG/@fontsize)"), "10");
    // The label font is Tahoma too, since a FONTS element was present in the file, as the empty
    // FONTS row also shows.
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/LABEL/@font)"), "Tahoma");
}

TEST_F(Preferences, ADataPathWithAccentsAndAnAmpersand) {
    // A path of accented letters and an ampersand, to check the file's UTF-8 encoding and XML
    // escaping in both directions.
    const WString path = u"\\Données & Cartes\\Été";
    {
        COptionsSheet sheet;
        sheet.Data().paths.data = path;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    ASSERT_TRUE(XmlWellFormed(kPrefs));
    EXPECT_EQ(XPath(kPrefs, "string(//PATHS/@data)"), Narrow(path));
    // The raw bytes hold é as the UTF-8 pair C3 A9 and the ampersand escaped as &amp;.
    EXPECT_NE(Get(kPrefs).find("Donn\xC3\xA9"
                               "es &amp; Cartes"),
              std::string::npos);
    COptionsSheet again;
    EXPECT_EQ(again.Data().paths.data, path);
}

// First writes a good file with units 1, then tries four failing saves of units 2 from one sheet,
// each expected to leave that file as it was.
TEST_F(Preferences, AFailedSaveKeepsTheOldFileAndSaysSo) {
    {
        COptionsSheet sheet;
        sheet.Data().display.units = 1;
        ASSERT_TRUE(sheet.WritePreferences());
    }
    const std::string before = Get(kPrefs);
    struct Fault {
        const char* what;
        // arm sets a fault in the file system's test layer just before the save; fs::test::Reset
        // clears it right after.
        std::function<void()> arm;
    } faults[] = {
        {"the first write fails", [] { fs::test::FailNthWrite(1); }},
        {"the card fills after 100 bytes", [] { fs::test::SetWriteBudget(100); }},
        {"the card is full", [] { fs::test::SetWriteBudget(0); }},
        {"the file cannot be replaced",
         [] { fs::test::FailPath(u"\\Docs\\ZarnipPrefs.znx", fs::kErrorAccessDenied); }},
    };
    COptionsSheet sheet;
    sheet.Data().display.units = 2;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        // The message-box log is cleared for each fault so the count below is that save's alone.
        win::ClearMessageBoxLog();
        f.arm();
        // WritePreferences reports each failure by returning false.
        EXPECT_FALSE(sheet.WritePreferences());
        fs::test::Reset();
        EXPECT_EQ(Get(kPrefs), before);
        // Only the preferences file is listed in Docs, so a failed save leaves no partial or side
        // file behind.
        EXPECT_EQ(HostList("Docs"), std::vector<std::string>{"ZarnipPrefs.znx"});
        auto boxes = win::MessageBoxLog();
        // Each failure shows exactly one message, naming the file by its device path.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Narrow(boxes[0].text),
                  "The preferences could not be saved to \\Docs\\ZarnipPrefs.znx.");
    }
}

TEST_F(Preferences, ATruncatedFileGivesTheDefaultsAndIsKept) {
    // Cut off in the middle of an attribute name, so the file cannot be parsed.
    const std::string truncated =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Zarnip>\r\n  <PREFERENCES>\r\n    "
        "<DISPLAY units=\"2\"/>\r\n    <GPS proto";
    Put(kPrefs, truncated);
    COptionsSheet sheet;
    // units="2" lies before the cut yet is not taken: a file that fails to parse gives the
    // defaults throughout, not a partial read.
    EXPECT_EQ(sheet.Data().display.units, 0);
    EXPECT_EQ(sheet.Data().gps.protocol, u"NMEA");
    // Reading neither rewrites nor removes the broken file, and shows no message about it.
    EXPECT_EQ(Get(kPrefs), truncated);
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

}  // namespace
