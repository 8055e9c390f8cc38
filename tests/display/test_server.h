// Programs the desktop tests start of their own: an X server (Xvfb) on a
// display it picks itself, and a session bus.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testserver {

// The program's path on PATH; empty when it is not installed.
inline std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// Runs a server that writes the line it is reached by to a descriptor named
// by `fdOption` ("-displayfd" takes it as the next argument, "--print-address="
// within), and ends it at the end.
class Server {
public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The first line the server writes (within ten seconds); empty when it
    // did not start.
    std::string Start(const std::string& program, const std::string& fdOption,
                      std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the test, even when the test is killed, and off its
            // output, which the test's runner reads to the end.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            if (fdOption.back() == '=')
                args.insert(args.begin(), {program, fdOption + fd});
            else
                args.insert(args.begin(), {program, fdOption, fd});
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        return line;
    }

private:
    pid_t pid_ = -1;
};

// Xvfb on a free display: its name (":N"), empty when it did not start.
inline std::string StartXvfb(Server& server, const std::string& program,
                             const std::string& screen = "320x240x24") {
    std::string number =
        server.Start(program, "-displayfd", {"-screen", "0", screen, "-nolisten", "tcp"});
    return number.empty() ? number : ":" + number;
}

}  // namespace testserver
