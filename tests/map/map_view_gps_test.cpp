// GPS on the map through a recording receiver and a port double whose units
// are posted from a worker thread, as the serial reader posts them: the
// cursor, auto-pan, the tracklog, streaming, the destination and its alert,
// capture and its checks, the watchdog, closing with units still queued,
// the last location, the notification icon, the raw text display and the
// view's coordinate, scale and bookmark dialogs.
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "crs/coord_sys.h"
#include "crs/geographic.h"
#include "gps/alerts.h"
#include "map/dialogs/vertex_dlg.h"
#include "map/layers/tracklog_layer.h"
#include "map/map_messages.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "platform/fs/fs.h"
#include "platform/sys/device.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/shell_notify.h"
#include "resources/zres.h"
#include "tests/map/edit_harness.h"

using namespace viewtest;
using Gesture = win::input::Gesture;

namespace {

// The port as the view meets it: a unit is posted from another thread and
// stays pending until the view accepts it; a stopped port refuses every
// notification still queued.
class CFakeGpsPort : public IGpsPort {
public:
    // Posts the unit as WM_GPS_DATA from a worker thread.
    void Post(HWND window, const std::string& unit) {
        // Declared outside the lock so that the worker thread's lambda can capture the same
        // pointer that is stored in the pending entry.
        const uint8_t* data;
        {
            // The lock serialises the unit queues between Post, Stop, AcceptNotification and
            // Acknowledge.
            std::lock_guard lock(m_lock);
            // m_units is a deque. Appending to a deque leaves references to its earlier elements
            // valid, so the c_str of every unit posted before stays readable while its message
            // waits in the queue.
            m_units.push_back(unit);
            data = reinterpret_cast<const uint8_t*>(m_units.back().c_str());
            // Ids start at 1 and only grow. That leaves 0 free as AcceptNotification's refusal
            // value. The entry keeps the very pointer that is posted as wParam, and
            // AcceptNotification matches on that pointer.
            m_pending.push_back({++m_counter, data, static_cast<int>(unit.size())});
        }
        // The worker is joined straight away, so Post returns only once the message is queued. The
        // view handles it later, when the test pumps. lParam carries the port so that a message
        // from any other source can be told apart.
        std::thread([=, this] {
            PostMessage(window, WM_GPS_DATA, reinterpret_cast<WPARAM>(data),
                        reinterpret_cast<LPARAM>(this));
        }).join();
    }
    // Dropping the pending entries makes every WM_GPS_DATA still in the window's queue fail the
    // match in AcceptNotification. m_units is kept, so the text those messages point at is never
    // freed under them.
    void Stop() {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_pending.clear();
    }
    // Only the oldest pending unit can be accepted, and only by a message whose wParam is its data
    // pointer. With units A and B posted, a message for B that arrives first gets 0 and B stays
    // pending. An accepted unit moves into m_accepted for AcceptedData, and its id is returned.
    uint32_t AcceptNotification(WPARAM wParam, LPARAM lParam) override {
        std::lock_guard lock(m_lock);
        if (m_stopped || reinterpret_cast<CFakeGpsPort*>(lParam) != this || m_pending.empty() ||
            m_pending.front().data != reinterpret_cast<const uint8_t*>(wParam))
            return 0;
        // From here until Acknowledge, AcceptedData reports this unit's bytes and length.
        m_accepted = m_pending.front();
        m_pending.pop_front();
        return m_accepted.id;
    }
    // Every id is recorded, even one that is not current. The accepted unit is cleared only when
    // its own id comes back, after which AcceptedData gives null and 0.
    void Acknowledge(uint32_t notification) override {
        std::lock_guard lock(m_lock);
        acknowledged.push_back(notification);
        if (notification == m_accepted.id) m_accepted = {};
    }
    WString GetErrorText() override { return errorText; }
    // The length is optional: a null pointer skips it. The call takes no lock and reads whatever
    // m_accepted holds at that moment.
    const uint8_t* AcceptedData(int* length) const override {
        if (length) *length = m_accepted.length;
        return m_accepted.data;
    }

    // Every id the view acknowledged, in order. The closing test checks that none is added for
    // units that were still queued at close.
    std::vector<uint32_t> acknowledged;
    // The text the view must show in its message box when Open fails.
    WString errorText = u"The port COM1: could not be opened.";

private:
    // A zero id and a null pointer mark "no unit". m_accepted is reset to this value.
    struct Unit {
        uint32_t id = 0;
        const uint8_t* data = nullptr;
        int length = 0;
    };
    std::mutex m_lock;
    // Owns the text of every unit posted through this port, for the port's whole life.
    std::deque<std::string> m_units;
    std::deque<Unit> m_pending;
    // The unit the view accepted last and has not yet acknowledged.
    Unit m_accepted;
    // Counts up from 0, so the first id handed out is 1.
    uint32_t m_counter = 0;
    // Set only by Stop and never cleared. After the receiver's first Close, this port refuses
    // every later notification.
    bool m_stopped = false;
};

// A receiver whose every answer the test sets: each parsed unit becomes
// `next` when `parses` is on; positions are converted with the map's own
// system (the receiver and the map both on WGS 1984).
class CFakeGps : public CInactiveGps {
public:
    // The whole record is zeroed first. Then only the position bit and quality 1 are set, so by
    // default every parsed unit is a usable fix.
    CFakeGps() {
        std::memset(&next, 0, sizeof next);
        next.updateBits = 1;
        next.fixQuality = 1;
        // Both errors start at the most negative finite double. A test that wants an accuracy
        // circle sets them in metres.
        next.epe = next.hpe = -1.7976931348623157e308;
    }
    // The view's notion of "open" is this flag alone. CloseMap clears it without calling Close.
    bool IsGpsActive() override { return open; }
    bool Open(const WChar* protocol, HWND, int options, const GpsLocation& location,
              const WChar* initialize) override {
        // Each call is recorded with its protocol, options, start location and initialise string,
        // so a test can inspect the second opening.
        opens.push_back({protocol, options, location.longitude, location.latitude, initialize});
        // openResult decides success. The failure path in the restore test turns it off.
        open = openResult;
        return open;
    }
    // Counts closings and stops the port. Units still queued behind a close are then refused
    // instead of parsed.
    void Close() override {
        ++closes;
        port.Stop();
        open = false;
    }
    // Every block is logged as text, even when parsing is refused. That is how the tests count
    // units that reached the parser.
    bool Parse(const void* block) override {
        parsed.emplace_back(static_cast<const char*>(block));
        if (!parses) return false;
        // The whole record is overwritten with next, update bits and event bits included. Each
        // unit therefore carries next's bits afresh, even after the view has cleared them.
        std::memcpy(&Position(), &next, sizeof next);
        return true;
    }
    void Poll() override { ++polls; }
    // conversions lets a test prove that no projection was attempted for an unusable fix.
    bool UpdatePosition(CCoordSys* cs, GpsPosition* p) override {
        ++conversions;
        wgs84 = GpsFix{p->longitude, p->latitude, p->height, p->fourth};
        // The projected fix starts as a copy of the WGS 1984 one, so height and the fourth value
        // carry over unchanged.
        projected = wgs84;
        // A system with projection code 1 keeps the degrees as map coordinates, as FixPixel also
        // assumes. Any other system projects them. A null system leaves the degrees too.
        if (cs && cs->GetProjectionCode() != 1)
            cs->GeographicToProjected(p->longitude, p->latitude, &projected.x, &projected.y);
        return true;
    }
    bool SetDatum(WStringView) override { return true; }
    void SetPosition(const GpsLocation& l) override {
        Position().longitude = l.longitude;
        Position().latitude = l.latitude;
        Position().height = l.altitude;
    }
    void InvalidateFix() override { ++invalidations; }
    void FireEvent(int id, int arg) override { events.push_back({id, arg}); }
    bool IsProtocol(const char* code) override { return protocol == code; }
    // The test lets the real sentence rule decide validity. For the body "A" the XOR is 0x41, so
    // "$A*41" passes while "$A*42" fails. The hex is compared in upper case, two characters only,
    // so "*41" followed by anything else still passes.
    bool CheckNmeaChecksum(const char* s) override {
        // "*hh" after the text: the XOR of the characters between '$' and '*'.
        const char* star = std::strchr(s, '*');
        // A sentence that does not start with '$', or that has no '*', fails before any sum is
        // taken.
        if (s[0] != '$' || !star) return false;
        unsigned sum = 0;
        for (const char* c = s + 1; c < star; ++c) sum ^= static_cast<unsigned char>(*c);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", sum);
        return std::strncmp(star + 1, hex, 2) == 0;
    }
    // checks[] is indexed in the order fix, DGPS, 3D, PDOP, EPE. The capture test's message order
    // and the watchdog test's indices both rely on this order.
    bool HasFix() override { return checks[0]; }
    bool CheckDgps() override { return checks[1]; }
    bool Check3D() override { return checks[2]; }
    bool CheckMaxPdop() override { return checks[3]; }
    bool CheckMaxEpe() override { return checks[4]; }
    bool IsPositionAcceptable() override { return acceptable; }
    void StartAveraging() override { ++averagingStarts; }
    GpsFix GetWgs84Fix() override { return wgs84; }
    GpsFix GetDatumFix() override { return wgs84; }
    GpsFix GetProjectedFix() override { return projected; }
    IGpsPort* Port() override { return &port; }
    // Every alert key is recorded. onAlert, when set, passes the alert on; the pan-drag test uses
    // it to run the real alert dialog.
    void RaiseAlert(HWND owner, int alert, HWND notify) override {
        alerts.push_back(alert);
        if (onAlert) onAlert(owner, alert, notify);
    }
    bool IsPositionWindowOpen() override { return windowOpen; }
    void ShowPositionWindow() override { windowOpen = true; }
    void ClosePositionWindow() override { windowOpen = false; }
    // The record's update bits as the window reads them.
    void UpdatePositionWindow(CCoordSys*, const GoToDestination*) override {
        // The bits are captured at the moment the window reads them. The view clears the record's
        // bits only after this call, and the position window test checks both.
        windowBits.push_back(Position().updateBits);
    }

