// Finding an option by switch name, and capturing the switch's argument from the command text.
#include "options/switch_parser.hpp"

#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "options/switch_forms.hpp"
#include "support/string_utils.hpp"

namespace {
constexpr const char* MSG_REQUIRES_ARGUMENT = "The option -%s requires an argument";
constexpr const char* MSG_NO_SUBOPTIONS = "Switch -%s does not have suboptions";
constexpr const char* MSG_INCOMPLETE_LIST = "Incomplete suboption list";
constexpr const char* MSG_LINKER_SWITCH_NO_OPTIONS = "Linker switch -%s has no options";

constexpr char NEGATION_UPPER = 'N';
constexpr char QUOTE = '"';
constexpr char LIST_OPEN = '(';
constexpr char LIST_CLOSE = ')';
constexpr char KEYWORD_END = '=';
constexpr char SWITCH_START = '-';

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool starts_with_negation(const std::string& word) {
    return !word.empty() && (word[0] == NEGATION_LETTER || word[0] == NEGATION_UPPER);
}

// The zbe and zfe options are also found by any word that begins with their names.
Option* find_by_prefix(std::string& word) {
    std::string lower = word;
    lower_case(lower);
    if (lower.starts_with(opts::zbe.name)) return &opts::zbe;
    if (lower.starts_with(opts::zfe.name)) {
        word = lower; // passed on to the front end in lower case
        return &opts::zfe;
    }
    return nullptr;
}

// The number of argument words the switch takes as written.
int expected_arguments(const Option& option, bool negated, const char* cursor) {
    int count = option.arg_count;
    if (count > 0 && option.negatable && negated) count = 0;
    if (option.word_list && option.has_suboptions && count == 0 && !negated)
        count = *cursor == LIST_OPEN ? 1 : 0;
    return count;
}

// Reads the argument text from the cursor: words, quoted stretches, and a parenthesised
// suboption list, whose parentheses are not taken. Ends the run on a malformed list.
class ArgumentCapture {
  public:
    ArgumentCapture(const Option& option, int wanted_words)
        : option_(option), wanted_(wanted_words) {}

    std::string run(const char*& cursor) {
        while (going_) {
            take_character(cursor);
            if (!in_word_) end_word(cursor);
        }
        if (keyword_pending_) fatal(MSG_INCOMPLETE_KEYWORD, text_);
        if (in_list_) fatal(MSG_INCOMPLETE_LIST);
        return text_;
    }

  private:
    void take_character(const char*& cursor) {
        const char c = *cursor;
        if (c == '\0' || c == '\n') {
            going_ = false;
            in_word_ = false;
        } else if (is_blank(c)) {
            if (quoted_)
                text_ += *cursor++;
            else
                in_word_ = false;
        } else if (c == QUOTE) {
            quoted_ = !quoted_;
            if (option_.is_linker_option()) text_ += c;
            ++cursor;
        } else if (c == LIST_OPEN) {
            open_list(cursor);
        } else if (c == LIST_CLOSE) {
            close_list(cursor);
        } else {
            if (c == KEYWORD_END && in_list_) {
                keyword_pending_ = false;
                in_word_ = false;
            }
            text_ += *cursor++;
        }
    }

    void open_list(const char*& cursor) {
        if (!option_.has_suboptions) fatal(MSG_NO_SUBOPTIONS, option_.name);
        in_list_ = true;
        keyword_pending_ = true;
        cursor = skip_space(cursor + 1);
    }

    void close_list(const char*& cursor) {
        if (!option_.has_suboptions) fatal(MSG_INVALID_SWITCH);
        if (keyword_pending_) fatal(MSG_INCOMPLETE_KEYWORD, text_);
        if (words_ == 0) fatal(MSG_KEYWORD_PAIRS_REQUIRED);
        in_list_ = false;
        keyword_pending_ = false;
        in_word_ = false;
        going_ = false;
        ++cursor;
    }

    // A word has ended: go on with the next one (white space taken as it is) or stop.
    void end_word(const char*& cursor) {
        ++words_;
        const bool more =
            words_ < wanted_ || (option_.word_list && (in_list_ || option_.arg_count != 0));
        if (!more) {
            going_ = false;
            return;
        }
        while (is_space(*cursor))
            text_ += *cursor++;
        if (option_.word_list && *cursor == SWITCH_START)
            going_ = false;
        else
            in_word_ = true;
    }

    const Option& option_;
    const int wanted_;
    std::string text_;
    bool quoted_ = false;
    bool in_list_ = false;
    bool keyword_pending_ = false;
    int words_ = 0;
    bool in_word_ = true;
    bool going_ = true;
};
} // namespace

// Names of any length are looked up whole; a name longer than every option matches nothing.
Option* find_option(const std::string& name) {
    std::string lower = name;
    lower_case(lower);
    for (Option* option = switch_list; option; option = option->next_switch) {
        if (option->locked) continue;
        if (option->matches(lower)) return option;
    }
    return nullptr;
}

Option* match_switch(std::string& word, const char*& cursor, std::optional<std::string>& argument,
                     bool& negated) {
    argument.reset();
    negated = false;
    const char* const start = cursor;

    Option* option = find_option(word);
    if (!option && starts_with_negation(word)) {
        option = find_option(word.substr(1));
        negated = option != nullptr;
    }
    if (!option) option = find_by_prefix(word);
    if (!option) {
        cursor = skip_space(start);
        return nullptr;
    }

    int wanted = expected_arguments(*option, negated, cursor);
    const bool missing = *cursor == '\0' || (*cursor == SWITCH_START && option != &opts::zbe);
    if (wanted > 0 && !negated && missing) {
        if (option->is_linker_option())
            note(MSG_LINKER_SWITCH_NO_OPTIONS, option->name);
        else
            fatal(MSG_REQUIRES_ARGUMENT, word);
        wanted = 0;
    }
    if (wanted > 0) argument = ArgumentCapture(*option, wanted).run(cursor);
    cursor = skip_space(cursor);
    return option;
}
