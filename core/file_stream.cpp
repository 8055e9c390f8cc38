/*
 * Implements a buffered file stream over platform/fs that reads and writes raw bytes, byte-swapped
 * binary values, 8-bit tokens and lines, and text in three encodings. Reads take bytes from the
 * give-back stack (m_back) first, then from the 64 KiB read-ahead buffer (m_buffer from
 * m_bufferPos), then from the file. The file pointer stands past the buffered bytes, so Write,
 * Seek and Close first discard unread bytes and correct the pointer by their count. UTF-8 reading
 * can park a low surrogate in m_pendingLow for the next call, and every step that discards read
 * state clears it. CLineFile and CScriptTextFile build on these reads, and the whole-file helpers
 * open, decode and close in one call.
 */
#include "core/file_stream.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/utf8.h"

namespace {

// Size of one read-ahead fill. A read that still needs at least this many bytes goes straight into
// the caller's buffer instead.
constexpr size_t kReadAhead = 64 * 1024;

// The lead byte's count of continuation bytes, or -1 when it leads nothing.
int Utf8Extra(uint8_t lead) {
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, and leads
    // above 0xF4 would encode past U+10FFFF. ASCII and continuation bytes (0x80-0xBF) also return
    // -1.
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

}  // namespace

// ---- CFileException ----

CFileException::CFileException(int cause, uint32_t osError, WString fileName)
    : m_cause(cause), m_osError(osError), m_fileName(std::move(fileName)) {
    // The message is built once here, so what() can return a pointer into a member that lives as
    // long as the exception.
    m_what = text::FormatA("file error %d (system error %u) on %S", m_cause, m_osError,
                           m_fileName.c_str());
}

const char* CFileException::what() const noexcept {
    return m_what.c_str();
}

// Several platform codes share one cause; for example, both "exists" errors count as accessDenied.
// Any code not listed gives genericException.
int CFileException::CauseFromError(uint32_t error) {
    switch (error) {
        case fs::kErrorSuccess:
            return none;
        case fs::kErrorFileNotFound:
            return fileNotFound;
        case fs::kErrorPathNotFound:
        case fs::kErrorInvalidName:
        case fs::kErrorFilenameTooLong:
            return badPath;
        case fs::kErrorTooManyOpenFiles:
            return tooManyOpenFiles;
        case fs::kErrorAccessDenied:
        case fs::kErrorWriteProtect:
        case fs::kErrorFileExists:
        case fs::kErrorAlreadyExists:
            return accessDenied;
        case fs::kErrorInvalidHandle:
            return invalidFile;
        case fs::kErrorNegativeSeek:
            return badSeek;
        case fs::kErrorReadFault:
        case fs::kErrorWriteFault:
        case fs::kErrorGenFailure:
            return hardIO;
        case fs::kErrorSharingViolation:
            return sharingViolation;
        case fs::kErrorDiskFull:
            return diskFull;
        case fs::kErrorHandleEof:
            return endOfFile;
        default:
            return genericException;
    }
}

// ---- CFileStream: the file ----

CFileStream::~CFileStream() {
    Abort();
}

// Any previous file is closed first without throwing. The low two bits of flags pick the access
// and bits 4-6 pick the sharing. For example, modeReadWrite|shareDenyWrite (0x22) gives read and
// write access shared for reading only. Failure is reported through the optional error and returns
// false rather than throwing.
bool CFileStream::Open(WStringView path, unsigned flags, CFileException* error) {
    Abort();
    uint32_t access = fs::kGenericRead;
    if ((flags & 3) == modeWrite) access = fs::kGenericWrite;
    if ((flags & 3) == modeReadWrite) access = fs::kGenericRead | fs::kGenericWrite;
    // shareCompat (0) and shareExclusive (0x10) both reach the default case and keep this
    // no-sharing value.
    uint32_t share = fs::kShareNone;  // compatibility mode is exclusive
    switch (flags & 0x70) {
        case shareDenyWrite:
            share = fs::kShareRead;
            break;
        case shareDenyRead:
            share = fs::kShareWrite;
            break;
        case shareDenyNone:
            share = fs::kShareRead | fs::kShareWrite;
            break;
        default:
            break;
    }
    // Without modeCreate the file must exist. modeCreate alone creates or truncates, and adding
    // modeNoTruncate keeps an existing file's content.
    uint32_t disposition = fs::kOpenExisting;
    if (flags & modeCreate)
        disposition = (flags & modeNoTruncate) ? fs::kOpenAlways : fs::kCreateAlways;
    // Stored before the open attempt so that the error built on failure, and any later
    // ThrowLastError, names this path.
    m_path = path;
    if (!m_file.Open(path, access, share, disposition)) {
        uint32_t e = fs::GetLastError();
        if (error) *error = CFileException(CFileException::CauseFromError(e), e, m_path);
        return false;
    }
    return true;
}

// Discards read-ahead, seeking the pointer back over it, before closing. Closing a stream that is
// not open does nothing. A failed close throws.
void CFileStream::Close() {
    DropReadBuffer();
    if (m_file.IsOpen() && !m_file.Close()) ThrowLastError();
}

// Resets all read state and ignores a close failure, so it can run from the destructor and from
// catch blocks.
void CFileStream::Abort() {
    m_buffer.clear();
    m_bufferPos = 0;
    m_back.clear();
    m_pendingLow = 0;
    if (m_file.IsOpen()) m_file.Close();
}

// Reads the platform's last error at once, so it must follow the failing fs call before anything
// else can change that error.
void CFileStream::ThrowLastError() const {
    uint32_t e = fs::GetLastError();
    throw CFileException(CFileException::CauseFromError(e), e, m_path);
}

// Moves the file pointer back by the bytes read but not consumed, counting both the buffer and the
// give-back stack, so the real pointer matches GetPosition. For example, with 65536 bytes
// buffered, 100 consumed and 2 given back, the seek is by -65438.
void CFileStream::DropReadBuffer() {
    size_t ahead = (m_buffer.size() - m_bufferPos) + m_back.size();
    m_buffer.clear();
    m_bufferPos = 0;
    m_back.clear();
    m_pendingLow = 0;
    if (ahead && m_file.IsOpen() && !m_file.Seek(-static_cast<int64_t>(ahead), fs::kSeekCurrent))
        ThrowLastError();
}

// Returns fewer than n only at the end of the file; errors throw. Given-back bytes are popped from
// the back, where GiveBack stores the earliest byte last.
size_t CFileStream::Read(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < n && !m_back.empty()) {
        out[got++] = static_cast<uint8_t>(m_back.back());
        m_back.pop_back();
    }
    while (got < n) {
        if (m_bufferPos < m_buffer.size()) {
            size_t k = std::min(n - got, m_buffer.size() - m_bufferPos);
            memcpy(out + got, m_buffer.data() + m_bufferPos, k);
            m_bufferPos += k;
            got += k;
            continue;
        }
        // Reading a closed stream with nothing buffered throws invalidFile, because the error that
        // ThrowLastError reads is set here first.
        if (!m_file.IsOpen()) {
            fs::SetLastError(fs::kErrorInvalidHandle);
            ThrowLastError();
        }
        size_t done = 0;
        // For example, a request for 100000 bytes with an empty buffer is read directly. A request
        // for 10 bytes fills the 64 KiB buffer, and the next loop pass copies 10 bytes from it.
        if (n - got >= kReadAhead) {  // large reads bypass the buffer
            if (!m_file.Read(out + got, n - got, &done)) ThrowLastError();
            got += done;
            if (done == 0) break;
            continue;
        }
        // The buffer is sized for a full fill and then cut to what arrived, so m_buffer.size() is
        // always the count of valid bytes. A zero-byte fill means the end of the file.
        m_buffer.resize(kReadAhead);
        m_bufferPos = 0;
        if (!m_file.Read(m_buffer.data(), kReadAhead, &done)) {
            m_buffer.clear();
            ThrowLastError();
        }
        m_buffer.resize(done);
        if (done == 0) break;
    }
    return got;
}