    // One recorded call to Open.
    struct OpenCall {
        WString protocol;
        int options;
        double longitude, latitude;
        WString initialize;
    };
    CFakeGpsPort port;
    GpsPosition next;
    // Switches the test flips to steer the view: open state, whether Open succeeds, whether Parse
    // succeeds, whether a position counts as acceptable, and whether the position window is shown.
    bool open = false, openResult = true, parses = true, acceptable = true, windowOpen = false;
    // All five quality checks pass until a test turns one off.
    bool checks[5] = {true, true, true, true, true};
    // IsProtocol compares against this, so setting it to another code switches the view's debug
    // display to its binary branch.
    std::string protocol = "NMEA";
    // NaN until the first conversion. This is how the view can tell that no fix was ever taken.
    GpsFix wgs84{NAN, NAN, NAN, 0}, projected{NAN, NAN, NAN, 0};
    std::vector<OpenCall> opens;
    std::vector<std::string> parsed;
    std::vector<int> alerts;
    std::vector<std::pair<int, int>> events;
    // Empty by default, so RaiseAlert only records the key.
    std::function<void(HWND, int, HWND)> onAlert;
    // Call counters the tests compare before and after an action.
    int closes = 0, polls = 0, conversions = 0, invalidations = 0, averagingStarts = 0;
    std::vector<uint32_t> windowBits;
};

// Preferences that keep the location they are asked to write.
class CLocationPreferences : public CPlainPreferences {
public:
    // Reads are only counted; the data the test put in Prefs() stays as it is.
    void ReadLocation() override { ++reads; }
    // The location is copied at the time of writing, so the test sees what closing stored even if
    // the preferences change afterwards.
    void WriteLocation() override {
        ++writes;
        // m_data.location is what the view filled in just before this call.
        written = m_data.location;
    }
    int reads = 0, writes = 0;
    PreferencesData::Location written;
};

// A point near 15°E, the central meridian of UTM zone 33, so the projected map around it is the
// simple case.
constexpr double kLon = 15.25, kLat = 52.5;

class MapViewGps : public EditHarness {
protected:
    // The receiver and the preferences are installed before any view exists. The tray and device
    // state are reset so that every test starts with no icon left over.
    void SetUp() override {
        EditHarness::SetUp();
        SetGps(&gps_);
        SetPreferences(&prefs_);
        win::ResetTray();
        sys::test::ResetDevice();
    }
    void TearDown() override {
        // Hooks are dropped first, so a hook left behind by a failed assertion cannot answer a
        // dialog during teardown.
        win::ClearModalHooks();
        // The listener window belongs to a single test and is detached before the view goes.
        if (view_) view_->SetAveragingListener(nullptr);
        // The view is torn down while the preferences and the receiver are still installed; they
        // are removed only after it.
        EditHarness::TearDown();
        SetPreferences(nullptr);
        SetGps(nullptr);
        win::ResetTray();
    }
    PreferencesData& Prefs() { return prefs_.Data(); }
    // The view, its frame and the map's layers gone, the receiver closed:
    // ready for the next map of a table.
    void CloseMap() {
        // The receiver is marked closed without calling Close, so closes is not counted and the
        // port is not stopped.
        gps_.open = false;
        // The document drops its pointer to the view before the view is destroyed.
        doc_.RemoveView(view_.get());
        view_.reset();
        DestroyWindow(frame_);
        frame_ = nullptr;
        // With the layers gone, the next OpenUtm or OpenView starts from an empty map.
        doc_.GetLayers().RemoveAll();
    }

    // A UTM zone 33 map around the fix (1 km square).
    void OpenUtm(int width = 240, int height = 300) {
        // The 1000 m square is centred on the projected fix, so (kLon, kLat) sits in the middle of
        // the window.
        CCoordSys* cs = MakeCoordSys(kUtm33Wkt);
        double x, y;
        cs->GeographicToProjected(kLon, kLat, &x, &y);
        UseCoordSys(cs);
        // A single gray fill (0x808080) covers the whole extent. The pixel tests compare against
        // this gray.
        AddLayer(new CFillLayer(0x808080, {CDoubleRect(x - 500, y - 500, x + 500, y + 500)}));
        UseExtent(CDoubleRect(x - 500, y - 500, x + 500, y + 500));
        OpenView(width, height);
    }
    void OpenGps() {
        // ID_GPS_ENABLE toggles the receiver. The assertion catches a map on which the view
        // refuses to open.
        Command(ID_GPS_ENABLE);
        ASSERT_TRUE(gps_.open);
    }
    // The receiver reads a unit that moves the fix.
    void Fix(double lon, double lat, double speed = 0, double course = 0, int quality = 1) {
        // Only next is changed. Its update and event bits stay as the test left them, so a test
        // that changes those must restore them itself.
        gps_.next.longitude = lon;
        gps_.next.latitude = lat;
        gps_.next.sog = speed;
        gps_.next.cog = course;
        gps_.next.fixQuality = static_cast<uint16_t>(quality);
        // The text of the unit does not matter to the fake parser; next alone decides the fix.
        Unit("$GPGGA");
    }
    // A unit posted from the reader's thread and handled.
    void Unit(const std::string& text) {
        // Post returns once the message is queued, and Pump then lets the view handle it the way
        // the serial reader's messages arrive.
        gps_.port.Post(View(), text);
        Pump();
    }
    POINT FixPixel(double lon, double lat) {
        double x = lon, y = lat;
        CCoordSys* cs = doc_.GetMapCoordSys();
        // The same code-1 rule as in UpdatePosition, so the pixel matches where the view puts a
        // converted fix.
        if (cs->GetProjectionCode() != 1) cs->GeographicToProjected(lon, lat, &x, &y);
        int px, py;
        view_->MapToScreen(x, y, px, py);
        return POINT{px, py};
    }
    std::vector<WString> Boxes() {
        std::vector<WString> out;
        // Only the text of each box is kept, in the order the boxes were shown.
        for (const auto& r : win::MessageBoxLog()) out.push_back(r.text);
        return out;
    }

    CFakeGps gps_;
    CLocationPreferences prefs_;
};

// A sentence with its checksum right, or off by one.
std::string Sentence(const std::string& body, bool right = true) {
    // The checksum covers only the body, the part between '$' and '*'.
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    // For the body "A" the XOR is 0x41: the right tail is "*41\r" and the wrong one "*42\r". The
    // +1 is masked to stay within two hex digits.
    std::snprintf(tail, sizeof tail, "*%02X\r", right ? sum : (sum + 1) & 0xFF);
    return "$" + body + tail;
}

std::string Utf8(const WString& s) {
    // Dialog texts are wide strings; this turns them into UTF-8 for std::stod and string
    // comparisons.
    return text::ToUtf8(s);
}

// ---- the fix ----

TEST_F(MapViewGps, OnlyAUsableFixMovesTheCursorTheRestChangesItsImageOnly) {
    // Four ways a fix can be unusable. Each one must leave the cursor and the extent alone and
    // change only the image.
    struct Case {
        const char* what;
        uint32_t updateBits;
        double lon, lat;
        int projection;  // 0 none, 1 geographic code 0, 2 UTM
    } cases[] = {
        {"position bit off", 0, kLon, kLat, 2},
        {"longitude and latitude 0", 1, 0, 0, 2},
        {"no coordinate system", 1, kLon, kLat, 0},
        {"projection code 0", 1, kLon, kLat, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The UTM case is a properly projected map. In the other three the view opens without a
        // projection and the system is then removed or replaced.
        if (c.projection == 2) {
            OpenUtm();
        } else {
            CCoordSys* cs = c.projection == 0 ? nullptr : new CUnknownProjection;
            OpenView();
            // A null system, or an unknown projection, replaces the map's system after the view
            // was opened.
            doc_.SetMapCoordSys(cs, false);
        }
        // The GPS opens on a usable map only; this one loses its system
        // after opening.
        gps_.open = true;
        view_->ShowGpsCursor();
        const CDoubleRect extent = view_->GetExtent();
        const POINT point = view_->GetGpsCursor().Point();
        // Each case sets only the bits it needs. For most of them the position bit stays on.
        gps_.next.updateBits = c.updateBits;
        const int conversions = gps_.conversions;
        Fix(c.lon, c.lat, 5, 90);
        // An unchanged conversion count proves the view never tried to project this fix.
        EXPECT_EQ(gps_.conversions, conversions);
        // Quality 1, speed 5 and course 90 select image 2, the same as {1, 5, 90, 2} in the sector
        // test.
        EXPECT_EQ(view_->GetGpsCursor().Image(), 2);  // the quality alone: moving east
        EXPECT_EQ(view_->GetGpsCursor().Point().x, point.x);
        EXPECT_EQ(view_->GetGpsCursor().Point().y, point.y);
        EXPECT_EQ(view_->GetExtent(), extent);
        EXPECT_TRUE(std::isnan(view_->GetGpsCursor().Position().x));
        // Restored here because Fix does not reset the bits for the next case.
        gps_.next.updateBits = 1;
        CloseMap();
    }
}

TEST_F(MapViewGps, ThePositionWindowReadsWhatEachUnitUpdated) {
    OpenUtm();
    OpenGps();
    Fix(kLon, kLat);
    // Without the position window, UpdatePositionWindow is never called.
    EXPECT_TRUE(gps_.windowBits.empty());  // no window, no update
    Command(ID_GPS_POSITIONWINDOW);
    ASSERT_TRUE(gps_.windowOpen);
    // A usable fix and a unit that only changes the mode: the window reads
    // each with its bits; the record's are cleared after it.
    for (uint32_t bits : {0x83u, 0x2u}) {
        gps_.next.updateBits = bits;
        Fix(kLon, kLat, 5, 90);
        ASSERT_FALSE(gps_.windowBits.empty());
        EXPECT_EQ(gps_.windowBits.back(), bits);
        // The view clears the bits after every unit, so the next unit's bits are seen alone.
        EXPECT_EQ(gps_.Position().updateBits, 0u);
    }
    // One read for each of the two units, and none for the fix taken before the window opened.
    EXPECT_EQ(gps_.windowBits.size(), 2u);
}

// Image 0 stands for no movement and image 9 for quality 0. Images 1 to 8 follow the course in
// sectors of 45°.
TEST_F(MapViewGps, CursorImagePointsIntoTheCourseSector) {
    struct Case {
        int quality;
        double speed, course;
        int image;
    } cases[] = {
        {0, 5, 90, 9},  {1, 0, 90, 0},    {1, 5, -1.7976931348623157e308, 0},
        {1, 5, 10, 1},  {1, 5, 45, 1},    {1, 5, 45.5, 2},
        {1, 5, 90, 2},  {1, 5, 350, 8},   {2, 5, 359, 8},
        {1, 5, 180, 4}, {1, 5, 1e300, 1}, {1, NAN, 90, 0},
    };
    // Worked from the table: course 45 gives 1 but 45.5 gives 2, so a boundary belongs to the
    // lower sector; 350 gives 8 and 180 gives 4. A speed of 0 or NaN gives 0. A course of 1e300
    // gives 1.
    for (const Case& c : cases)
        EXPECT_EQ(GpsCursor::ImageFor(c.quality, c.speed, c.course), c.image)
            << c.quality << " " << c.speed << " " << c.course;
}

// The 32x32 picture of an image over a background, as the image list
// draws it.
std::vector<COLORREF> ImageOver(HIMAGELIST images, int image, int side, COLORREF background) {
    // A memory context with a 32-bit bitmap, so GetPixel returns the colours exactly as they were
    // drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(side, side, 1, 32, nullptr);
    HBITMAP old = SelectObject(dc, bitmap);
    RECT all{0, 0, side, side};
    HBRUSH brush = CreateSolidBrush(background);
    // Filling with the map's colour means the transparent parts of the image read back as the map
    // itself.
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ImageList_Draw(images, image, dc, 0, 0, ILD_TRANSPARENT);
    // Row-major: the pixel (x, y) is at y * side + x, the same layout Client() uses for the
    // window.
    std::vector<COLORREF> out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) out.push_back(GetPixel(dc, x, y));
    // The old bitmap goes back into the context before the new one is deleted, so no bitmap is
    // deleted while it is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

TEST_F(MapViewGps, CursorSitsAtTheProjectedFixAndHidingRestoresTheMapBitwise) {
    // At 192 dpi the cursor must double, from 32 to 64 pixels.
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        Prefs().display.systemtrayGps = false;
        OpenUtm();
        OpenGps();
        Repaint();
        // The map alone, with no cursor drawn yet. This is the reference for both the diff and the
        // hide.
        const std::vector<COLORREF> before = Client();
        // 0.001° east and south of the centre keeps the cursor well inside the 1 km window and
        // away from the corners.
        Fix(kLon + 0.001, kLat - 0.001, 4, 90);
        const GpsCursor& cursor = view_->GetGpsCursor();
        const int side = dpi == 96 ? 32 : 64;
        ASSERT_EQ(cursor.Size(), side);
        const POINT at = FixPixel(kLon + 0.001, kLat - 0.001);
        EXPECT_EQ(cursor.Point().x, at.x);
        EXPECT_EQ(cursor.Point().y, at.y);
        EXPECT_EQ(cursor.Image(), 2);
        // The pixels that changed are exactly the image in its box.
        const std::vector<COLORREF> after = Client();
        // The box the cursor occupies at its pixel. Only pixels inside it may change.
        const RECT box = cursor.BoxAt(at);
        const int w = view_->GetClientWidth();
        // The expected picture is the image drawn over the fill's gray, which is exactly what the
        // cursor should show over this map.
        const std::vector<COLORREF> picture = ImageOver(cursor.Images(), 2, side, 0x808080);
        int changed = 0;
        for (int y = 0; y < view_->GetClientHeight(); ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y * w + x);
                const bool inside =
                    x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                // Any changed pixel outside the box fails here, with its coordinates.
                if (!inside) {
                    ASSERT_EQ(after[i], before[i]) << x << "," << y;
                    continue;
                }
                // Offsets within the box index the picture. With side 32 and the box at (100,
                // 120), the pixel (105, 121) reads picture[1 * 32 + 5].
                const COLORREF want =
                    picture[static_cast<size_t>((y - box.top) * side + (x - box.left))];
                ASSERT_EQ(after[i], want) << x << "," << y;
                // Counting the changes rules out a cursor that matches only because it is
                // identical to the map.
                changed += after[i] != before[i];
            }
        EXPECT_GT(changed, 0);
        // A paint that misses the box leaves the cursor alone.
        RECT away{0, 0, 4, 4};
        InvalidateRect(View(), &away, false);
        Pump();
        EXPECT_EQ(Client(), after);
        view_->HideGpsCursor();
        // Hiding must put back the saved pixels exactly, bit for bit.
        EXPECT_EQ(Client(), before);
        CloseMap();
    }
    // Other tests assume 96 dpi.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
}

