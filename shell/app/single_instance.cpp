/*
 * Keeps one running instance per user and window class name, and lets later launches hand their
 * request to that instance. Register takes an exclusive flock on a lock file in a private runtime
 * folder. The instance that gets the lock binds a Unix socket and runs Listen on its own thread.
 * The others call SendToHolder, which sends one frame (kind, length, bytes) and waits for a
 * one-byte acknowledgement. Listen cuts frames out of each connection with CInstanceFrameReader
 * and puts them on a queue shared under m_mutex, with per-peer Load counts. TakeFrame removes
 * frames from that queue and wakes the listener through the pipe. Stop must join the thread before
 * the descriptors it uses are closed.
 */
#include "shell/app/single_instance.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs/special_folders.h"
#include "platform/res/resource.h"
#include "platform/win/window.h"

namespace {

// Reads four bytes in host byte order, the same order SendToHolder writes them in. The memcpy
// avoids an unaligned load.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A folder of ours: owned by this user, no access for anyone else.
bool MakePrivateFolder(const std::string& path) {
    // EEXIST is accepted because the folder may be left over from an earlier run. The lstat check
    // that follows decides whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat does not follow links, so a symlink placed at this path fails S_ISDIR. A folder owned
    // by another user is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Any group or other bits are removed, so for example 0755 becomes 0700. If chmod fails, the
    // folder is refused.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// Makes the class name a single path component: '/' would start a subfolder and '\0' would cut the
// C string short. For example, "Afx a/b Class" becomes "Afx a_b Class".
std::string FileName(const WString& className) {
    std::string name = text::ToUtf8(className);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    return name;
}

using Clock = std::chrono::steady_clock;

// Milliseconds to `until`, none when it has passed.
int MsLeft(Clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // The deadline is rounded down to whole milliseconds, and once it has passed the result is 0,
    // which the callers treat as time being up.
    return left <= 0 ? 0 : static_cast<int>(left);
}

enum class Io { Done, Failed, Late };

// Connects without waiting past `until` (a full backlog makes a connection
// wait its turn).
Io ConnectTo(const std::string& path, Clock::time_point until, int* out) {
    sockaddr_un addr{};
    // The >= test leaves room for the terminating NUL that the memcpy below also copies.
    if (path.size() >= sizeof(addr.sun_path)) return Io::Failed;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The socket is non-blocking so that a full backlog makes connect fail with EAGAIN instead of
    // blocking, which lets the loop enforce `until`.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Io::Failed;
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            *out = fd;
            return Io::Done;
        }
        if (errno == EINTR) continue;
        // EAGAIN is retried every 10 ms until the deadline and then becomes Late. Any other error,
        // such as no socket file or nobody listening, is Failed.
        if (errno != EAGAIN || MsLeft(until) == 0) {
            // The result is taken before close, which may change errno.
            const Io result = errno == EAGAIN ? Io::Late : Io::Failed;
            ::close(fd);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Io WriteAll(int fd, const uint8_t* p, size_t size, Clock::time_point until) {
    while (size > 0) {
        // MSG_NOSIGNAL stops a hang-up from raising SIGPIPE, so it shows up as a failed send
        // instead.
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            const int left = MsLeft(until);
            if (left == 0) return Io::Late;
            // The wait lasts at most the time left. After a wake, a timeout or EINTR the send is
            // tried again, and the deadline check ends the loop.
            if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return Io::Failed;
            continue;
        }
        // A send of zero bytes while bytes remain counts as failure, so the loop cannot spin.
        if (n <= 0) return Io::Failed;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return Io::Done;
}

// Waits until the holder has read everything sent; Failed when it hung up
// (or answered, which it does not before a frame is whole).
Io AwaitRead(int fd, Clock::time_point until) {
    // The polling interval runs 1, 2, 4, 8, 16 ms and then stays at 16 ms.
    for (int step = 1;; step = step < 16 ? step * 2 : 16) {
        int unread = 0;
        // SIOCOUTQ reports the bytes still queued on this socket that the holder has not taken
        // yet.
        if (::ioctl(fd, SIOCOUTQ, &unread) != 0) return Io::Failed;
        if (unread == 0) return Io::Done;
        const int left = MsLeft(until);
        if (left == 0) return Io::Late;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, step < left ? step : left);
        if (ready < 0 && errno != EINTR) return Io::Failed;
        // Anything readable, whether data or a hang-up, means the holder closed or answered early,
        // so this counts as Failed.
        if (ready > 0) return Io::Failed;
    }
}

// Sends what acknowledgements the peer's socket takes now.
void SendAcks(int fd, size_t* owed, bool* gone) {
    uint8_t acks[256];
    // Each acknowledgement is one byte of kInstanceTaken, and up to 256 are sent per call to send.
    std::memset(acks, kInstanceTaken, sizeof acks);
    while (*owed > 0 && !*gone) {
        const size_t n = *owed < sizeof acks ? *owed : sizeof acks;
        ssize_t sent = ::send(fd, acks, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        // When the peer's buffer is full, the rest stay owed and go out once poll reports POLLOUT.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A peer that reads no more (one that sent and closed) is still
        // read to its end.
        if (sent <= 0) {
            *gone = true;
            *owed = 0;
            return;
        }
        *owed -= static_cast<size_t>(sent);
    }
}

}  // namespace

// Appends the input, cuts out every whole frame and keeps the partial tail for the next call. For
// example, an 8-byte header declaring 5 bytes followed by 3 body bytes adds 13 to m_declared and
// stops. A later Feed of 2 bytes completes the frame.
bool CInstanceFrameReader::Feed(const uint8_t* data, size_t size, std::vector<InstanceFrame>& out) {
    // Once one length has been too large, the reader refuses all later input.
    if (m_bad) return false;
    m_pending.insert(m_pending.end(), data, data + size);
    size_t used = 0;
    while (m_pending.size() - used >= 8) {
        const uint8_t* p = m_pending.data() + used;
        uint32_t kind = ReadU32(p);
        uint32_t length = ReadU32(p + 4);
        // The length is checked before the body arrives, so buffering never grows past
        // kInstanceMaxFrame plus a header.
        if (length > kInstanceMaxFrame) {
            m_bad = true;
            m_pending.clear();
            return false;
        }
        // m_headerCounted ensures that a header pending across several Feed calls is counted in
        // m_declared only once.
        if (!m_headerCounted) m_declared += 8 + uint64_t(length);
        m_headerCounted = true;
        if (m_pending.size() - used - 8 < length) break;
        out.push_back({kind, std::vector<uint8_t>(p + 8, p + 8 + length)});
        used += 8 + length;
        m_headerCounted = false;
    }
    // Consumed frames are erased in one step after the loop instead of once per frame.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() {
    Stop();
}

// Uses XDG_RUNTIME_DIR only when it is set and absolute. An empty result means no private folder
// could be had.
std::string CSingleInstance::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = std::string(runtime) + "/zarnip";
        return MakePrivateFolder(folder) ? folder : std::string();
    }
    // Without a runtime folder: a private folder among the settings.
    const std::string base = fs::HostConfigFolder();
    if (base.empty()) return {};
    ::mkdir(base.c_str(), 0700);
    std::string folder = base + "/zarnip";
    // The intermediate folder only has to exist. Privacy is enforced on the run folder by
    // MakePrivateFolder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    folder += "/run";
    return MakePrivateFolder(folder) ? folder : std::string();
}

