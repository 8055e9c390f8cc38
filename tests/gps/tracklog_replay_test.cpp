// End to end through a real serial line: a receiver's log replayed into a
// pseudo-terminal, read by the receiver through its port, each position
// appended to the tracklog and shown in the position window as the map view
// does it; the tracklog read back by dbfdump and shpdump against gpsd's
// reading of the same log.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>

#include "crs/coord_sys.h"
#include "crs/coord_text.h"
#include "crs/wkt.h"
#include "gps/gps.h"
#include "gps/position_window.h"
#include "map/layers/tracklog_layer.h"
#include "map/services/gps_feed.h"
#include "map/services/preferences.h"
#include "tests/formats/shape_test_util.h"
#include "tests/gps/pty_test_util.h"
#include "tests/map/map_doubles.h"

namespace {

class TracklogReplay;
// Points at the running fixture so that ViewProc, a free function registered as the window class's
// procedure, can reach OnGpsData; SetUp sets it last and TearDown clears it only after the
// receiver is closed.
TracklogReplay* g_test = nullptr;
LRESULT ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// One gpsd TPV report reduced to the two numbers the test compares, latitude and longitude as gpsd
// prints them.
struct Tpv {
    double lat, lon;
};

// gpsd's fixes by their UTC time "HHMMSS".
std::map<std::string, Tpv> ReadFixes(const std::string& path) {
    std::map<std::string, Tpv> out;
    std::ifstream in(path);
    // Finds `"key":` in the line and parses the number after it; the offset key.size() + 3 skips
    // the two quotes and the colon, and a missing key gives NaN.
    auto number = [](const std::string& line, const std::string& key) {
        const size_t at = line.find("\"" + key + "\":");
        return at == std::string::npos ? NAN : std::stod(line.substr(at + key.size() + 3));
    };
    for (std::string line; std::getline(in, line);) {
        // Only TPV reports that carry a latitude are kept; TPV lines without a fix are skipped.
        if (line.find("\"class\":\"TPV\"") == std::string::npos ||
            line.find("\"lat\"") == std::string::npos)
            continue;
        // Finds the 'T' that starts the time part of the ISO time value, searching past the 8
        // characters of `"time":"`; the three substrings then skip the colons, so
        // "...T10:34:48.01Z" gives the key "103448".
        const size_t t = line.find("T", line.find("\"time\":\"") + 8);
        const std::string hhmmss =
            line.substr(t + 1, 2) + line.substr(t + 4, 2) + line.substr(t + 7, 2);
        // A later report in the same second overwrites the earlier one, so each key holds one fix.
        out[hhmmss] = Tpv{number(line, "lat"), number(line, "lon")};
    }
    return out;
}

class TracklogReplay : public MapTest {
protected:
    // The view window must exist before the receiver is opened on it, and the port mapping must be
    // in the environment before Open reads it.
    void SetUp() override {
        MapTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = u"TrackView";
        ASSERT_TRUE(RegisterClass(wc));
        view_ = CreateWindowEx(0, u"TrackView", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
        // Maps COM1 to the pseudo-terminal, overwriting any value already set.
        setenv("ZARNIP_PORTS", ("COM1=" + pty_.name).c_str(), 1);
        GetPreferences()->Data().tracklog.name = u"\\track\\TrackLog.shp";
        GetPreferences()->Data().tracklog.interval = 0;
        GetPreferences()->Data().tracklog.qualitycontrol = false;
        // The directory on the host that the tracklog name "\track\TrackLog.shp" resolves into;
        // without it the tracklog has nowhere to write.
        std::filesystem::create_directories(Host("track"));
        cs_.reset(MakeCoordSys(kDefaultCoordSysWkt));
        gps_ = std::make_unique<CGps>();
        g_test = this;
    }
    // The window, receiver and tracklog file are closed before g_test is cleared and the receiver
    // destroyed, so no WM_GPS_DATA can reach a receiver that is gone.
    void TearDown() override {
        window_.Close();
        gps_->Close();
        tracklog_.CloseFile();
        g_test = nullptr;
        gps_.reset();
        unsetenv("ZARNIP_PORTS");
        MapTest::TearDown();
    }

public:
    // What the view does with each unit that moved the receiver.
    void OnGpsData(WPARAM wParam, LPARAM lParam) {
        // A fresh feed over the same receiver for each message; its listener runs once per unit
        // the feed delivers.
        CGpsFeed feed(*gps_);
        feed.SetListener([this](const void*, bool changed) {
            // Every unit is counted, changed or not, because the test waits until as many units as
            // log lines have arrived.
            ++units_;
            GpsPosition& p = gps_->Position();
            // A point is appended only for a unit that changed the position and whose projection
            // succeeded; positions_ counts those.
            if (changed && (p.updateBits & position_bits::kPosition) &&
                gps_->UpdatePosition(cs_.get(), &p)) {
                tracklog_.AppendPosition(cs_.get(), gps_->GetWgs84Fix(), gps_->GetDatumFix(),
                                         gps_->GetProjectedFix(), p);
                ++positions_;
            }
            // The position window is updated for every unit, as the view does, not only for
            // appended points.
            window_.UpdateStatus(cs_.get(), gps_.get(), nullptr);
            // Clearing the bits makes the next unit's check see only that unit's changes.
            p.updateBits = 0;
        });
        feed.OnGpsData(wParam, lParam);
    }

protected:
    // Constructed with the fixture, so its name is ready when SetUp puts it into the environment.
    Pty pty_;
    HWND view_ = nullptr;
    std::unique_ptr<CCoordSys> cs_;
    std::unique_ptr<CGps> gps_;
    CTracklogLayer tracklog_;
    CGpsPositionWindow window_;
    int units_ = 0, positions_ = 0;
};

LRESULT ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Any other message, or one arriving while no fixture is live, goes to the default procedure.
    if (msg == WM_GPS_DATA && g_test) {
        g_test->OnGpsData(wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(TracklogReplay, UbloxLogIntoTheTracklogAndThePositionWindow) {
    // The ".chk" file beside the log holds gpsd's JSON reading of the same bytes.
    const std::string log = ZN_SOURCE_DIR "/tests/data/gps/ublox-lea-4h.log";
    std::ifstream in(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::map<std::string, Tpv> fixes = ReadFixes(log + ".chk");
    ASSERT_GE(fixes.size(), 5u);
    size_t sentences = 0;
    // Each newline ends one sentence; the wait below ends once that many units have come through.
    for (char c : bytes) sentences += c == '\n';

    ASSERT_TRUE(window_.Show(nullptr));
    ASSERT_TRUE(gps_->Open(u"NMEA", view_, 0, GpsLocation{}, u""));
    // The writer thread feeds the pseudo-terminal while this thread pumps messages, since the
    // receiver reports through the view window.
    std::thread writer([&] { pty_.SendInChunks(bytes); });
    PumpUntil([&] { return units_ >= static_cast<int>(sentences); }, 20000);
    writer.join();
    // A predicate that is never true just keeps pumping for the whole period, draining messages
    // still queued.
    PumpUntil([] { return false; }, 200);
    gps_->Close();
    ASSERT_GT(positions_, 0);
    ASSERT_TRUE(window_.IsOpen());
    // The texts and the last fix are taken before the tracklog is closed and the dumps run.
    const PositionTexts shown = window_.Dialog()->Texts();
    const GpsFix last = gps_->GetDatumFix();
    tracklog_.CloseFile();

    // Every row of a second gpsd has a fix for is that fix, in the table and
    // in the shapes.
    const std::string dbf = RunTool("dbfdump -r -m '" + Host("track/TrackLog.dbf") + "' 2>&1");
    const std::vector<DumpShape> shapes = ParseShpdump(Shpdump(Host("track/TrackLog.shp")));
    ASSERT_FALSE(shapes.empty());
    // Returns the value after "name:" on its own line of a dbfdump record, with surrounding spaces
    // trimmed, or an empty string when the field is absent.
    auto field = [](const std::string& row, const std::string& name) {
        const size_t b = row.find("\n" + name + ":");
        if (b == std::string::npos) return std::string();
        const size_t v = b + name.size() + 2;
        std::string value = row.substr(v, row.find('\n', v) - v);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
    };
    int compared = 0;
    // Table record i and shape i describe the same point; the row text runs from "Record: i" to
    // the next "Record: " or to the end of the dump.
    for (size_t i = 0; i < shapes.size(); ++i) {
        const std::string head = "Record: " + std::to_string(i);
        const size_t b = dbf.find(head);
        ASSERT_NE(b, std::string::npos) << i;
        const size_t e = dbf.find("Record: ", b + head.size());
        const std::string row = dbf.substr(
            b + head.size(), e == std::string::npos ? std::string::npos : e - b - head.size());
        // Rows whose UTC time has no gpsd fix are skipped rather than failed.
        const auto fix = fixes.find(field(row, "UTCTIME"));
        if (fix == fixes.end()) continue;
        SCOPED_TRACE(fix->first);
        EXPECT_NEAR(std::stod(field(row, "LATITUDE")), fix->second.lat, 1e-9);
        EXPECT_NEAR(std::stod(field(row, "LONGITUDE")), fix->second.lon, 1e-9);
        ASSERT_GE(shapes[i].vertices.size(), 1u);
        // Shape vertices are x then y, so longitude comes first.
        EXPECT_NEAR(shapes[i].vertices[0][0], fix->second.lon, 1e-9);
        EXPECT_NEAR(shapes[i].vertices[0][1], fix->second.lat, 1e-9);
        ++compared;
    }
    EXPECT_GE(compared, 5);

    // The window shows the last fix as the formatter makes it.
    EXPECT_EQ(shown.line1, FormatDms(last.y, true));
    EXPECT_EQ(shown.line2, FormatDms(last.x, false));
    EXPECT_EQ(shown.mode, u"3D");
}

}  // namespace
