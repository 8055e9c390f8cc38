/*
 * Turns the viewer's script text into a list of steps, one per line. Each line is split into
 * whitespace-separated words; the first word selects the step kind, and the remaining words are
 * checked and stored in a Step tagged with its 1-based line number. Parsing stops at the first bad
 * line, and the fail helper puts that line's number in front of the message.
 */
#include "viewer_script.h"

#include <charconv>
#include <sstream>

namespace viewer {

namespace {

// Accepts only a word that is wholly a decimal integer within lo to hi. Inputs such as "12px",
// "+5" or an out-of-range value fail and leave *out untouched.
bool ToInt(const std::string& s, int* out, int lo, int hi) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

}  // namespace

std::optional<std::vector<Step>> ParseScript(const std::string& text, std::string* error) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // The error pointer may be null; the result is still nullopt.
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(n) + ": " + what;
        return std::nullopt;
    };
    // Coordinate bound, keeping every point within a signed 16-bit range.
    constexpr int kMax = 32767;
    while (std::getline(in, line)) {
        ++n;
        // Strips a trailing CR so scripts with Windows line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = Words(line);
        // Blank lines and lines whose first word starts with "#" are skipped, but they still count
        // toward line numbers.
        if (w.empty() || w[0][0] == '#') continue;
        Step s;
        s.line = n;
        const std::string& op = w[0];
        if (op == "type") {
            s.kind = Step::Type;
            // The text is taken from the raw line, not from the words, so inner spaces survive.
            // Only one space after "type" is dropped: "type  hi" types " hi".
            size_t at = line.find("type") + 4;
            if (at < line.size() && line[at] == ' ') ++at;
            s.text = line.substr(at);
            if (s.text.empty()) return fail("type needs text");
        } else if (op == "key") {
            s.kind = Step::Key;
            if (w.size() != 2) return fail("key needs one key name");
            s.text = w[1];
        } else if (op == "wait") {
            s.kind = Step::Wait;
            if (w.size() != 2 || !ToInt(w[1], &s.ms, 0, 600000))
                return fail("wait needs milliseconds (0 to 600000)");
        } else if (op == "drag") {
            s.kind = Step::Drag;
            if (w.size() != 5 || !ToInt(w[1], &s.x, -kMax, kMax) ||
                !ToInt(w[2], &s.y, -kMax, kMax) || !ToInt(w[3], &s.x2, -kMax, kMax) ||
                !ToInt(w[4], &s.y2, -kMax, kMax))
                return fail("drag needs X1 Y1 X2 Y2");
        } else if (op == "tap" || op == "rtap" || op == "down" || op == "move" || op == "up") {
            s.kind = op == "tap"    ? Step::Tap
                     : op == "rtap" ? Step::RightTap
                     : op == "down" ? Step::Down
                     : op == "move" ? Step::Move
                                    : Step::Up;
            // The "#ID" form: "tap #5" targets control 5, and "#0" fails the range check. A lone
            // "#" is too short for this branch and falls through to the X Y check.
            if (w.size() == 2 && w[1].size() > 1 && w[1][0] == '#') {
                if (!ToInt(w[1].substr(1), &s.control, 1, 65535))
                    return fail(op + ": #ID needs a control id from 1 to 65535");
            } else if (w.size() != 3 || !ToInt(w[1], &s.x, -kMax, kMax) ||
                       !ToInt(w[2], &s.y, -kMax, kMax)) {
                return fail(op + " needs X Y or #ID");
            }
        } else {
            return fail("unknown step '" + op + "'");
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

}  // namespace viewer
