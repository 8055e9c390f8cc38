// One running program per user. The first instance holds a lock file in a
// private runtime folder and listens on a Unix socket beside it; a second
// instance finds the lock taken, asks the first to come to the front and
// ends. Messages on the socket are frames {kind u32, length u32, bytes}
// (host byte order), the length at most 1 MiB.
//
// The listener serves up to kInstanceMaxPeers peers at once: a peer that
// sends slowly holds no one else up, and a peer beyond them waits in the
// listen backlog until one is done. A connection has one deadline, from its
// acceptance: kInstanceFrameDeadlineMs, and for each frame whose header has
// come the time its declared size takes at kInstanceMinPeerRate. Nothing a
// peer sends starts it again, so a peer that trickles, in small frames or in
// pieces of a large one, is hung up on once it falls behind that rate; a
// peer that sends at any usual speed, even to a listener busy with others,
// is well within it. A peer past its deadline, of another user, or sending a
// frame over the limit is hung up on.
//
// Frames wait in the channel until the program takes them (TakeFrame, on its
// user-interface thread). The channel holds a bounded amount: while a peer
// has kInstanceMaxPeerFrames frames or kInstanceMaxPeerBytes bytes waiting,
// or all peers together kInstanceMaxQueuedFrames or kInstanceMaxQueuedBytes,
// that peer is not read (the read under way completes) and its clock stands
// still: it waits in its socket until the program has taken some.
//
// Each frame taken into the channel is acknowledged to its peer with one
// byte, kInstanceTaken: a sender reports a hand-over only once it has that
// byte. A sender that closes at once without reading it still has its frame
// taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/types.h"

enum : uint32_t {
    // Bytes: none, or the UTF-8 device path of a file the holder opens.
    kInstanceRaise = 1,
    // {data kind u32, bytes}: delivered to the main window as WM_COPYDATA.
    kInstanceCopyData = 2,
};
constexpr uint32_t kInstanceMaxFrame = 1u << 20;
constexpr int kInstanceFrameDeadlineMs = 500;
// Bytes per second a peer's frames must come at, on average, past the
// deadline above: a whole frame of the largest size gets four seconds more.
constexpr uint32_t kInstanceMinPeerRate = 256u << 10;
// How long a sender waits for the holder to take its frame.
constexpr int kInstanceSendLimitMs = 3000;
// Peers served at once; a connection beyond them waits to be accepted.
constexpr size_t kInstanceMaxPeers = 16;
constexpr int kInstanceListenBacklog = 64;
constexpr size_t kInstanceMaxQueuedFrames = 64;
constexpr size_t kInstanceMaxQueuedBytes = 4u << 20;
constexpr size_t kInstanceMaxPeerFrames = 8;
constexpr size_t kInstanceMaxPeerBytes = 1u << 20;
// The acknowledgement of one frame taken.
constexpr uint8_t kInstanceTaken = 1;

// Why a frame was not handed over.
enum class InstanceSendFailure {
    None,
    NoHolder,     // no program listens
    NotTaken,     // a program listens but hung up without taking the frame
    TooLarge,     // over kInstanceMaxFrame: nothing was sent
    NoAnswer,     // no answer within kInstanceSendLimitMs, before the frame
                  // was read whole: it will not be taken
    Unconfirmed,  // the frame was read whole but not acknowledged within
                  // the limit: the holder may still take it
};

struct InstanceFrame {
    uint32_t kind = 0;
    std::vector<uint8_t> bytes;
};

// Cuts a byte stream into frames. A length over the limit makes the stream
// bad: no frame after it is taken.
class CInstanceFrameReader {
public:
    // False once the stream is bad.
    bool Feed(const uint8_t* data, size_t size, std::vector<InstanceFrame>& out);
    bool IsBad() const { return m_bad; }
    // True while part of a frame has arrived.
    bool IsMidFrame() const { return !m_pending.empty(); }
    // The sizes, header included, of every frame whose header has come.
    uint64_t DeclaredBytes() const { return m_declared; }

private:
    std::vector<uint8_t> m_pending;
    uint64_t m_declared = 0;
    bool m_headerCounted = false;  // the pending frame's size is in m_declared
    bool m_bad = false;
};

class CSingleInstance {
public:
    using Notify = std::function<void()>;

    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The class name "Afx" + the first line of the string + " Class" is
    // registered and the lock taken. False when another instance of this
    // user holds it (that one was asked to come to the front, and to open
    // `openPath` when one is given: HandedOver says whether it took the
    // request) or the class cannot be registered.
    bool Register(UINT stringId, const WString& openPath = {});
    const WString& GetClassName() const { return m_className; }
    bool HoldsLock() const { return m_lockFd >= 0; }
    bool HandedOver() const { return m_handedOver; }

    // Called on the listener thread when frames have come in; the
    // application then takes them on its user-interface thread.
    void SetNotify(Notify notify) { m_notify = std::move(notify); }
    // The oldest frame waiting; false when none is.
    bool TakeFrame(InstanceFrame* out);
    // What waits to be taken (tests).
    size_t QueuedFrames() const;
    size_t QueuedBytes() const;
    // Stops listening and gives up the lock (the destructor does it too).
    // Frames not taken are dropped.
    void Stop();

    // Sends one frame to the instance holding the lock of this class name
    // and waits until it has taken it, for at most `limitMs`. False, with the
    // reason when asked, when it did not. The frame's last byte is sent only
    // once the holder has read the rest: a sender that gives up before then
    // leaves a frame cut short, which the holder drops.
    static bool SendToHolder(const WString& className, uint32_t kind,
                             const std::vector<uint8_t>& bytes,
                             InstanceSendFailure* failure = nullptr,
                             int limitMs = kInstanceSendLimitMs);
    // The private runtime folder (made 0700 when missing); empty when no
    // safe folder can be had.
    static std::string RuntimeFolder();

private:
    struct Peer;
    void Listen();
    // Reads what the peer has sent; false when it is to be hung up on.
    bool Serve(Peer& peer);

    // True when the peer may be read.
    bool MayRead(uint64_t peer) const;

    struct Waiting {
        uint64_t peer;
        InstanceFrame frame;
    };
    struct Load {
        uint64_t peer;
        size_t frames = 0, bytes = 0;
    };

    WString m_className;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    bool m_handedOver = false;
    std::string m_socketPath;
    std::thread m_listener;
    Notify m_notify;
    mutable std::mutex m_mutex;  // guards what follows
    std::deque<Waiting> m_waiting;
    std::vector<Load> m_loads;  // of the peers with frames waiting
    size_t m_waitingBytes = 0;
};
