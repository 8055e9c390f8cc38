// The receiver object on a real serial line: a pseudo-terminal whose master
// the test reads (what the program sends) and writes (receiver logs), with
// a fake clock for the waits of the open sequences and a window that hands
// WM_GPS_DATA to the program's feed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gps/gps.h"
#include "gps/gps_position.h"
#include "map/services/gps_feed.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "platform/sys/thread.h"
#include "platform/win/window.h"
#include "tests/gps/nmea_oracle.h"
#include "tests/gps/pty_test_util.h"
#include "tests/platform/fs_test_root.h"
#include "tools/datum_table_writer.h"

namespace {

class RecordingScripts : public IScriptServices {
public:
    // Only the event id is kept, in call order, so the tests compare the whole sequence; in these
    // tests every open that succeeds and its close leave 24 then 25.
    void FireScriptEvent(IDispatch*, int eventId, bool, int) override { fired.push_back(eventId); }
    IDispatch* CreateLayerObject(CLayer*) override { return nullptr; }
    std::unique_ptr<IScriptHost> CreateScriptHost() override { return nullptr; }
    bool HasEventAttributes(const CXmlNode*, const WChar*) override { return false; }
    bool GetScriptLanguage(const CXmlNode*, WString&) override { return false; }
    std::vector<int> fired;
};

// A protocol extension that cuts lines itself and counts what it is given.
class RecordingExtension : public IGpsProtocolExtension, public IGpsExtensions {
public:
    // FindGpsExtension compares against this code, so opening with u"TEST" reaches this object and
    // any other four-letter code gets nullptr.
    static constexpr uint32_t kCode = GpsProtocolCode("TEST");
    IGpsProtocolExtension* FindGpsExtension(uint32_t code) override {
        // Counted before the comparison, so a lookup for an unknown code also shows; FailedOpens
        // expects exactly one.
        ++lookups;
        return code == kCode ? this : nullptr;
    }
    // Records what the receiver passes in and returns openResult as the handle; setting openResult
    // to 0 makes the receiver's open fail, which RawLog relies on.
    uint32_t GPSOpen(int32_t port, HWND, int32_t options, const GpsLocation& initial,
                     const WChar* initialize) override {
        openPort = port;
        openOptions = options;
        openLatitude = initial.latitude;
        openText = initialize;
        return openResult;
    }
    void GPSClose(uint32_t handle) override { closed.push_back(handle); }
    bool HasRxHandler() override { return true; }
    // Moves bytes from next into packet, decrementing *unread for each one, and keeps at most 4000
    // of them. At a line feed it NUL-terminates the packet and returns 1, leaving the rest unread
    // for the next call. When input runs out mid-line it returns 0 and keeps *count, so the next
    // call continues the same packet.
    int32_t GPSRxHandler(uint32_t handle, const uint8_t* next, int* unread, uint8_t* packet,
                         int* count) override {
        // Both flags are atomics because this runs on whatever thread feeds the extension, while
        // the test thread reads them after Replay.
        if (handle != openResult) badHandle = true;
        if (std::this_thread::get_id() == uiThread) onUiThread = true;
        while (*unread > 0) {
            const uint8_t b = *next++;
            --*unread;
            if (*count < 4000) packet[(*count)++] = b;
            if (b == '\n') {
                packet[*count] = 0;
                return 1;
            }
        }
        return 0;
    }
    // Every packet sets ZN_GPS_UPDATE_POSITION, so the feed reports a change for each line;
    // ExtensionProtocol expects changes_ to equal the line count.
    int32_t GPSParse(uint32_t handle, const void* packet, GpsPosition* position) override {
        if (handle != openResult) badHandle = true;
        packets.emplace_back(static_cast<const char*>(packet));
        position->updateBits |= ZN_GPS_UPDATE_POSITION;
        return 1;
    }
    bool HasPoll() override { return true; }
    // Records the counter argument; two polls in ExtensionProtocol are expected to give 0 then 1.
    void GPSPoll(uint32_t, uint32_t counter) override { polls.push_back(counter); }