bool CSingleInstance::SendToHolder(const WString& className, uint32_t kind,
                                   const std::vector<uint8_t>& bytes, InstanceSendFailure* failure,
                                   int limitMs) {
    // `dummy` lets callers pass a null `failure`.
    InstanceSendFailure dummy;
    InstanceSendFailure& why = failure ? *failure : dummy;
    if (bytes.size() > kInstanceMaxFrame) {
        why = InstanceSendFailure::TooLarge;
        return false;
    }
    // One deadline covers connecting, writing and waiting for the holder to read.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string folder = RuntimeFolder();
    int fd = -1;
    const Io connected = folder.empty()
                             ? Io::Failed
                             : ConnectTo(folder + "/" + FileName(className) + ".sock", until, &fd);
    if (connected != Io::Done) {
        // Late means a socket accepted the attempt but its backlog stayed full, so it becomes
        // NoAnswer. Every other failure becomes NoHolder.
        why = connected == Io::Late ? InstanceSendFailure::NoAnswer : InstanceSendFailure::NoHolder;
        return false;
    }
    // The header is kind then length, four bytes each in native order, followed by the payload. A
    // 10-byte payload gives an 18-byte frame.
    std::vector<uint8_t> frame(8);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    std::memcpy(frame.data(), &kind, 4);
    std::memcpy(frame.data() + 4, &length, 4);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    // All but the last byte, and the last once the holder has read the
    // rest: until then the frame can be withdrawn by hanging up.
    Io io = WriteAll(fd, frame.data(), frame.size() - 1, until);
    if (io == Io::Done) io = AwaitRead(fd, until);
    if (io == Io::Done) io = WriteAll(fd, &frame.back(), 1, until);
    if (io != Io::Done) {
        ::close(fd);
        // Late becomes NoAnswer. A holder that hung up or answered early becomes NotTaken.
        why = io == Io::Late ? InstanceSendFailure::NoAnswer : InstanceSendFailure::NotTaken;
        return false;
    }
    // Handed over once the holder says it took the frame; a holder that
    // hangs up first (it ended, or had no room for another peer) did not.
    // It is serving this sender now, so it gets a frame's time to answer
    // even when the limit is nearly up.
    const int answerMs = std::max(MsLeft(until), kInstanceFrameDeadlineMs);
    pollfd pfd{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&pfd, 1, answerMs)) < 0 && errno == EINTR) {
    }
    uint8_t answer = 0;
    ssize_t n = 0;
    // The recv is non-blocking and only runs after poll reported data. A hang-up gives 0, and that
    // becomes NotTaken.
    if (ready > 0)
        while ((n = ::recv(fd, &answer, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
        }
    ::close(fd);
    // Timing out here leaves open whether the holder took the frame, hence Unconfirmed rather than
    // NotTaken.
    if (ready == 0) {
        why = InstanceSendFailure::Unconfirmed;
        return false;
    }
    if (n != 1 || answer != kInstanceTaken) {
        why = InstanceSendFailure::NotTaken;
        return false;
    }
    why = InstanceSendFailure::None;
    return true;
}

// The class name is "Afx", then the first line of the string resource, then " Class", so
// "Zed\nrest" gives "AfxZed Class". Returns false when another instance holds the lock, or when
// window class registration fails.
bool CSingleInstance::Register(UINT stringId, const WString& openPath) {
    WString first = res::LoadStringText(res::GetProgramModule(), stringId);
    size_t lineEnd = first.find(u'\n');
    if (lineEnd != WString::npos) first.resize(lineEnd);
    m_className = u"Afx" + first + u" Class";

    std::string folder = RuntimeFolder();
    if (folder.empty()) {
        // Without a private folder there is no safe lock: run unguarded.
        std::fprintf(stderr, "zarnip: no private runtime folder; more than one instance may run\n");
    } else {
        const std::string base = folder + "/" + FileName(m_className);
        // O_NOFOLLOW refuses a symlink as the lock file. If open fails (fd < 0), the instance runs
        // without a lock or socket.
        int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // LOCK_NB fails at once while another process holds the lock. The lock lasts as long as
        // m_lockFd stays open.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            // Another instance holds the lock: it may still be binding its
            // socket, so try for up to a second.
            const std::string path = text::ToUtf8(openPath);
            const std::vector<uint8_t> bytes(path.begin(), path.end());
            // 20 tries at 50 ms intervals, plus each attempt's own time. Anything other than
            // NoHolder, including success, ends the retries.
            for (int i = 0; i < 20 && !m_handedOver; ++i) {
                InstanceSendFailure why;
                m_handedOver = SendToHolder(m_className, kInstanceRaise, bytes, &why);
                if (why != InstanceSendFailure::NoHolder) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Returns false even after a successful hand-over. m_handedOver records whether the
            // path reached the holder.
            return false;
        }
        m_lockFd = fd;
        if (fd >= 0) {
            // A socket left by a killed holder is ours to replace.
            m_socketPath = base + ".sock";
            ::unlink(m_socketPath.c_str());
            sockaddr_un addr{};
            int listenFd = -1;
            // If the path does not fit sun_path, no listener runs, but this instance still keeps
            // the lock.
            if (m_socketPath.size() < sizeof(addr.sun_path)) {
                addr.sun_family = AF_UNIX;
                std::memcpy(addr.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
                listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            }
            if (listenFd >= 0 &&
                ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                ::chmod(m_socketPath.c_str(), 0700) == 0 &&
                ::listen(listenFd, kInstanceListenBacklog) == 0 &&
                ::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
                m_listenFd = listenFd;
                // The thread starts only after m_listenFd and m_wakePipe are both set, because
                // Listen uses both.
                m_listener = std::thread([this] { Listen(); });
            } else if (listenFd >= 0) {
                ::close(listenFd);
            }
        }
    }

    WNDCLASS wc;
    wc.style = 11;
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = res::GetProgramModule();
    wc.lpszClassName = m_className.c_str();
    WNDCLASS existing;
    // Registered already by this module (an earlier application object).
    if (!RegisterClass(wc) && !GetClassInfo(wc.hInstance, wc.lpszClassName, &existing)) {
        // Releases the lock, socket and listener, so a failed Register leaves nothing held.
        Stop();
        return false;
    }
    return true;
}

// State for one accepted connection, kept only in Listen's local vector.
struct CSingleInstance::Peer {
    uint64_t id = 0;
    int fd = -1;
    CInstanceFrameReader reader;
    // Accepted at `start`; its clock stood still for `pausedFor` (and since
    // `pausedSince` while paused).
    Clock::time_point start, pausedSince;
    Clock::duration pausedFor{};
    bool paused = false;    // not read while its frames wait
    size_t acksOwed = 0;    // frames taken, not yet acknowledged
    bool acksGone = false;  // the peer reads no more
};

// The caller must hold m_mutex. The queue-wide limits are checked first, then the peer's Load. A
// peer with no Load entry has nothing waiting.
bool CSingleInstance::MayRead(uint64_t peer) const {
    if (m_waiting.size() >= kInstanceMaxQueuedFrames || m_waitingBytes >= kInstanceMaxQueuedBytes)
        return false;
    for (const Load& load : m_loads)
        if (load.peer == peer)
            return load.frames < kInstanceMaxPeerFrames && load.bytes < kInstanceMaxPeerBytes;
    return true;
}

// Pops the oldest frame and lowers its peer's Load. A Load that reaches zero frames is erased, so
// m_loads holds only peers with waiting frames.
bool CSingleInstance::TakeFrame(InstanceFrame* out) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waiting.empty()) return false;
        Waiting& w = m_waiting.front();
        for (size_t i = 0; i < m_loads.size(); ++i) {
            Load& load = m_loads[i];
            if (load.peer != w.peer) continue;
            --load.frames;
            load.bytes -= w.frame.bytes.size();
            if (load.frames == 0) m_loads.erase(m_loads.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        m_waitingBytes -= w.frame.bytes.size();
        *out = std::move(w.frame);
        m_waiting.pop_front();
    }
    // Room again: the listener reads the peers it held back.
    if (m_wakePipe[1] >= 0) {
        char c = 0;
        (void)!::write(m_wakePipe[1], &c, 1);
    }
    return true;
}

size_t CSingleInstance::QueuedFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

size_t CSingleInstance::QueuedBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingBytes;
}

