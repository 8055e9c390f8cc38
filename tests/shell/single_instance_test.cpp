// One instance per user, with real processes: the second asks the first to
// come forward and ends; a killed holder's lock and socket are taken over;
// a bad frame costs only its own connection.
#include "shell/app/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peak_memory.h"

extern char** environ;

namespace {

using zntest::kPeakMeaningful;
using zntest::PeakKb;

class Peer {
public:
    Peer() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(ZN_INSTANCE_PEER), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, ZN_INSTANCE_PEER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Peer() {
        Kill();
        ::close(out_);
    }
    // The next line of output, empty after the timeout (generous: the machine
    // may be busy) or at the end.
    std::string Line(int ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return {};
            char chunk[256];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // The exit status, or -1 when it has not ended within the time.
    int Wait(int ms) {
        for (int waited = 0; waited <= ms; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            ::usleep(10000);
        }
        return -1;
    }
    pid_t Pid() const { return pid_; }
    void Signal(int number) { ::kill(pid_, number); }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zn-instance-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        ::chmod(runtime_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf '" + runtime_ + "'").c_str()); }
    std::string Socket() const { return runtime_ + "/zarnip/AfxZarnip Class.sock"; }

    std::string runtime_;
};

TEST_F(SingleInstance, TheSecondRaisesTheFirstAndEnds) {
    Peer first;
    ASSERT_EQ(first.Line(), "holder");
    struct stat st;
    ASSERT_EQ(::stat((runtime_ + "/zarnip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The second ends by itself (a generous limit: the machine may be busy).
    Peer second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(20000), 1);
    EXPECT_EQ(first.Line(), "got 1 0");

    // The holder is killed: its lock goes with it, its socket file stays.
    first.Kill();
    ASSERT_EQ(::access(Socket().c_str(), F_OK), 0);
    Peer third;
    ASSERT_EQ(third.Line(), "holder");
    Peer fourth;
    EXPECT_EQ(fourth.Line(), "second");
    EXPECT_EQ(third.Line(), "got 1 0");
}

TEST_F(SingleInstance, AnOversizedFrameClosesOnlyItsConnection) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, Socket().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    uint32_t header[2] = {kInstanceCopyData, kInstanceMaxFrame + 1};
    ASSERT_EQ(::write(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0);  // the holder hung up
    ::close(fd);

    std::vector<uint8_t> payload(kInstanceMaxFrame, 7);
    EXPECT_TRUE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceCopyData, payload));
    EXPECT_EQ(holder.Line(), "got 2 1048576");
    EXPECT_FALSE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceCopyData,
                                               std::vector<uint8_t>(kInstanceMaxFrame + 1)));
}

// Fixed 2026-12: the listener served one peer at a time, and a peer that
// sent a byte now and then (never a second apart) held every other peer up
// until its frame was complete. Now a peer dripping a 40-byte frame is hung
// up on at its deadline, and a second peer's frame sent meanwhile arrives
// first: before the fix the dripped frame arrived whole (4.8 s), then the other.
TEST_F(SingleInstance, ADrippingPeerHoldsNoOneUp) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    auto connectToHolder = [&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, Socket().c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    auto frameBytes = [](uint32_t kind, size_t length) {
        std::vector<uint8_t> out(8 + length, 'x');
        const uint32_t n = static_cast<uint32_t>(length);
        std::memcpy(out.data(), &kind, 4);
        std::memcpy(out.data() + 4, &n, 4);
        return out;
    };
    const int dripping = connectToHolder();
    const std::vector<uint8_t> slow = frameBytes(kInstanceCopyData, 40);
    ASSERT_EQ(::send(dripping, slow.data(), 1, MSG_NOSIGNAL), 1);
    size_t dripped = 1;
    std::thread drip([&] {
        for (; dripped < slow.size(); ++dripped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (::send(dripping, &slow[dripped], 1, MSG_NOSIGNAL) != 1) break;
        }
    });
    const int quick = connectToHolder();
    const std::vector<uint8_t> whole = frameBytes(kInstanceCopyData, 3);
    EXPECT_EQ(::send(quick, whole.data(), whole.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(whole.size()));
    EXPECT_EQ(holder.Line(), "got 2 3");
    drip.join();
    EXPECT_LT(dripped, slow.size()) << "the dripping peer was not hung up on";
    char c;
    EXPECT_EQ(::recv(dripping, &c, 1, 0), 0);
    ::close(dripping);
    ::close(quick);
    // The holder still serves a well-behaved sender.
    EXPECT_TRUE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceRaise, {}));
    EXPECT_EQ(holder.Line(), "got 1 0");
}

