/*
 * Turns the program's arguments into a start-up request. Options before "--" set flags or give a
 * warning, and the other words make one file name. On the last argument that name becomes a device
 * path to open, or a new document when it has none.
 */
#include "shell/app/command_line.h"

#include <cstdio>
#include <cstring>

#include "platform/fs/fs.h"

void CCommandLineInfoExt::Warn(const std::string& line) {
    m_warnings += line + "\n";
    std::fprintf(stderr, "zarnip: %s\n", line.c_str());
}

void CCommandLineInfoExt::ParseParam(const char* word, bool last) {
    if (word && *word) {
        // After a "--" argument, words that start with '-' count as part of the file name.
        if (!m_flagsEnded && word[0] == '-') {
            if (std::strcmp(word, "--") == 0)
                m_flagsEnded = true;
            else if (std::strcmp(word, "--no-splash") == 0)
                m_showSplash = false;
            else
                Warn(std::string("ignoring the unknown option ") + word);
        } else {
            // Words are joined with single spaces, so the arguments "My" and "Map.znm" become "My
            // Map.znm".
            if (!m_words.empty()) m_words += ' ';
            m_words += word;
        }
    }
    // The name is resolved only on the last argument, and only when there are words; with none,
    // the shell command is left untouched.
    if (!last || m_words.empty()) return;
    m_fileName = fs::DevicePathFromHost(m_words);
    if (m_fileName.empty()) {
        Warn("cannot open " + m_words + ": it lies outside the device folders");
        m_shellCommand = FileNew;
    } else {
        m_shellCommand = FileOpen;
    }
}

void CCommandLineInfoExt::Parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) ParseParam(argv[i], i == argc - 1);
}
