/*
 * Bridges the shapefile engine and the host's feature model. GeometryOfRecord and RecordOfGeometry
 * convert between engine shape records and HostGeometry. TableFields, ReadRowValues and
 * WriteRowValues map dBASE fields and rows to HostField and HostValue. Two cursors, sharing a
 * ShpFileHandle that owns the engine handle, use them. The search cursor walks record numbers in
 * order, skipping deleted records and those failing the spatial test, and reads each row into one
 * reused buffer. The insert cursor builds one record and one row per feature and appends them
 * together.
 */
#include "desktop/host/feature_cursor.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>

#include "core/no_data.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/spatial_filter.h"
#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_field.h"
#include "formats/dbf/dbf_value_rule.h"
#include "formats/shape/shp_engine.h"

namespace host {

ShpFileHandle::~ShpFileHandle() {
    // Close(why) is the way that tells; this one is for unwinding.
    if (m_h) (void)ShpClose(m_h);
}

// On a flush failure the handle stays set, so the destructor still closes it later. m_h is cleared
// after ShpClose, so a second Close returns true at once.
bool ShpFileHandle::Close(std::string* why) {
    if (!m_h) return true;
    if (!ShpFlush(m_h)) {
        if (why) *why = Reason();
        return false;
    }
    const int ok = ShpClose(m_h);
    m_h = nullptr;
    if (!ok && why) *why = "the shapefile's header could not be written";
    return ok != 0;
}

// Uses the engine's message for this handle when it is non-empty, and a fixed sentence otherwise,
// so the reason is never empty.
std::string ShpFileHandle::Reason() const {
    const WChar* t = ShpGetErrorText(m_h);
    return t && *t ? text::ToUtf8(t) : std::string("the shapefile could not be written");
}

// ------------------------------------------------------------------ shapes

HostGeometry GeometryOfRecord(const ShapeRecord* r) {
    // A null record, or a type that IsBuildableShapeType refuses, returns a default geometry with
    // no points.
    HostGeometry g;
    if (!r) return g;
    const int type = ShpGetRecordShapeType(nullptr, r);
    if (!IsBuildableShapeType(type)) return g;
    g.shapeType = type;
    const int n = ShpGetPointCount(r);
    const uint8_t* points = ShapeGetPoints(r);
    g.points.resize(static_cast<size_t>(n));
    // Points are copied as raw 16-byte pairs, so HostPoint must stay two doubles laid out like the
    // engine's points. Parts, Z and M go through the engine's loaders as 4-byte ints and 8-byte
    // doubles.
    if (n > 0) std::memcpy(g.points.data(), points, 16 * static_cast<size_t>(n));
    if (IsLineOrPolygonShapeType(type)) {
        const int p = ShapeGetPartCount(r);
        const uint8_t* parts = ShapeGetParts(r);
        g.parts.resize(static_cast<size_t>(p));
        for (int i = 0; i < p; ++i) g.parts[static_cast<size_t>(i)] = ShapeLoadInt(parts + 4 * i);
    }
    // The Z and M arrays are as long as the points; the record's stored ranges for them are not
    // kept.
    if (ShapeTypeHasZ(type)) {
        const uint8_t* z = ShapeGetZArray(r);
        g.z.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) g.z[static_cast<size_t>(i)] = ShapeLoadDouble(z + 8 * i);
    }
    if (ShapeTypeHasM(type)) {
        const uint8_t* m = ShapeGetMArray(r);
        g.m.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) g.m[static_cast<size_t>(i)] = ShapeLoadDouble(m + 8 * i);
    }
    return g;
}

