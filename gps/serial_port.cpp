/*
 * Drives one serial port for the GPS receiver. Open maps the port name to a host device and
 * configures it from the settings. StartReader runs a thread that waits on the device, reads
 * chunks, and either queues them in a read ring (buffered mode) or cuts them into lines or packets
 * with the assembler. Each unit, or each batch of buffered bytes, is announced to a window with
 * WM_GPS_DATA; the window thread calls AcceptNotification, reads, and in unbuffered mode must call
 * Acknowledge before the reader touches the buffer again. While the thread runs, writes are queued
 * in a write ring that the thread drains; without it, reads and writes go straight to the device.
 */
#include "gps/serial_port.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/sys/thread.h"
#include "platform/win/window.h"

namespace {

// Bytes taken per device read and per write-ring drain.
constexpr int kChunk = 256;
constexpr int kWaitMs = 50;  // the longest real-time wait, so the idle step runs

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    Close();
}

WString CSerialPort::PortName() const {
    // The prefix followed by the number, e.g. "COM" and 3 give "COM3".
    return text::Format(u"%s%d", settings_.prefix, static_cast<int>(settings_.port));
}

void CSerialPort::SetError(uint32_t code, const WString& text) {
    std::lock_guard lock(lock_);
    errorCode_ = code;
    // The text is cut to its first 79 characters; the lock is needed because the reader thread
    // also records errors.
    errorText_ = text.substr(0, 79);
}

WString CSerialPort::GetErrorText() {
    std::lock_guard lock(lock_);
    return errorText_;
}

uint32_t CSerialPort::GetErrorCode() {
    std::lock_guard lock(lock_);
    return errorCode_;
}

bool CSerialPort::Open(void* owner) {
    owner_ = owner;
    // An already open device is kept as it is; only the owner is replaced.
    if (device_.IsOpen()) return true;
    const WString name = PortName() + u":";
    // The name with its colon, e.g. "COM3:", is mapped to a host device path; an empty result
    // counts as ENOENT.
    const std::string host = sys::MapSerialPort(name);
    const int openError = host.empty() ? ENOENT : device_.Open(host);
    if (openError) {
        SetError(kErrorOpen,
                 text::Format(u"Error %ld opening %s", static_cast<long>(openError), name.c_str()));
        return false;
    }
    sys::SerialConfig c;
    if (settings_.infrared) {
        // An infrared port is a plain 8N1 line without flow control.
        c.baud = settings_.baud;
        c.rts = c.dtr = 1;
    } else {
        c.baud = settings_.baud;
        c.dataBits = static_cast<int>(settings_.databits);
        c.parity = ParityFromLetter(settings_.parity);
        c.stopBits = static_cast<int>(settings_.stopbits);
        c.ctsFlow = settings_.ctshandshake != 0;
        c.rts = static_cast<int>(settings_.rtscontrol);
        c.dtr = static_cast<int>(settings_.dtrcontrol);
        // ParityFromLetter leaves an unknown letter unchanged, so e.g. 'X' arrives here as 88 and
        // falls back to 0, no parity.
        if (c.parity < 0 || c.parity > 4) c.parity = 0;
    }
    if (const int e = device_.Configure(c)) {
        // The device is closed again, so IsOpen is false and a later Open starts from scratch.
        device_.Close();
        SetError(kErrorSetup, text::Format(u"Error %ld SetCommState for %s%d", static_cast<long>(e),
                                           settings_.prefix, static_cast<int>(settings_.port)));
        return false;
    }
    return true;
}

bool CSerialPort::Close() {
    if (!device_.IsOpen()) return true;
    // The reader thread uses the device, so it is stopped and joined before the device is closed.
    StopReader();
    device_.Close();
    return true;
}

