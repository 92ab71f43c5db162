// Splitting the command text into words: switches, '?', @ response files and file words.
#include "core/file_words.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "options/switch_parser.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_INVALID_FILE_NAME = "Invalid file name";
constexpr const char* MSG_NO_ZBE_ARGUMENT = "No argument followed -zbe switch";
constexpr const char* MSG_UNKNOWN_SWITCH = "Sending unknown switch \"-%s\" to the linker";
constexpr const char* MSG_NESTED_TOO_DEEPLY = "Response files nested too deeply at %s";

// A response file that names itself would otherwise be read for ever.
constexpr int MAX_RESPONSE_FILE_DEPTH = 64;

// One more response file is being parsed for as long as this lives.
class NestingLevel {
  public:
    // The counter is raised here and lowered when the scope ends, whatever the path out of it, so
    // the depth returns to its old value after each nested parse.
    explicit NestingLevel(int& depth) : depth_(depth) { ++depth_; }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

  private:
    int& depth_;
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Parentheses end a word only when the caller asks; parse_switch asks, so in "-lst(f=a.lst)" the
// name stops before "(".
bool ends_word_like_blank(char c, bool parentheses_separate) {
    return c == ' ' || c == '\t' || (parentheses_separate && (c == '(' || c == ')'));
}

void strip_trailing_space(std::string& s) {
    while (!s.empty() && is_space(s.back()))
        s.pop_back();
}

// Applies a recognised switch to its option, by the option's kind. The pass-through switches go
// to the front end's and back end's lists, and -file names a source whatever its extension.
void apply_switch(RunState& run, Option& option, const std::string& word,
                  std::optional<std::string> argument, bool negated) {
    // Trailing blanks are removed from the argument, and text stays null when there is no
    // argument.
    if (argument) strip_trailing_space(*argument);
    const char* text = argument ? argument->c_str() : nullptr;
    switch (option.kind) {
    case KIND_FLAG:
        option.set_value_given(negated ? 0 : 1);
        break;
    case KIND_LINKER:
        option.set_linker_given(1);
        break;
    // A listing switch sets its on or off value as a flag does, then falls through to store its
    // text as well.
    case KIND_LISTING:
        option.set_value_given(negated ? 0 : 1);
        [[fallthrough]];
    case KIND_TEXT:
        if (option.negatable) option.enabled = negated ? 0 : 1;
        option.set_text_given(text);
        // The argument of -file is added as a source directly, without sort_file_word, so its
        // extension does not matter.
        if (&option == &opts::file && text) add_source(run, text);
        break;
    case KIND_CHOICE:
        if (option.on_select) option.on_select();
        break;
    case KIND_FE_PASS:
        // The word gets its '-' back; for example, the word "foo" is passed on as "-foo".
        run.fe_switches.add(concat_strings("-", word));
        option.given = 1;
        break;
    case KIND_BE_PASS: {
        // The argument is trimmed, and a missing or all-blank argument is fatal.
        std::string passed = argument ? trim_space(*argument) : std::string();
        if (passed.empty()) {
            fatal(MSG_NO_ZBE_ARGUMENT);
        }
        run.be_switches.add(std::move(passed));
        break;
    }
    case KIND_PROC_GROUP:
    case KIND_WINDOWS_GROUP:
    case KIND_OPT_GROUP:
        break; // group holders have no switch name
    }
}

// The words of the response file named after '@' take the place of the '@' word.
const char* parse_response_file_word(RunState& run, const char* text) {
    std::optional<std::string> name;
    const char* rest = next_word(text, name, true, false);
    if (!name) {
        fatal(MSG_INVALID_FILE_NAME);
    }
    // The depth is checked before reading, so an '@' met when 64 levels are already open is fatal
    // and names the file.
    if (run.response_file_depth >= MAX_RESPONSE_FILE_DEPTH) {
        fatal(MSG_NESTED_TOO_DEEPLY, *name);
    }
    StrBuf contents;
    if (read_response_file(run, *name, contents)) {
        // The depth is raised only while the nested text is parsed; when reading fails, nothing is
        // parsed and the words after the '@' word go on as usual.
        NestingLevel level(run.response_file_depth);
        parse_command_text(run, contents.text());
    }
    return rest;
}

const char* parse_file_word(RunState& run, const char* text) {
    std::optional<std::string> word;
    const char* rest = next_word(text, word, true, false);
    if (!word)
        fatal(MSG_INVALID_FILE_NAME);
    else
        sort_file_word(run, *word);
    return rest;
}

} // namespace

// Skips leading blanks, then takes characters up to a NUL, newline or CR. Outside quotes, a blank
// ends the word when blank_ends_word is set, and a '-' at the start or after a blank ends it
// always. For example, "foo bar -c" with blank_ends_word false gives "foo bar " and returns at
// "-c".
const char* next_word(const char* text, std::optional<std::string>& word, bool blank_ends_word,
                      bool parentheses_separate) {
    const char* p = skip_space(text);
    std::string taken;
    bool quoted = false;
    // This starts true, so text that begins with '-' gives no word at all.
    bool after_separator = true;
    for (;; ++p) {
        const char c = *p;
        if (c == '\0' || c == '\n' || c == '\r') break;
        if (ends_word_like_blank(c, parentheses_separate)) {
            if (blank_ends_word && !quoted) break;
            after_separator = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '-') {
            if (!quoted && after_separator) break;
        } else {
            after_separator = false;
        }
        taken.push_back(c);
    }
    // Only quotes that enclose the whole word are removed; "\"a b.f90\"" becomes a b.f90, while
    // quotes inside a word and a single '"' are kept.
    if (taken.size() > 1 && taken.front() == '"' && taken.back() == '"')
        taken = taken.substr(1, taken.size() - 2);
    // An empty word is reported by leaving the optional empty, which the callers treat as an
    // invalid name or switch.
    if (taken.empty())
        word.reset();
    else
        word = std::move(taken);
    return skip_space(p);
}

void parse_command_text(RunState& run, const char* text) {
    const char* p = text;
    for (;;) {
        p = skip_space(p);
        const char c = *p;
        if (c == '\0') return;
        if (c == '-') {
            p = parse_switch(run, p + 1);
        } else if (c == '?' && !is_ascii_letter(p[1]) && p[1] != '?') {
            opts::help.set_value_given(1);
            ++p;
        } else if (c == '@') {
            p = parse_response_file_word(run, p + 1);
        } else {
            p = parse_file_word(run, p);
        }
    }
}

const char* parse_switch(RunState& run, const char* text) {
    std::optional<std::string> name;
    const char* cursor = next_word(text, name, true, true);
    if (!name) {
        fatal(MSG_INVALID_SWITCH);
    }

    std::optional<std::string> argument;
    bool negated = false;
    // match_switch finds the option, its argument and whether the n form was used; a null result
    // means the name is unknown.
    if (Option* option = match_switch(*name, cursor, argument, negated)) {
        apply_switch(run, *option, *name, std::move(argument), negated);
        return cursor;
    }

    // Unknown: the switch runs on to the next switch or the line end, and goes to the linker.
    std::optional<std::string> whole;
    // The switch is read again from its start with blanks not ending the word, so "-foo0 bar -c"
    // passes "foo0 bar " on, with the trailing blank kept.
    const char* rest = next_word(text, whole, false, false);
    const std::string passed = whole.value_or(std::string());
    note(MSG_UNKNOWN_SWITCH, passed);
    // Unknown switches go to link_option_switches with their '-' restored, not to link_switches.
    run.link_option_switches.add(concat_strings("-", passed));
    return rest;
}