// Discarding read-ahead first puts the file pointer at the logical position, so the write lands
// right after the last byte the caller consumed.
void CFileStream::Write(const void* buffer, size_t n) {
    DropReadBuffer();
    if (!m_file.Write(buffer, n)) ThrowLastError();
}

// A relative offset counts from the logical position, so unread buffered and given-back bytes are
// subtracted before all read state is dropped. For example, with the pointer at 65536 and 65436
// bytes unread, Seek(10, current) asks for -65426 from the pointer and lands at 110.
uint64_t CFileStream::Seek(int64_t offset, int from) {
    if (from == current)
        offset -= static_cast<int64_t>((m_buffer.size() - m_bufferPos) + m_back.size());
    m_buffer.clear();
    m_bufferPos = 0;
    m_back.clear();
    m_pendingLow = 0;
    uint64_t pos = 0;
    if (!m_file.Seek(offset, from, &pos)) ThrowLastError();
    return pos;
}

// The logical position is the file pointer minus the bytes read ahead but not yet consumed.
uint64_t CFileStream::GetPosition() const {
    return m_file.Tell() - (m_buffer.size() - m_bufferPos) - m_back.size();
}

// A size of UINT64_MAX is taken as failure and throws.
uint64_t CFileStream::GetLength() const {
    uint64_t n = m_file.Size();
    if (n == UINT64_MAX) ThrowLastError();
    return n;
}