// GeodSolve's distance in metres between two points on WGS 1984.
double GeodDistance(double lat1, double lon1, double lat2, double lon2, double* azimuth = nullptr) {
    std::ostringstream cmd;
    cmd.precision(17);
    // GeodSolve -i solves the inverse problem and prints the first azimuth, the second azimuth and
    // the distance; -p 9 asks for nine decimal places.
    cmd << "echo " << lat1 << " " << lon1 << " " << lat2 << " " << lon2 << " | GeodSolve -i -p 9";
    FILE* f = popen(cmd.str().c_str(), "r");
    double a1 = NAN, a2 = NAN, s = NAN;
    if (f) {
        // When fewer than three numbers can be read, the distance is NaN and every comparison
        // against it fails.
        if (std::fscanf(f, "%lf %lf %lf", &a1, &a2, &s) != 3) s = NAN;
        pclose(f);
    }
    // The azimuth is brought into 0..360: for example -30 becomes 330.
    if (azimuth) *azimuth = a1 < 0 ? a1 + 360 : a1;
    return s;
}

TEST_F(MapViewGps, AccuracyCircleRadiusFromEpeOrHpe) {
    struct Case {
        bool utm;
        double quality;  // -1 EPE, -2 HPE, above 0 metres
    } cases[] = {{true, -1}, {true, -2}, {true, 25}, {false, -1}, {false, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.utm) + " " + std::to_string(c.quality));
        if (c.utm) {
            OpenUtm();
        } else {
            // A map with no system, 0.02° square around the fix, so its units are degrees.
            UseExtent(CDoubleRect(kLon - 0.01, kLat - 0.01, kLon + 0.01, kLat + 0.01));
            OpenView();
        }
        OpenGps();
        view_->GetGpsCursor().SetQualityRadius(c.quality);
        // Different EPE and HPE values show which of the two the radius was taken from.
        gps_.next.epe = 60;
        gps_.next.hpe = 40;
        Fix(kLon, kLat, 0, 0, 2);
        // The metres the chosen mode should use: 60 for EPE, 40 for HPE, otherwise the given
        // value.
        const double metres = c.quality == -1 ? 60 : c.quality == -2 ? 40 : c.quality;
        // Pixels per metre: on UTM from the extent, on a geographic map from
        // the geodesic length of a degree of longitude at the latitude.
        double perMetre = view_->GetXScale();
        // Pixels per degree divided by the metres in one degree of longitude at 52.5°, roughly 68
        // km, gives pixels per metre.
        if (!c.utm) perMetre /= GeodDistance(kLat, 0, kLat, 1);
        // Truncated toward zero, so the expected radius is the same integer the view should
        // compute.
        const int r = static_cast<int>(metres * perMetre);
        const RECT circle = view_->GetGpsCursor().AccuracyCircle();
        const POINT at = view_->GetGpsCursor().Point();
        EXPECT_GT(r, 2);
        // Both the horizontal and the vertical radius are checked, right of and above the cursor
        // point.
        EXPECT_EQ(circle.right - at.x, r);
        EXPECT_EQ(at.y - circle.top, r);
        CloseMap();
    }
}

TEST_F(MapViewGps, AutoPanKeepsTheFixInTheMiddleOfTheWindow) {
    OpenUtm();
    OpenGps();
    const CDoubleRect start = view_->GetExtent();
    // The window's width in map metres. The pan margins below are fractions of it.
    const double w = start.xmax - start.xmin;
    double cx, cy;
    start.GetCenter(cx, cy);
    CCoordSys* cs = doc_.GetMapCoordSys();
    auto lonLat = [&](double x, double y, double& lon, double& lat) {
        cs->ProjectedToGeographic(x, y, &lon, &lat);
    };
    double lon, lat;
    // Inside the central 90 %: stays.
    lonLat(cx + w * 0.44, cy, lon, lat);
    Fix(lon, lat);
    EXPECT_EQ(view_->GetExtent(), start);
    // Beyond it: centred on the fix.
    lonLat(cx + w * 0.47, cy, lon, lat);
    Fix(lon, lat);
    double nx, ny;
    view_->GetExtent().GetCenter(nx, ny);
    // Centred exactly on the fix, not merely moved by the overshoot.
    EXPECT_NEAR(nx, cx + w * 0.47, 1e-6);
    EXPECT_NEAR(ny, cy, 1e-6);
    // Margin 0: never.
    view_->GetGpsCursor().SetAutoPanMargin(0);
    const CDoubleRect moved = view_->GetExtent();
    lonLat(nx + w * 2, ny, lon, lat);
    Fix(lon, lat);
    EXPECT_EQ(view_->GetExtent(), moved);
}

TEST_F(MapViewGps, EachPositionFiresItsEventsOnceAndFeedsTheAveragingWindow) {
    OpenUtm();
    OpenGps();
    int averaged = 0;
    WNDCLASS wc;
    // The window procedure counts WM_AVERAGING_GPSFIX messages into the int whose address is
    // stored in the window's user data.
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_AVERAGING_GPSFIX)
            ++*reinterpret_cast<int*>(GetWindowLongPtr(h, GWLP_USERDATA));
        return DefWindowProc(h, msg, w, l);
    };
    wc.lpszClassName = u"ZnAveragingListener";
    RegisterClass(wc);
    HWND listener = CreateWindowEx(0, u"ZnAveragingListener", u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                   nullptr, nullptr, nullptr);
    // Points the user data at averaged, so every notification the view sends bumps this local.
    SetWindowLongPtr(listener, GWLP_USERDATA, reinterpret_cast<intptr_t>(&averaged));
    view_->SetAveragingListener(listener);
    // Bits 0 and 2 set. One event 39 is expected for each, with the bit's index as its argument.
    gps_.next.extEventBits = 0x5;  // extension events 0 and 2
    Fix(kLon, kLat);
    gps_.next.extEventBits = 0;
    // In order: 15, then 14, then 39 once for each set extension bit.
    const std::vector<std::pair<int, int>> once = {{15, 0}, {14, 0}, {39, 0}, {39, 2}};
    EXPECT_EQ(gps_.events, once);
    // The view clears both bit sets after firing, so a repeated record cannot fire the same events
    // twice.
    EXPECT_EQ(gps_.Position().extEventBits, 0u);
    EXPECT_EQ(gps_.Position().updateBits, 0u);
    EXPECT_EQ(averaged, 1);
    // Without a position: the sentence event only, no averaging.
    gps_.events.clear();
    // Without the position bit, only the event for the sentence remains, and no position reaches
    // the averaging window.
    gps_.next.updateBits = 0;
    Fix(kLon, kLat);
    EXPECT_EQ(gps_.events, (std::vector<std::pair<int, int>>{{14, 0}}));
    EXPECT_EQ(averaged, 1);
    view_->SetAveragingListener(nullptr);
    DestroyWindow(listener);
}

// ---- during a gesture ----

TEST_F(MapViewGps, FixesDuringAZoomDragWaitForThePenAndLeaveNoRubberBand) {
    Prefs().display.systemtrayGps = false;
    OpenUtm();
    OpenGps();
    Fix(kLon, kLat);
    Repaint();
    const CDoubleRect start = view_->GetExtent();
    const POINT before = view_->GetGpsCursor().Point();
    view_->SetCurrentTool(kToolZoomIn);
    CCoordSys* cs = doc_.GetMapCoordSys();
    double cx, cy, lon, lat;
    start.GetCenter(cx, cy);
    // 0.48 of the width east of the centre lies beyond the 90 % band, so once the drag is over
    // this fix must auto-pan.
    cs->ProjectedToGeographic(cx + (start.xmax - start.xmin) * 0.48, cy, &lon, &lat);
    gps_.next.longitude = lon;
    gps_.next.latitude = lat;
    CDoubleRect during;
    POINT cursorDuring{};
    // At t=20 a unit is posted in the middle of the drag. At t=40 the probe records the extent and
    // the cursor, before the pen lifts at t=50.
    win::input::Play(Gesture()
                         .Down(0, View(), POINT{60, 60})
                         .Move(10, View(), POINT{100, 110})
                         .Probe(20, [&] { gps_.port.Post(View(), "$GPRMC"); })
                         .Move(30, View(), POINT{120, 140})
                         .Probe(40,
                                [&] {
                                    during = view_->GetExtent();
                                    cursorDuring = view_->GetGpsCursor().Point();
                                })
                         .Up(50, View(), POINT{120, 140}));
    // Delivers the pen-up and the queued unit, whose handling waited for the pen.
    Pump();
    // Data went on during the drag; neither pan nor cursor moved in it.
    EXPECT_EQ(gps_.parsed.size(), 2u);
    EXPECT_EQ(during, start);
    EXPECT_EQ(cursorDuring.x, before.x);
    EXPECT_EQ(cursorDuring.y, before.y);
    // The zoom box was applied.
    EXPECT_NE(view_->GetExtent(), start);
    // After it the zoom of the box, then the fix's auto-pan, and the
    // window as a fresh paint of that state shows it.
    const std::vector<COLORREF> shown = Client();
    // The cursor's final pixel belongs to the post-zoom, post-pan extent.
    EXPECT_EQ(view_->GetGpsCursor().Point().x, FixPixel(lon, lat).x);
    Repaint();
    // A fresh repaint gives the same pixels, so no rubber band or stale cursor was left on the
    // screen.
    EXPECT_EQ(Client(), shown);
}