int ConnectTo(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> FrameBytes(uint32_t kind, size_t length, uint8_t fill = 'x') {
    std::vector<uint8_t> out(8 + length, fill);
    const uint32_t n = static_cast<uint32_t>(length);
    std::memcpy(out.data(), &kind, 4);
    std::memcpy(out.data() + 4, &n, 4);
    return out;
}

// Acknowledgements read until `want` or the end.
size_t ReadAcks(int fd, size_t want) {
    size_t got = 0;
    uint8_t buffer[64];
    while (got < want) {
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, want - got), 0);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] != kInstanceTaken) return got;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Fixed 2026-12: a frame had to arrive whole within the deadline of its first
// byte however slowly the listener got to it, so on a busy machine, with many
// peers sharing the listener, peers still sending were hung up on. Now a peer
// that keeps a read's worth coming within each deadline keeps its connection:
// a 1 MiB frame sent in 64 KiB pieces 100 ms apart (1.6 s in all) arrives and
// is acknowledged. (A frame dripped a byte at a time still is cut off, above.)
TEST_F(SingleInstance, APeerThatKeepsSendingIsServedPastTheDeadline) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    const int fd = ConnectTo(Socket());
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> frame = FrameBytes(kInstanceCopyData, kInstanceMaxFrame);
    constexpr size_t kPiece = 64 * 1024;
    for (size_t at = 0; at < frame.size(); at += kPiece) {
        if (at) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t n = std::min(kPiece, frame.size() - at);
        ASSERT_EQ(::send(fd, frame.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n)) << at;
    }
    EXPECT_EQ(ReadAcks(fd, 1), 1u);
    EXPECT_EQ(holder.Line(), "got 2 1048576");
    ::close(fd);
}

// Fixed 2026-12: a holder whose program was busy queued every frame without
// limit (16 peers streaming 1 MiB frames grew the program by gigabytes).
// Now, while the holder takes nothing, its channel holds no more than its
// bounds and the peers wait in their sockets; once it takes, every frame
// arrives and each is acknowledged to its peer.
TEST_F(SingleInstance, AFloodWaitsInItsSocketsAndEveryFrameArrives) {
    setenv("ZN_PEER_HOLD", "1", 1);
    Peer holder;
    unsetenv("ZN_PEER_HOLD");
    ASSERT_EQ(holder.Line(), "holder");
    const long before = PeakKb(holder.Pid());
    constexpr size_t kPeers = 16, kFrames = 8;
    std::vector<size_t> acks(kPeers);
    std::vector<std::thread> streams;
    // However the test ends, the streams end with the holder.
    struct Join {
        Peer& holder;
        std::vector<std::thread>& streams;
        ~Join() {
            holder.Kill();
            for (std::thread& t : streams)
                if (t.joinable()) t.join();
        }
    } join{holder, streams};
    for (size_t i = 0; i < kPeers; ++i)
        streams.emplace_back([&, i] {
            const int fd = ConnectTo(Socket());
            if (fd < 0) return;
            const std::vector<uint8_t> frame = FrameBytes(kInstanceCopyData, kInstanceMaxFrame);
            for (size_t f = 0; f < kFrames; ++f)
                if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(frame.size()))
                    break;
            acks[i] = ReadAcks(fd, kFrames);
            ::close(fd);
        });
    // Held: the channel fills to its bounds and no further.
    for (;;) {
        const std::string line = holder.Line();
        size_t frames = 0, bytes = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "queued %zu %zu", &frames, &bytes), 2) << line;
        EXPECT_LE(frames, kInstanceMaxQueuedFrames);
        EXPECT_LE(bytes, kInstanceMaxQueuedBytes + kInstanceMaxFrame);
        if (bytes >= kInstanceMaxQueuedBytes) break;
    }
    holder.Signal(SIGUSR1);
    size_t got = 0;
    while (got < kPeers * kFrames) {
        const std::string line = holder.Line();
        if (line.rfind("queued ", 0) == 0) continue;
        ASSERT_EQ(line, "got 2 1048576") << got;
        ++got;
    }
    for (std::thread& t : streams) t.join();
    EXPECT_EQ(acks, std::vector<size_t>(kPeers, kFrames));
    // 128 MiB went through; the holder's peak grew by far less.
    const long grown = PeakKb(holder.Pid()) - before;
    if (kPeakMeaningful) EXPECT_LT(grown, 64 * 1024) << grown << " KiB";
    std::fprintf(stderr, "holder peak grew by %ld KiB for %zu MiB sent\n", grown, kPeers * kFrames);
}