bool CSerialPort::StartReader(HWND window, bool buffered) {
    // Only one reader at a time, and only on an open device.
    if (thread_.joinable() || !device_.IsOpen()) return false;
    {
        std::lock_guard lock(lock_);
        stopping_ = false;
        gone_ = false;
        // Cleared so that a notification from an earlier run is neither accepted nor waited for.
        pending_ = accepted_ = 0;
        window_ = window;
    }
    buffered_ = buffered;
    // The read ring is filled only in buffered mode; its limit depends on the mode.
    readRingSize_ = buffered ? kBufferedRingSize : kReadRingSize;
    {
        std::lock_guard ring(ringLock_);
        readRing_.clear();
        writeRing_.clear();
    }
    // A partial line or packet from an earlier run is discarded.
    assembler_.Reset();
    lastNotify_ = sys::GetTickCount64();
    thread_ = std::thread([this] {
        // Below normal priority, best effort.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 1);
        ReaderLoop();
    });
    return true;
}

bool CSerialPort::StopReader() {
    if (!thread_.joinable()) return false;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        window_ = nullptr;
        // Whatever is queued or held now is stale.
        pending_ = accepted_ = 0;
    }
    // Both wakes are needed: notify_all releases Notify from its waits for the window, and Wake
    // cuts the device wait short, so join does not wait out kWaitMs or an acknowledgement.
    changed_.notify_all();
    device_.Wake();
    thread_.join();
    return true;
}

void CSerialPort::ReaderLoop() {
    uint8_t chunk[kChunk];
    for (;;) {
        {
            std::lock_guard lock(lock_);
            if (stopping_) return;
        }
        // Queued writes go out once per pass, before the wait; Write calls Wake so new bytes need
        // not wait out the full timeout.
        DrainWriteRing();
        const int seen = device_.Wait(kWaitMs);
        {
            std::lock_guard lock(lock_);
            // Checked again because StopReader ends the wait early with Wake.
            if (stopping_) return;
        }
        if (seen & (sys::kSerialReadable | sys::kSerialGone)) {
            const long n = device_.Read(chunk, sizeof chunk);
            if (n > 0) {
                Process(chunk, static_cast<int>(n));
                // Any data restarts the quiet interval used for the buffered re-notification
                // below.
                lastNotify_ = sys::GetTickCount64();
                continue;
            }
            // Readable or hung up, yet nothing to read: the device is gone.
            if (n < 0 || (seen & sys::kSerialGone)) {
                const long e = n < 0 ? errno : EIO;
                SetError(kErrorOpen, text::Format(u"Error %ld reading %s", e, PortName().c_str()));
                // From here Write fails with EIO instead of queueing bytes no thread would send;
                // the thread ends but stays joinable until StopReader.
                gone_ = true;
                return;
            }
        }
        const uint64_t now = sys::GetTickCount64();
        // NotifyBuffered skips while one is pending, so bytes that arrived then, or that the
        // window left unread, get a fresh notification after notifyIntervalMs_ of quiet.
        if (now - lastNotify_ > notifyIntervalMs_) {
            if (buffered_) {
                bool any;
                {
                    std::lock_guard ring(ringLock_);
                    any = !readRing_.empty();
                }
                if (any) NotifyBuffered();
            }
            lastNotify_ = now;
        }
    }
}

void CSerialPort::Process(const uint8_t* chunk, int n) {
    if (buffered_) {
        {
            std::lock_guard ring(ringLock_);
            // Bytes beyond readRingSize_ are dropped, not waited for.
            for (int i = 0; i < n && readRing_.size() < readRingSize_; ++i)
                readRing_.push_back(chunk[i]);
        }
        NotifyBuffered();
        return;
    }
    // Notify blocks until the window is done, so the next unit cannot overwrite the assembler
    // buffer that the window is reading.
    assembler_.Feed(chunk, n, [this](const uint8_t* data, int length) { Notify(data, length); });
}