// Builds the record inside storage, which must outlive the returned pointer; the next call with
// the same storage overwrites it. Returns null only for an unbuildable type; malformed geometry
// throws.
ShapeRecord* RecordOfGeometry(const HostGeometry& g, std::vector<uint8_t>& storage) {
    const int type = g.shapeType;
    if (!IsBuildableShapeType(type)) return nullptr;
    const int n = static_cast<int>(g.points.size());
    const bool lines = IsLineOrPolygonShapeType(type);
    const int parts = lines ? static_cast<int>(g.parts.size()) : 1;
    // A point type needs exactly one point. A line or polygon needs at least one part and one
    // point. A multipoint passes with any count, with parts set to 1.
    if (IsPointShapeType(type) ? n != 1 : lines && (parts < 1 || n < 1))
        throw HostError("a shape whose points do not fit its type");
    const size_t size = ShapeRecordSize(type, parts, n);
    if (size == 0) throw HostError("a shape whose points do not fit its type");
    storage.assign(size, 0);
    ShapeRecord* r = AsShapeRecord(storage.data());
    ShapeInitRecord(nullptr, type, parts, n, r);
    if (n > 0) std::memcpy(ShapeGetPoints(r), g.points.data(), 16 * static_cast<size_t>(n));
    if (lines) {
        uint8_t* p = ShapeGetParts(r);
        for (int i = 0; i < parts; ++i) {
            const int s = g.parts[static_cast<size_t>(i)];
            // Part starts must be 0 first and then rise strictly, staying below the point count.
            // With 5 points, {0, 3} passes, while {0, 3, 3} and {1} throw.
            if (s < 0 || s >= n || (i == 0 && s != 0) || (i > 0 && s <= g.parts[i - 1]))
                throw HostError("a shape whose parts do not fit its points");
            ShapeStoreInt(p + 4 * i, s);
        }
    }
    // Writes every vertex's value, using none for a vector shorter than the points. The range
    // counts only values that are not NaN and are above -1e38, and both ends take none when no
    // value counts. Z values {5, NaN, 2} give the range 2 to 5.
    auto fill = [n](uint8_t* range, uint8_t* array, const std::vector<double>& v, double none) {
        double lo = 0, hi = 0;
        bool first = true;
        for (int i = 0; i < n; ++i) {
            const double d = static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : none;
            ShapeStoreDouble(array + 8 * i, d);
            if (std::isnan(d) || d <= -1e38) continue;
            if (first || d < lo) lo = d;
            if (first || d > hi) hi = d;
            first = false;
        }
        if (range) {
            ShapeStoreDouble(range, first ? none : lo);
            ShapeStoreDouble(range + 8, first ? none : hi);
        }
    };
    if (ShapeTypeHasZ(type)) fill(ShapeGetZRange(r), ShapeGetZArray(r), g.z, 0.0);
    if (ShapeTypeHasM(type)) fill(ShapeGetMRange(r), ShapeGetMArray(r), g.m, kNoDataMeasure);
    // Runs after the points and all arrays are in place.
    ShpComputeShapeBounds(r);
    return r;
}

// ------------------------------------------------------------------ rows