// Fixed 2026-12: with 16 peers connected a 17th was accepted and closed at
// once, and a sender that did not wait for an answer took that for a
// hand-over. Now peers beyond the limit wait in the backlog: 32 peers
// connected at once all have their frame taken and acknowledged.
TEST_F(SingleInstance, PeersBeyondTheLimitWaitTheirTurn) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    constexpr size_t kPeers = 32;
    std::vector<int> fds;
    for (size_t i = 0; i < kPeers; ++i) {
        fds.push_back(ConnectTo(Socket()));
        ASSERT_GE(fds.back(), 0) << i;
    }
    for (size_t i = 0; i < kPeers; ++i) {
        const std::vector<uint8_t> frame = FrameBytes(kInstanceCopyData, i + 1);
        ASSERT_EQ(::send(fds[i], frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
    }
    // The first 16 answered and gone, the others are served in turn.
    for (size_t i = 0; i < kPeers; ++i) {
        EXPECT_EQ(ReadAcks(fds[i], 1), 1u) << i;
        ::close(fds[i]);
    }
    std::vector<bool> seen(kPeers + 1);
    for (size_t i = 0; i < kPeers; ++i) {
        unsigned kind = 0;
        size_t size = 0;
        const std::string line = holder.Line();
        ASSERT_EQ(std::sscanf(line.c_str(), "got %u %zu", &kind, &size), 2) << line;
        ASSERT_LE(size, kPeers);
        seen[size] = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), static_cast<long>(kPeers));
    // A sender to a holder that is gone is told so.
    holder.Kill();
    InstanceSendFailure why = InstanceSendFailure::None;
    EXPECT_FALSE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceRaise, {}, &why));
    EXPECT_EQ(why, InstanceSendFailure::NoHolder);
}

// False once the holder has hung up; the acknowledgements are read.
bool StillConnected(int fd) {
    uint8_t acks[64];
    for (;;) {
        const ssize_t n = ::recv(fd, acks, sizeof acks, MSG_DONTWAIT);
        if (n > 0) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Fixed 2026-12: a peer's deadline started again with each frame it
// completed and each read that found a whole buffer waiting, so a peer that
// sent an empty frame every 0.3 s, or 4 KiB of a large frame every 0.45 s,
// kept its slot for good. Now a connection's deadline runs from its
// acceptance and grows only with the size its frames declare: both peers are
// hung up on long before they are done, and the holder still serves others.
TEST_F(SingleInstance, ATrickleIsHungUpOnWhateverItSends) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    struct Trickle {
        const char* name;
        std::vector<uint8_t> start;  // sent at once
        std::vector<uint8_t> piece;  // then one piece per pause
        int pauseMs;
    };
    const std::vector<uint8_t> large = FrameBytes(kInstanceCopyData, kInstanceMaxFrame);
    const Trickle trickles[] = {
        {"empty frames", FrameBytes(kInstanceRaise, 0), FrameBytes(kInstanceRaise, 0), 300},
        {"4 KiB pieces", std::vector<uint8_t>(large.begin(), large.begin() + 4096),
         std::vector<uint8_t>(4096, 'x'), 450},
    };
    constexpr int kPieces = 40;  // 12 s and 18 s
    for (const Trickle& trickle : trickles) {
        SCOPED_TRACE(trickle.name);
        const int fd = ConnectTo(Socket());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, trickle.start.data(), trickle.start.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(trickle.start.size()));
        int sent = 0;
        bool hungUp = false;
        while (sent < kPieces && !hungUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(trickle.pauseMs));
            hungUp = !StillConnected(fd) || ::send(fd, trickle.piece.data(), trickle.piece.size(),
                                                   MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
            ++sent;
        }
        ::close(fd);
        EXPECT_TRUE(hungUp) << "still connected after " << sent << " pieces";
        std::fprintf(stderr, "%s: hung up on after %d pieces\n", trickle.name, sent);
        // The holder took the empty frames that came in time, and serves a
        // well-behaved sender.
        EXPECT_TRUE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceRaise, {'t'}));
        for (std::string line = holder.Line(); line != "got 1 1"; line = holder.Line())
            ASSERT_EQ(line, "got 1 0");
    }
}