void CSerialPort::Notify(const uint8_t* data, int length) {
    std::unique_lock lock(lock_);
    if (stopping_ || !window_ || !::IsWindow(window_)) return;
    // The id skips 0, which means none for pending_ and accepted_: when the counter wraps to 0 it
    // is bumped to 1.
    const uint32_t id = ++counter_ ? counter_ : ++counter_;
    pending_ = id;
    pendingData_ = data;
    pendingLength_ = length;
    ::PostMessage(window_, WM_GPS_DATA, reinterpret_cast<WPARAM>(data),
                  reinterpret_cast<LPARAM>(this));
    // The buffer stays untouched until the window is done with it. A
    // notification nobody takes in time is withdrawn; one taken is waited
    // for until it is acknowledged.
    changed_.wait_for(lock, std::chrono::milliseconds(ackTimeoutMs_.load()),
                      [&] { return stopping_ || (pending_ != id && accepted_ != id); });
    // Withdrawn, so a late AcceptNotification finds nothing to take; an accepted unit instead
    // waits below for Acknowledge or StopReader.
    if (pending_ == id) pending_ = 0;
    changed_.wait(lock, [&] { return stopping_ || accepted_ != id; });
}

void CSerialPort::NotifyBuffered() {
    std::lock_guard lock(lock_);
    // At most one buffered notification is in flight; the bytes travel through the read ring, so
    // no pointer is posted.
    if (stopping_ || !window_ || !::IsWindow(window_) || pending_) return;
    pending_ = ++counter_ ? counter_ : ++counter_;
    pendingData_ = nullptr;
    pendingLength_ = 0;
    ::PostMessage(window_, WM_GPS_DATA, 0, reinterpret_cast<LPARAM>(this));
}

uint32_t CSerialPort::AcceptNotification(WPARAM, LPARAM lParam) {
    std::lock_guard lock(lock_);
    // Rejects a message for another port, one already withdrawn or taken, and any while an earlier
    // one still awaits Acknowledge.
    if (reinterpret_cast<CSerialPort*>(lParam) != this || !pending_ || accepted_) return 0;
    accepted_ = pending_;
    pending_ = 0;
    acceptedData_ = pendingData_;
    acceptedLength_ = pendingLength_;
    // Buffered notifications need no acknowledgement to go on.
    if (buffered_) {
        // Cleared at once, so later buffered notifications are not blocked; AcceptedData then
        // gives null.
        const uint32_t id = accepted_;
        accepted_ = 0;
        return id;
    }
    changed_.notify_all();
    return accepted_;
}

void CSerialPort::Acknowledge(uint32_t notification) {
    {
        std::lock_guard lock(lock_);
        // Only the id that AcceptNotification returned releases the reader; 0 or a stale id is
        // ignored.
        if (!notification || notification != accepted_) return;
        accepted_ = 0;
    }
    changed_.notify_all();
}

const uint8_t* CSerialPort::AcceptedData(int* length) const {
    std::lock_guard lock(lock_);
    // Given only between AcceptNotification and Acknowledge; in unbuffered mode the pointer is
    // into the assembler buffer.
    if (length) *length = accepted_ ? acceptedLength_ : 0;
    return accepted_ ? acceptedData_ : nullptr;
}

void CSerialPort::DrainWriteRing() {
    uint8_t out[kChunk];
    size_t n = 0;
    {
        std::lock_guard ring(ringLock_);
        while (n < sizeof out && n < writeRing_.size()) {
            out[n] = writeRing_[n];
            ++n;
        }
    }
    if (!n) return;
    const long written = device_.Write(out, n);
    if (written > 0) {
        std::lock_guard ring(ringLock_);
        // Only the bytes the device took are removed, e.g. after 200 of 256 the other 56 go out on
        // the next pass.
        writeRing_.erase(writeRing_.begin(), writeRing_.begin() + written);
    }
}

int CSerialPort::ReadByte() {
    // While the reader runs, bytes come from the read ring, which only buffered mode fills; -1
    // means none.
    if (thread_.joinable()) {
        std::lock_guard ring(ringLock_);
        if (readRing_.empty()) return -1;
        const int b = readRing_.front();
        readRing_.pop_front();
        return b;
    }
    uint8_t b;
    return device_.Read(&b, 1) == 1 ? b : -1;
}