TEST_F(MapViewGps, AnAlertDuringAPanDragEndsTheDragAndRedraws) {
    Prefs().display.systemtrayGps = false;
    // A 1000 m alert radius, with the destination set on the fix itself, so the next fix is well
    // within range.
    Prefs().location.dstalert = 1000;
    OpenUtm();
    OpenGps();
    Fix(kLon, kLat);
    double x, y;
    doc_.GetMapCoordSys()->GeographicToProjected(kLon, kLat, &x, &y);
    view_->SetGoToDestination(x, y, nullptr);
    // The approach alert waits 30 s, as the destination test shows, so the clock is moved past
    // that first.
    clock_.Advance(30000);
    // The approach alert: the receiver's own modal dialog, without a sound,
    // which closes itself after five seconds.
    const AlertSettings saved = GetAlertSettings()[alert::kDestination];
    GetAlertSettings()[alert::kDestination] = AlertSettings{true, false, WString()};
    int dialogs = 0;
    // The hook counts dialogs, checks their text, and advances the clock by the auto-close time so
    // that the dialog closes by itself.
    win::PushModalHook([&](HWND dialog) {
        ++dialogs;
        EXPECT_EQ(GetDlgItemTextString(dialog, IDC_ALERT_TEXT), u"Approaching Destination");
        clock_.Advance(CAlertDlg::kAutoCloseMs);
    });
    // Passes the alert to the global RaiseAlert, so the real modal dialog opens in the middle of
    // the drag.
    gps_.onAlert = [](HWND owner, int key, HWND notify) { RaiseAlert(owner, key, notify); };
    const CDoubleRect start = view_->GetExtent();
    view_->SetCurrentTool(kToolPan);
    win::input::Play(Gesture()
                         .Down(0, View(), POINT{100, 100})
                         .Move(10, View(), POINT{120, 110})
                         .Probe(20, [&] { gps_.port.Post(View(), "$GPRMC"); })
                         .Move(30, View(), POINT{140, 120})
                         .Up(40, View(), POINT{140, 120}));
    Pump();
    GetAlertSettings()[alert::kDestination] = saved;
    // Key 6 is the destination alert key here, the same value that WM_COMMONDIALOG_CLOSED carries
    // in the destination test.
    EXPECT_EQ(gps_.alerts, std::vector<int>{6});
    EXPECT_EQ(dialogs, 1);
    // The drag was broken off: no pan, drawing on, the map painted.
    EXPECT_EQ(view_->GetExtent(), start);
    const std::vector<COLORREF> shown = Client();
    // The pixel at (60, 150) is the map's gray, so the map was repainted after the broken-off
    // drag.
    EXPECT_EQ(shown[static_cast<size_t>(150 * view_->GetClientWidth() + 60)], 0x808080u);
    Repaint();
    EXPECT_EQ(Client(), shown);
}

// ---- streaming ----

TEST_F(MapViewGps, StreamingAddsEveryNthCountedFixNeverTheSameTwiceAndStopsAtTheLimit) {
    OpenUtm();
    OpenGps();
    // Every third counted fix is offered to the sketch.
    Prefs().gps.streamingInterval = 3;
    view_->BeginOrFinishSketch(SketchKind::Line);
    ASSERT_TRUE(view_->GetSketch().IsActive());
    Command(ID_GPS_STREAM);
    ASSERT_TRUE(view_->IsStreaming());
    // Fixes 1..9; 3 to 6 stand still.
    const double lons[] = {15.20, 15.21, 15.22, 15.22, 15.22, 15.22, 15.23, 15.24, 15.25};
    for (double lon : lons) Fix(lon, kLat);
    const Sketch& sketch = view_->GetSketch();
    ASSERT_EQ(sketch.Count(), 2);  // fix 3 and fix 9; fix 6 repeats fix 3
    double x, y;
    doc_.GetMapCoordSys()->GeographicToProjected(15.22, kLat, &x, &y);
    EXPECT_EQ(sketch.Vertices()[0].x, x);
    doc_.GetMapCoordSys()->GeographicToProjected(15.25, kLat, &x, &y);
    EXPECT_EQ(sketch.Vertices()[1].x, x);
    // Unacceptable fixes do not count at a quality level above 0.
    Prefs().gps.qualitycontrolLevel = 1;
    gps_.acceptable = false;
    for (int i = 0; i < 6; ++i) Fix(15.26 + i * 0.001, kLat);
    EXPECT_EQ(sketch.Count(), 2);
    gps_.acceptable = true;
    Prefs().gps.qualitycontrolLevel = 0;
    // At 9999 vertices every further fix beeps.
    Prefs().gps.streamingInterval = 1;
    // The sketch is filled directly to 9999 vertices, the limit.
    while (view_->GetSketch().Count() < 9999) {
        const int n = view_->GetSketch().Count();
        view_->AddSketchPoint(n, n);
    }
    win::ClearMessageBoxLog();
    const size_t beeps = Beeps().size();
    Fix(15.3, kLat);
    Fix(15.31, kLat);
    EXPECT_EQ(view_->GetSketch().Count(), 9999);
    std::vector<UINT> after = Beeps();
    // One beep for each of the two fixes refused at the limit, with no message box.
    ASSERT_EQ(after.size(), beeps + 2);
    // The same beep type 0x10 that a failed open gives.
    EXPECT_EQ(after.back(), 0x10u);
}

TEST_F(MapViewGps, StreamingIntoTheHeadAndTailOfTheCurrentFeature) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    OpenGps();
    CCoordSys* cs = doc_.GetMapCoordSys();
    auto lonLat = [&](double x, double y) {
        double lon, lat;
        cs->ProjectedToGeographic(x, y, &lon, &lat);
        return std::pair{lon, lat};
    };
    view_->SelectFeature(lines_, 0, true);
    ASSERT_EQ(PointCount(lines_, 0), 3);
    for (VertexAddMode mode : {VertexAddMode::Head, VertexAddMode::Tail}) {
        view_->SetVertexAddMode(mode);
        Command(ID_GPS_STREAM);
        ASSERT_TRUE(view_->IsStreaming());
        // The head fix at x=5 and the tail fix at x=35, both at y=45 in map metres.
        auto [lon, lat] = lonLat(mode == VertexAddMode::Head ? 5 : 35, 45);
        Fix(lon, lat);
        // The second command stops streaming before the next mode is tried.
        Command(ID_GPS_STREAM);
        view_->SetVertexAddMode(mode);  // off again
    }
    std::vector<DoublePoint> pts = Points(lines_, Selected().second);
    // Three original points plus one at each end.
    ASSERT_EQ(pts.size(), 5u);
    // The head fix came first in the feature and the tail fix came last.
    EXPECT_NEAR(pts.front().x, 5, 1e-6);
    EXPECT_NEAR(pts.back().x, 35, 1e-6);
    EXPECT_NEAR(pts.back().y, 45, 1e-6);
    ExpectToolsRead("lines");
}

// ---- the destination ----

TEST_F(MapViewGps, DestinationDistanceBearingInRangeEventAndApproachAlert) {
    OpenUtm();
    OpenGps();
    // A script object registered for navigation events. kEventOnInRange events from it are counted
    // below.
    IDispatch* navigation = CreatePlainScriptObject();
    SetNavigationScriptObject(navigation);
    auto inRange = [&] {
        int n = 0;
        // Counts only in-range events that came from this object.
        for (const auto& e : script_.events) n += e.source == navigation && e.id == kEventOnInRange;
        return n;
    };
    // No alert armed without an alert distance.
    Prefs().location.dstalert = 0;
    double dx, dy;
    // The destination is 0.002° east and 0.001° north of the fix, roughly 175 m away, so it lies
    // within the 500 m range set below.
    doc_.GetMapCoordSys()->GeographicToProjected(kLon + 0.002, kLat + 0.001, &dx, &dy);
    view_->SetGoToDestination(dx, dy, nullptr);
    EXPECT_FALSE(view_->GetGoToTarget().IsApproachAlertArmed());
    Prefs().location.dstalert = 500;
    view_->SetGoToDestination(dx, dy, nullptr);
    ASSERT_TRUE(view_->GetGoToTarget().IsApproachAlertArmed());
    Fix(kLon, kLat);
    // Against the geodesic on WGS 1984: the map's metres are the grid's
    // (scale 0.9996 here), its bearing the azimuth less the meridian
    // convergence.
    double azimuth;
    const double geodesic = GeodDistance(kLat, kLon, kLat + 0.001, kLon + 0.002, &azimuth);
    double convergence = NAN, scale = NAN;
    // GeoConvert -c prints the meridian convergence and the scale at the midway point 52.5005,
    // 15.251.
    ASSERT_EQ(std::sscanf(Tool("echo 52.5005 15.251 | GeoConvert -c -p 3").c_str(), "%lf %lf",
                          &convergence, &scale),
              2);
    const GoToDestination& d = view_->GetDestination();
    // The grid distance is the geodesic distance multiplied by the point scale.
    EXPECT_NEAR(d.distance, geodesic * scale, 0.01);
    // The grid bearing is the true azimuth less the meridian convergence.
    EXPECT_NEAR(d.bearing, azimuth - convergence, 0.001);
    EXPECT_EQ(inRange(), 1);
    EXPECT_TRUE(gps_.alerts.empty());  // not before 30 s
    // 29999 ms is 1 ms short of 30 s, so still no alert. The small change in latitude makes this a
    // new fix.
    clock_.Advance(29999);
    Fix(kLon, kLat + 0.00001);
    EXPECT_TRUE(gps_.alerts.empty());
    // At exactly 30000 ms the alert comes.
    clock_.Advance(1);
    Fix(kLon, kLat);
    EXPECT_EQ(gps_.alerts, std::vector<int>{6});
    // 10 s after the alert, nothing is raised again.
    clock_.Advance(10000);
    Fix(kLon, kLat + 0.00001);
    EXPECT_EQ(gps_.alerts.size(), 1u);
    // The 5-second auto-close says nothing: it comes again after 30 s.
    clock_.Advance(20000);
    Fix(kLon, kLat);
    EXPECT_EQ(gps_.alerts.size(), 2u);
    // OK on the alert ends it.
    SendMessage(View(), WM_COMMONDIALOG_CLOSED, 6, 0);
    clock_.Advance(60000);
    Fix(kLon, kLat + 0.00001);
    EXPECT_EQ(gps_.alerts.size(), 2u);
    // One in-range event for each of the six fixes so far, all of them within 500 m.
    EXPECT_EQ(inRange(), 6);
    // Out of range: no event.
    Fix(kLon - 0.05, kLat);
    EXPECT_EQ(inRange(), 6);
    SetNavigationScriptObject(nullptr);
    navigation->Release();
}

// ---- capture ----