// The exit status of `zarnip-send ARGS` with its error output, -1 when it
// has not ended within a minute (then it is killed).
int RunSender(const std::vector<std::string>& args, std::string* error,
              const std::string& input = {}) {
    int in[2], err[2];
    if (::pipe(in) != 0 || ::pipe(err) != 0) return -2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> words = {ZN_SEND};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ZN_SEND, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);
    if (spawned != 0) return -2;
    std::thread feed([&] {
        size_t at = 0;
        while (at < input.size()) {
            ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(in[1]);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char chunk[256];
    for (;;) {
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - std::chrono::steady_clock::now())
                                              .count());
        pollfd p{err[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
        ssize_t n = ::read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        error->append(chunk, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            feed.join();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    feed.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Fixed 2026-12: `zarnip-send` waited without limit for a holder whose 16
// slots were held (20 s and more by trickling peers). Now it gives up after
// a few seconds with status 3 and says why; what it began to send is cut
// short, so the holder never acts on it later. Peers that each hold their
// slot longer than that (4 KiB of a 1 MiB frame every 0.45 s, three rounds
// of them queued) keep it out; peers sending an empty frame every 0.3 s are
// hung up on and it is served.
TEST_F(SingleInstance, TheSenderGivesUpWhenNoSlotFreesInTime) {
    Peer holder;
    ASSERT_EQ(holder.Line(), "holder");
    struct Case {
        const char* name;
        size_t peers;
        std::vector<uint8_t> start, piece;
        int pauseMs;
        int status;
    };
    const std::vector<uint8_t> large = FrameBytes(kInstanceCopyData, kInstanceMaxFrame);
    const Case cases[] = {
        {"4 KiB pieces", 3 * kInstanceMaxPeers,
         std::vector<uint8_t>(large.begin(), large.begin() + 4096), std::vector<uint8_t>(4096, 'x'),
         450, 3},
        {"empty frames", kInstanceMaxPeers, FrameBytes(kInstanceRaise, 0),
         FrameBytes(kInstanceRaise, 0), 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> fds;
        for (size_t i = 0; i < c.peers; ++i) {
            fds.push_back(ConnectTo(Socket()));
            ASSERT_GE(fds.back(), 0) << i;
            ::send(fds.back(), c.start.data(), c.start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        // The peers trickle (and those hung up on connect again) until the
        // sender has ended.
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
                for (int& fd : fds) {
                    if (StillConnected(fd) && (::send(fd, c.piece.data(), c.piece.size(),
                                                      MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 ||
                                               errno == EAGAIN))
                        continue;
                    ::close(fd);
                    fd = ConnectTo(Socket());
                    ::send(fd, c.start.data(), c.start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
        });
        const auto began = std::chrono::steady_clock::now();
        std::string error;
        const int status = RunSender({"raise"}, &error);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        done = true;
        trickle.join();
        for (int fd : fds) ::close(fd);
        std::fprintf(stderr, "%s: zarnip-send raise ended with %d after %lld ms: %s", c.name,
                     status, static_cast<long long>(took.count()), error.c_str());
        EXPECT_EQ(status, c.status) << error;
        if (c.status == 3) {
            EXPECT_NE(error.find("did not answer within"), std::string::npos) << error;
        }
        // The holder, its slots free again, serves the next sender, and only
        // the frames that were taken: not the one the sender gave up on.
        EXPECT_TRUE(CSingleInstance::SendToHolder(u"AfxZarnip Class", kInstanceRaise, {'t'}));
        int raised = 0;
        for (std::string line = holder.Line(); line != "got 1 1"; line = holder.Line()) {
            ASSERT_EQ(line, "got 1 0");
            ++raised;
        }
        if (c.status == 3) {
            EXPECT_EQ(raised, 0);
        }
    }
}

// Fixed 2026-12: a message over the size a message may have was reported as
// "the running program did not take the message" without a program being
// asked. Now the sender names the size and the limit.
TEST(Sender, AMessageOverTheLimitIsRefusedWithItsSize) {
    char tmpl[] = "/tmp/zn-instance-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("XDG_RUNTIME_DIR", tmpl, 1);
    const size_t most = kInstanceMaxFrame - 4;  // a frame holds the message's kind too
    struct Case {
        size_t size;
        int status;
        std::string says;
    } cases[] = {
        {most + 1, 3, "the message is 1048573 bytes, over the 1048572 bytes a message may have"},
        {most, 1, "no program runs"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(RunSender({"2", "-"}, &error, std::string(c.size, '$')), c.status) << c.size;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    unsetenv("XDG_RUNTIME_DIR");
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

TEST(InstanceFrames, SplitJoinedAndBadStreams) {
    auto frame = [](uint32_t kind, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out(8);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        std::memcpy(out.data(), &kind, 4);
        std::memcpy(out.data() + 4, &length, 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    std::vector<uint8_t> stream = frame(1, {});
    auto second = frame(2, {1, 2, 3});
    stream.insert(stream.end(), second.begin(), second.end());
    CInstanceFrameReader reader;
    std::vector<InstanceFrame> got;
    for (uint8_t b : stream) ASSERT_TRUE(reader.Feed(&b, 1, got));  // one byte at a time
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1u);
    EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{1, 2, 3}));

    CInstanceFrameReader bad;
    got.clear();
    std::vector<uint8_t> oversized = frame(1, {});
    uint32_t huge = kInstanceMaxFrame + 1;
    std::memcpy(oversized.data() + 4, &huge, 4);
    auto after = frame(1, {});
    oversized.insert(oversized.end(), after.begin(), after.end());
    EXPECT_FALSE(bad.Feed(oversized.data(), oversized.size(), got));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(bad.Feed(after.data(), after.size(), got));
}

}  // namespace