void CSingleInstance::Listen() {
    const auto deadline = [](const Peer& peer) {
        // The deadline is counted from accept, with paused time added back. It allows
        // kInstanceFrameDeadlineMs plus the time to move the declared bytes at
        // kInstanceMinPeerRate bytes per second. At 1000 bytes/s, 5000 declared bytes add 5000 ms.
        const uint64_t rateMs = peer.reader.DeclaredBytes() * 1000 / kInstanceMinPeerRate;
        return peer.start + peer.pausedFor +
               std::chrono::milliseconds(kInstanceFrameDeadlineMs + rateMs);
    };
    std::vector<Peer> peers;
    std::vector<pollfd> fds;
    std::vector<Peer*> polled;
    uint64_t nextId = 1;
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        // A peer held back has its clock stopped until it may be read again.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Peer& peer : peers) {
                // Re-checked every round, because TakeFrame may have made room since the last one.
                // Each paused interval is added to pausedFor when the pause ends.
                const bool paused = !MayRead(peer.id);
                if (paused && !peer.paused) peer.pausedSince = now;
                if (!paused && peer.paused) peer.pausedFor += now - peer.pausedSince;
                peer.paused = paused;
            }
        }
        // Wake for the nearest deadline.
        int timeout = -1;
        for (const Peer& peer : peers) {
            if (peer.paused) continue;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline(peer) - now).count();
            // The extra 1 ms keeps truncation from waking the loop just before the deadline. A
            // deadline already passed gives 0.
            const int ms = left <= 0 ? 0 : static_cast<int>(left) + 1;
            if (timeout < 0 || ms < timeout) timeout = ms;
        }
        // Past the limit of peers the listening socket is not looked at:
        // new connections wait in its backlog.
        fds.assign({{m_wakePipe[0], POLLIN, 0}});
        const bool listening = peers.size() < kInstanceMaxPeers;
        if (listening) fds.push_back({m_listenFd, POLLIN, 0});
        const size_t firstPeer = fds.size();
        polled.clear();
        for (Peer& peer : peers) {
            const short events =
                static_cast<short>((peer.paused ? 0 : POLLIN) | (peer.acksOwed ? POLLOUT : 0));
            // A peer held back is not polled at all: its hang-up would wake
            // the loop for good; it is seen once it is read again.
            if (!events) continue;
            fds.push_back({peer.fd, events, 0});
            polled.push_back(&peer);
        }
        // The timeout is -1 when no peer is unpaused, so only a wake, a connection or room for
        // acks ends the wait.
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            // Any other poll error ends the listener, and the peers are closed after the loop.
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            // Reads until the pipe is empty, which the non-blocking read reports by failing.
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
            }
            if (m_stopping) break;
        }
        const Clock::time_point after = Clock::now();
        // Serve the peers that sent something; hang up on those done, bad or late.
        std::vector<int> gone;
        for (size_t i = 0; i < polled.size(); ++i) {
            Peer& peer = *polled[i];
            const short revents = fds[firstPeer + i].revents;
            bool keep = true;
            if (revents & POLLOUT) SendAcks(peer.fd, &peer.acksOwed, &peer.acksGone);
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = Serve(peer);
            // Paused peers are exempt from the deadline, since their clock is stopped.
            if (keep && !peer.paused && after >= deadline(peer)) keep = false;
            if (!keep) gone.push_back(peer.fd);
        }
        // Peers are closed only after the loop, because `polled` points into `peers` and erasing
        // earlier would invalidate those pointers.
        for (int fd : gone) {
            for (size_t i = 0; i < peers.size(); ++i)
                if (peers[i].fd == fd) {
                    ::close(fd);
                    peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        }
        // At most one connection is accepted per round. Others wait in the backlog until a later
        // round.
        if (!listening || !(fds[1].revents & POLLIN)) continue;
        int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        // Connections whose peer runs as a different user are closed at once.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
            peer.uid == ::getuid()) {
            Peer added;
            added.id = nextId++;
            added.fd = connection;
            added.start = after;
            peers.push_back(std::move(added));
        } else {
            ::close(connection);
        }
    }
    for (const Peer& peer : peers) ::close(peer.fd);
}