TEST_F(MapViewGps, CaptureChecksAskAtLevelOneAndRefuseAtLevelTwo) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    OpenGps();
    Fix(kLon, kLat);
    // Every check fails, so each of the five messages can appear.
    for (bool& c : gps_.checks) c = false;
    const WString tailAsk = LoadMapString(IDS_GPS_CAPTURE_ANYWAY);
    const WString tailRefuse = LoadMapString(IDS_GPS_CAPTURE_REFUSED);
    // The same order as checks[]: fix, DGPS, 3D, PDOP, EPE.
    const UINT order[] = {IDP_NO_POSITION_FIX, IDP_NOT_DGPS_FIX, IDP_NOT_3D_FIX,
                          IDP_MAX_PDOP_EXCEEDED, IDP_MAX_EPE_EXCEEDED};
    // The baseline the added points are counted from.
    const int records = ShpGetRecordCount(points_->GetHandle());
    // Level 1: Yes to each lets the next run; then the point is taken.
    Prefs().gps.qualitycontrolLevel = 1;
    win::ClearMessageBoxLog();
    // Five Yes answers carry capture past all five checks.
    win::QueueMessageBoxAnswers({IDYES, IDYES, IDYES, IDYES, IDYES});
    Command(ID_GPS_ADDPOINT);
    auto log = win::MessageBoxLog();
    ASSERT_EQ(log.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(log[i].text, LoadMapString(order[i]) + tailAsk);
        EXPECT_EQ(log[i].type & 0xF, static_cast<UINT>(MB_YESNO));
        // The first message, about the missing fix, shows the error icon; the other four show the
        // exclamation icon.
        EXPECT_EQ(log[i].type & 0xF0, i == 0 ? MB_ICONERROR : MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), records + 1);
    // No to the third: refused there.
    win::ClearMessageBoxLog();
    // No to the third check stops there: three boxes and no point.
    win::QueueMessageBoxAnswers({IDYES, IDYES, IDNO});
    Command(ID_GPS_ADDPOINT);
    EXPECT_EQ(win::MessageBoxLog().size(), 3u);
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), records + 1);
    // Level 2: OK only, refused at the first.
    Prefs().gps.qualitycontrolLevel = 2;
    win::ClearMessageBoxLog();
    Command(ID_GPS_ADDPOINT);
    log = win::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, LoadMapString(IDP_NO_POSITION_FIX) + tailRefuse);
    EXPECT_EQ(log[0].type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), records + 1);
}

TEST_F(MapViewGps, WithoutAFixNoCaptureWritesAnything) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    // Map position data is still unset, so every capture path below must refuse.
    OpenGps();  // open, but no fix yet: the map position has no data
    // Dumps taken before, compared at the end to prove nothing was written.
    const std::string points = Tool("shpdump d/pts.shp");
    const std::string lines = Tool("shpdump d/lines.shp");
    view_->SelectFeature(lines_, 0, true);
    win::ClearMessageBoxLog();
    SketchVertex v;
    // With false, the capture fails silently.
    EXPECT_FALSE(view_->GpsCapturePosition(v, false));
    EXPECT_TRUE(win::MessageBoxLog().empty());
    win::ClearMessageBoxLog();
    Command(ID_GPS_ADDPOINT);
    // The second call turns tail mode off again, as in the head and tail test, before the sketch
    // starts.
    view_->SetVertexAddMode(VertexAddMode::Tail);
    Command(ID_GPS_VERTEX);
    view_->SetVertexAddMode(VertexAddMode::Tail);
    view_->BeginOrFinishSketch(SketchKind::Line);
    Command(ID_GPS_VERTEX);
    EXPECT_EQ(view_->GetSketch().Count(), 0);
    // The averaged capture with true shows the fourth of the six boxes.
    EXPECT_FALSE(view_->GpsCapturePositionAveraged(v, true));
    // The Vertex dialog's GPS button keeps the typed vertex; "GPS Relative"
    // makes none.
    SketchVertex typed{20, 30, 0, kNoDataMeasure};
    win::PushModalHook([](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_VERTEX_GPS, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_VERTEX_GPS)));
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    // The dialog still ends with OK and keeps the typed 20 and 30, even though the GPS button
    // could not fill them.
    ASSERT_TRUE(DoVertexDialog(view_.get(), kShapePoint, typed, false));
    EXPECT_EQ(typed.x, 20);
    EXPECT_EQ(typed.y, 30);
    SketchVertex relative{};
    // The posted Cancel closes the dialog, so the relative dialog returns false and makes no
    // vertex.
    win::PushModalHook([](HWND dialog) {
        CheckDlgButton(dialog, IDC_RELATIVE_GPS, BST_CHECKED);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_RELATIVE_GPS, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_RELATIVE_GPS)));
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(RunRelativeVertexDialog(view_.get(), kShapePoint, relative, typed));
    // Each of the six boxes has the same no-fix text and the error icon.
    for (const auto& r : win::MessageBoxLog()) {
        EXPECT_EQ(r.text, LoadMapString(IDP_NO_POSITION_FIX));
        EXPECT_EQ(r.type & 0xF0, MB_ICONERROR);
    }
    // One box each from add point, the vertex in tail mode, the vertex in the sketch, the averaged
    // capture, the GPS button and the relative dialog.
    EXPECT_EQ(win::MessageBoxLog().size(), 6u);
    // The shapefiles are unchanged, byte for byte, as shpdump reports them.
    EXPECT_EQ(Tool("shpdump d/pts.shp"), points);
    EXPECT_EQ(Tool("shpdump d/lines.shp"), lines);
}

TEST_F(MapViewGps, ACapturedPointIsTheFixAsCs2csProjectsIt) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    // Without the edit form the point is written at once.
    points_->SetShowEditForm(false);
    Prefs().gps.averagingEnabled = true;
    Prefs().gps.averagingPoint = 5;
    OpenGps();
    Fix(kLon, kLat);
    Command(ID_GPS_ADDPOINT);
    // No form to take the average: the single fix stands.
    EXPECT_EQ(gps_.averagingStarts, 0);
    // cs2cs gives the independent UTM 33 projection of the fix, with six decimals.
    const std::string projected = Tool(
        "echo 15.25 52.5 | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=33 "
        "+datum=WGS84");
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(projected.c_str(), "%lf %lf", &x, &y), 2) << projected;
    // The point as another reader sees it.
    const std::string dump = Tool("ogrinfo -ro -al -q d/pts.shp | grep POINT | tail -1");
    double px = NAN, py = NAN;
    ASSERT_EQ(std::sscanf(dump.c_str(), " POINT (%lf %lf", &px, &py), 2) << dump;
    EXPECT_NEAR(px, x, 1e-6);
    EXPECT_NEAR(py, y, 1e-6);
    // With the form, averaging starts for it.
    points_->SetShowEditForm(true);
    Command(ID_GPS_ADDPOINT);
    // With the form shown, averaging starts for the new point.
    EXPECT_EQ(gps_.averagingStarts, 1);
}

// ---- the watchdog ----

TEST_F(MapViewGps, WatchdogRaisesNoDataOrTheFirstFailingQualityAlert) {
    OpenUtm();
    OpenGps();
    Fix(kLon, kLat);
    const int polls = gps_.polls;
    // The first unit after opening polls once.
    EXPECT_EQ(polls, 1);  // the first unit after opening
    // No data: alert 0 each tick, with the fix invalidated.
    clock_.Advance(15000);
    Pump();  // the tick that finds the opening's data flag
    gps_.alerts.clear();
    // Two more ticks with no data: each raises alert 0 and invalidates the fix.
    for (int i = 0; i < 2; ++i) {
        clock_.Advance(15000);
        Pump();
    }
    EXPECT_EQ(gps_.alerts, (std::vector<int>{0, 0}));
    EXPECT_EQ(gps_.invalidations, 2);
    // Data without a fix: alert 3 alone; the next unit polls once.
    gps_.alerts.clear();
    // Fix, DGPS and PDOP fail; 3D and EPE pass. The missing fix alone decides the alert.
    gps_.checks[0] = gps_.checks[1] = gps_.checks[3] = false;
    Unit("$GPGSA");
    EXPECT_EQ(gps_.polls, polls + 1);
    Unit("$GPGSA");
    // The second unit does not poll again.
    EXPECT_EQ(gps_.polls, polls + 1);
    clock_.Advance(15000);
    Pump();
    EXPECT_EQ(gps_.alerts, std::vector<int>{3});
    // With a fix the first failing of the others: PDOP.
    gps_.checks[0] = gps_.checks[1] = true;
    Unit("$GPGSA");
    clock_.Advance(15000);
    Pump();
    EXPECT_EQ(gps_.alerts, (std::vector<int>{3, 1}));
    // The debug display raises none.
    Command(ID_GPS_DEBUG);
    Unit("$GPGSA");
    clock_.Advance(15000);
    Pump();
    EXPECT_EQ(gps_.alerts.size(), 2u);
}

// ---- closing ----

TEST_F(MapViewGps, ClosingWithUnitsQueuedParsesNothingAndAcknowledgesNothing) {
    OpenUtm();
    OpenGps();
    Fix(kLon, kLat);
    const size_t parsed = gps_.parsed.size();
    const size_t acknowledged = gps_.port.acknowledged.size();
    // Each way of closing, with a unit still in the queue behind it.
    gps_.port.Post(View(), "$GPGGA,queued");
    SendMessage(View(), WM_COMMAND, ID_GPS_ENABLE, 0);
    Pump();
    EXPECT_EQ(gps_.closes, 1);
    OpenGps();
    gps_.port.Post(View(), "$GPGGA,queued");
    // Opening a new map also closes the receiver.
    view_->OnInitialUpdate();  // a new map
    Pump();
    EXPECT_EQ(gps_.closes, 2);
    OpenGps();
    gps_.port.Post(View(), "$GPGGA,queued");
    // Destroying the window is the third way of closing.
    DestroyWindow(View());
    Pump();
    EXPECT_EQ(gps_.closes, 3);
    // None of the three queued units was parsed or acknowledged.
    EXPECT_EQ(gps_.parsed.size(), parsed);
    EXPECT_EQ(gps_.port.acknowledged.size(), acknowledged);
    // The window has already been destroyed, so only the document's pointer and the object remain
    // to be released.
    doc_.RemoveView(view_.get());
    view_.reset();
}

TEST_F(MapViewGps, ClosingStoresTheFixAndOpeningRestoresIt) {
    OpenUtm();
    DWORD timeouts[3];
    // The battery idle timeout before opening, compared after closing.
    sys::SystemParametersInfo(sys::SPI_GETBATTERYIDLETIMEOUT, 0, &timeouts[0], 0);
    OpenGps();
    DWORD held = 0;
    sys::SystemParametersInfo(sys::SPI_GETWAKEUPIDLETIMEOUT, 0, &held, 0);
    // While the receiver is open, the wake-up idle timeout holds at 10000.
    EXPECT_EQ(held, 10000u);
    Fix(kLon + 0.003, kLat - 0.002);
    // The altitude is set on the converted WGS 1984 fix, which is where closing reads the location
    // from.
    gps_.wgs84.z = 123;
    Command(ID_GPS_ENABLE);
    EXPECT_EQ(prefs_.writes, 1);
    EXPECT_EQ(prefs_.written.longitude, kLon + 0.003);
    EXPECT_EQ(prefs_.written.latitude, kLat - 0.002);
    EXPECT_EQ(prefs_.written.altitude, 123);
    EXPECT_EQ(prefs_.written.fourth, 0);
    DWORD back = 0;
    // Closing puts the battery timeout back the way it was.
    sys::SystemParametersInfo(sys::SPI_GETBATTERYIDLETIMEOUT, 0, &back, 0);
    EXPECT_EQ(back, timeouts[0]);
    // Opening again with restore on centres there and passes it on.
    Prefs().location.restore = 1;
    view_->CenterAt(0, 0);
    // The fix is cleared, so the restored position can only come from the preferences.
    gps_.wgs84 = GpsFix{NAN, NAN, NAN, 0};
    OpenGps();
    // One read for each opening.
    EXPECT_EQ(prefs_.reads, 2);
    ASSERT_EQ(gps_.opens.size(), 2u);
    // With restore on, Open gets options 1 and the stored position.
    EXPECT_EQ(gps_.opens[1].options, 1);
    EXPECT_EQ(gps_.opens[1].longitude, kLon + 0.003);
    double cx, cy, x, y;
    view_->GetExtent().GetCenter(cx, cy);
    doc_.GetMapCoordSys()->GeographicToProjected(kLon + 0.003, kLat - 0.002, &x, &y);
    EXPECT_NEAR(cx, x, 1e-6);
    EXPECT_NEAR(cy, y, 1e-6);
    // Failing to open says why, beeps and starts no watchdog.
    Command(ID_GPS_ENABLE);
    gps_.openResult = false;
    win::ClearMessageBoxLog();
    Command(ID_GPS_ENABLE);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text, gps_.port.errorText);
    // The failure beeps with type 0x10.
    EXPECT_EQ(Beeps().back(), 0x10u);
}

