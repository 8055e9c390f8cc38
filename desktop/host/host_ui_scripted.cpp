/*
 * Answers the host's prompts from a queue of parsed script lines instead of a person. ParseAnswers
 * turns the script text into ScriptedAnswer records. Each prompt method first writes a description
 * of its prompt to the log. Next then takes the front answer, which must have the prompt's kind
 * and caption, and the method checks that answer's actions against the prompt. Answers are used
 * strictly in order and none is skipped; an empty queue or any mismatch goes through Fail, so the
 * log ends with the prompt that stopped the run.
 */
#include "desktop/host/host_ui_scripted.h"

#include <cstdlib>

namespace host {
namespace {

// Gives the icon's word for the log; a value outside the enumerators falls through the switch to
// "none".
const char* IconName(PromptIcon i) {
    switch (i) {
        case PromptIcon::None:
            return "none";
        case PromptIcon::Information:
            return "information";
        case PromptIcon::Exclamation:
            return "exclamation";
        case PromptIcon::Stop:
            return "stop";
        case PromptIcon::Question:
            return "question";
    }
    return "none";
}

// Lists the box's buttons in display order as caption and answer pairs. MessageBox matches a
// script word against these captions exactly, case included, so a YesNo box accepts only Yes or
// No. An unknown value gives no buttons, which no answer can match.
std::vector<std::pair<std::string, PromptAnswer>> ButtonsOf(PromptButtons b) {
    switch (b) {
        case PromptButtons::Ok:
            return {{"OK", PromptAnswer::Ok}};
        case PromptButtons::OkCancel:
            return {{"OK", PromptAnswer::Ok}, {"Cancel", PromptAnswer::Cancel}};
        case PromptButtons::YesNo:
            return {{"Yes", PromptAnswer::Yes}, {"No", PromptAnswer::No}};
        case PromptButtons::YesNoCancel:
            return {{"Yes", PromptAnswer::Yes},
                    {"No", PromptAnswer::No},
                    {"Cancel", PromptAnswer::Cancel}};
        case PromptButtons::RetryCancel:
            return {{"Retry", PromptAnswer::Retry}, {"Cancel", PromptAnswer::Cancel}};
    }
    return {};
}

// Splits a line into words: blanks separate, "..." quotes (with \" and \\).
std::optional<std::vector<std::string>> Words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string w;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            // A quote may open inside a word, and the word goes on after the quote closes, so
            // type="name=text" yields the single word type=name=text. Outside quotes a backslash
            // is an ordinary character.
            if (line[i] == '"') {
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    // Inside quotes a backslash takes the next character whatever it is, so \n
                    // gives n. A backslash as the line's last character is kept as it is, and the
                    // quote then stays unclosed.
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        w += line[i + 1];
                        i += 2;
                    } else if (line[i] == '"') {
                        ++i;
                        closed = true;
                        break;
                    } else {
                        w += line[i++];
                    }
                }
                // An unclosed quote makes the whole line unreadable, and ParseAnswers reports it
                // with its line number.
                if (!closed) return std::nullopt;
            } else {
                w += line[i++];
            }
        }
        // Quotes with nothing between them still push a word: the empty one.
        out.push_back(w);
    }
    return out;
}

}  // namespace