// Only a stream opened with write access is flushed; any other stream is left untouched.
void CFileStream::Flush() {
    if ((m_file.Access() & fs::kGenericWrite) && !m_file.Flush()) ThrowLastError();
}

// A waiting low surrogate still counts as unread data, so the stream is not at its end while one
// is pending.
bool CFileStream::IsEof() const {
    return m_pendingLow == 0 && GetPosition() >= GetLength();
}

// ---- binary values and 8-bit text ----

bool CFileStream::SetByteSwap(bool swap) {
    bool old = m_byteSwap;
    m_byteSwap = swap;
    return old;
}

// Reverses all n bytes, which swaps the byte order of one n-byte value.
void CFileStream::SwapBytes(void* buffer, size_t n) const {
    if (m_byteSwap) std::reverse(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
}

bool CFileStream::ReadValue(void* buffer, size_t n) {
    if (Read(buffer, n) < n) return false;
    SwapBytes(buffer, n);
    return true;
}

// The swap is done on a copy, so the caller's buffer is unchanged. Failures throw from Write, so
// the result is always true.
bool CFileStream::WriteValue(const void* buffer, size_t n) {
    std::string bytes(static_cast<const char*>(buffer), n);
    SwapBytes(bytes.data(), n);
    Write(bytes.data(), n);
    return true;
}

// A short read still leaves the text terminated; for example, length 8 reads at most 7 bytes.
void CFileStream::ReadString(char* buffer, size_t length) {
    if (!buffer || length == 0) return;
    memset(buffer, 0, length);
    Read(buffer, length - 1);
}

// Reads width bytes (fewer at the end of the file), cuts the field at its first NUL and parses the
// rest. For example, a 6-byte field holding "42" and four NUL bytes gives 42.
int CFileStream::ReadNumber(int width) {
    if (width <= 0) return 0;
    // Any width is read whole, so the next field starts where it should.
    std::string field(static_cast<size_t>(width), '\0');
    field.resize(Read(field.data(), field.size()));
    field.resize(strnlen(field.c_str(), field.size()));
    return text::ParseLong(WStringView(text::FromLatin1(field)));
}

// Goes through NextByte, so given-back bytes come before buffered ones.
int CFileStream::ReadByte() {
    uint8_t b;
    return NextByte(b) ? b : -1;
}

// Returns 0 when count times size would overflow size_t. A partial last item is not counted; for
// example, 10 bytes read with size 4 gives 2.
int CFileStream::ReadItems(void* buffer, size_t size, size_t count) {
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    return static_cast<int>(Read(buffer, size * count) / size);
}

// The delimiter is consumed but not stored. With trim, leading bytes up to 32 are skipped, and a
// delimiter met among them ends the token empty. Reading stops after max units and leaves the rest
// of the line for the next call.
int CFileStream::ReadToken(WString& token, int max, bool trim) {
    token.clear();
    if (max <= 0) return 0;
    // Bytes compare unsigned: 0xE9 is a letter, not a blank.
    int c = ReadByte();
    if (trim) {
        for (; c >= 0; c = ReadByte()) {
            if (c == m_delimiter) return 0;
            if (c > 32) break;
        }
    }
    for (; c >= 0 && c != m_delimiter; c = ReadByte()) {
        // NUL and CR are dropped and do not count toward max, so CR LF lines give tokens without
        // the CR.
        if (c == 0 || c == '\r') continue;
        token += static_cast<WChar>(c);
        if (static_cast<int>(token.size()) >= max) break;
    }
    // Trailing blanks are removed after the max cut, so the returned length can be below max even
    // when max units were read.
    if (trim)
        while (!token.empty() && token.back() <= 32) token.pop_back();
    return static_cast<int>(token.size());
}

void CFileStream::WriteByte(uint8_t byte) {
    Write(&byte, 1);
}

// The terminator itself is never written.
void CFileStream::WriteAnsi(const char* text, int n) {
    if (!text) return;
    Write(text, n < 0 ? strlen(text) : static_cast<size_t>(n));
}

void CFileStream::WriteChar(WChar ch) {
    WriteString(WStringView(&ch, 1));
}

void CFileStream::WriteString(WStringView text, int n) {
    if (n >= 0 && static_cast<size_t>(n) < text.size()) text = text.substr(0, n);
    std::string bytes = EncodeText(text, m_encoding);
    // EncodeText starts UTF-16 output with a two-byte mark; it is removed here because the text
    // goes in at the current position.
    if (m_encoding == 2) bytes.erase(0, 2);  // no mark in the middle of a stream
    Write(bytes.data(), bytes.size());
}

void CFileStream::WriteCharRepeated(WChar ch, int count) {
    if (count > 0) WriteString(WString(static_cast<size_t>(count), ch));
}

// Written as two raw bytes in every encoding.
void CFileStream::WriteNewLine() {
    Write("\r\n", 2);
}

// ---- encodings ----

bool CFileStream::DetectBom() {
    // The logical position is saved so it can be restored when no mark is found. The check always
    // starts at the beginning of the file, wherever the stream stood.
    uint64_t pos = GetPosition();
    SeekToBegin();
    uint8_t b[3];
    if (Read(b, 2) == 2) {
        // The third byte is read only after EF BB has matched. FE FF sets UTF-16 with the swap
        // flag on.
        if (b[0] == 0xEF && b[1] == 0xBB && Read(b + 2, 1) == 1 && b[2] == 0xBF) {
            m_encoding = 1;
            m_byteSwap = false;
            return true;
        }
        if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)) {
            m_encoding = 2;
            m_byteSwap = b[0] == 0xFE;
            return true;
        }
    }
    // Restoring the saved position also throws away the bytes just read.
    Seek(static_cast<int64_t>(pos), begin);
    return false;
}