// Sends any owed acks, then reads until the socket would block, the peer is paused, it closes or a
// frame is bad. Returns false to hang up on the peer.
bool CSingleInstance::Serve(Peer& peer) {
    uint8_t buffer[4096];
    SendAcks(peer.fd, &peer.acksOwed, &peer.acksGone);
    while (!peer.paused) {
        ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // A result of 0 means the peer closed. Frames already queued from it stay queued.
        if (n <= 0) return false;
        std::vector<InstanceFrame> frames;
        bool ok = peer.reader.Feed(buffer, static_cast<size_t>(n), frames);
        if (!frames.empty()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                Load* load = nullptr;
                for (Load& l : m_loads)
                    if (l.peer == peer.id) load = &l;
                if (!load) {
                    m_loads.push_back({peer.id, 0, 0});
                    load = &m_loads.back();
                }
                for (InstanceFrame& frame : frames) {
                    ++load->frames;
                    load->bytes += frame.bytes.size();
                    m_waitingBytes += frame.bytes.size();
                    m_waiting.push_back({peer.id, std::move(frame)});
                }
                // Reading stops as soon as a limit is hit. Unread bytes stay in the socket and
                // hold the sender back.
                peer.paused = !MayRead(peer.id);
                if (peer.paused) peer.pausedSince = Clock::now();
            }
            // Acks are owed only for frames already on the queue.
            peer.acksOwed += frames.size();
            SendAcks(peer.fd, &peer.acksOwed, &peer.acksGone);
            // m_notify runs on the listener thread after m_mutex has been released.
            if (m_notify) m_notify();
        }
        // Whole frames before a bad one stay queued and acknowledged before the hang-up.
        if (!ok) return false;
    }
    return true;
}

// Can be called more than once: every descriptor is reset to -1 and the socket path is cleared.
// The destructor and a failed Register both call it.
void CSingleInstance::Stop() {
    if (m_listener.joinable()) {
        m_stopping = true;
        char c = 0;
        (void)!::write(m_wakePipe[1], &c, 1);
        m_listener.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.clear();
        m_loads.clear();
        m_waitingBytes = 0;
    }
    for (int* fd : {&m_wakePipe[0], &m_wakePipe[1], &m_listenFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // m_socketPath is set only by an instance that held the lock, so the socket file is removed
    // only by that instance.
    if (!m_socketPath.empty()) ::unlink(m_socketPath.c_str());
    m_socketPath.clear();
    // Closing the lock descriptor releases the flock, so the next launch can become the holder.
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}