std::optional<std::deque<ScriptedAnswer>> ParseAnswers(const std::string& text, int* errorLine) {
    std::deque<ScriptedAnswer> out;
    size_t start = 0;
    int lineNo = 0;
    // The test is <= so that text ending without a newline still yields its last line; the breaks
    // below stop once the line reaching the end has been handled. Text ending in a newline ends
    // with an empty line, which is skipped. Empty text gives an empty queue.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        ++lineNo;
        start = end + 1;
        auto words = Words(line);
        if (!words) {
            if (errorLine) *errorLine = lineNo;
            return std::nullopt;
        }
        // Only a first word beginning with # makes a comment; a # later on the line becomes an
        // action word. An empty first word, from "", reads the string's terminating null here, so
        // it is no comment, and it is then refused as no kind.
        if (words->empty() || (*words)[0][0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        const std::string& kind = (*words)[0];
        // Every answer needs a kind and a caption. Actions are optional here and are checked only
        // when a prompt takes the answer.
        if ((kind != "message" && kind != "folder" && kind != "file" && kind != "dialog") ||
            words->size() < 2) {
            if (errorLine) *errorLine = lineNo;
            return std::nullopt;
        }
        ScriptedAnswer a{kind, (*words)[1], {}, lineNo};
        for (size_t i = 2; i < words->size(); ++i) {
            const std::string& w = (*words)[i];
            // Splits at the first =, so path=a=b gives path and a=b. A word with no = and a word
            // ending in = both get an empty argument.
            const size_t eq = w.find('=');
            if (eq == std::string::npos)
                a.actions.emplace_back(w, "");
            else
                a.actions.emplace_back(w.substr(0, eq), w.substr(eq + 1));
        }
        out.push_back(std::move(a));
        if (end == text.size()) break;
    }
    return out;
}

ScriptedHostUi::ScriptedHostUi(std::deque<ScriptedAnswer> answers, Unanswered unanswered)
    : m_answers(std::move(answers)), m_unanswered(std::move(unanswered)) {}

void ScriptedHostUi::Note(const std::string& line) {
    m_log += "[note] " + line + "\n";
}

void ScriptedHostUi::Fail(const std::string& prompt, const std::string& why) {
    m_log += "[unanswered] " + why + "\n";
    m_unanswered(prompt);
    // Fail is declared noreturn, so a handler that does return still ends the process here.
    std::abort();  // the handler must not return
}

ScriptedAnswer ScriptedHostUi::Next(const std::string& kind, const std::string& caption,
                                    const std::string& prompt) {
    if (m_answers.empty()) Fail(prompt, "no answer is left for this prompt");
    // Only the front answer is looked at, and kind and caption must match exactly; an answer that
    // fits a later prompt does not match this one.
    ScriptedAnswer a = m_answers.front();
    if (a.kind != kind || a.caption != caption)
        Fail(prompt, "the answer of line " + std::to_string(a.line) + " (" + a.kind + " \"" +
                         a.caption + "\") does not fit this prompt");
    m_answers.pop_front();
    return a;
}

PromptAnswer ScriptedHostUi::MessageBox(const std::string& caption, const std::string& text,
                                        PromptIcon icon, PromptButtons buttons) {
    const auto list = ButtonsOf(buttons);
    std::string names;
    for (const auto& b : list) names += (names.empty() ? "" : ",") + b.first;
    const std::string prompt = "[message] " + caption + "\nicon: " + IconName(icon) +
                               "\nbuttons: " + names + "\ntext: " + text + "\n";
    // Logged before Next, so a failing prompt is already in the log when the unanswered handler
    // runs.
    m_log += prompt;
    ScriptedAnswer a = Next("message", caption, prompt);
    // The answer must be exactly one bare word naming a button caption. For example, message
    // "Save?" Yes on a YesNoCancel box returns PromptAnswer::Yes, while Yes=1 or two words fail.
    if (a.actions.size() == 1 && a.actions[0].second.empty()) {
        for (const auto& b : list) {
            if (b.first == a.actions[0].first) {
                m_log += "answer: " + b.first + "\n";
                return b.second;
            }
        }
    }
    Fail(prompt, "the answer of line " + std::to_string(a.line) + " names no button of this box");
}

std::string ScriptedHostUi::PathAnswer(const std::string& kind, const std::string& caption,
                                       const std::string& prompt) {
    m_log += prompt;
    ScriptedAnswer a = Next(kind, caption, prompt);
    // cancel is returned as an empty path. A path= with nothing after it fits neither case and
    // fails.
    if (a.actions.size() == 1 && a.actions[0].first == "cancel" && a.actions[0].second.empty()) {
        m_log += "answer: cancel\n";
        return "";
    }
    if (a.actions.size() == 1 && a.actions[0].first == "path" && !a.actions[0].second.empty()) {
        m_log += "answer: " + a.actions[0].second + "\n";
        return a.actions[0].second;
    }
    Fail(prompt,
         "the answer of line " + std::to_string(a.line) + " is neither path=... nor cancel");
}

std::string ScriptedHostUi::BrowseForFolder(const std::string& prompt) {
    // The folder prompt text also serves as the caption, so the script line's quoted caption must
    // equal the whole prompt.
    return PathAnswer("folder", prompt, "[folder] " + prompt + "\n");
}

std::string ScriptedHostUi::FileDialog(bool save, const std::string& title,
                                       const std::string& filter, unsigned flags,
                                       const std::string& defaultExtension) {
    // Only the title is matched; the mode, filter, flags and default extension go to the log
    // alone.
    return PathAnswer("file", title,
                      std::string("[file] ") + title + "\nmode: " + (save ? "save" : "open") +
                          "\nfilter: " + filter + "\nflags: " + std::to_string(flags) +
                          "\nextension: " + defaultExtension + "\n");
}

void ScriptedHostUi::Beep() {
    // Beeps are counted and logged but take no answer from the queue.
    ++m_beeps;
    m_log += "[beep]\n";
}

void ScriptedHostUi::RunDialog(IHostDialog& dialog) {
    const std::string text = "[dialog] " + dialog.Caption() + "\n" + dialog.Describe();
    m_log += text;
    // Describe's text may lack a final newline; the newline is added to the log only, keeping
    // later entries on their own lines.
    if (!text.empty() && text.back() != '\n') m_log += "\n";
    ScriptedAnswer a = Next("dialog", dialog.Caption(), text);
    // Activate comes before any scripted action. Each action is checked against Finished first, so
    // an action after the dialog has ended fails. With no actions, the dialog must already be
    // finished once activated.
    dialog.Activate();
    for (const auto& [word, argument] : a.actions) {
        if (dialog.Finished())
            Fail(text, "the dialog ended before the action " + word + " of line " +
                           std::to_string(a.line));
        if (!dialog.Act(word, argument))
            Fail(text, "the action " + word + (argument.empty() ? "" : "=" + argument) +
                           " of line " + std::to_string(a.line) + " does not fit this dialog");
        m_log += "action: " + word + (argument.empty() ? "" : "=" + argument) + "\n";
    }
    // After the last action the dialog has to be finished; one left open fails instead of waiting.
    if (!dialog.Finished())
        Fail(text, "the answer of line " + std::to_string(a.line) + " does not end the dialog");
}

}  // namespace host
