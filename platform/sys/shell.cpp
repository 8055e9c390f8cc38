/*
 * Starts host programs with posix_spawnp and an argument vector, not through a shell, and reaps
 * finished children. Spawn is the only start path and gives each child /dev/null as stdin;
 * ReapLater hands a child to a detached thread that waits for it. RunProgram, ShellOpen and
 * PlayWaveFile either poll waitpid or pass the child to ReapLater, while ShellStartWatched leaves
 * reaping to repeated ProgramEnded calls. SplitCommandLine turns a parameter text into the
 * argument words.
 */
#include "platform/sys/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace sys {

namespace {

// Starts argv[0] (searched in PATH) with stdin from /dev/null.
bool Spawn(const std::vector<std::string>& args, pid_t* pid) {
    // The pointers point into args, so args must outlive the spawn; the trailing null ends argv as
    // posix_spawnp needs.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // posix_spawnp searches PATH when argv[0] has no slash, and the child gets this process's
    // environment; rc is 0 on success, otherwise an error number.
    int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// A detached thread blocks in waitpid until the child ends, retrying on EINTR, so the child leaves
// no zombie and the caller never waits.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::string FromEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An unset or empty variable gives the fallback.
    return v && *v ? v : fallback;
}

}  // namespace

// Traced: a "b c" d\"e gives the three words a, b c and d"e, and "" alone gives one empty word
// because the quotes set inWord.
std::vector<std::string> SplitCommandLine(const std::string& parameters) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        char c = parameters[i];
        if (c == '\\') {
            // Backslashes are literal unless they precede a quote: 2n
            // before a quote give n and the quote groups, 2n+1 give n and
            // a literal quote.
            size_t n = 0;
            while (i < parameters.size() && parameters[i] == '\\') ++n, ++i;
            if (i < parameters.size() && parameters[i] == '"') {
                word.append(n / 2, '\\');
                if (n % 2)
                    word += '"';
                else
                    quoted = !quoted;
            } else {
                word.append(n, '\\');
                // Steps back so the loop's ++i lands on the first character after the backslashes;
                // in the quote case, i stays on the quote and ++i consumes it.
                --i;
            }
            inWord = true;
        } else if (c == '"') {
            // A doubled quote inside quotes is one literal quote.
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                word += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // A run of blanks gives no empty words, because inWord is set only by text or quotes.
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

RunResult RunProgram(const std::string& program, const std::string& parameters, int waitMs) {
    RunResult result;
    // A program starting with '-' is refused and started stays false.
    if (program.empty() || program[0] == '-') return result;
    std::vector<std::string> args{program};
    for (auto& w : SplitCommandLine(parameters)) args.push_back(std::move(w));
    pid_t pid;
    if (!Spawn(args, &pid)) return result;
    result.started = true;
    if (waitMs == 0) {
        ReapLater(pid);
        return result;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status;
        // A negative waitMs blocks until the child ends; a positive one polls with WNOHANG every 2
        // ms until the deadline, so 100 ms gives roughly 50 polls.
        pid_t r = waitpid(pid, &status, waitMs < 0 ? 0 : WNOHANG);
        if (r == pid) {
            // A child ended by a signal reports -1.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        // A waitpid failure other than EINTR gives -1 without reaping.
        if (r < 0 && errno != EINTR) {
            result.exitCode = -1;
            return result;
        }
        if (waitMs > 0 && std::chrono::steady_clock::now() >= until) break;
        if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // On time-out the child is still running: -1, and it is reaped in the background.
    result.exitCode = -1;
    ReapLater(pid);
    return result;
}

bool ShellOpen(const std::string& target) {
    if (target.empty() || target[0] == '-') return false;
    pid_t pid;
    if (!Spawn({FromEnv("ZARNIP_OPENER", "xdg-open"), target}, &pid)) return false;
    // Openers hand over to the application and exit; one that keeps running
    // is taken as success.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 5 ms for up to 5 seconds; only exit status 0 counts as success.
    while (std::chrono::steady_clock::now() < until) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ReapLater(pid);
    return true;
}

bool ShellStart(const std::string& target) {
    if (target.empty() || target[0] == '-') return false;
    pid_t pid;
    if (!Spawn({FromEnv("ZARNIP_OPENER", "xdg-open"), target}, &pid)) return false;
    ReapLater(pid);
    return true;
}

bool ShellStartWatched(const std::string& target, int* pid) {
    *pid = 0;
    if (target.empty() || target[0] == '-') return false;
    pid_t started;
    if (!Spawn({FromEnv("ZARNIP_OPENER", "xdg-open"), target}, &started)) return false;
    *pid = started;
    return true;
}

bool ProgramEnded(int pid, int* exitCode) {
    int status;
    pid_t r;
    // Retries on EINTR; r == 0 means the child is still running.
    while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return false;
    // Reaped now, or not a child of ours any more: it has ended either way.
    *exitCode = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool PlayWaveFile(const std::string& hostPath) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char header[12];
    ssize_t got = read(fd, header, sizeof header);
    close(fd);
    // Only the 12-byte header is checked: "RIFF" at offset 0 and "WAVE" at offset 8, not the size
    // field between them or the data that follows.
    if (got != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    std::vector<std::vector<std::string>> players;
    // A player set in the environment replaces the built-in list rather than being tried first.
    if (const char* player = std::getenv("ZARNIP_SOUND_PLAYER"); player && *player)
        players = {{player, hostPath}};
    else
        players = {{"aplay", "-q", hostPath}, {"paplay", hostPath}, {"pw-play", hostPath}};
    for (const auto& args : players) {
        pid_t pid;
        if (!Spawn(args, &pid)) continue;  // not installed: try the next one
        // The first player that starts wins; its exit status, including any failure to play, is
        // never seen.
        ReapLater(pid);
        return true;
    }
    return false;
}

}  // namespace sys