// Takes a byte straight from the buffer when one is there, and otherwise falls back to Read, which
// refills the buffer.
bool CFileStream::ReadNextByte(uint8_t& byte) {
    if (m_bufferPos < m_buffer.size()) {
        byte = static_cast<uint8_t>(m_buffer[m_bufferPos++]);
        return true;
    }
    return Read(&byte, 1) == 1;
}

bool CFileStream::NextByte(uint8_t& byte) {
    if (!m_back.empty()) {
        byte = static_cast<uint8_t>(m_back.back());
        m_back.pop_back();
        return true;
    }
    return ReadNextByte(byte);
}

// Pushes the bytes in reverse so that NextByte, which pops from the end, returns bytes[0] first.
// For example, giving back A B C stores C B A.
void CFileStream::GiveBack(const uint8_t* bytes, size_t n) {
    for (size_t i = n; i-- > 0;) m_back += static_cast<char>(bytes[i]);
}

WChar CFileStream::ReadUtf8Char() {
    WChar ch = 0;
    ReadUtf8Unit(ch);
    return ch;
}

// A waiting low surrogate is returned before any byte is read. A byte that leads no sequence
// (ASCII, a stray continuation or an invalid lead) becomes one unit of the same value.
bool CFileStream::ReadUtf8Unit(WChar& ch) {
    if (m_pendingLow) {
        ch = m_pendingLow;
        m_pendingLow = 0;
        return true;
    }
    uint8_t b[4];
    if (!NextByte(b[0])) return false;
    int extra = Utf8Extra(b[0]);
    if (extra < 0) {
        ch = b[0];
        return true;
    }
    int got = 1;
    // Collects up to extra further bytes and stops after one that is not of the form 10xxxxxx.
    // That byte is still stored, so the decoder can reject it and it can be given back.
    while (got <= extra && NextByte(b[got])) {
        ++got;
        if ((b[got - 1] & 0xC0) != 0x80) break;
    }
    // Decode through the one bounded decoder; what it did not use is given back.
    const char* p = reinterpret_cast<const char*>(b);
    // The decoder moves p past what it consumed; the bytes after that point go back on the
    // give-back stack and are read next.
    char32_t cp = ::ReadUtf8Char(p, p + got);
    int used = static_cast<int>(p - reinterpret_cast<const char*>(b));
    GiveBack(b + used, got - used);
    // Code points above U+FFFF become a surrogate pair: the high unit is returned now and the low
    // one is kept for the next call. For example, U+1F600 minus 0x10000 is 0xF600, which gives
    // 0xD83D now and 0xDE00 next.
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        m_pendingLow = static_cast<WChar>(0xDC00 + (cp & 0x3FF));
        ch = static_cast<WChar>(0xD800 + (cp >> 10));
    } else {
        ch = static_cast<WChar>(cp);
    }
    return true;
}