TEST_F(MapViewGps, NoGpsOnAMapWithoutAProjection) {
    CCoordSys* cs = new CUnknownProjection;
    UseCoordSys(cs);
    OpenView();
    // An unknown projection refuses with a box, without calling Open.
    Command(ID_GPS_ENABLE);
    EXPECT_TRUE(gps_.opens.empty());
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text, LoadMapString(IDP_GPS_NO_PROJECTION));
    // With no system at all, the refusal gives a second box.
    doc_.SetMapCoordSys(nullptr, false);
    Command(ID_GPS_ENABLE);
    EXPECT_TRUE(gps_.opens.empty());
    EXPECT_EQ(win::MessageBoxLog().size(), 2u);
}

// ---- the tracklog ----

TEST_F(MapViewGps, TracklogGetsEachAcceptedFixOnceAtItsInterval) {
    Prefs().tracklog.name = u"\\Docs\\Track.shp";
    // The interval is in seconds: the clock is advanced by 5000 ms to reach it.
    Prefs().tracklog.interval = 5;
    OpenUtm();
    OpenGps();
    Command(ID_GPS_TRACKLOG);
    CTracklogLayer& track = doc_.GetLayers().GetTracklog();
    ASSERT_TRUE(track.IsFileOpen());
    EXPECT_TRUE(track.IsVisible());
    clock_.Advance(5000);
    // Five seconds in: logged.
    Fix(kLon, kLat);  // taken
    clock_.Advance(2000);
    // Two seconds after that: too soon.
    Fix(kLon + 0.001, kLat);  // too soon
    // Five seconds after the first fix, but refused because the fix is not acceptable.
    clock_.Advance(3000);
    gps_.acceptable = false;
    Fix(kLon + 0.002, kLat);  // not acceptable
    gps_.acceptable = true;
    // At the same moment, acceptable: logged as the second record.
    Fix(kLon + 0.003, kLat);  // taken
    EXPECT_EQ(track.GetRecordCount(), 2);
    double lon = 0, lat = 0;
    // Record 1 is the second one, the fix at kLon + 0.003.
    ASSERT_TRUE(track.ReadPoint(1, &lon, &lat));
    EXPECT_EQ(lon, kLon + 0.003);
    Command(ID_GPS_ENABLE);  // closing closes the file
    EXPECT_FALSE(track.IsFileOpen());
    const std::string rows = Tool("dbfdump Docs/Track.dbf");
    // The dbf holds the latitude as text.
    EXPECT_NE(rows.find("52.5"), std::string::npos) << rows;
}

// A full card: a GPS capture says so and leaves the layer as it was; the
// tracklog says so once, not at every fix, and again only after a point was
// written in between.
TEST_F(MapViewGps, AFullCardIsToldForACaptureAndOnceForTheTracklog) {
    Prefs().tracklog.name = u"\\Docs\\Track.shp";
    // Interval 0: every fix is logged.
    Prefs().tracklog.interval = 0;
    Prefs().gps.qualitycontrolLevel = 0;
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    OpenGps();
    Command(ID_GPS_TRACKLOG);
    CTracklogLayer& track = doc_.GetLayers().GetTracklog();
    ASSERT_TRUE(track.IsFileOpen());
    Fix(kLon, kLat);
    ASSERT_EQ(track.GetRecordCount(), 1);
    const WString full = u"There is no space left on the storage that holds its files.";
    const WString trackBox = u"The tracklog could not be written to '" + track.GetFilePath() +
                             u"': points are not logged until it can be.\n" + full;
    // Concatenates every file's contents, so any write to any of them shows as a difference.
    auto files = [&] {
        std::string all;
        for (const char* f : {"d/pts.shp", "d/pts.shx", "d/pts.dbf", "Docs/Track.shp",
                              "Docs/Track.shx", "Docs/Track.dbf"})
            all += Get(f) + "|";
        return all;
    };
    const std::string before = files();
    points_->SetShowEditForm(false);
    win::ClearMessageBoxLog();
    // No write succeeds from here on.
    fs::test::SetWriteBudget(0);
    for (int i = 1; i <= 3; ++i) {
        clock_.Advance(1000);
        Fix(kLon + 0.001 * i, kLat);
    }
    // Three failing fixes, one box.
    EXPECT_EQ(Boxes(), std::vector<WString>{trackBox});
    win::ClearMessageBoxLog();
    Command(ID_GPS_ADDPOINT);
    EXPECT_EQ(Boxes(), std::vector<WString>{u"The feature could not be added to the layer " +
                                            points_->GetName() + u".\n" + full});
    // Neither the failed capture nor the failed tracklog writes changed any file.
    EXPECT_EQ(files(), before);
    // Room again: the point is written; full once more: told once more.
    fs::test::Reset();
    win::ClearMessageBoxLog();
    clock_.Advance(1000);
    Fix(kLon + 0.01, kLat);
    EXPECT_EQ(track.GetRecordCount(), 2);
    // Full again: two failing fixes give a single box once more.
    fs::test::SetWriteBudget(0);
    for (int i = 1; i <= 2; ++i) {
        clock_.Advance(1000);
        Fix(kLon + 0.02 * i, kLat);
    }
    fs::test::Reset();
    EXPECT_EQ(Boxes(), std::vector<WString>{trackBox});
}

// ---- the notification icon ----

TEST_F(MapViewGps, TrayIconShowsIdleActivityAndAPendingAlert) {
    OpenUtm();
    // The view's icon exists as soon as the view does.
    auto icons = win::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].uID, kViewTrayIconId);
    EXPECT_EQ(icons[0].uCallbackMessage, WM_VIEW_TRAYNOTIFY);
    EXPECT_EQ(WString(icons[0].szTip), LoadMapString(IDS_APP_TITLE));
    // Image 1 is the idle picture.
    EXPECT_EQ(view_->GetTrayIcon().Image(), 1);
    const HICON idle = icons[0].hIcon;
    OpenGps();
    Unit("$GPGSV");
    // The first unit shows image 3 and the next one image 2.
    EXPECT_EQ(view_->GetTrayIcon().Image(), 3);
    Unit("$GPGSV");
    EXPECT_EQ(view_->GetTrayIcon().Image(), 2);
    EXPECT_NE(win::TrayIcons()[0].hIcon, idle);
    Prefs().display.systemtrayGps = false;
    Unit("$GPGSV");
    // With the tray GPS display off, the image stays as it was.
    EXPECT_EQ(view_->GetTrayIcon().Image(), 2);
    Command(ID_GPS_ENABLE);
    EXPECT_EQ(view_->GetTrayIcon().Image(), 1);
    // Closing returns to image 1 and to the very same icon handle.
    EXPECT_EQ(win::TrayIcons()[0].hIcon, idle);
    // A pending alert blinks until tapped, then shows its text.
    view_->SetTrayAlert(IDS_GPS_NO_POSITION);
    // A pending alert shows image 4, and 500 ms later image 1: the blink.
    EXPECT_EQ(view_->GetTrayIcon().Image(), 4);
    clock_.Advance(500);
    Pump();
    EXPECT_EQ(view_->GetTrayIcon().Image(), 1);
    win::ClearMessageBoxLog();
    // Tapping shows the alert's text once and clears it.
    ASSERT_TRUE(win::TapTrayIcon(View(), kViewTrayIconId));
    Pump();
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text, LoadMapString(IDS_GPS_NO_POSITION));
    EXPECT_EQ(view_->GetTrayIcon().PendingAlert(), 0);
    EXPECT_EQ(view_->GetTrayIcon().Image(), 1);
    clock_.Advance(2000);
    Pump();
    // With no alert pending, no further blinking.
    EXPECT_EQ(view_->GetTrayIcon().Image(), 1);
    DestroyWindow(View());
    // Destroying the window removes the icon.
    EXPECT_TRUE(win::TrayIcons().empty());
    doc_.RemoveView(view_.get());
    view_.reset();
}

// ---- the raw text display ----

TEST_F(MapViewGps, DebugDisplayWritesSentencesGreenOrRedAndScrolls) {
    OpenUtm();
    OpenGps();
    Command(ID_GPS_DEBUG);
    ASSERT_TRUE(view_->GetGpsCursor().IsDebugDisplay());
    const size_t parsed = gps_.parsed.size();
    // Scans the rows from top up to bottom for a pixel of exactly the colour c.
    auto hasColour = [&](int top, int bottom, COLORREF c) {
        const std::vector<COLORREF> px = Client();
        const int w = view_->GetClientWidth();
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < w; ++x)
                if (px[static_cast<size_t>(y * w + x)] == c) return true;
        return false;
    };
    // A correct checksum draws green (0x00FF00).
    Unit(Sentence("GPGLL,5230.00,N,01515.00,E"));
    const int first = view_->GetDebugTextLine();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(hasColour(0, first, 0x00FF00));
    EXPECT_FALSE(hasColour(0, first, 0x0000FF));
    // A bad checksum draws red (0x0000FF in COLORREF order) and the sentence is not parsed.
    Unit(Sentence("GPGLL,bad", false));
    EXPECT_TRUE(hasColour(first, view_->GetDebugTextLine(), 0x0000FF));
    EXPECT_EQ(gps_.parsed.size(), parsed);  // shown, not parsed
    // Binary protocols: parsed for the record's fields, green when the
    // packet parsed, red when not; the packet is never read as text.
    gps_.protocol = "TSIP";
    Command(ID_GPS_DEBUG);
    Command(ID_GPS_DEBUG);
    ASSERT_EQ(view_->GetDebugTextLine(), 0);
    GpsPosition& record = gps_.Position();
    record.lastPacketId = 0x8F;
    // The name is filled with no terminating zero.
    std::memset(record.packetName, 'P', sizeof record.packetName);  // no zero in it
    // The packet fails to parse, so its line is drawn red.
    gps_.parses = false;
    Unit("\x10\x8f\x10\x03");
    EXPECT_EQ(gps_.parsed.size(), parsed + 1);
    const int packet = view_->GetDebugTextLine();
    EXPECT_TRUE(hasColour(0, packet, 0x0000FF));
    EXPECT_FALSE(hasColour(0, packet, 0x00FF00));
    gps_.parses = true;
    // The successful parse copies next, so next must carry the packet id.
    gps_.next.lastPacketId = 0x8F;
    Unit("\x10\x8f\x10\x03");
    EXPECT_TRUE(hasColour(packet, view_->GetDebugTextLine(), 0x00FF00));
}

