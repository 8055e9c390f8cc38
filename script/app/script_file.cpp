/*
 * Gives scripts a single file on a CFileStream, opened in one of three modes, read and written as
 * bytes, lines or raw numbers, and positioned through Seek. Guard wraps most operations: it
 * refuses with E_FAIL while no file is open and turns any CFileException into E_FAIL, so failures
 * reach the script as an HRESULT. Text goes through a one-byte-per-character mapping in both
 * directions. The BigEndian flag lives on the stream and is set without Guard.
 */
#include "script/app/script_file.h"

#include <cstring>
#include <string>

#include "script/member_ids.h"

const InterfaceDesc& CScriptFile::Desc() {
    using C = CScriptFile;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IFile", ScriptLibGuid(kLibIFile))
            .PropGet(u"IsOpen", dispid::kDefault, &C::get_IsOpen, {}, VT_BOOL)
            .PropGet(u"Handle", p::Handle, &C::get_Handle)
            .PropGet(u"Seek", p::Seek, &C::get_Seek)
            .PropPut(u"Seek", p::Seek, &C::put_Seek)
            .PropGet(u"BigEndian", p::BigEndian, &C::get_BigEndian, {}, VT_BOOL)
            .PropPut(u"BigEndian", p::BigEndian, &C::put_BigEndian, {Param(u"BigEndian", VT_BOOL)})
            .PropGet(u"EOF", p::Eof, &C::get_EOF, {}, VT_BOOL)
            .PropGet(u"LOF", p::LOF, &C::get_LOF)
            .Method(u"Open", m::Open, &C::Open,
                    {Param(u"FileName"), Param(u"Mode").Optional(int32_t{0}),
                     Param(u"Format").Optional(int32_t{0})})
            .Method(u"Close", m::Close, &C::Close)
            .Method(u"Read", m::Read, &C::Read, {Param(u"nCharacters", VT_INT)})
            .Method(u"ReadLine", m::ReadLine, &C::ReadLine)
            .Method(u"ReadByte", m::ReadByte, &C::ReadByte)
            .Method(u"ReadShort", m::ReadShort, &C::ReadShort)
            .Method(u"ReadLong", m::ReadLong, &C::ReadLong)
            .Method(u"ReadFloat", m::ReadFloat, &C::ReadFloat)
            .Method(u"ReadDouble", m::ReadDouble, &C::ReadDouble)
            .Method(u"Write", m::Write, &C::Write, {Param(u"String")})
            .Method(u"WriteLine", m::WriteLine, &C::WriteLine, {Param(u"String").Optional(u"")})
            .Method(u"WriteByte", m::WriteByte, &C::WriteByte, {Param(u"Byte")})
            .Method(u"WriteShort", m::WriteShort, &C::WriteShort, {Param(u"Short")})
            .Method(u"WriteLong", m::WriteLong, &C::WriteLong, {Param(u"Long")})
            .Method(u"WriteFloat", m::WriteFloat, &C::WriteFloat, {Param(u"Float")})
            .Method(u"WriteDouble", m::WriteDouble, &C::WriteDouble, {Param(u"Double")})
            .Method(u"Exists", m::Exists, &C::Exists, {Param(u"FileName")}, VT_BOOL)
            .Method(u"Delete", m::Delete, &C::Delete, {Param(u"FileName")}, VT_BOOL)
            .Build();
    return d;
}

const CoclassDesc& CScriptFile::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibFile), u"File", &Desc(), nullptr};
    return c;
}

template <class F>
HRESULT CScriptFile::Guard(F&& operation) {
    if (!m_file.IsOpen()) return E_FAIL;
    try {
        return operation();
    } catch (const CFileException&) {
        return E_FAIL;
    }
}

