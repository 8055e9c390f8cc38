// The date-time picker (SysDateTimePick32): a date and time with a no-date
// state (DTS_SHOWNONE), a range, and a display format in the platform's
// picture syntax; a user's choices reach the parent as DTN_* notifications.
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/win/command.h"
#include "platform/win/common_impl.h"
#include "platform/win/look.h"

using namespace win::detail;

namespace {

// Indexed by the 0 = Sunday numbers DayOfWeek returns; the 'ddd' field and the calendar's weekday
// row take prefixes of these names.
const char16_t* const kDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                 u"Thursday", u"Friday", u"Saturday"};
// Indexed by month minus one; the 'MMM' field shows the first three letters, 'MMMM' the whole
// name.
const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                   u"May",       u"June",     u"July",     u"August",
                                   u"September", u"October",  u"November", u"December"};

// Gregorian rule: 2000 is leap (divisible by 400), 1900 is not (divisible by 100 but not by 400),
// 2024 is.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// Month m runs 1 to 12 and indexes the table as m - 1 without a check, so callers must pass a
// month in range; the table holds February's common-year length and the leap case returns 29.
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
// Example: 1 January 2000 takes y = 1999 because the month is before March, giving (1999 + 499 -
// 19 + 4 + 0 + 1) % 7 = 6, a Saturday.
int DayOfWeek(int y, int m, int d) {
    // Sakamoto's method; 0 = Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}
// The check every accepted time passes: years 1601 to 9999, a real day of that month (so 30
// February fails), and a time of day; wDayOfWeek is not checked here and callers recompute it.
bool Valid(const SYSTEMTIME& s) {
    return s.wYear >= 1601 && s.wYear <= 9999 && s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 &&
           s.wDay <= DaysIn(s.wYear, s.wMonth) && s.wHour < 24 && s.wMinute < 60 &&
           s.wSecond < 60 && s.wMilliseconds < 1000;
}
// Orders two times (date and time of day); milliseconds are ignored.
int Compare(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // Packs the fields into one number, each multiplier larger than the field below can reach
    // (months under 13, days under 32), so keys order as the times do: 31 January sorts before 1
    // February because 1 * 32 + 31 = 63 is less than 2 * 32 + 1 = 65.
    auto key = [](const SYSTEMTIME& s) {
        return ((((static_cast<int64_t>(s.wYear) * 13 + s.wMonth) * 32 + s.wDay) * 24 + s.wHour) *
                    60 +
                s.wMinute) *
                   60 +
               s.wSecond;
    };
    int64_t ka = key(a), kb = key(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Per-picker state, found through Control<PickerState>; DateTimeProc creates it on the first
// message it sees.
struct PickerState : ControlState {
    // Kept while none is set, and still drawn, greyed, in that state.
    SYSTEMTIME time{};
    bool none = false;
    WString format;  // empty: the style's default
    // GDTR_MIN and GDTR_MAX bits saying which of range[0] (earliest) and range[1] (latest) apply;
    // an entry without its bit is ignored by InRange.
    DWORD rangeFlags = 0;
    SYSTEMTIME range[2]{};
    // True from DTN_DROPDOWN to DTN_CLOSEUP; draws the drop button pressed and stops a second
    // calendar from opening.
    bool dropped = false;
    HWND calendar = nullptr;  // the open drop-down
    // An index into the spans FormatWithSpans reports for the current format, not into the picture
    // text.
    int field = -1;           // the field chosen by keys or pen, -1: none yet
    WString typed;            // digits typed into it so far
    // Set by WM_SETFOCUS and cleared by WM_KILLFOCUS; only a focused picker paints its chosen
    // field highlighted.
    bool focused = false;
};

// The drop-down calendar: the month shown and the picker it belongs to.
struct CalendarState : ControlState {
    // The owner whose PickerState the calendar reads and writes.
    HWND picker = nullptr;
    // The month on view, moved by the arrows independently of the picker's time until a day is
    // chosen.
    int year = 2000, month = 1;
};

// Parts of the picker: the no-date box at the left, the drop button at the
// right.
RECT CheckRect(HWND h) {
    // A square of the look's check size, 2 pixels from the left edge and centred vertically in the
    // client area.
    RECT r;
    GetClientRect(h, &r);
    int s = win::look::CheckSize();
    int top = (r.bottom - s) / 2;
    return RECT{2, top, 2 + s, top + s};
}
RECT DropRect(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    // A scroll-bar-wide strip at the right; its left edge is clamped at 0, so a picker narrower
    // than that strip is all button.
    return RECT{std::max<LONG>(0, r.right - GetSystemMetrics(SM_CXVSCROLL)), 0, r.right, r.bottom};
}

// Calendar layout: title row, weekday row, six week rows of seven days.
struct CalendarLayout {
    int cell = 0, rowH = 0;
    RECT title{}, prev{}, next{};
    int gridTop = 0;
};
CalendarLayout LayoutCalendar(HWND cal) {
    RECT r;
    GetClientRect(cal, &r);
    CalendarLayout l;
    // Two pixels go to the border; the width splits into seven day columns and the height into
    // eight rows (title, weekday names, six weeks), so a 150 by 130 client gives cells of 21 by 16
    // pixels.
    l.cell = (r.right - 2) / 7;
    l.rowH = (r.bottom - 2) / 8;
    l.title = RECT{1, 1, r.right - 1, 1 + l.rowH};
    // The arrow buttons sit inside the title row, the previous-month one at the left and the
    // next-month one at the right.
    l.prev = RECT{2, 2, 2 + l.rowH - 2, l.rowH};
    l.next = RECT{r.right - l.rowH, 2, r.right - 2, l.rowH};
    // The grid starts below the title and weekday rows; DayCell's row 0 is the first week, and the
    // weekday names are drawn one row above it.
    l.gridTop = 1 + 2 * l.rowH;
    return l;
}
RECT DayCell(const CalendarLayout& l, int index) {
    // index counts cells from the first week's Sunday: index 9 is column 2, row 1.
    int col = index % 7, row = index / 7;
    return RECT{1 + col * l.cell, l.gridTop + row * l.rowH, 1 + (col + 1) * l.cell,
                l.gridTop + (row + 1) * l.rowH};
}

WString DefaultFormat(HWND h) {
    // DTS_TIMEFORMAT is tested as a whole mask, so a style holding only some of its bits is not a
    // time format; time wins over long date, and the short date is the fallback.
    DWORD style = StyleOf(h);
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return u"h:mm:ss tt";
    if (style & DTS_LONGDATEFORMAT) return u"dddd, MMMM dd, yyyy";
    return u"M/d/yyyy";
}

bool InRange(const PickerState* st, const SYSTEMTIME& s) {
    // Bounds are inclusive: a time equal to a limit passes, and milliseconds play no part because
    // Compare ignores them.
    if ((st->rangeFlags & GDTR_MIN) && Compare(s, st->range[0]) < 0) return false;
    if ((st->rangeFlags & GDTR_MAX) && Compare(s, st->range[1]) > 0) return false;
    return true;
}

LRESULT NotifyChange(HWND h, PickerState* st) {
    NMDATETIMECHANGE nm;
    // With no date set the parent still receives the stored time, marked GDT_NONE.
    nm.dwFlags = st->none ? GDT_NONE : GDT_VALID;
    nm.st = st->time;
    // Returns the parent's answer; every caller in this file ignores it.
    return SendNotify(h, DTN_DATETIMECHANGE, &nm.nmhdr);
}

}  // namespace

// Fills a SYSTEMTIME from the C library's realtime clock converted to local time; a null pointer
// is ignored.
void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out->wDay = static_cast<uint16_t>(tm.tm_mday);
    out->wHour = static_cast<uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<uint16_t>(tm.tm_min);
    // tm_sec can be 60 during a leap second; clamping keeps the result acceptable to Valid.
    out->wSecond = static_cast<uint16_t>(std::min(tm.tm_sec, 59));
    // Nanoseconds become whole milliseconds, 0 to 999.
    out->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

namespace {
// A field of the shown text: the picture letter, how often it repeats, and
// where its text stands.
struct Span {
    // c is the picture letter (d, M, y, h, H, m, s or t) and n its run length, such as 4 for
    // "yyyy".
    WChar c = 0;
    size_t n = 0;
    // Offsets into the formatted text, end exclusive.
    size_t begin = 0, end = 0;
};
// Declared ahead so win::FormatPickerTime can call it.
WString FormatWithSpans(WStringView picture, const SYSTEMTIME& st, std::vector<Span>* spans);
}  // namespace

namespace win {

// Formats a time with a picture, recording no spans.
WString FormatPickerTime(WStringView picture, const SYSTEMTIME& st) {
    return FormatWithSpans(picture, st, nullptr);
}

}  // namespace win

namespace {

// Walks the picture left to right: quoted text is copied, a run of one repeated letter becomes one
// field whose form depends on the run length, and any other run is copied unchanged. With spans
// given, each editable field's place in the result is recorded in picture order. Example:
// "M/d/yyyy" on 5 March 2024 gives "3/5/2024" with spans M at 0..1, d at 2..3 and y at 4..8.
WString FormatWithSpans(WStringView picture, const SYSTEMTIME& st, std::vector<Span>* spans) {
    WString out;
    auto two = [](int v) { return text::Format(u"%02d", v); };
    size_t i = 0;
    while (i < picture.size()) {
        WChar c = picture[i];
        if (c == u'\'') {
            // Quoted text; '' inside or outside quotes is one quote.
            ++i;
            // A quote followed at once by another emits one literal quote, so "''" outside quotes
            // is an apostrophe.
            if (i < picture.size() && picture[i] == u'\'') {
                out += u'\'';
                ++i;
                continue;
            }
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    // Inside quotes a doubled quote is an apostrophe and a single one closes the
                    // quoted text; a picture ending inside quotes simply stops there.
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        // n counts the whole run of one letter, so "MMMM" is one field of length 4, and "MMMMM"
        // takes the same full-name branch.
        size_t n = 1;
        while (i + n < picture.size() && picture[i + n] == c) ++n;
        size_t begin = out.size();
        // 12-hour clock: hours 0 and 12 show as 12, hour 13 shows as 1.
        int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
        // The weekday comes from the date when month and day look usable, so a stale wDayOfWeek
        // does not matter; otherwise the stored value is used, reduced to 0..6.
        int dow = st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1
                      ? DayOfWeek(st.wYear, st.wMonth, st.wDay)
                      : st.wDayOfWeek % 7;
        // An out-of-range month shows as an empty name instead of indexing past kMonths.
        const char16_t* month = st.wMonth >= 1 && st.wMonth <= 12 ? kMonths[st.wMonth - 1] : u"";
        switch (c) {
            case u'd':
                if (n == 1)
                    out += text::Format(u"%d", st.wDay);
                else if (n == 2)
                    out += two(st.wDay);
                else if (n == 3)
                    out += WString(kDays[dow]).substr(0, 3);
                else
                    out += kDays[dow];
                break;
            case u'M':
                if (n == 1)
                    out += text::Format(u"%d", st.wMonth);
                else if (n == 2)
                    out += two(st.wMonth);
                else if (n == 3)
                    out += WString(month).substr(0, 3);
                else
                    out += month;
                break;
            case u'y':
                // One 'y' shows only the last digit (2024 shows 4), two show the last two with a
                // leading zero (2005 shows 05), three or more the whole year.
                if (n == 1)
                    out += text::Format(u"%d", st.wYear % 10);
                else if (n == 2)
                    out += two(st.wYear % 100);
                else
                    out += text::Format(u"%d", st.wYear);
                break;
            case u'h':
                out += n == 1 ? text::Format(u"%d", hour12) : two(hour12);
                break;
            case u'H':
                out += n == 1 ? text::Format(u"%d", st.wHour) : two(st.wHour);
                break;
            case u'm':
                out += n == 1 ? text::Format(u"%d", st.wMinute) : two(st.wMinute);
                break;
            case u's':
                out += n == 1 ? text::Format(u"%d", st.wSecond) : two(st.wSecond);
                break;
            case u't':
                // One 't' gives A or P; two or more give AM or PM.
                out += st.wHour < 12 ? (n == 1 ? u"A" : u"AM") : (n == 1 ? u"P" : u"PM");
                break;
            default:
                // Unknown letters and punctuation runs are copied unchanged, keeping their length.
                out.append(n, c);
                break;
        }
        // Weekday names (ddd and dddd) get no span, so keys and pen step over them: they follow
        // from the date and cannot be typed.
        if (spans && std::u16string_view(u"dMyhHmst").find(c) != std::u16string_view::npos &&
            !(c == u'd' && n > 2))
            spans->push_back(Span{c, n, begin, out.size()});
        i += n;
    }
    return out;
}

}  // namespace

namespace win {

// The text WM_GETTEXT gives: empty for a missing state or the no-date state, else the time in the
// set picture or the style's default.
WString DateTimePickerText(HWND picker) {
    auto* st = Control<PickerState>(picker);
    if (!st || st->none) return WString();
    return FormatPickerTime(st->format.empty() ? DefaultFormat(picker) : st->format, st->time);
}

}  // namespace win

namespace {

void CloseCalendar(HWND picker, PickerState* st) {
    // The handle is cleared before the window is destroyed, so anything running during destruction
    // sees no open calendar.
    HWND cal = st->calendar;
    st->calendar = nullptr;
    if (cal && IsWindow(cal)) {
        // The calendar holds capture while open; it is released before the window goes.
        if (GetCapture() == cal) ReleaseCapture();
        DestroyWindow(cal);
    }
    // The state is looked up again after DestroyWindow instead of reusing the pointer passed in.
    if (!(st = Control<PickerState>(picker))) return;
    st->dropped = false;
    InvalidateRect(picker, nullptr, false);
    // DTN_CLOSEUP is sent after dropped is cleared, so the parent sees the picker closed.
    SendNotify(picker, DTN_CLOSEUP);
}

void OpenCalendar(HWND picker, PickerState* st) {
    // DTN_DROPDOWN goes first and the parent's handling may change the picker, so its state is
    // fetched again before use.
    SendNotify(picker, DTN_DROPDOWN);
    if (!(st = Control<PickerState>(picker))) return;
    st->dropped = true;
    RECT wr;
    GetWindowRect(picker, &wr);
    int w = win::theme::Scale(150), h = win::theme::Scale(130);
    // A mirrored picker drops a mirrored calendar, lined up with its right
    // edge.
    DWORD rtl = static_cast<DWORD>(GetWindowLongPtr(picker, GWL_EXSTYLE)) &
                (WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
    // x keeps the whole calendar width on the screen; a calendar wider than the screen sits at 0.
    int x = std::clamp(static_cast<int>((rtl & WS_EX_LAYOUTRTL) ? wr.right - w : wr.left), 0,
                       std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    // Below the picker, or above it when there is no room below. With room
    // on neither side its rows close up into the taller side, down to the
    // height of their figures; shorter still, it is kept on the screen over
    // the picker.
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    const int roomBelow = sh - wr.bottom, roomAbove = wr.top;
    // Example with a 320-pixel screen and a picker from 280 to 300: 20 pixels below is too few for
    // 130, the 280 above are enough, so y = 150.
    int y = wr.bottom;
    if (h > roomBelow) {
        if (h <= roomAbove) {
            y = wr.top - h;
        } else {
            HDC dc = CreateCompatibleDC(nullptr);
            // Only the font's ascent is needed: eight rows of figures plus the two border pixels
            // are the least height at which LayoutCalendar's rows are as tall as a figure.
            SelectObject(dc, win::look::ControlFont(picker));
            TEXTMETRIC tm;
            GetTextMetrics(dc, &tm);
            DeleteDC(dc);
            const bool below = roomBelow >= roomAbove;
            const int room = below ? roomBelow : roomAbove;
            // With that much room the calendar takes all of the larger side, either from the
            // picker's bottom downward or from the screen's top down to the picker.
            if (room >= 8 * tm.tmAscent + 2) {
                h = room;
                y = below ? wr.bottom : 0;
            } else {
                // Too little room either way: the default height is kept and the calendar is moved
                // to lie on the screen, covering the picker.
                y = std::clamp(y, 0, std::max(0, sh - h));
            }
        }
    }
    // A topmost popup owned by the picker and mirrored like it, shown without activation so the
    // picker's window stays active.
    HWND cal = CreateWindowEx(WS_EX_TOPMOST | rtl, MONTHCAL_CLASS, u"", WS_POPUP | WS_BORDER, x, y,
                              w, h, picker, nullptr, nullptr, nullptr);
    if (!cal) return;
    auto* cs = EnsureControl<CalendarState>(cal);
    cs->picker = picker;
    SYSTEMTIME t = st->time;
    // With no date set the calendar opens on today's month.
    if (st->none) GetLocalTime(&t);
    cs->year = t.wYear;
    cs->month = t.wMonth;
    st->calendar = cal;
    ShowWindow(cal, SW_SHOWNA);
    // Capture sends every pen press to the calendar, including presses outside it, which
    // MonthCalProc treats as closing it unchanged.
    SetCapture(cal);
    InvalidateRect(picker, nullptr, false);
}

// Paints background, the optional no-date box, the drop button unless DTS_UPDOWN is set, the
// formatted text, and the chosen field highlighted.
void PaintPicker(HWND h, PickerState* st, HDC dc) {
    RECT rc;
    GetClientRect(h, &rc);
    bool enabled = IsWindowEnabled(h);
    FillRect(dc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    SelectObject(dc, win::look::ControlFont(h));
    RECT text = rc;
    text.left += 2;
    if (StyleOf(h) & DTS_SHOWNONE) {
        RECT box = CheckRect(h);
        // The box shows checked when a date is set.
        win::look::CheckBox(dc, box, st->none ? 0 : 1, enabled, false);
        text.left = box.right + 3;
    }
    if (!(StyleOf(h) & DTS_UPDOWN)) {
        RECT b = DropRect(h);
        win::look::ArrowButton(dc, b, win::look::Arrow::Down, st->dropped, enabled);
        text.right = b.left;
    }
    // Grey text for a disabled picker or one with no date.
    COLORREF ink = GetSysColor(enabled && !st->none ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // The date stays shown (greyed) while the no-date box is clear.
    std::vector<Span> spans;
    WString t =
        FormatWithSpans(st->format.empty() ? DefaultFormat(h) : st->format, st->time, &spans);
    UINT order = win::look::ReadingOrder(h);
    // Right-to-left reading order reaches the text drawing through the flags ReadingOrder returns.
    win::look::Label(dc, t, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | order, true,
                     ink);
    // The chosen field in the selection colours while the picker has the keys.
    if (st->focused && !st->none && !order && st->field >= 0 &&
        st->field < static_cast<int>(spans.size())) {
        // The highlight is measured from the text's left edge, which is why right-to-left order
        // skips it: its left is the width of the text before the field, its width that of the
        // field's own text.
        const Span& f = spans[static_cast<size_t>(st->field)];
        SIZE before{}, width{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(f.begin), &before);
        GetTextExtentPoint32(dc, t.c_str() + f.begin, static_cast<int>(f.end - f.begin), &width);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        // One line tall, centred as DT_VCENTER centres the label.
        int top = text.top + (text.bottom - text.top - tm.tmHeight) / 2;
        RECT hi{text.left + before.cx, top, text.left + before.cx + width.cx, top + tm.tmHeight};
        FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The field's text is drawn again over the highlight in the highlight text colour.
        win::look::Label(dc, t.substr(f.begin, f.end - f.begin), hi,
                         DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, true,
                         GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
}

// The spans of the current time in the current format; the text itself is discarded.
std::vector<Span> SpansOf(HWND h, const PickerState* st) {
    std::vector<Span> spans;
    FormatWithSpans(st->format.empty() ? DefaultFormat(h) : st->format, st->time, &spans);
    return spans;
}

// Sets the time when it is a valid one within the range; the parent hears of
// a change.
bool ApplyTime(HWND h, PickerState* st, SYSTEMTIME t) {
    // A rejected time leaves the picker untouched and returns false, so callers can tell a value
    // was refused.
    if (!Valid(t) || !InRange(st, t)) return false;
    // wDayOfWeek is recomputed here rather than taken from the caller.
    t.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    // Compare ignores milliseconds, so a time differing only there is stored without a
    // notification.
    bool changed = Compare(st->time, t) != 0;
    st->time = t;
    InvalidateRect(h, nullptr, false);
    // The notification follows the store and the repaint request, so a parent reading the picker
    // sees the new value.
    if (changed) NotifyChange(h, st);
    return true;
}

// Maps v into lo..hi by wrapping round: Wrap(0, 1, 12) gives 12 and Wrap(13, 1, 12) gives 1; the
// second modulo turns negative remainders positive.
int Wrap(int v, int lo, int hi) {
    int n = hi - lo + 1;
    return lo + ((v - lo) % n + n) % n;
}

// Up and Down: the field one step on, round its range; the day is kept
// within the month.
void StepField(HWND h, PickerState* st, WChar c, int delta) {
    SYSTEMTIME t = st->time;
    switch (c) {
        case u'y':
            // The year does not wrap; it stops at 1601 and 9999.
            t.wYear = static_cast<uint16_t>(std::clamp(t.wYear + delta, 1601, 9999));
            break;
        case u'M':
            t.wMonth = static_cast<uint16_t>(Wrap(t.wMonth + delta, 1, 12));
            break;
        case u'd':
            // The day wraps within the current month: Up on 31 January gives 1 January.
            t.wDay = static_cast<uint16_t>(Wrap(t.wDay + delta, 1, DaysIn(t.wYear, t.wMonth)));
            break;
        case u'h':
        case u'H':
            // Both hour letters step the 24-hour value, so Up at 23:00 gives 00:00 of the same
            // date.
            t.wHour = static_cast<uint16_t>(Wrap(t.wHour + delta, 0, 23));
            break;
        case u'm':
            t.wMinute = static_cast<uint16_t>(Wrap(t.wMinute + delta, 0, 59));
            break;
        case u's':
            t.wSecond = static_cast<uint16_t>(Wrap(t.wSecond + delta, 0, 59));
            break;
        case u't':
            // The AM/PM field swaps halves by adding 12 hours modulo 24, in either direction.
            t.wHour = static_cast<uint16_t>((t.wHour + 12) % 24);
            break;
        default:
            return;
    }
    // A change of month or year can leave a day the new month lacks; 31 March stepped to April
    // becomes 30 April.
    t.wDay = static_cast<uint16_t>(std::min<int>(t.wDay, DaysIn(t.wYear, t.wMonth)));
    // Results outside the range are refused by ApplyTime, so Up at the range's edge does nothing.
    ApplyTime(h, st, t);
}

// Digits typed into a field: applied as soon as they make a value the field
// can take; the next field follows when no further digit could fit.
void TypeDigit(HWND h, PickerState* st, const std::vector<Span>& spans, WChar digit) {
    // Callers keep field within the spans' bounds before calling.
    const Span& f = spans[static_cast<size_t>(st->field)];
    // AM/PM takes no digits; only Up and Down change it.
    if (f.c == u't') return;
    st->typed += digit;
    int v = 0;
    // typed holds only digits, as WM_CHAR filters them, so v is their decimal value: "1" then "2"
    // gives 12.
    for (WChar d : st->typed) v = v * 10 + (d - u'0');
    // Two digits per field, except a year shown with three or more 'y' letters, which takes four.
    int width = f.c == u'y' ? (f.n <= 2 ? 2 : 4) : 2;
    SYSTEMTIME t = st->time;
    int most = 0;
    switch (f.c) {
        case u'y': {
            // A year is applied only once all its digits are typed, so "2" alone never sets year
            // 2.
            if (static_cast<int>(st->typed.size()) < width) return;
            // Two typed digits replace the last two of the year within its century: 1987 with "05"
            // typed becomes 1905.
            t.wYear = static_cast<uint16_t>(width == 2 ? t.wYear / 100 * 100 + v : v);
            most = 9999;
            break;
        }
        case u'M':
            t.wMonth = static_cast<uint16_t>(v);
            most = 12;
            break;
        case u'd':
            t.wDay = static_cast<uint16_t>(v);
            most = DaysIn(t.wYear, t.wMonth);
            break;
        case u'h':
            // The typed hour 1 to 12 stays in the same half of the day: 3 typed at 15:00 gives
            // 15:00, and 12 gives hour 0 or 12.
            t.wHour = static_cast<uint16_t>((v % 12) + (t.wHour >= 12 ? 12 : 0));
            most = 12;
            // A leading 0 stays in typed without being applied, waiting for the second digit.
            if (v == 0) return;
            break;
        case u'H':
            t.wHour = static_cast<uint16_t>(v);
            most = 23;
            break;
        case u'm':
            t.wMinute = static_cast<uint16_t>(v);
            most = 59;
            break;
        case u's':
            t.wSecond = static_cast<uint16_t>(v);
            most = 59;
            break;
        default:
            return;
    }
    // A value above the field's most, or one ApplyTime refuses (outside the range, or zero for a
    // month or day), starts the field's typing over.
    if (v > most || !ApplyTime(h, st, t)) {
        st->typed.clear();  // not a value of this field: start again
        return;
    }
    // The field is complete when its digits are used up or any further digit would overflow: in a
    // month, "1" waits because 10 to 12 are possible, while "2" moves on at once since 20 exceeds
    // 12.
    if (static_cast<int>(st->typed.size()) >= width || v * 10 > most) {
        st->typed.clear();
        // The last field stays chosen once complete.
        if (st->field + 1 < static_cast<int>(spans.size())) ++st->field;
        InvalidateRect(h, nullptr, false);
    }
}

// The field under a point of the text, or -1.
int FieldAt(HWND h, PickerState* st, POINT pt) {
    // Pen hits are found only for left-to-right reading order, matching the highlight in
    // PaintPicker.
    if (win::look::ReadingOrder(h)) return -1;
    int left = 2;
    // The text starts where PaintPicker draws it: after the no-date box when there is one.
    if (StyleOf(h) & DTS_SHOWNONE) left = CheckRect(h).right + 3;
    HDC dc = GetDC(h);
    SelectObject(dc, win::look::ControlFont(h));
    WString t = win::FormatPickerTime(st->format.empty() ? DefaultFormat(h) : st->format, st->time);
    std::vector<Span> spans = SpansOf(h, st);
    int found = -1;
    // Each field covers from the width of the text before it to the width through its end: with
    // "3/5/2024" at left 2 and every character 6 pixels wide, the d field runs from x 14 to 20.
    for (size_t i = 0; i < spans.size() && found < 0; ++i) {
        SIZE a{}, b{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(spans[i].begin), &a);
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(spans[i].end), &b);
        if (pt.x >= left + a.cx && pt.x < left + b.cx) found = static_cast<int>(i);
    }
    ReleaseDC(h, dc);
    return found;
}

}  // namespace

// Window procedure of the drop-down: paints the month grid and handles presses, reading and
// changing the picker's state directly; other messages take the default.
LRESULT MonthCalProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* cs = Control<CalendarState>(h);
    if (!cs) return DefWindowProc(h, msg, wp, lp);
    HWND picker = cs->picker;
    auto* ps = Control<PickerState>(picker);
    CalendarLayout l = LayoutCalendar(h);
    // The weekday of the month's first day, which is day 1's column in the first week row.
    int first = DayOfWeek(cs->year, cs->month, 1);
    switch (msg) {
        case WM_PAINT: {
            ControlPaint p(h, COLOR_WINDOW);
            HDC dc = p.dc();
            if (!dc) return 0;
            SelectObject(dc, win::look::ControlFont(picker));
            win::look::FillSys(dc, l.title, COLOR_ACTIVECAPTION);
            // Title: month name and year.
            WString title = WString(kMonths[cs->month - 1]) + u" " + text::IntToText(cs->year);
            win::look::Label(dc, title, l.title, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true,
                             GetSysColor(COLOR_CAPTIONTEXT));
            win::look::ArrowButton(dc, l.prev, win::look::Arrow::Left, false, true);
            win::look::ArrowButton(dc, l.next, win::look::Arrow::Right, false, true);
            for (int d = 0; d < 7; ++d) {
                RECT c = DayCell(l, d);
                // Weekday initials go in the row above the grid by shifting the first week's cells
                // up one row.
                OffsetRect(&c, 0, -l.rowH);
                win::look::Label(dc, WString(1, kDays[d][0]), c,
                                 DT_CENTER | DT_VCENTER | DT_SINGLELINE, true,
                                 GetSysColor(COLOR_ACTIVECAPTION));
            }
            // A one-pixel grey rule just above the grid.
            RECT line{1, l.gridTop - 1, 1 + 7 * l.cell, l.gridTop};
            win::look::FillSys(dc, line, COLOR_GRAYTEXT);
            int days = DaysIn(cs->year, cs->month);
            for (int d = 1; d <= days; ++d) {
                RECT c = DayCell(l, first + d - 1);
                // Only the picker's own date is highlighted, and only in its month while a date is
                // set.
                bool sel = ps && !ps->none && ps->time.wYear == cs->year &&
                           ps->time.wMonth == cs->month && ps->time.wDay == d;
                if (sel) win::look::FillSys(dc, c, COLOR_HIGHLIGHT);
                win::look::Label(dc, text::IntToText(d), c, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                                 true, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT rc;
            GetClientRect(h, &rc);
            if (!ps) return 0;
            // Capture brings presses outside the client area here too.
            if (!PtInRect(&rc, pt)) {  // a tap outside closes it unchanged
                CloseCalendar(picker, ps);
                return 0;
            }
            if (PtInRect(&l.prev, pt) || PtInRect(&l.next, pt)) {
                // The arrows move the view only; back from January wraps to December of the
                // previous year.
                int m = cs->month + (PtInRect(&l.prev, pt) ? -1 : 1);
                if (m < 1) m = 12, --cs->year;
                if (m > 12) m = 1, ++cs->year;
                cs->month = m;
                InvalidateRect(h, nullptr, false);
                return 0;
            }
            // Presses in the title or weekday rows that miss the arrows do nothing; the cell
            // checks guard against a zero-sized layout.
            if (pt.y < l.gridTop || l.cell <= 0 || l.rowH <= 0) return 0;
            // Example with 21 by 16 cells and the grid at 33: a press at (50, 60) is column 2, row
            // 1, index 9, and in a month starting on Saturday (first = 6) that is day 4.
            int index = (pt.x - 1) / l.cell + 7 * ((pt.y - l.gridTop) / l.rowH);
            int day = index - first + 1;
            // Blank cells before day 1 and after the last day are ignored and keep the calendar
            // open.
            if (day < 1 || day > DaysIn(cs->year, cs->month)) return 0;
            // Only the date is replaced; the picker's time of day is kept.
            SYSTEMTIME when = ps->time;
            when.wYear = static_cast<uint16_t>(cs->year);
            when.wMonth = static_cast<uint16_t>(cs->month);
            when.wDay = static_cast<uint16_t>(day);
            if (Valid(when) && InRange(ps, when)) {
                // Leaving the no-date state counts as a change even when the stored date is the
                // same.
                bool changed = ps->none || Compare(ps->time, when) != 0;
                ps->time = when;
                ps->time.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(cs->year, cs->month, day));
                ps->none = false;
                if (changed) NotifyChange(picker, ps);
            }
            // A day outside the range still closes the calendar with the picker unchanged; the
            // state is fetched again because the notification may have changed the picker.
            if ((ps = Control<PickerState>(picker))) CloseCalendar(picker, ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// Window procedure of the picker: the DTM_* messages set and read its value, range and format,
// while keys, characters and presses edit it. Values set through messages send no
// DTN_DATETIMECHANGE; only user actions do.
LRESULT DateTimeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    PickerState* st = Control<PickerState>(h);
    if (!st) {
        // The first message to reach a picker creates its state, starting at the current local
        // time with milliseconds cleared.
        st = EnsureControl<PickerState>(h);
        if (!st) return DefWindowProc(h, msg, wp, lp);
        GetLocalTime(&st->time);
        st->time.wMilliseconds = 0;
    }
    switch (msg) {
        case DTM_GETSYSTEMTIME: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!out) return GDT_ERROR;
            // With no date set, out is left untouched.
            if (st->none) return GDT_NONE;
            *out = st->time;
            return GDT_VALID;
        }
        case DTM_SETSYSTEMTIME: {
            if (wp == GDT_NONE) {
                // The no-date state is accepted only by a picker with DTS_SHOWNONE.
                if (!(StyleOf(h) & DTS_SHOWNONE)) return FALSE;
                st->none = true;
                InvalidateRect(h, nullptr, false);
                return TRUE;
            }
            auto* in = reinterpret_cast<const SYSTEMTIME*>(lp);
            // A time outside the set range is refused rather than moved into it.
            if (wp != GDT_VALID || !in || !Valid(*in) || !InRange(st, *in)) return FALSE;
            st->time = *in;
            st->time.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(in->wYear, in->wMonth, in->wDay));
            st->none = false;
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case DTM_SETRANGE: {
            auto* in = reinterpret_cast<const SYSTEMTIME*>(lp);
            // A null array is allowed only when no bound is being set, which clears both bounds.
            if (!in && wp) return FALSE;
            if (((wp & GDTR_MIN) && !Valid(in[0])) || ((wp & GDTR_MAX) && !Valid(in[1])))
                return FALSE;
            // Only the two bound bits are kept; a bound whose bit is clear stays stored but
            // unused.
            st->rangeFlags = static_cast<DWORD>(wp & (GDTR_MIN | GDTR_MAX));
            if (wp & GDTR_MIN) st->range[0] = in[0];
            if (wp & GDTR_MAX) st->range[1] = in[1];
            // The current time moves into the range.
            if ((st->rangeFlags & GDTR_MIN) && Compare(st->time, st->range[0]) < 0)
                st->time = st->range[0];
            if ((st->rangeFlags & GDTR_MAX) && Compare(st->time, st->range[1]) > 0)
                st->time = st->range[1];
            return TRUE;
        }
        case DTM_GETRANGE: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(lp);
            // Both entries are copied whatever the flags; the returned flags tell which of them
            // apply.
            if (out) out[0] = st->range[0], out[1] = st->range[1];
            return st->rangeFlags;
        }
        case DTM_SETFORMAT:
            // A null pointer clears the format, going back to the style's default.
            st->format = lp ? WString(reinterpret_cast<const WChar*>(lp)) : WString();
            InvalidateRect(h, nullptr, false);
            return TRUE;
        case DTM_GETMONTHCAL:
            // Answers 0 even while the drop-down is open.
            return 0;
        case WM_GETTEXT:
            // The same text DateTimePickerText gives, empty with no date set, copied into the
            // caller's buffer of wp characters.
            return CopyText(win::DateTimePickerText(h), reinterpret_cast<WChar*>(lp),
                            static_cast<int>(wp));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(win::DateTimePickerText(h).size());
        case WM_SETFOCUS:
            st->focused = true;
            InvalidateRect(h, nullptr, false);
            SendNotify(h, NM_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            st->focused = false;
            // Half-typed digits are dropped on losing focus.
            st->typed.clear();
            InvalidateRect(h, nullptr, false);
            SendNotify(h, NM_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            // Arrows and characters come to the picker instead of moving the dialog's focus.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN: {
            // Keys do nothing with no date set or while disabled.
            if (st->none || !IsWindowEnabled(h)) return 0;
            std::vector<Span> spans = SpansOf(h, st);
            int n = static_cast<int>(spans.size());
            if (n == 0) return 0;
            if (wp == VK_LEFT || wp == VK_RIGHT) {
                int step = wp == VK_RIGHT ? 1 : -1;
                // Left and Right stop at the first and last field; with no field chosen yet, Right
                // chooses the first and Left the last.
                st->field =
                    st->field < 0 ? (step > 0 ? 0 : n - 1) : std::clamp(st->field + step, 0, n - 1);
                st->typed.clear();
                InvalidateRect(h, nullptr, false);
            } else if (wp == VK_UP || wp == VK_DOWN) {
                // Up and Down with no valid field act on the first.
                if (st->field < 0 || st->field >= n) st->field = 0;
                st->typed.clear();
                StepField(h, st, spans[static_cast<size_t>(st->field)].c, wp == VK_UP ? 1 : -1);
            }
            return 0;
        }
        case WM_CHAR: {
            WChar c = static_cast<WChar>(wp);
            // Only the digits 0 to 9 are typed; every other character is ignored.
            if (st->none || !IsWindowEnabled(h) || c < u'0' || c > u'9') return 0;
            std::vector<Span> spans = SpansOf(h, st);
            if (spans.empty()) return 0;
            if (st->field < 0 || st->field >= static_cast<int>(spans.size())) st->field = 0;
            TypeDigit(h, st, spans, c);
            return 0;
        }
        case WM_PAINT: {
            ControlPaint p(h, -1);
            if (p.dc()) PaintPicker(h, st, p.dc());
            return 0;
        }
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (!IsWindowEnabled(h)) return 0;
            SetFocus(h);
            // SetFocus sends focus messages that may change the picker, so its state is fetched
            // again.
            if (!(st = Control<PickerState>(h))) return 0;
            RECT box = CheckRect(h), drop = DropRect(h);
            if ((StyleOf(h) & DTS_SHOWNONE) && PtInRect(&box, pt)) {
                // Passing the current none flag as checked flips it: a clear box becomes checked
                // and a checked one clear.
                win::DateTimeUserCheck(h, st->none);
                return 0;
            }
            // The drop button opens the calendar only when the style has one and it is not open
            // already.
            if (!(StyleOf(h) & DTS_UPDOWN) && PtInRect(&drop, pt) && !st->dropped) {
                OpenCalendar(h, st);
                return 0;
            }
            // A tap on a field chooses it for the keys.
            int field = st->none ? -1 : FieldAt(h, st, pt);
            // A press on no field, or any press while no date is set, leaves the chosen field as
            // it was.
            if (field >= 0 && (st = Control<PickerState>(h))) {
                st->field = field;
                st->typed.clear();
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        }
        case WM_DESTROY:
            // An open calendar goes with its picker.
            if (st->calendar && IsWindow(st->calendar)) DestroyWindow(st->calendar);
            st->calendar = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

namespace win {

// Acts as if the user chose when from the drop-down without opening it: DTN_DROPDOWN, then the
// change and its DTN_DATETIMECHANGE, then DTN_CLOSEUP, in the order the calendar sends them.
void DateTimeUserPick(HWND picker, const SYSTEMTIME& when) {
    auto* st = Control<PickerState>(picker);
    if (!st || !IsWindowEnabled(picker)) return;
    SetFocus(picker);
    SendNotify(picker, DTN_DROPDOWN);
    // The parent's handling of DTN_DROPDOWN may change the picker, so the state is fetched again,
    // and again after the change notification.
    if (!(st = Control<PickerState>(picker))) return;
    st->dropped = true;
    // An invalid or out-of-range time still sends DTN_CLOSEUP and leaves the value as it was.
    if (Valid(when) && InRange(st, when)) {
        bool changed = st->none || Compare(st->time, when) != 0;
        st->time = when;
        st->time.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(when.wYear, when.wMonth, when.wDay));
        st->none = false;
        InvalidateRect(picker, nullptr, false);
        if (changed) NotifyChange(picker, st);
    }
    if (!(st = Control<PickerState>(picker))) return;
    st->dropped = false;
    SendNotify(picker, DTN_CLOSEUP);
}

// Acts as the user checking (checked true) or clearing the no-date box; it does nothing without
// DTS_SHOWNONE or when the box already shows that way, and otherwise notifies the parent.
void DateTimeUserCheck(HWND picker, bool checked) {
    auto* st = Control<PickerState>(picker);
    if (!st || !(StyleOf(picker) & DTS_SHOWNONE) || st->none == !checked) return;
    st->none = !checked;
    InvalidateRect(picker, nullptr, false);
    NotifyChange(picker, st);
}

}  // namespace win