TEST_F(MapViewGps, DebugDisplayShowsATrailingReturnAsAPilcrow) {
    OpenUtm();
    OpenGps();
    Command(ID_GPS_DEBUG);
    // Each form of the same sentence on a fresh display; the rows of its
    // first line, as drawn.
    auto rows = [&](const std::string& unit) {
        // Off and on again, so every form of the sentence starts on a fresh display.
        Command(ID_GPS_DEBUG);
        Command(ID_GPS_DEBUG);
        Unit(unit);
        const std::vector<COLORREF> px = Client();
        return std::vector<COLORREF>(
            px.begin(), px.begin() + view_->GetDebugTextLine() * view_->GetClientWidth());
    };
    const std::string sentence = Sentence("GPZDA,1");  // "$GPZDA,1*hh\r"
    // The sentence without its trailing '\r'.
    const std::string body = sentence.substr(0, sentence.size() - 1);
    const std::vector<COLORREF> withReturn = rows(sentence);
    ASSERT_FALSE(withReturn.empty());
    EXPECT_EQ(withReturn, rows(body + "\xB6"));  // the byte 0xB6 is the pilcrow itself
    // Without the return there is no pilcrow, so the pixels differ.
    EXPECT_NE(withReturn, rows(body));           // and it shows
}

TEST_F(MapViewGps, DebugDisplayScrollsByWhatALineOverhangs) {
    // The height of one line, on a first view.
    OpenUtm();
    OpenGps();
    Command(ID_GPS_DEBUG);
    const std::string longer = Sentence("GPGLL,5230.00,N"), shorter = Sentence("GPZDA,1");
    Unit(longer);
    // One line's height, measured on a first view.
    const int line = view_->GetDebugTextLine();
    ASSERT_GT(line, 0);
    CloseMap();
    const int w = 240;
    auto band = [&](const std::vector<COLORREF>& px, int top, int bottom) {
        return std::vector<COLORREF>(px.begin() + top * w, px.begin() + bottom * w);
    };
    // A line that ends exactly at the bottom leaves the rest where it is.
    OpenUtm(w, 4 * line);
    OpenGps();
    Command(ID_GPS_DEBUG);
    for (int i = 0; i < 3; ++i) Unit(longer);
    std::vector<COLORREF> before = Client();
    Unit(longer);
    // The fourth line ends exactly at the bottom, with no scroll.
    EXPECT_EQ(view_->GetDebugTextLine(), 4 * line);
    std::vector<COLORREF> after = Client();
    EXPECT_EQ(band(after, 0, 3 * line), band(before, 0, 3 * line));
    // The fourth line looks the same as the first.
    EXPECT_EQ(band(after, 3 * line, 4 * line), band(after, 0, line));  // the same line again
    CloseMap();
    // One that overhangs moves everything up by the overhang only; the
    // band it uncovers is dark blue where the new, shorter text leaves it.
    const int height = 4 * line + 3;
    OpenUtm(w, height);
    OpenGps();
    Command(ID_GPS_DEBUG);
    ASSERT_EQ(view_->GetClientHeight(), height);
    for (int i = 0; i < 4; ++i) Unit(longer);
    before = Client();
    Unit(shorter);
    const int up = line - 3;
    EXPECT_EQ(view_->GetDebugTextLine(), height);
    after = Client();
    // Everything moves up by exactly the overhang. The rows [up, height - 3) of before become the
    // rows [0, height - line) of after, each band 3 * line + 3 tall.
    EXPECT_EQ(band(after, 0, height - line), band(before, up, height - 3));
    int textRight = 0;
    // The right end of the new, shorter green text.
    for (int y = height - line; y < height; ++y)
        for (int x = 0; x < w; ++x)
            if (after[static_cast<size_t>(y * w + x)] == 0x00FF00)
                textRight = std::max(textRight, x + 1);
    ASSERT_GT(textRight, 0);
    int stale = 0;
    for (int y = height - line; y < height; ++y)
        for (int x = textRight + 8; x < w; ++x)
            stale += after[static_cast<size_t>(y * w + x)] != 0x400000;
    EXPECT_EQ(stale, 0);
    bool longerReachesThere = false;
    for (int y = 0; y < line; ++y)
        for (int x = textRight + 8; x < w; ++x)
            longerReachesThere |= before[static_cast<size_t>(y * w + x)] == 0x00FF00;
    // The longer text reached that area before, so the check above would have caught pixels left
    // over from it.
    EXPECT_TRUE(longerReachesThere);  // else the check above would show nothing
}

// ---- the view's dialogs ----

WString EditText(HWND dialog, int id) {
    // The buffer holds at most 127 characters plus the terminating zero.
    WChar buffer[128] = {};
    GetWindowText(GetDlgItem(dialog, id), buffer, 128);
    return buffer;
}
void Type(HWND dialog, int id, const WChar* text) {
    HWND edit = GetDlgItem(dialog, id);
    SetWindowText(edit, text);
    // EN_KILLFOCUS makes the dialog react as if focus had left the field after typing.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
}

