// Small helpers for the desktop support library's tests: temporary folders,
// documents that give their handles back, getters into strings.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"
#include "zarnip/zntools3.h"

namespace zn3test {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any existing contents.
inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "zntools3-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside t's own buffer, so t then holds the real folder name;
        // on failure path_ stays empty.
        path_ = mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path(const std::string& name) const {
        // An empty name gives the folder itself.
        return name.empty() ? path_ : path_ + "/" + name;
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteAll(Path(name), bytes);
        return Path(name);
    }

private:
    std::string path_;
};

// Wraps a getter that fills a caller buffer, returning the text up to its first NUL, at most 4096
// bytes.
inline std::string Text(int32_t (*getter)(znXmlNode*, char*, int32_t), znXmlNode* node) {
    char buf[4096];
    getter(node, buf, sizeof buf);
    return buf;
}

// Same, for getters that also take a name, such as xmlGetAttribute.
inline std::string Text(int32_t (*getter)(znXmlNode*, const char*, char*, int32_t), znXmlNode* node,
                        const char* name) {
    char buf[4096];
    getter(node, name, buf, sizeof buf);
    return buf;
}

// A loaded document whose handles are given back at the end.
class Doc {
public:
    explicit Doc(const std::string& path) : doc_(xmlLoad(path.c_str())) {}
    ~Doc() { Release(); }
    // Not copyable, so the same handles are never released twice.
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    explicit operator bool() const { return doc_ != nullptr; }
    operator znXmlNode*() const { return doc_; }
    znXmlNode* Root() {
        // Fetched once on first use and cached, then released together with the document.
        if (!root_ && doc_) root_ = xmlGetNode(doc_, "*");
        return root_;
    }
    void Release() {
        xmlRelease(root_);
        xmlRelease(doc_);
        // Both are cleared, so after Release, Root returns null and the destructor passes null
        // handles.
        root_ = doc_ = nullptr;
    }
    std::string SaveAndRead(const std::string& path) {
        // A failed save gives "(not saved)", which makes any comparison with expected file
        // contents fail visibly.
        return xmlSave(doc_, path.c_str()) ? ReadAll(path) : std::string("(not saved)");
    }

private:
    znXmlNode* doc_;
    znXmlNode* root_ = nullptr;
};

inline int Run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // Output is thrown away; the result is the exit code, or -1 when the command did not exit
    // normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Output(const std::string& command) {
    return testsupport::RunCommand(command);
}

// What the code under test writes to standard error while this lives.
class StderrCapture {
public:
    StderrCapture() {
        // Flushing first keeps text already buffered out of the capture.
        std::fflush(stderr);
        saved_ = dup(2);
        std::string t = (std::filesystem::temp_directory_path() / "zntools3-err-XXXXXX").string();
        file_ = mkstemp(t.data());
        path_ = t;
        dup2(file_, 2);
    }
    ~StderrCapture() {
        // Take restores fd 2 only once, because saved_ becomes -1; later calls just reread
        // everything captured so far.
        Take();
        close(file_);
        std::remove(path_.c_str());
    }
    std::string Take() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return ReadAll(path_);
    }

private:
    int saved_ = -1;
    int file_ = -1;
    std::string path_;
};

// Three rows made by shapelib's tools; the first row marked deleted.
inline std::string MakeTableWithDeletedFirstRow(const TempDir& dir, const std::string& name) {
    const std::string path = dir.Path(name);
    const std::string q = "'" + path + "'";
    // If any tool fails, the path is returned without the edit.
    if (Run("dbfcreate " + q + " -s NAME 10 -n VAL 5 0 && dbfadd " + q + " abc 1 && dbfadd " + q +
            " def 2 && dbfadd " + q + " ghi 3") != 0)
        return path;
    std::string bytes = ReadAll(path);
    if (bytes.size() > 10) {
        // In a dBASE file, bytes 8 and 9 hold the header length in little-endian order, and the
        // first record starts right after the header with its deletion flag, which '*' sets.
        const size_t headerLength =
            static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
        if (headerLength < bytes.size()) bytes[headerLength] = '*';
        WriteAll(path, bytes);
    }
    return path;
}

}  // namespace zn3test