void CFileStream::WriteUtf8Char(WChar ch) {
    // One unit alone: a surrogate gets its 3-byte form.
    std::string bytes = text::ToUtf8(WStringView(&ch, 1));
    Write(bytes.data(), bytes.size());
}

// Encoding 1 decodes UTF-8. Encoding 2 builds a unit from two bytes, low byte first unless the
// swap flag is set. Any other value takes one byte as one unit.
bool CFileStream::ReadChar(WChar& ch) {
    if (m_encoding == 1) return ReadUtf8Unit(ch);
    if (m_encoding == 2) {
        uint8_t b[2];
        if (Read(b, 2) < 2) return false;
        SwapBytes(b, 2);
        ch = static_cast<WChar>(b[0] | b[1] << 8);
        return true;
    }
    int c = ReadByte();
    if (c < 0) return false;
    ch = static_cast<WChar>(c);
    return true;
}

// Reads every remaining byte into memory, then decodes them in one pass. A pending low surrogate
// goes first, so a pair split by ReadUtf8Char stays whole.
WString CFileStream::ReadToEnd() {
    WString out;
    if (m_pendingLow) {
        out += m_pendingLow;
        m_pendingLow = 0;
    }
    std::string bytes;
    char chunk[16384];
    for (size_t k; (k = Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, k);
    if (m_encoding == 1) {
        out.reserve(out.size() + bytes.size());
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (p < end) {
            // Runs of ASCII, most of any map or configuration file, as
            // they are; the rest decoded.
            const char* run = p;
            while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
            out.append(run, p);
            if (p < end) AppendCodePoint(out, ::ReadUtf8Char(p, end));
        }
    } else if (m_encoding == 2) {
        out.reserve(out.size() + bytes.size() / 2);
        // The loop needs both bytes of a unit, so an odd final byte is ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            uint8_t b[2] = {static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1])};
            SwapBytes(b, 2);
            out += static_cast<WChar>(b[0] | b[1] << 8);
        }
    } else {
        // Each byte becomes the unit of the same value.
        out += text::FromLatin1(bytes);
    }
    return out;
}

