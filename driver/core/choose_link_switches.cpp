// The fixed linker switches of the target kind, and the stack and memory defaults.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "options/option_table.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* SUBSYSTEM_DOS = "-subsystem dosstyle";
constexpr const char* SUBSYSTEM_CONSOLE = "-subsystem console";
constexpr const char* SUBSYSTEM_WINDOWS = "-subsystem windows";
constexpr const char* OFFSET_DOS = "-offset 8192";
constexpr const char* OFFSET_WINDOWS = "-offset 10000h";
constexpr const char* CVSYM = "-cvsym";
constexpr const char* CV4LINES = "-cv4lines";
constexpr const char* NOCVPACK = "-nocvpack";
constexpr const char* PUBLIST_BYVALUE = "-publist byvalue";
constexpr const char* EXEFORMAT_PORTEXE = "-exeformat portexe";
constexpr const char* EXEFORMAT_EXP = "-exeformat exp";
constexpr const char* MARKPHAR = "-markphar";
constexpr const char* PEBIAS = "-pebias 5000h";
constexpr const char* FRONT_END_DEBUG_SWITCH = "-g";
constexpr const char* START_DLL = "-start _DLLUserEntry";
constexpr const char* START_CONSOLE_STATIC = "-start CmainCRTStartup";
constexpr const char* START_CONSOLE = "-start mainCRTStartup";
constexpr const char* START_WINDOWS_STATIC = "-start CWinMainCRTStartup";
constexpr const char* START_WINDOWS = "-start WinMainCRTStartup";
constexpr const char* CLASS_ORDER[] = {
    "-order class CODE",  "-order class DATA", "-order class CONST", "-order class BSS",
    "-order class STACK", "-order class RSRC", "-empty class BSS",
};

// Copies the fixed text to the end of run.link_switches, so switches keep the order of the calls.
void link(RunState& run, const char* linker_switch) {
    run.link_switches.add_copy(linker_switch);
}

// The stack size for every target; the front end is told it too.
void set_stack_default(RunState& run) {
    // The default is set only when the user gave no -stack; either way the front end gets the
    // rendered switch if render_switch yields one.
    if (!opts::stack.given) run.derived.set_stack(DEFAULT_STACK);
    if (auto rendered = run.derived.render_switch(opts::stack))
        run.fe_switches.add(std::move(*rendered));
}

void add_trace_switches(RunState& run) {
    // The trace object's path is the home directory joined to its name, quoted so that blanks in
    // the path survive.
    run.link_switches.add(quoted(concat_strings(run.home_dir, TRACE_OBJECT)));
    link(run, CVSYM);
    link(run, NOCVPACK);
    link(run, PUBLIST_BYVALUE);
    link(run, EXEFORMAT_PORTEXE);
}

// Here g is the debug build and trace the -trace option; with g the DOS subsystem switch is the
// first one added.
void choose_dos_switches(RunState& run, bool g, bool trace) {
    if (g) link(run, SUBSYSTEM_DOS);
    link(run, OFFSET_DOS);
    // Defaults are stored in linker_defaults, keyed by their option; the maxdata default applies
    // only to builds without debugging.
    if (!opts::maxdata.given && !g) run.linker_defaults[&opts::maxdata] = DEFAULT_MAXDATA;
    if (!opts::minreal.given) run.linker_defaults[&opts::minreal] = DEFAULT_MINREAL;
    if (!opts::maxreal.given) run.linker_defaults[&opts::maxreal] = DEFAULT_MAXREAL;
    set_stack_default(run);
    if (trace) {
        add_trace_switches(run);
        // With debugging, the subsystem switch was already added at the start and -markphar comes
        // with the debug switches, so only a trace build without debugging adds them here.
        if (!g) {
            link(run, SUBSYSTEM_DOS);
            link(run, MARKPHAR);
        }
    }
    if (g) {
        run.fe_switches.add_copy(FRONT_END_DEBUG_SWITCH);
        for (const char* s : {CVSYM, CV4LINES, NOCVPACK, MARKPHAR, PEBIAS, EXEFORMAT_PORTEXE})
            link(run, s);
    }
    // Only a build with neither debugging nor trace gets the exp format; every other case added
    // the portexe format.
    if (!g && !trace) link(run, EXEFORMAT_EXP);
}

// -dll wins over -staticlink; with both set, the DLL entry point is used.
const char* start_symbol(bool console) {
    if (opts::dll.value) return START_DLL;
    if (opts::staticlink.value) return console ? START_CONSOLE_STATIC : START_WINDOWS_STATIC;
    return console ? START_CONSOLE : START_WINDOWS;
}

void choose_windows_switches(RunState& run, bool g, bool trace) {
    // Any window type other than console gets the windows subsystem and the windows start symbol.
    bool console = run.derived.window_type() == WINDOWS_CONSOLE;
    set_stack_default(run);
    if (trace) add_trace_switches(run);
    if (g) run.fe_switches.add_copy(FRONT_END_DEBUG_SWITCH);
    link(run, console ? SUBSYSTEM_CONSOLE : SUBSYSTEM_WINDOWS);
    link(run, start_symbol(console));
    if (g) {
        link(run, CVSYM);
        link(run, CV4LINES);
        link(run, NOCVPACK);
    }
    link(run, EXEFORMAT_PORTEXE);
    run.link_switches.add(concat_strings(SWITCH_STUB, WINDOWS_STUB));
    link(run, OFFSET_WINDOWS);
    // The class ordering switches are added only when linking is not static.
    if (!opts::staticlink.value)
        for (const char* s : CLASS_ORDER)
            link(run, s);
}

} // namespace

// The target kind alone chooses which of the two sets is added; trace is on for any nonzero value.
void choose_link_switches(RunState& run) {
    bool g = run.derived.debug();
    bool trace = opts::trace.value != 0;
    if (run.derived.windows_target())
        choose_windows_switches(run, g, trace);
    else
        choose_dos_switches(run, g, trace);
}