HRESULT CScriptFile::get_IsOpen(int16_t* out) {
    *out = m_file.IsOpen() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptFile::get_Handle(int32_t* out) {
    return Guard([&] {
        *out = m_file.GetNativeHandle();
        return S_OK;
    });
}

HRESULT CScriptFile::get_Seek(int32_t* out) {
    return Guard([&] {
        *out = static_cast<int32_t>(m_file.GetPosition());
        return S_OK;
    });
}

// put_Seek always counts from the start of the file, and get_Seek narrows the position to 32 bits.
HRESULT CScriptFile::put_Seek(int32_t value) {
    return Guard([&] {
        m_file.Seek(value, CFileStream::begin);
        return S_OK;
    });
}

HRESULT CScriptFile::get_BigEndian(int16_t* out) {
    *out = m_file.GetByteSwap() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Works with no file open, unlike the guarded members.
HRESULT CScriptFile::put_BigEndian(int16_t value) {
    m_file.SetByteSwap(value != 0);
    return S_OK;
}

HRESULT CScriptFile::get_EOF(int16_t* out) {
    // True once the position reaches or passes the length, so an empty file reports EOF right
    // after Open.
    return Guard([&] {
        *out = m_file.GetPosition() >= m_file.GetLength() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CScriptFile::get_LOF(int32_t* out) {
    return Guard([&] {
        *out = static_cast<int32_t>(m_file.GetLength());
        return S_OK;
    });
}

// Abort first drops any file left open by an earlier call, so one object can be reopened. Mode 2
// opens read-write with modeCreate, mode 8 opens read-write without truncating and moves to the
// end, and any other value opens read-only. The Format argument is ignored.
HRESULT CScriptFile::Open(BSTR fileName, int32_t mode, int32_t) {
    m_file.Abort();
    unsigned flags = CFileStream::modeRead | CFileStream::shareDenyNone;
    if (mode == 2)
        flags = CFileStream::modeReadWrite | CFileStream::modeCreate | CFileStream::shareDenyNone;
    else if (mode == 8)
        flags = CFileStream::modeReadWrite | CFileStream::modeCreate | CFileStream::modeNoTruncate |
                CFileStream::shareDenyNone;
    if (!m_file.Open(BstrView(fileName), flags)) return E_FAIL;
    m_file.SetEncoding(0);
    // A failed seek to the end closes the file again, so the object is not left open at the wrong
    // position.
    if (mode == 8) {
        try {
            m_file.SeekToEnd();
        } catch (const CFileException&) {
            m_file.Abort();
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CScriptFile::Close() {
    if (!m_file.IsOpen()) return S_OK;
    try {
        m_file.Close();
    } catch (const CFileException&) {
        // Abort releases the file, so the object is left closed even when Close fails.
        m_file.Abort();
        return E_FAIL;  // the last bytes did not reach the file
    }
    return S_OK;
}

HRESULT CScriptFile::ReadBytes(void* buffer, size_t n) {
    return Guard([&] { return m_file.ReadValue(buffer, n) ? S_OK : E_FAIL; });
}

HRESULT CScriptFile::WriteBytes(const void* buffer, size_t n) {
    return Guard([&] { return m_file.WriteValue(buffer, n) ? S_OK : E_FAIL; });
}

HRESULT CScriptFile::Read(int32_t count, BSTR* out) {
    if (count < 0) return E_INVALIDARG;
    return Guard([&] {
        // Reads up to count bytes; fewer come back near the end of the file, and a count of 0
        // skips the read and gives an empty string.
        std::string bytes(static_cast<size_t>(count), '\0');
        size_t got = count ? m_file.Read(bytes.data(), bytes.size()) : 0;
        WString text;
        text.reserve(got);
        // Each byte becomes the character with the same value, so byte 0xE9 yields U+00E9.
        for (size_t i = 0; i < got; ++i) text += static_cast<WChar>(static_cast<uint8_t>(bytes[i]));
        *out = SysAllocString(text);
        return S_OK;
    });
}

HRESULT CScriptFile::ReadLine(BSTR* out) {
    return Guard([&] {
        WString line;
        size_t taken = 0;
        // A negative ReadByte result ends the line at end of file, so the last line need not end
        // in a newline.
        for (int b; (b = m_file.ReadByte()) >= 0;) {
            if (b == '\n') break;
            // Carriage returns and zero bytes count toward kMaxLine even though they are dropped;
            // the byte that would push the count past kMaxLine is stepped back over, and the line
            // is returned as it stands.
            if (++taken > static_cast<size_t>(kMaxLine)) {
                // The rest of a long line stays for the next call.
                m_file.Seek(-1, CFileStream::current);
                break;
            }
            if (b == '\r' || b == 0) continue;
            line += static_cast<WChar>(b);
        }
        *out = SysAllocString(line);
        return S_OK;
    });
}

HRESULT CScriptFile::ReadByte(uint8_t* out) {
    return Guard([&] {
        int b = m_file.ReadByte();
        if (b < 0) return E_FAIL;
        *out = static_cast<uint8_t>(b);
        return S_OK;
    });
}

HRESULT CScriptFile::ReadShort(int16_t* out) {
    // ReadValue fills the variable's bytes, and a false result becomes E_FAIL.
    return ReadBytes(out, sizeof *out);
}
HRESULT CScriptFile::ReadLong(int32_t* out) {
    return ReadBytes(out, sizeof *out);
}
HRESULT CScriptFile::ReadFloat(float* out) {
    return ReadBytes(out, sizeof *out);
}
HRESULT CScriptFile::ReadDouble(double* out) {
    return ReadBytes(out, sizeof *out);
}

HRESULT CScriptFile::WriteText(WStringView text, bool newLine) {
    return Guard([&] {
        std::string bytes;
        bytes.reserve(text.size() + 2);
        // Only the low byte of each character is written: U+20AC becomes 0xAC, so characters above
        // U+00FF do not round-trip through Read.
        for (WChar c : text) bytes += static_cast<char>(c & 0xFF);
        if (newLine) bytes += "\r\n";
        // The text and any line ending go out in one Write call.
        m_file.Write(bytes.data(), bytes.size());
        return S_OK;
    });
}

HRESULT CScriptFile::Write(BSTR text) {
    return WriteText(BstrView(text), false);
}
HRESULT CScriptFile::WriteLine(BSTR text) {
    return WriteText(BstrView(text), true);
}

HRESULT CScriptFile::WriteByte(uint8_t value) {
    return Guard([&] {
        m_file.WriteByte(value);
        return S_OK;
    });
}

HRESULT CScriptFile::WriteShort(int16_t value) {
    return WriteBytes(&value, sizeof value);
}
HRESULT CScriptFile::WriteLong(int32_t value) {
    return WriteBytes(&value, sizeof value);
}
HRESULT CScriptFile::WriteFloat(float value) {
    return WriteBytes(&value, sizeof value);
}
HRESULT CScriptFile::WriteDouble(double value) {
    return WriteBytes(&value, sizeof value);
}

// Exists and Delete need no open file and leave the object's own file alone.
HRESULT CScriptFile::Exists(BSTR fileName, int16_t* out) {
    *out = fs::GetFileAttributes(BstrView(fileName)) != fs::kInvalidAttributes ? VARIANT_TRUE
                                                                               : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptFile::Delete(BSTR fileName, int16_t* out) {
    *out = fs::DeleteFile(BstrView(fileName)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