// Any encoding other than 1 or 2, including -1, falls to the 8-bit form.
std::string EncodeText(WStringView text, int encoding) {
    if (encoding == 1) return text::ToUtf8(text);
    if (encoding == 2) {
        // Begins with the bytes FF FE, and each unit follows low byte first; for example, 'A'
        // becomes 41 00.
        std::string out = "\xFF\xFE";
        out.reserve(2 + text.size() * 2);
        for (WChar c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    // One byte per unit; a unit the byte cannot hold becomes '?' rather
    // than its low byte, which could be any character (U+043D would be '=').
    return text::ToLatin1(text);
}

// ---- CLineFile ----

bool CLineFile::Open(WStringView path, bool readOnly) {
    // Both modes deny others writing. Read-only opens for reading, otherwise for reading and
    // writing.
    return CFileStream::Open(
        path, readOnly ? (modeRead | shareDenyWrite) : (modeReadWrite | shareDenyWrite));
}

// Reads one 256-byte block and takes the line up to the first LF or NUL among its bytes.
// Everything after the terminator is given back, so the next read starts on the next line. With no
// terminator, up to 255 bytes form the line and the rest is given back.
int CLineFile::ReadLine(WString& line) {
    line.clear();
    uint8_t buf[256];
    size_t got = Read(buf, sizeof buf);
    if (got == 0) return 0;
    size_t limit = std::min<size_t>(got, 255), used = limit, len = limit;
    for (size_t i = 0; i < got && i <= 255; ++i) {
        if (buf[i] == '\n' || buf[i] == '\0') {
            len = i;
            used = i + 1;
            // A CR before the LF is consumed but left out of the line. For example, the bytes a b
            // CR LF c d give the line "ab" and give back c d.
            if (buf[i] == '\n' && i > 0 && buf[i - 1] == '\r') --len;
            break;
        }
    }
    line = text::FromLatin1(std::string_view(reinterpret_cast<const char*>(buf), len));
    GiveBack(buf + used, got - used);
    return static_cast<int>(line.size());
}

// ---- CScriptTextFile ----

bool CScriptTextFile::IsEncodedScript(const uint8_t[5]) {
    return false;
}

// Without a mark, the first five bytes are checked, UTF-8 is assumed and the stream rewinds so
// those bytes are read as text. With a mark, reading starts after it. Any read error aborts the
// stream and returns false.
bool CScriptTextFile::ReadAllToString(WStringView path, WString& text, unsigned) {
    if (!Open(path, modeRead | shareDenyWrite)) return false;
    try {
        m_encoded = false;
        if (!DetectBom()) {
            uint8_t first[5];
            m_encoded = Read(first, 5) == 5 && IsEncodedScript(first);
            SetEncoding(1);
            SeekToBegin();
        }
        text = ReadToEnd();
        Close();
        return true;
    } catch (const CFileException&) {
        Abort();
        return false;
    }
}

std::optional<WString> CScriptTextFile::ReadAll(WStringView path) {
    WString text;
    if (!ReadAllToString(path, text)) return std::nullopt;
    return text;
}

// ---- whole files ----

bool ReadTextFile(WStringView path, WString& text, int encoding) {
    // Encoding -1 looks for a mark and otherwise assumes UTF-8. Any other value is used as given,
    // and in that case a mark at the start is read as text.
    CFileStream f;
    if (!f.Open(path, CFileStream::modeRead | CFileStream::shareDenyWrite)) return false;
    try {
        if (encoding == -1) {
            if (!f.DetectBom()) f.SetEncoding(1);
        } else {
            f.SetEncoding(encoding);
        }
        text = f.ReadToEnd();
        f.Close();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

bool WriteTextFile(WStringView path, WStringView text, int encoding) {
    // The mark is part of the encoded bytes for UTF-16, and everything is written in one call.
    std::string bytes = EncodeText(text, encoding);
    return fs::WriteWholeFile(path, bytes.data(), bytes.size());
}

unsigned MakeTempFileName(WStringView folder, WStringView prefix, unsigned number,
                          WString& result) {
    WString f(folder), p(prefix);
    auto name = [&](unsigned n) {
        // For example, prefix ab and number 0x1F give ab001F.tmp after the folder and a separator.
        return text::Format(u"%s\\%s%04X.tmp", f.c_str(), p.c_str(), n);
    };
    // A nonzero number is used as given, without checking whether the name exists.
    if (number != 0) {
        result = name(number);
        return number;
    }
    // Count up past names that exist, rather than waiting for the clock.
    unsigned n = static_cast<unsigned>(time(nullptr)) & 0xFFFF;
    // Tries at most 65536 numbers, wrapping from 0xFFFF to 0 and skipping 0, and stops at the
    // first name that does not exist.
    for (int tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
        if (n == 0) continue;
        result = name(n);
        if (!fs::Exists(result)) break;
    }
    return n;
}