    // Captured at construction, which in these tests happens on the thread that pumps the window,
    // so a handler call on that thread sets onUiThread.
    std::thread::id uiThread = std::this_thread::get_id();
    uint32_t openResult = 77;
    int lookups = 0;
    int32_t openPort = -1, openOptions = -1;
    double openLatitude = 0;
    WString openText;
    std::vector<uint32_t> closed;
    std::vector<uint32_t> polls;
    std::vector<std::string> packets;
    std::atomic<bool> badHandle{false}, onUiThread{false};
};

class GpsReceiverTest;
// ViewProc is a plain window procedure, so it reaches the fixture through this pointer; it is set
// last in SetUp and cleared only after the receiver is destroyed in TearDown.
GpsReceiverTest* g_test = nullptr;

LRESULT ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Each int is narrowed to a char, so values above 0x7F still give the intended single byte.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// The receiver is expected to write this packet four times at a TSIP open, and again as the sixth
// packet of the poll cycle.
const std::string kTsipPoll = Bytes({0x10, 0x35, 0x1E, 0x02, 0x01, 0x02, 0x10, 0x03});

// Searching resumes one past each match, so overlapping matches count: "aaa" with "aa" finds index
// 0, then index 1, then nothing, giving 2.
size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

class GpsReceiverTest : public DeviceRootTest {
protected:
    // The window class and view are created before the receiver, so the receiver has a window to
    // post WM_GPS_DATA to. The fake clock is installed before any open, so the waits of the open
    // sequences show as exact advances of NowMs.
    void SetUp() override {
        DeviceRootTest::SetUp();
        win::ResetForTests();
        ResetPreferencesForTests();
        WNDCLASS wc;
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = u"GpsView";
        ASSERT_TRUE(RegisterClass(wc));
        view_ = CreateWindowEx(0, u"GpsView", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
        // COM1 and GPS1 both name the same pseudo-terminal, so protocols that choose either port
        // still land on the line whose slave the test inspects with tcgetattr.
        setenv("ZARNIP_PORTS", ("COM1=" + pty_.name + ";GPS1=" + pty_.name).c_str(), 1);
        sys::SetClock(&clock_);
        SetScriptServices(&scripts_);
        script_ = CreatePlainScriptObject();
        gps_ = std::make_unique<CGps>();
        gps_->SetScriptObject(script_);
        g_test = this;
    }
    // Reverses SetUp: the receiver is destroyed first, while the script services, extensions and
    // clock it may call on close are still set.
    void TearDown() override {
        gps_.reset();
        g_test = nullptr;
        SetGpsExtensions(nullptr);
        SetScriptServices(nullptr);
        script_->Release();
        sys::SetClock(nullptr);
        unsetenv("ZARNIP_PORTS");
        ResetPreferencesForTests();
        win::ResetForTests();
        DeviceRootTest::TearDown();
    }

public:
    // The program's feed over the receiver of the moment.
    void OnGpsData(WPARAM wParam, LPARAM lParam) {
        CGpsFeed feed(*gps_);
        feed.SetListener([this](const void* unit, bool changed) {
            ++units_;
            if (changed) ++changes_;
            qualities_.push_back(gps_->Position().fixQuality);
            if (onUnit_) onUnit_(unit);
        });
        feed.OnGpsData(wParam, lParam);
    }

protected:
    void Pump(const std::function<bool()>& done, int seconds = 20) {
        // PumpUntil takes milliseconds; the default gives 20 000.
        PumpUntil(done, seconds * 1000);
    }
    // Writes the bytes to the master in chunks while the window handles what
    // arrives, until `done`.
    void Replay(const std::string& bytes, const std::function<bool()>& done) {
        // The lambda captures bytes by reference, which stays valid because join comes before
        // Replay returns; if done never holds, Pump gives up at its limit and join then waits for
        // the writer to finish.
        std::thread writer([&] { pty_.SendInChunks(bytes); });
        Pump(done);
        writer.join();
    }
    bool OpenAs(const WChar* protocol, int options = 0, const WChar* init = u"") {
        // The second field is the latitude (52.5), which GPSOpen reads back in ExtensionProtocol;
        // TSIP's initial-position packet is expected with 52.5, -1.5 and 100.
        const GpsLocation at{-1.5, 52.5, 100, 0};
        return gps_->Open(protocol, view_, options, at, init);
    }
    PreferencesData::Gps& Prefs() { return GetPreferences()->Data().gps; }

    Pty pty_;
    sys::FakeClock clock_{1000};
    RecordingScripts scripts_;
    IDispatch* script_ = nullptr;
    std::unique_ptr<CGps> gps_;
    HWND view_ = nullptr;
    int units_ = 0, changes_ = 0;
    std::vector<int> qualities_;
    std::function<void(const void*)> onUnit_;
};

LRESULT ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message is consumed only while a fixture is registered; otherwise it falls through to
    // DefWindowProc.
    if (msg == WM_GPS_DATA && g_test) {
        g_test->OnGpsData(wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(GpsReceiverTest, OpenSequencesWriteWhatEachProtocolNeeds) {
    // TSIP: break, 250 ms, then the first poll four times (no 0x32 without
    // option bit 0).
    uint64_t before = clock_.NowMs();
    ASSERT_TRUE(OpenAs(u"TSIP"));
    EXPECT_EQ(clock_.NowMs() - before, 350u);
    // Four eight-byte polls make the 32 bytes; nothing precedes them without
    // kOptionInitialPosition.
    EXPECT_EQ(pty_.Receive(32), kTsipPoll + kTsipPoll + kTsipPoll + kTsipPoll);
    EXPECT_TRUE(gps_->IsPolling());
    gps_->Close();

    // With the initial position valid: 0x32 with three singles first.
    ASSERT_TRUE(OpenAs(u"TSIP", CGps::kOptionInitialPosition));
    // The expected packet is built with the parser's own writer from the OpenAs location, so only
    // its position ahead of the four polls and its bytes are checked.
    const auto initial = CTsipParser::WritePacket(TsipInitialPosition(0x32, 52.5, -1.5, 100));
    const std::string expected =
        std::string(initial.begin(), initial.end()) + kTsipPoll + kTsipPoll + kTsipPoll + kTsipPoll;
    // Confirms the built packet really is a 0x32 packet, so the comparison below cannot pass on a
    // wrong one.
    EXPECT_EQ(expected.substr(0, 2), Bytes({0x10, 0x32}));
    EXPECT_EQ(pty_.Receive(expected.size()), expected);
    gps_->Close();

    before = clock_.NowMs();
    ASSERT_TRUE(OpenAs(u"EART"));
    EXPECT_EQ(clock_.NowMs() - before, 250u);
    EXPECT_EQ(pty_.Receive(8), "EARTHA\r\n");
    gps_->Close();

    // The view appends a line feed to the user's text.
    ASSERT_TRUE(OpenAs(u"NMEA", 0, u"a|b^\n"));
    // Five characters in, five out: '|' goes out as a line feed and '^' as a carriage return.
    EXPECT_EQ(pty_.Receive(5), "a\nb\r\n");
    EXPECT_FALSE(gps_->IsPolling());
    gps_->Close();

    ASSERT_TRUE(OpenAs(u"PLGR"));
    // Nothing arrives within 100 ms, so the PLGR open writes nothing.
    EXPECT_EQ(pty_.Receive(1, 100), "");
    gps_->Close();
    // Five open and close pairs, each leaving 24 then 25.
    EXPECT_EQ(scripts_.fired, (std::vector<int>{24, 25, 24, 25, 24, 25, 24, 25, 24, 25}));
    EXPECT_FALSE(gps_->CloseReceiver());  // already closed: no second OnClose
    EXPECT_EQ(scripts_.fired.size(), 10u);
}

TEST_F(GpsReceiverTest, NavmUsesItsOwnPortAndLeavesTheUsersSettings) {
    // The user's settings object must come out unchanged after a NAVM open, even though the line
    // runs at 57600 with RTS/CTS.
    CSerialSettings user;
    user.baud = 4800;
    gps_->SetPortSettings(&user);
    ASSERT_TRUE(OpenAs(u"NAVM"));
    termios t{};
    ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(gps_->ReceiverDatum(), Wgs84Datum());
    EXPECT_EQ(user.baud, 4800u);
    EXPECT_EQ(WString(user.prefix), u"COM");
    EXPECT_EQ(user.rtscontrol, 1u);
    EXPECT_TRUE(gps_->IsProtocol("NMEA"));
    EXPECT_TRUE(gps_->IsProtocol("NAVM"));
    gps_->Close();

    // The next NMEA open is on the user's port again.
    ASSERT_TRUE(OpenAs(u"NMEA"));
    // The slave's speed is back at the user's 4800, so NAVM's settings did not stay on the port.
    ASSERT_EQ(tcgetattr(pty_.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_TRUE(gps_->IsProtocol("NMEA"));
    EXPECT_FALSE(gps_->IsProtocol("NAVM"));
    EXPECT_FALSE(gps_->IsProtocol("TSIP"));
}

TEST_F(GpsReceiverTest, FailedOpens) {
    RecordingExtension extension;
    SetGpsExtensions(&extension);
    // Nobody serves the code: false before the port is touched.
    EXPECT_FALSE(OpenAs(u"XXXX"));
    EXPECT_EQ(extension.lookups, 1);
    EXPECT_FALSE(gps_->IsGpsActive());
    EXPECT_EQ(gps_->SerialPort().GetErrorCode(), 0u);
    EXPECT_EQ(pty_.Receive(1, 50), "");

    // Without the port mapping, COM1 cannot be opened; the port's error text carries the code, and
    // a failed open fires no script event.
    unsetenv("ZARNIP_PORTS");
    EXPECT_FALSE(OpenAs(u"NMEA"));
    EXPECT_FALSE(gps_->IsGpsActive());
    EXPECT_EQ(gps_->Port()->GetErrorText(), u"Error 2 opening COM1:");
    EXPECT_TRUE(scripts_.fired.empty());
}

TEST_F(GpsReceiverTest, PollCycle) {
    ASSERT_TRUE(OpenAs(u"TSIP"));
    // Drains the 32 bytes of the open so the next Receive sees only what the polls write.
    ASSERT_EQ(pty_.Receive(32).size(), 32u);
    for (int i = 0; i < 6; ++i) gps_->Poll();
    // Six polls give six packets: the poll packet, 0x26, 0x24, 0x3C with one data byte, 0x27, then
    // the poll packet again.
    const std::string expected =
        kTsipPoll + Bytes({0x10, 0x26, 0x10, 0x03, 0x10, 0x24, 0x10, 0x03}) +
        Bytes({0x10, 0x3C, 0x00, 0x10, 0x03, 0x10, 0x27, 0x10, 0x03}) + kTsipPoll;
    EXPECT_EQ(pty_.Receive(expected.size()), expected);
    EXPECT_TRUE(gps_->IsPolling());
    gps_->Close();

    // NMEA stops polling at open, EART at the first poll; neither writes.
    for (const WChar* protocol : {u"NMEA", u"NAVM", u"EART"}) {
        ASSERT_TRUE(OpenAs(protocol));
        // Drains whatever the open wrote (EART's "EARTHA\r\n") so the later empty Receive checks
        // only the polls.
        pty_.Receive(8, 100);
        gps_->Poll();
        gps_->Poll();
        EXPECT_FALSE(gps_->IsPolling());
        EXPECT_EQ(pty_.Receive(1, 100), "");
        gps_->Close();
    }
}

TEST_F(GpsReceiverTest, RawLog) {
    // log 1 replaces the file's content and log 2 appends: "kept" is gone after the first run, and
    // the second run doubles the lines.
    Prefs().logfile = u"\\GPS.log";
    Put("GPS.log", "kept\r\n");
    const std::string lines = "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n";
    auto run = [&] {
        units_ = 0;
        ASSERT_TRUE(OpenAs(u"NMEA"));
        EXPECT_TRUE(gps_->IsRawLogOpen());
        Replay(lines, [&] { return units_ >= 3; });
        // Another reader may open the log meanwhile.
        fs::File reader;
        EXPECT_TRUE(reader.Open(u"\\GPS.log", fs::kGenericRead, fs::kShareRead | fs::kShareWrite,
                                fs::kOpenExisting));
        reader.Close();
        gps_->Close();
        EXPECT_FALSE(gps_->IsRawLogOpen());
    };
    Prefs().log = 1;
    run();
    EXPECT_EQ(Get("GPS.log"), lines);
    Prefs().log = 2;
    run();
    EXPECT_EQ(Get("GPS.log"), lines + lines);

    // A failed extension open closes the log, so the next open can start it anew.
    RecordingExtension extension;
    // With openResult 0 the extension open fails after the log was started; the log file is left
    // empty and closed.
    extension.openResult = 0;
    SetGpsExtensions(&extension);
    Prefs().log = 1;
    EXPECT_FALSE(OpenAs(u"TEST"));
    EXPECT_FALSE(gps_->IsGpsActive());
    EXPECT_FALSE(gps_->IsRawLogOpen());
    EXPECT_EQ(Get("GPS.log"), "");
    // Prefs().log is still 1, so the next run replaces "old" with just the lines.
    Put("GPS.log", "old\r\n");
    run();
    EXPECT_EQ(Get("GPS.log"), lines);

    // Without `log` nothing is written.
    Prefs().log = 0;
    ASSERT_TRUE(OpenAs(u"NMEA"));
    EXPECT_FALSE(gps_->IsRawLogOpen());
}

TEST_F(GpsReceiverTest, EarthmateHandshakesAndTheInitialPosition) {
    const std::string log = GpsLogBody("earthmate.log");
    // The log asks for the handshake 14 times; with the one written at open that makes the 15
    // expected answers.
    ASSERT_EQ(Count(log, "EARTHA"), 14u);
    for (int options : {0, CGps::kOptionInitialPosition}) {
        SCOPED_TRACE(options);
        units_ = changes_ = 0;
        qualities_.clear();
        ASSERT_TRUE(OpenAs(u"EART", options));
        Replay(log, [&] { return units_ >= 28; });
        // The last writes go out through the reader's write ring.
        std::string sent = pty_.Receive(8 * 15 + (options ? 54 : 0), 3000);
        sent += pty_.Receive(100, 100);
        gps_->Close();
        EXPECT_EQ(units_, 28);
        EXPECT_EQ(Count(sent, "EARTHA\r\n"), 15u);
        const size_t init = sent.find(Bytes({0xFF, 0x81, 0xB0, 0x04}));
        if (options) {
            ASSERT_NE(init, std::string::npos);
            EXPECT_EQ(sent.size(), 15u * 8 + 54);
            EXPECT_EQ(Count(sent, Bytes({0xFF, 0x81, 0xB0, 0x04})), 1u);
        } else {
            EXPECT_EQ(init, std::string::npos);
            EXPECT_EQ(sent.size(), 15u * 8);
        }
        // Every fix of the log is without a position (validity 0x4).
        for (int q : qualities_) EXPECT_EQ(q, 0);
        // 28 units and 14 changes: half of the units in this log change the position.
        EXPECT_EQ(changes_, 14);
    }
}

TEST_F(GpsReceiverTest, ExtensionProtocol) {
    RecordingExtension extension;
    SetGpsExtensions(&extension);
    // Options 1 and the text "go|" are passed on to GPSOpen, with '|' turned into "\n".
    ASSERT_TRUE(OpenAs(u"TEST", 1, u"go|"));
    EXPECT_TRUE(gps_->IsProtocol("TEST"));
    EXPECT_EQ(gps_->CurrentExtension(), &extension);
    EXPECT_EQ(gps_->ExtensionHandle(), 77u);
    EXPECT_EQ(extension.openPort, gps_->SerialPort().Descriptor());
    EXPECT_EQ(extension.openOptions, 1);
    EXPECT_EQ(extension.openLatitude, 52.5);
    EXPECT_EQ(extension.openText, u"go\n");
    const std::string log = GpsLogBody("garmin17n.log");
    const size_t lines = Count(log, "\n");
    // Each log line becomes one packet; the first must be the log's first line including its line
    // feed.
    Replay(log, [&] { return extension.packets.size() >= lines; });
    EXPECT_EQ(extension.packets.size(), lines);
    EXPECT_EQ(changes_, static_cast<int>(lines));
    if (!extension.packets.empty())
        EXPECT_EQ(extension.packets[0], log.substr(0, log.find('\n') + 1));
    EXPECT_FALSE(extension.onUiThread);
    EXPECT_FALSE(extension.badHandle);
    gps_->Poll();
    gps_->Poll();
    EXPECT_EQ(extension.polls, (std::vector<uint32_t>{0, 1}));
    gps_->Close();
    // Close passes the handle GPSOpen returned and resets the receiver's handle to 0.
    EXPECT_EQ(extension.closed, (std::vector<uint32_t>{77}));
    EXPECT_EQ(gps_->ExtensionHandle(), 0u);
    EXPECT_EQ(scripts_.fired, (std::vector<int>{24, 25}));
}

// A script that closes the receiver from its OnPosition handler: the view is
// still inside its handler with an accepted notification.
TEST_F(GpsReceiverTest, CloseWhileDataFlows) {
    ASSERT_TRUE(OpenAs(u"NMEA"));
    int afterClose = 0;
    // At the fifth unit the handler closes the receiver and tries to parse the same block; Parse
    // must refuse it, and no later unit may arrive.
    onUnit_ = [&](const void* block) {
        if (units_ == 5) {
            gps_->Close();
            // The block is not read again once the port is closed.
            if (gps_->Parse(block)) ++afterClose;
        } else if (units_ > 5) {
            ++afterClose;
        }
    };
    // The log keeps streaming until the test has seen the close through.
    const std::string log = GpsLogBody("garmin17n.log");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Writes 64-byte pieces and retries after 1 ms when a write takes nothing, so bytes keep
        // flowing until stop is set after the close.
        for (size_t at = 0; !stop && at < log.size();) {
            const ssize_t n =
                write(pty_.master, log.data() + at, std::min<size_t>(64, log.size() - at));
            if (n > 0)
                at += static_cast<size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Pump([&] { return units_ >= 5; });
    // Whatever was still queued is stale now.
    Pump([] { return false; }, 1);
    stop = true;
    writer.join();
    EXPECT_EQ(units_, 5);
    EXPECT_EQ(afterClose, 0);
    EXPECT_FALSE(gps_->IsGpsActive());
    EXPECT_EQ(scripts_.fired, (std::vector<int>{24, 25}));
    // And it opens again.
    tcflush(pty_.slave, TCIFLUSH);
    ASSERT_TRUE(OpenAs(u"NMEA"));
    Replay("$GPGGA,1*00\r\n", [&] { return units_ >= 6; });
    EXPECT_EQ(units_, 6);
}

// Receiver logs through the line and the receiver, against gpsd's reports.
TEST_F(GpsReceiverTest, LogsThroughTheReceiverAgreeWithGpsd) {
    for (const char* name : {"ublox-lea-4h.log", "garmin17n.log", "GPSmap-76S.log", "neo-m8n.log",
                             "nmea-fuzzy-cases.log", "rst39.log"}) {
        SCOPED_TRACE(name);
        // A new receiver for each log, since the seen flags live as long as the receiver.
        gps_ = std::make_unique<CGps>();  // the seen flags last as long as the receiver
        units_ = 0;
        nmea_oracle::Replay replay;
        onUnit_ = [&](const void* block) {
            std::string line = static_cast<const char*>(block);
            // The unit keeps its carriage return; it is removed before the oracle compares the
            // line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            nmea_oracle::Collect(replay, line, gps_->Position());
        };
        ASSERT_TRUE(OpenAs(u"NMEA"));
        const std::string body = GpsLogBody(name);
        const int lines = static_cast<int>(Count(body, "\n"));
        Replay(body, [&] { return units_ >= lines; });
        gps_->Close();
        EXPECT_EQ(units_, lines);
        nmea_oracle::ExpectReplayAgreesWithGpsd(name, replay);
    }

    auto tpvs = [](const char* name) {
        std::vector<std::array<double, 4>> out;
        std::ifstream chk(std::string(ZN_TEST_DATA) + "/gps/" + name + ".chk");
        for (std::string line; std::getline(chk, line);) {
            // climb is optional and stays NAN when missing; a TPV report without lat, lon and
            // altHAE is skipped.
            double lat, lon, alt, climb = NAN;
            if (line.find("\"TPV\"") != std::string::npos &&
                nmea_oracle::Number(line, "lat", &lat) && nmea_oracle::Number(line, "lon", &lon) &&
                nmea_oracle::Number(line, "altHAE", &alt)) {
                nmea_oracle::Number(line, "climb", &climb);
                out.push_back({lat, lon, alt, climb});
            }
        }
        return out;
    };

    // TSIP: every 0x83 position equals one of gpsd's.
    const auto bin2d = tpvs("trimble-lasseniq-bin2d.log");
    int positions = 0;
    onUnit_ = [&](const void*) {
        GpsPosition& p = gps_->Position();
        if (!(p.updateBits & ZN_GPS_UPDATE_POSITION)) return;
        // Clearing the bit after each counted position means a later unit counts only if it sets
        // the bit again.
        p.updateBits = 0;
        ++positions;
        bool found = false;
        for (const auto& t : bin2d)
            found = found ||
                    (std::fabs(t[0] - p.latitude) <= 1e-8 &&
                     std::fabs(t[1] - p.longitude) <= 1e-8 && std::fabs(t[2] - p.height) <= 1e-3);
        EXPECT_TRUE(found) << p.latitude << " " << p.longitude;
    };
    units_ = 0;
    ASSERT_TRUE(OpenAs(u"TSIP"));
    Replay(GpsLogBody("trimble-lasseniq-bin2d.log"), [&] { return units_ >= 198; });
    gps_->Close();
    EXPECT_EQ(units_, 198);
    EXPECT_GT(positions, 10);

    // The binary word protocol: the messages 1000 are gpsd's fixes, in order.
    const auto zodiac = tpvs("zodiac.log");
    size_t fixes = 0;
    onUnit_ = [&](const void*) {
        const GpsPosition& p = gps_->Position();
        if (p.lastPacketId != 1000 || fixes >= zodiac.size()) return;
        const auto& t = zodiac[fixes++];
        EXPECT_NEAR(p.latitude, t[0], 1e-9);
        EXPECT_NEAR(p.longitude, t[1], 1e-9);
        EXPECT_NEAR(p.height, t[2], 1e-9);
        EXPECT_NEAR(p.velocityUp, t[3], 1e-9);
    };
    units_ = 0;
    ASSERT_TRUE(OpenAs(u"EART"));
    Replay(GpsLogBody("zodiac.log"), [&] { return units_ >= 63; });
    gps_->Close();
    EXPECT_EQ(units_, 63);
    EXPECT_EQ(fixes, 21u);
    EXPECT_EQ(zodiac.size(), 21u);
}

// TSIP positions come on the receiver datum's ellipsoid: a point on the
// equator 6378237 m from the centre is 100 m up on WGS 1984 and 673.604 m
// up on Airy 1830.
TEST_F(GpsReceiverTest, TsipPositionsUseTheReceiverDatumsEllipsoid) {
    DatumFileRow airy;
    airy.datum = u"D_OSGB_1936";
    airy.spheroid = u"Airy_1830";
    airy.a = 6377563.396;
    airy.inverseFlattening = 299.3249646;
    airy.method = u"Position_Vector";
    ASSERT_TRUE(WriteDatumTable(u"\\znDatums.dbf", {airy}));
    ASSERT_TRUE(SetDatumTableFile(u"\\znDatums.dbf"));
    TsipPacket fix{0x42, {}};
    // The 0x42 packet holds four floats written most significant byte first: x = 6378237 m and the
    // rest 0.
    for (float v : {6378237.0f, 0.0f, 0.0f, 0.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            fix.data.push_back(static_cast<uint8_t>(bits >> shift));
    }
    const std::vector<uint8_t> wire = CTsipParser::WritePacket(fix);
    for (const auto& [datum, height] :
         {std::pair{u"D_OSGB_1936", 673.604}, std::pair{u"WGS84", 100.0}}) {
        SCOPED_TRACE(height);
        EXPECT_TRUE(gps_->SetDatum(datum));
        units_ = 0;
        ASSERT_TRUE(OpenAs(u"TSIP"));
        Replay(std::string(wire.begin(), wire.end()), [&] { return units_ >= 1; });
        EXPECT_NEAR(gps_->Position().height, height, 1e-3);
        EXPECT_NEAR(gps_->Position().latitude, 0.0, 1e-12);
        gps_->Close();
    }
    // Resets the datum table so later tests do not see the Airy row.
    SetDatumTableFile(u"");
}