std::vector<HostField> TableFields(DbfHandle t) {
    // Numeric fields are typed by shape. Any decimals, or an 'F' field, gives double. Otherwise a
    // length over 10 gives double, over 4 gives integer, and 4 or less gives small integer:
    // N(12,0) is double, N(8,0) integer, N(3,0) small integer. Every other letter except 'D', 'L'
    // included, is reported as a string.
    std::vector<HostField> out;
    const int n = DbfGetFieldCount(t);
    for (int i = 0; i < n; ++i) {
        HostField f;
        f.name = text::ToUtf8(DbfGetFieldName(t, i));
        f.type = DbfGetFieldType(t, i);
        f.length = DbfGetFieldLength(t, i);
        f.decimals = DbfGetFieldDecimals(t, i);
        switch (f.type) {
            case 'N':
            case 'F':
                f.fieldType = f.decimals > 0 || f.type == 'F' ? kFieldDouble
                              : f.length > 10                 ? kFieldDouble
                              : f.length > 4                  ? kFieldInteger
                                                              : kFieldSmallInteger;
                break;
            case 'D':
                f.fieldType = kFieldDate;
                break;
            default:
                f.fieldType = kFieldString;
                break;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

// Strips leading and trailing spaces and NUL bytes. An all-blank field becomes empty, which the
// readers take as no value.
std::string_view Trimmed(const uint8_t* bytes, int length) {
    std::string_view s(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// A number in exactly `width` characters, right-aligned, with at most
// `decimals` decimals: fewer when the value needs the room, so a wide value
// keeps its size and loses only digits after the point. False when even
// the integer part does not fit.
std::string TextOf(const HostValue& v) {
    // Gives the text DbfCheckText checks. A string is returned as is, an integer in decimal, and a
    // double in the shortest to_chars form that reads back exactly. A date becomes zero-padded
    // year, month and day digits, a bool T or F, and anything else empty text.
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, res.ptr);
    }
    if (auto* dt = std::get_if<HostDate>(&v)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", dt->year, dt->month, dt->day);
        return buf;
    }
    if (auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
    return {};
}

}  // namespace

// values grows to the field count but never shrinks. Each field's slot is overwritten, and slots
// past the field count keep what they held.
void ReadRowValues(DbfHandle t, const uint8_t* row, std::vector<HostValue>& values) {
    const int n = DbfGetFieldCount(t);
    if (values.size() < static_cast<size_t>(n)) values.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        HostValue& v = values[static_cast<size_t>(i)];
        const char type = DbfGetFieldType(t, i);
        const uint8_t* bytes = DbfGetFieldBytes(t, i, nullptr, row);
        const int length = DbfGetFieldLength(t, i);
        const std::string_view s = bytes ? Trimmed(bytes, length) : std::string_view();
        switch (type) {
            case 'N':
            case 'F': {
                // A blank or star-filled numeric field reads as no value.
                if (s.empty() || s.find_first_not_of('*') == std::string_view::npos) {
                    v = std::monostate();
                } else if (DbfGetFieldDecimals(t, i) == 0 && type == 'N' &&
                           s.find_first_of(".eE") == std::string_view::npos) {
                    int64_t x = 0;
                    const char* b = s.data();
                    if (*b == '+') ++b;
                    auto res = std::from_chars(b, s.data() + s.size(), x);
                    v = res.ec == std::errc() ? HostValue(x) : HostValue(DbfGetNumber(t, i, row));
                } else {
                    v = DbfGetNumber(t, i, row);
                }
                break;
            }
            case 'D': {
                DbfDateTime d{};
                // A date the engine cannot parse, or one whose year is 0, reads as no value.
                if (s.empty() || !DbfGetDate(t, i, &d, row) || d.year == 0)
                    v = std::monostate();
                else
                    v = HostDate{d.year, d.month, d.day};
                break;
            }
            case 'L': {
                // Only the first character counts: T, t, Y and y are true; F, f, N and n are
                // false; anything else, blank included, is no value.
                const char c = s.empty() ? '?' : s.front();
                if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                    v = true;
                else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                    v = false;
                else
                    v = std::monostate();
                break;
            }
            default:
                // Character and other fields go through DbfGetString rather than the trimmed
                // bytes, so their trimming is the engine's.
                v = text::ToUtf8(DbfGetString(t, i, row));
                break;
        }
    }
}

// Only fields that have a slot in values are written; a shorter vector, or a monostate slot,
// leaves the field as row already held it (blank, from the insert cursor). Stops at the first
// refused value and returns false with the engine's message, with earlier fields already placed in
// row.
bool WriteRowValues(DbfHandle t, const std::vector<HostValue>& values, uint8_t* row,
                    std::string* why) {
    const int n = DbfGetFieldCount(t);
    for (int i = 0; i < n && static_cast<size_t>(i) < values.size(); ++i) {
        const HostValue& v = values[static_cast<size_t>(i)];
        if (std::holds_alternative<std::monostate>(v)) continue;
        const char type = DbfGetFieldType(t, i);
        // The handheld's rule for what a field can keep: a value it refuses
        // (never cut, starred or turned into '?') refuses the row.
        DbfValueCheck check;
        // Doubles going into numeric fields are checked as numbers, with no text in between.
        if (const double* d = std::get_if<double>(&v); d && (type == 'N' || type == 'F')) {
            check = DbfCheckNumber(t, i, *d);
        } else if (type == 'L' && !std::holds_alternative<std::string>(v)) {
            const bool yes = std::holds_alternative<bool>(v)      ? std::get<bool>(v)
                             : std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) != 0
                             : std::holds_alternative<double>(v)  ? std::get<double>(v) != 0
                                                                  : false;
            check = DbfCheckText(t, i, yes ? u"T" : u"F");
        } else if (const bool* b = std::get_if<bool>(&v); b && (type == 'N' || type == 'F')) {
            check = DbfCheckNumber(t, i, *b ? 1 : 0);
        } else if (const HostDate* date = std::get_if<HostDate>(&v);
                   date && (date->year == 0 || date->month == 0 || date->day == 0)) {
            check = DbfCheckText(t, i, WStringView());  // no date
        } else {
            check = DbfCheckText(t, i, text::FromUtf8(TextOf(v)));
        }
        // A value DbfPutChecked refuses ends the row, with the message for that field and check.
        if (!DbfPutChecked(t, i, check, row)) {
            if (why) *why = text::ToUtf8(DbfValueMessage(t, i, check));
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------ cursors

namespace {

// Keeps a record buffer for its whole life, plus the next record number to visit. The shared
// handle keeps the shapefile open while the cursor exists.
class ShapefileSearchCursor : public IHostFeatureCursor {
public:
    ShapefileSearchCursor(std::shared_ptr<ShpFileHandle> file, const IHostSpatialFilter* filter,
                          bool recycling, size_t values)
        : m_file(std::move(file)), m_test(filter), m_recycling(recycling), m_values(values) {
        m_row = DbfAllocRecordBuffer(ShpGetTable(m_file->Get()));
        if (!m_row) throw HostError("out of memory");
    }
    ~ShapefileSearchCursor() override { DbfFreeRecordBuffer(m_row); }

    HostFeature* NextFeature() override {
        HostFaults::Check("IHostFeatureCursor::NextFeature");
        ShpHandle h = m_file->Get();
        DbfHandle t = ShpGetTable(h);
        const int count = ShpGetRecordCount(h);
        while (m_next < count) {
            const int i = m_next++;
            // Deleted records are skipped without being reported.
            if (ShpIsRecordDeleted(h, i)) continue;
            // A record holds at least its shape type: a length of 0 is the
            // engine's answer for a record it cannot read (a cut .shp).
            const int length = ShpGetContentLength(h, i);
            // Content of exactly 4 bytes is a null shape: nothing is read and r stays null. If the
            // spatial test lets it through, it is returned with an empty geometry and its row
            // values.
            const ShapeRecord* r = length > 4 ? ShpReadShape(h, i) : nullptr;
            // An unreadable record skips both the spatial test and the row read. It is always
            // handed out, marked and with empty values, for the caller to report.
            const bool unreadable = length < 4 || (length > 4 && !r);
            if (!unreadable && !m_test.Passes(r)) continue;
            // A row that cannot be read ends the whole search, unlike a bad shape.
            if (!unreadable && !DbfReadRecord(t, i, m_row))
                throw HostError("row " + std::to_string(i) + " cannot be read");
            HostFeature* f;
            // A recycling cursor returns the same object each time, overwriting the previous
            // feature. Otherwise each feature gets a new deque entry, whose address stays valid as
            // more entries are added.
            if (m_recycling) {
                f = &m_feature;
            } else {
                m_handed.emplace_back();
                f = &m_handed.back();
            }
            f->oid = i;
            f->unreadable = unreadable;
            if (unreadable) {
                f->shape = HostGeometry();
                f->values.assign(m_values, std::monostate());
                return f;
            }
            f->shape = GeometryOfRecord(r);
            // Resized only when the count differs; ReadRowValues then overwrites each field's
            // slot.
            if (f->values.size() != m_values) f->values.assign(m_values, std::monostate());
            ReadRowValues(t, m_row, f->values);
            return f;
        }
        return nullptr;
    }

private:
    std::shared_ptr<ShpFileHandle> m_file;
    ShapeTest m_test;
    bool m_recycling;
    size_t m_values;
    uint8_t* m_row = nullptr;
    int m_next = 0;
    HostFeature m_feature;
    std::deque<HostFeature> m_handed;  // features of a non-recycling cursor live as long as it
};

// Reuses one row buffer and one shape storage for every feature it writes.
class ShapefileInsertCursor : public IHostInsertCursor {
public:
    ShapefileInsertCursor(std::shared_ptr<ShpFileHandle> file, bool buffered)
        : m_file(std::move(file)), m_buffered(buffered) {
        m_row = DbfAllocRecordBuffer(ShpGetTable(m_file->Get()));
        if (!m_row) throw HostError("out of memory");
    }
    ~ShapefileInsertCursor() override { DbfFreeRecordBuffer(m_row); }

    int InsertFeature(const HostFeature& feature) override {
        HostFaults::Check("IHostInsertCursor::InsertFeature");
        ShpHandle h = m_file->Get();
        DbfHandle t = ShpGetTable(h);
        // A feature with an unbuildable shape type is refused before its row is touched.
        ShapeRecord* r = RecordOfGeometry(feature.shape, m_shape);
        if (!r) throw HostError("a feature without a shape cannot be written");
        // Blanking first means fields that the values leave out are written blank, not carried
        // over from the previous feature.
        DbfBlankRecord(t, m_row);
        std::string why;
        if (!WriteRowValues(t, feature.values, m_row, &why)) throw HostError(why);
        // The shape and its row go in together or not at all, by the
        // engine's rule for a new feature (the handheld's pack keeps it too).
        const int at = ShpAppendFeature(h, r, m_row);
        if (at < 0) throw HostError(m_file->Reason());
        // An unbuffered cursor flushes after every feature. A buffered one leaves Flush to the
        // caller, as the converter does every flushInterval features.
        if (!m_buffered) Flush();
        return at;
    }

    void Flush() override {
        HostFaults::Check("IHostInsertCursor::Flush");
        // The rows are the system's from here on; the disk is synced once,
        // when the file is closed (ShpFileHandle::Close) or before its
        // files are renamed into place.
        if (!ShpWriteThrough(m_file->Get())) throw HostError(m_file->Reason());
    }

private:
    std::shared_ptr<ShpFileHandle> m_file;
    bool m_buffered;
    uint8_t* m_row = nullptr;
    std::vector<uint8_t> m_shape;
};

}  // namespace

// values sets the length of every feature's value vector. filter is turned into the cursor's
// ShapeTest.
std::unique_ptr<IHostFeatureCursor> NewShapefileSearchCursor(std::shared_ptr<ShpFileHandle> file,
                                                             const IHostSpatialFilter* filter,
                                                             bool recycling, size_t values) {
    return std::make_unique<ShapefileSearchCursor>(std::move(file), filter, recycling, values);
}

std::unique_ptr<IHostInsertCursor> NewShapefileInsertCursor(std::shared_ptr<ShpFileHandle> file,
                                                            bool buffered) {
    return std::make_unique<ShapefileInsertCursor>(std::move(file), buffered);
}

}  // namespace host