TEST_F(MapViewGps, ViewCoordinatesCentreOrZoomToTheTypedExtent) {
    UseExtent(CDoubleRect(0, 0, 1000, 1000));
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    AddLayer(new CFillLayer(0x808080, {CDoubleRect(0, 0, 1000, 1000)}));
    OpenView();
    const CDoubleRect start = view_->GetExtent();
    const double scale = view_->GetMapScale(false);
    WString xmin, xmax;
    bool center = false;
    win::PushModalHook([&](HWND dialog) {
        // Typing a centre switches the dialog to centre mode and shifts xmin and xmax.
        Type(dialog, IDC_VIEW_COORDS_CX, u"700");
        xmin = EditText(dialog, IDC_VIEW_COORDS_XMIN);
        xmax = EditText(dialog, IDC_VIEW_COORDS_XMAX);
        center = IsDlgButtonChecked(dialog, IDC_VIEW_COORDS_CENTER) == BST_CHECKED;
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(ID_VIEW_SETMAPCOORDINATES);
    EXPECT_TRUE(center);
    // For example, with a starting centre of 500, the shift would be 200.
    const double shift = 700 - (start.xmin + start.xmax) / 2;
    EXPECT_NEAR(std::stod(Utf8(xmin)), start.xmin + shift, 1e-6);
    EXPECT_NEAR(std::stod(Utf8(xmax)), start.xmax + shift, 1e-6);
    double cx, cy;
    view_->GetExtent().GetCenter(cx, cy);
    EXPECT_NEAR(cx, 700, 1e-6);
    // Centring keeps the scale.
    EXPECT_NEAR(view_->GetMapScale(false), scale, scale * 1e-9);
    // A new xmin: extent mode, the centre follows; OK zooms with history.
    const int history = view_->GetHistoryTop();
    WString centreX;
    bool extent = false;
    win::PushModalHook([&](HWND dialog) {
        Type(dialog, IDC_VIEW_COORDS_XMIN, u"100");
        Type(dialog, IDC_VIEW_COORDS_XMAX, u"300");
        Type(dialog, IDC_VIEW_COORDS_YMIN, u"100");
        // An extent of 100..300 both ways, so the centre reads 200.
        Type(dialog, IDC_VIEW_COORDS_YMAX, u"300");
        centreX = EditText(dialog, IDC_VIEW_COORDS_CX);
        extent = IsDlgButtonChecked(dialog, IDC_VIEW_COORDS_EXTENT) == BST_CHECKED;
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(ID_VIEW_SETMAPCOORDINATES);
    EXPECT_TRUE(extent);
    EXPECT_EQ(Utf8(centreX), "200");
    view_->GetExtent().GetCenter(cx, cy);
    EXPECT_NEAR(cx, 200, 1e-6);
    EXPECT_NEAR(cy, 200, 1e-6);
    // OK pushes one entry onto the history.
    EXPECT_EQ(view_->GetHistoryTop(), history + 1);
}

TEST_F(MapViewGps, ViewCoordinatesAreDmsOnAGeographicMap) {
    // An extent in degrees west and north, so the dialog shows DMS.
    UseExtent(CDoubleRect(-12.5, 40.25, -11.5, 41.25));
    OpenView();
    std::vector<WString> texts;
    win::PushModalHook([&](HWND dialog) {
        for (int id : {IDC_VIEW_COORDS_XMAX, IDC_VIEW_COORDS_YMAX, IDC_VIEW_COORDS_XMIN,
                       IDC_VIEW_COORDS_YMIN, IDC_VIEW_COORDS_CX, IDC_VIEW_COORDS_CY})
            texts.push_back(EditText(dialog, id));
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const CDoubleRect e = view_->GetExtent();
    Command(ID_VIEW_SETMAPCOORDINATES);
    ASSERT_EQ(texts.size(), 6u);
    double cx, cy;
    e.GetCenter(cx, cy);
    // The values in the same order as the fields read above.
    const double values[6] = {e.xmax, e.ymax, e.xmin, e.ymin, cx, cy};
    for (int i = 0; i < 6; ++i) {
        // Odd indices are latitudes.
        const bool latitude = i % 2 == 1;
        // GeoConvert reads the DMS text back to the same degrees.
        std::string dms = Utf8(texts[static_cast<size_t>(i)]);
        int d = 0, m = 0;
        double sec = 0;
        char hemisphere = 0;
        ASSERT_EQ(std::sscanf(dms.c_str(), "%d %d %lf %c", &d, &m, &sec, &hemisphere), 4) << dms;
        char arg[64];
        // The text is rebuilt as d:m:s followed by the hemisphere letter, which GeoConvert reads.
        std::snprintf(arg, sizeof arg, "%d:%d:%.6f%c", d, m, sec, hemisphere);
        // A zero partner coordinate, so GeoConvert gets a full pair.
        const std::string other = latitude ? "0:0:0E" : "0:0:0N";
        std::string out =
            Tool("echo '" +
                 (latitude ? std::string(arg) + " " + other : other + " " + std::string(arg)) +
                 "' | GeoConvert -g -p 6 2>&1");
        double lat = NAN, lon = NAN;
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &lat, &lon), 2) << dms << " -> " << out;
        EXPECT_NEAR(latitude ? lat : lon, values[i], 1e-5) << dms;
        // The hemisphere letter matches the sign of the value.
        EXPECT_NE(dms.find(latitude ? (values[i] < 0 ? 'S' : 'N') : (values[i] < 0 ? 'W' : 'E')),
                  std::string::npos)
            << dms;
    }
    EXPECT_EQ(view_->GetExtent(), e);  // cancelled
}

TEST_F(MapViewGps, MapScaleDialogAndItsRefusals) {
    OpenUtm();
    const double scale = view_->GetMapScale(true);
    // Cancel leaves the scale as it was.
    win::PushModalHook([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
    Command(ID_VIEW_SETMAPSCALE);
    EXPECT_EQ(view_->GetMapScale(true), scale);
    WString offered;
    win::PushModalHook([&](HWND dialog) {
        offered = EditText(dialog, IDC_MAP_SCALE);
        SetWindowText(GetDlgItem(dialog, IDC_MAP_SCALE), u"2000");
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(ID_VIEW_SETMAPSCALE);
    // The offered scale is the current one, rounded.
    EXPECT_NEAR(std::stod(Utf8(offered)), scale, 0.5);
    EXPECT_NEAR(view_->GetMapScale(false), 2000, 1);
    // A window without width has no scale: a beep and no dialog.
    SetWindowPos(View(), nullptr, 0, 0, 0, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    bool shown = false;
    win::PushModalHook([&](HWND dialog) {
        shown = true;
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_VIEW_SETMAPSCALE);
    win::ClearModalHooks();
    EXPECT_FALSE(shown);
    // A beep of type 0x30 and no dialog.
    EXPECT_EQ(Beeps().back(), 0x30u);
}

TEST_F(MapViewGps, CreateBookmarkProposesTheNextNumberAndSavesGlobalOnes) {
    OpenUtm();
    CBookmarkList& list = mainWindow_.bookmarks;
    list.Load(WString(u"\\Docs\\") + CBookmarkList::kFileName);
    // Two bookmarks are added with false, so the next number proposed is 3.
    list.Add(u"One", CDoubleRect(0, 0, 1, 1), false);
    list.Add(u"Two", CDoubleRect(0, 0, 2, 2), false);
    WString proposed;
    win::PushModalHook([&](HWND dialog) {
        proposed = EditText(dialog, IDC_BOOKMARK_NAME);
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_VIEW_CREATEBOOKMARK);
    // The count plus one.
    EXPECT_EQ(Utf8(proposed), "Bookmark 3");
    EXPECT_EQ(list.GetCount(), 2);
    win::PushModalHook([&](HWND dialog) {
        // Marked global, the bookmark is saved to the file.
        CheckDlgButton(dialog, IDC_BOOKMARK_GLOBAL, BST_CHECKED);
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    Command(ID_VIEW_CREATEBOOKMARK);
    ASSERT_EQ(list.GetCount(), 3);
    // The first BOOKMARK element's name is the new one.
    const std::string saved =
        Tool("xmllint --xpath 'string(//BOOKMARK/@name)' Docs/" + Utf8(CBookmarkList::kFileName));
    EXPECT_EQ(saved, "Bookmark 3\n");
    // The scale bar's switch: the document's flag, the check and the bar's
    // black boxes at the bottom of the gray map.
    auto blackAtTheBottom = [&] {
        const std::vector<COLORREF> px = Client();
        const int w = view_->GetClientWidth(), h = view_->GetClientHeight();
        int black = 0;
        for (int y = h - 60; y < h; ++y)
            for (int x = 0; x < w; ++x) black += px[static_cast<size_t>(y * w + x)] == 0;
        return black;
    };
    // Toggled twice, so both directions are checked.
    for (int i = 0; i < 2; ++i) {
        const bool bar = doc_.IsScaleBarVisible();
        Command(ID_VIEW_TOGGLESCALEBAR);
        EXPECT_NE(doc_.IsScaleBarVisible(), bar);
        EXPECT_EQ(view_->QueryCommand(ID_VIEW_TOGGLESCALEBAR).m_nCheck, bar ? 0 : 1);
        EXPECT_EQ(blackAtTheBottom() > 0, !bar);
    }
}

}  // namespace

// ---- heights and measures of captured features ----

// The vertices of the first geometry in an ogrinfo listing: x, y, then z
// and m when the geometry has them.
std::vector<std::vector<double>> OgrVertices(const std::string& listing) {
    std::vector<std::vector<double>> out;
    // With no '(' the listing has no vertices, and the result is empty.
    const size_t open = listing.find('(');
    if (open == std::string::npos) return out;
    const std::string head = listing.substr(0, open);
    // " ZM" is tried before " Z", since " ZM" contains " Z". "LINESTRING ZM (...)" gives 4 values
    // per vertex, "LINESTRING M" gives 3, a plain type gives 2.
    const int dims = head.find(" ZM") != std::string::npos ? 4
                     : head.find(" Z") != std::string::npos || head.find(" M") != std::string::npos
                         ? 3
                         : 2;
    // Only up to the end of the first line.
    std::string body = listing.substr(open, listing.find('\n', open) - open);
    // Brackets and commas become spaces, so the stream reads plain numbers.
    for (char& c : body)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(body);
    std::vector<double> v;
    for (double d; in >> d;) {
        v.push_back(d);
        // "(1 2 3 4,5 6 7 8)" with 4 dimensions gives two vertices. A trailing group with too few
        // values is dropped.
        if (static_cast<int>(v.size()) == dims) {
            out.push_back(v);
            v.clear();
        }
    }
    return out;
}

// Lines and polygons taken from the GPS on Z and M layers keep each
// vertex's height and measure, as GDAL and shapelib read them. Filed
// 2026-12: heights of 101.5, 102.5 and 103.5 read back as 0.
TEST_F(MapViewGps, GpsSketchesKeepTheirHeightsAndMeasures) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    for (const char* make :
         {"shpcreate linez arcz", "shpcreate polyz polygonz", "shpcreate linem arcm"}) {
        // "shpcreate " is 10 characters, so the next 5 are the file name: linez, polyz or linem.
        const std::string name = std::string(make).substr(10, 5);
        ASSERT_TRUE(ShellIn("d", std::string(make) + " >/dev/null && dbfcreate " + name +
                                     " -s NAME 20 >/dev/null"));
    }
    ASSERT_NE(OpenShapefileView({"polyz", "linez", "linem"}), nullptr);
    OpenGps();
    CCoordSys* cs = doc_.GetMapCoordSys();
    struct Case {
        int type;
        SketchKind kind;
        const char* file;
        const char* ogrType;
    } cases[] = {
        {kShapePolylineZ, SketchKind::Line, "linez", "LINESTRING ZM"},
        {kShapePolygonZ, SketchKind::Polygon, "polyz", "POLYGON ZM"},
        {kShapePolylineM, SketchKind::Line, "linem", "LINESTRING M"},
    };
    // Taken up, then right: a polygon clockwise as it was walked.
    const double xs[] = {10, 10, 60}, ys[] = {10, 60, 60};
    const double zs[] = {101.5, 102.5, 103.5}, ms[] = {1.25, 2.5, 3.75};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CShapeLayer* layer = nullptr;
        // The layer is found by its shape type.
        for (int i = 0; i < doc_.GetLayers().GetCount(); ++i) {
            auto* l = dynamic_cast<CShapeLayer*>(doc_.GetLayers().GetAt(i));
            if (l && ShpGetShapeType(l->GetHandle()) == c.type) layer = l;
        }
        ASSERT_NE(layer, nullptr);
        doc_.GetLayers().SetEditLayer(layer);
        layer->SetShowEditForm(false);
        view_->BeginOrFinishSketch(c.kind);
        for (int i = 0; i < 3; ++i) {
            double lon, lat;
            cs->ProjectedToGeographic(xs[i], ys[i], &lon, &lat);
            gps_.next.height = zs[i];
            // Height and fourth go into next, and so into each fix.
            gps_.next.fourth = ms[i];
            Fix(lon, lat);
            Command(ID_GPS_VERTEX);
        }
        ASSERT_EQ(view_->GetSketch().Count(), 3);
        // The second call finishes the sketch into a record.
        view_->BeginOrFinishSketch(c.kind);
        ASSERT_EQ(ShpGetRecordCount(layer->GetHandle()), 1);
        const std::string listing = Tool(std::string("ogrinfo -ro -al -q d/") + c.file +
                                         ".shp | grep -E 'LINESTRING|POLYGON'");
        ASSERT_NE(listing.find(c.ogrType), std::string::npos) << listing;
        const auto vertices = OgrVertices(listing);
        const bool polygon = c.kind == SketchKind::Polygon;
        // A polygon ring repeats its first vertex at the end.
        ASSERT_EQ(vertices.size(), polygon ? 4u : 3u) << listing;
        const bool z = ShapeTypeHasZ(c.type);
        for (size_t i = 0; i < vertices.size(); ++i) {
            // i % 3 maps the closing vertex back to the first.
            const size_t k = i % 3;
            EXPECT_NEAR(vertices[i][0], xs[k], 1e-6);
            EXPECT_NEAR(vertices[i][1], ys[k], 1e-6);
            if (z) {
                EXPECT_EQ(vertices[i][2], zs[k]);
            }
            // M is at index 3 for Z types and at index 2 for M-only ones.
            EXPECT_EQ(vertices[i][z ? 3 : 2], ms[k]);
        }
        // The record's and the file's ranges hold them; shapelib finds the
        // file valid.
        const std::string dump = Tool(std::string("shpdump -validate d/") + c.file + ".shp");
        // (X comes back through the projection a few ulps off.)
        const size_t file = dump.find("File Bounds:");
        const std::string bounds = dump.substr(file, dump.find("Shape:0") - file);
        // The file bounds hold the lowest z (101.5) and m (1.25), with z 0 for the M layer.
        EXPECT_NE(bounds.find(z ? ",10,101.5,1.25)" : ",10,0,1.25)"), std::string::npos) << dump;
        EXPECT_NE(bounds.find(z ? ",60,103.5,3.75)" : ",60,0,3.75)"), std::string::npos) << dump;
        // Searching past file + 5 skips the "Bounds:" inside "File Bounds:".
        const size_t shape = dump.find("Bounds:(", file + 5);
        EXPECT_NE(dump.find(z ? ",60, 103.5, 3.75)" : ",60, 0, 3.75)", shape), std::string::npos)
            << dump;
        if (polygon) {
            // shpdump finds no invalid ring orderings.
            EXPECT_NE(dump.find("0 object has invalid ring orderings"), std::string::npos) << dump;
        }
    }
}

// Finishing a sketch ends continuous capture: the command shows unchecked
// and the next sketch takes no streamed vertex until it is turned on again.
TEST_F(MapViewGps, FinishingASketchStopsStreaming) {
    UseCoordSys(MakeCoordSys(kUtm33Wkt));
    OpenEditView();
    lines_->SetShowEditForm(false);
    OpenGps();
    CCoordSys* cs = doc_.GetMapCoordSys();
    auto fixAt = [&](double x, double y) {
        double lon, lat;
        cs->ProjectedToGeographic(x, y, &lon, &lat);
        Fix(lon, lat);
    };
    // Interval 1: every fix is added.
    Prefs().gps.streamingInterval = 1;
    // Finished into a feature, and dropped as too short.
    for (int vertices : {3, 1}) {
        SCOPED_TRACE(vertices);
        // Command 1824 toggles the sketch: the checks after each call show it starting and
        // finishing.
        Command(1824);
        ASSERT_TRUE(view_->GetSketch().IsActive());
        Command(ID_GPS_STREAM);
        ASSERT_TRUE(view_->IsStreaming());
        EXPECT_EQ(view_->QueryCommand(ID_GPS_STREAM).m_nCheck, 1);
        for (int i = 0; i < vertices; ++i) fixAt(10 + 10 * i, 70);
        EXPECT_EQ(view_->GetSketch().Count(), vertices);
        Command(1824);
        EXPECT_FALSE(view_->GetSketch().IsActive());
        EXPECT_FALSE(view_->IsStreaming());
        EXPECT_EQ(view_->QueryCommand(ID_GPS_STREAM).m_nCheck, 0);
        Command(1824);
        fixAt(80, 80);
        fixAt(85, 85);
        // The new sketch took no streamed vertex.
        EXPECT_EQ(view_->GetSketch().Count(), 0);
        Command(1824);
    }
    EXPECT_EQ(ShpGetRecordCount(lines_->GetHandle()), 3);
}