int CSerialPort::Read(uint8_t* buffer, int size, int terminator) {
    if (thread_.joinable()) {
        std::lock_guard ring(ringLock_);
        // A null buffer asks for the number of bytes waiting.
        if (!buffer) return static_cast<int>(readRing_.size());
        int n = 0;
        while (n < size && !readRing_.empty()) {
            const uint8_t b = readRing_.front();
            readRing_.pop_front();
            buffer[n++] = b;
            // The terminator byte is copied and ends the read; 0 or less reads up to size.
            if (terminator > 0 && b == terminator) break;
        }
        return n;
    }
    // Line errors reported by the device become the last error, with their bits as the code.
    if (const uint32_t errors = device_.TakeLineErrors())
        SetError(errors, text::Format(u"CommError %u", static_cast<unsigned>(errors)));
    const int waiting = device_.InCount();
    if (!buffer) return waiting;
    // At most the bytes already waiting are read, e.g. size 100 with 12 waiting reads 12.
    const long n = device_.Read(buffer, static_cast<size_t>(std::min(size, waiting)));
    return n > 0 ? static_cast<int>(n) : 0;
}

bool CSerialPort::Write(const void* bytes, int count) {
    if (count <= 0) return true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (thread_.joinable()) {
        if (gone_) {
            SetError(kErrorWrite, text::Format(u"Error %ld writing to %s", static_cast<long>(EIO),
                                               PortName().c_str()));
            return false;
        }
        {
            std::lock_guard ring(ringLock_);
            // All or nothing: half a command must never reach the device.
            if (writeRing_.size() + static_cast<size_t>(count) <= kWriteRingSize) {
                writeRing_.insert(writeRing_.end(), p, p + count);
                device_.Wake();
                return true;
            }
        }
        // A full ring is reported as EAGAIN, and nothing is queued.
        SetError(kErrorWrite, text::Format(u"Error %ld writing to %s", static_cast<long>(EAGAIN),
                                           PortName().c_str()));
        return false;
    }
    long done = 0;
    while (done < count) {
        // Loops until every byte is taken; a call that takes nothing counts as EAGAIN.
        const long n = device_.Write(p + done, static_cast<size_t>(count - done));
        if (n <= 0) {
            const long e = n < 0 ? errno : EAGAIN;
            SetError(kErrorWrite, text::Format(u"Error %ld writing to %s", e, PortName().c_str()));
            return false;
        }
        done += n;
    }
    return true;
}

bool CSerialPort::WriteByte(uint8_t byte) {
    return Write(&byte, 1);
}

bool CSerialPort::WriteString(const WChar* text) {
    if (!text) return true;
    std::string bytes;
    // Each character is cut to its low 8 bits, e.g. U+00E9 becomes 0xE9 and U+20AC becomes 0xAC.
    for (const WChar* p = text; *p; ++p) bytes += static_cast<char>(*p & 0xFF);
    return Write(bytes.data(), static_cast<int>(bytes.size()));
}

bool CSerialPort::WriteAnsi(const char* text) {
    const int n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n == 0) return true;
    // Unlike Write, this needs the reader thread and fails without it.
    if (!thread_.joinable()) return false;
    return Write(text, n);
}

void CSerialPort::SendBreak(uint32_t ms) {
    // The calling thread sleeps for the whole break.
    device_.SetBreak(true);
    sys::Sleep(ms);
    device_.SetBreak(false);
}

bool CSerialPort::ClearBuffers(uint32_t flags) {
    // Value 8 clears the receive side and 4 the transmit side, e.g. 12 both, in the rings and in
    // the device.
    const bool receive = flags & 8, transmit = flags & 4;
    if (thread_.joinable()) {
        std::lock_guard ring(ringLock_);
        if (receive) readRing_.clear();
        if (transmit) writeRing_.clear();
    }
    return device_.Purge(receive, transmit);
}

int CSerialPort::GetInCount() {
    // Only buffered mode keeps received bytes in the ring; otherwise the device's count is given.
    if (thread_.joinable() && buffered_) {
        std::lock_guard ring(ringLock_);
        return static_cast<int>(readRing_.size());
    }
    return device_.InCount();
}

int CSerialPort::GetOutCount() {
    if (thread_.joinable()) {
        std::lock_guard ring(ringLock_);
        return static_cast<int>(writeRing_.size());
    }
    return device_.OutCount();
}
