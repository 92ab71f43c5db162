// The front end's argument file, the back-end switch file, and how the front end is run.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::concat;
using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

// The code-generation block of the back-end switch file when debugging information is on. The
// first test expects it from a run given no options, and the -g rows of BackendSwitchesByLevel
// expect it whatever -o or -trace they add.
const Lines DEBUG_BACKEND_SWITCHES = {
    "-mP1OPT_force_call_args_in_mem",
    "-mP1OPT_emit_dbx_info",
    "-mP2OPT_define_var_names",
    "-mP2OPT_emit_arg_stab_type_info",
    "-mP2OPT_suppress_unreferenced_locals=FALSE",
    "-mP2OPT_suppress_unreferenced_externs=TRUE",
    "-mP3OPT_emit_line_numbers",
    "-mGLOB_opt_level=0",
    "-mGLOB_use_base_pointer",
    "-mGLOB_hyper_level=0",
    "-O0",
    "-mGLOB_debug_format=GLOB_DEBUG_FORMAT_STI",
};

} // namespace

// `kovra prog.f90`: the front end gets one argument file, the back end one switch file.
TEST(FrontEnd, OneSourceGetsTheArgumentFileAndBackEndSwitchFileOfThisEdition) {
    Scenario s;
    s.write_file("prog.f90", "end\n");
    // -keep leaves the temporary files in place so kept_lines can read the back-end file after the
    // run. It also makes Scenario::run skip its check for leftover temporary files.
    Result r = s.run({"prog.f90", "-keep"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Without -c the run goes on to link, so the front end is followed by the linker.
    ASSERT_EQ(r.tools(), (Lines{"kovra_1.exe", "386link.exe"}));

    const scenario::ToolCall& fe = r.calls[0];
    // $T1 is the first temporary name the Normaliser met. Calls are numbered in log order,
    // starting with their argv, so the front end's argument file gets $T1.
    EXPECT_THAT(fe.argv, ElementsAre("$BIN/kovra_1.exe", "$T1" + scenario::ARGFILE_END));
    EXPECT_THAT(fe.argfile_lines, ElementsAreArray(scenario::DEFAULT_FRONT_END_LINES));

    // $T2 is the first new temporary name in the front end's argument-file text, which is the
    // back-end switch file. Its expected content is three parts in order: the fixed target
    // switches, the debugging block, then the two closing switches.
    EXPECT_THAT(scenario::kept_lines(s, r, "$T2"),
                ElementsAreArray(concat(
                    concat(
                        Lines{
                            "-mGLOB_maintain_precision",
                            "-mP3OPT_check_stack",
                            "-mGLOB_nonstandard_lib",
                            "-mGLOB_source_language=GLOB_SOURCE_LANGUAGE_FORTRAN",
                            "-mP1OPT_prepend_string=_",
                            "-mP1OPT_print_version=FALSE",
                            "-mP3OPT_obj_target=P3OPT_OBJ_TARGET_MSOMF",
                            "-mGLOB_os_target=GLOB_OS_TARGET_DOSX",
                            "-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6",
                            "-mP1OPT_call_name_convention=P1OPT_CALL_NAME_SCO_UNIX",
                        },
                        DEBUG_BACKEND_SWITCHES),
                    Lines{"-mGLOB_intrinsic_prefix=zf", "-mGLOB_pack_sort_init_list=TRUE"})));
    // The linker stub leaves a program file, showing that the run went on past the front end.
    EXPECT_TRUE(s.exists("prog.exe"));
}

// The file records, one per source, and the source-form decision.
TEST(FrontEnd, FileRecords) {
    struct Case {
        Edition edition;
        Lines files;
        Lines args;
        Lines records; // the argument lines after "-compiler_to_driver"
        // The source-form switch expected as the last line between "-trap" and "-zfe_vesk".
        std::string fix;
    };
    // Each record is source*object* with a listing, export and import or .de$ field added when
    // asked for. Only the first record carries "-filenames". In the unlocked edition -fix appears
    // only when every source has a fixed-form suffix and -nfix is not given; for example, a.f with
    // b.FOR gives -fix, but a.for with b.f90 gives -nfix. The locked rows give -nfix even for
    // prog.for.
    const Case cases[] = {
        {Edition::locked, {"prog.f90"}, {}, {"-filenames prog.f90*prog.obj*"}, "-nfix"},
        {Edition::locked, {"prog.for"}, {}, {"-filenames prog.for*prog.obj*"}, "-nfix"},
        {Edition::unlocked, {"a.for"}, {}, {"-filenames a.for*a.obj*"}, "-fix"},
        {Edition::unlocked, {"a.F"}, {}, {"-filenames a.F*a.obj*"}, "-fix"},
        {Edition::unlocked,
         {"a.for", "b.f90"},
         {},
         {"-filenames a.for*a.obj*", "b.f90*b.obj*"},
         "-nfix"},
        {Edition::unlocked,
         {"a.f90", "b.for"},
         {},
         {"-filenames a.f90*a.obj*", "b.for*b.obj*"},
         "-nfix"},
        {Edition::unlocked,
         {"a.f", "b.FOR"},
         {},
         {"-filenames a.f*a.obj*", "b.FOR*b.obj*"},
         "-fix"},
        {Edition::unlocked, {"a.for"}, {"-nfix"}, {"-filenames a.for*a.obj*"}, "-nfix"},
        {Edition::unlocked, {"a.f90"}, {"-o", "x"}, {"-filenames a.f90*x.obj*"}, "-nfix"},
        {Edition::unlocked, {"a.f90"}, {"-o", "x.o"}, {"-filenames a.f90*x.o*"}, "-nfix"},
        {Edition::locked, {"src\\a.f90"}, {}, {"-filenames src\\a.f90*src\\a.obj*"}, "-nfix"},
        {Edition::locked,
         {"a.f90", "b.f90"},
         {"-lst"},
         {"-filenames a.f90*a.obj*a.lst*", "b.f90*b.obj*b.lst*"},
         "-nfix"},
        {Edition::locked, {"a.f90"}, {"-xref"}, {"-filenames a.f90*a.obj*a.lst*"}, "-nfix"},
        {Edition::locked,
         {"a.f90"},
         {"-lst", "(f=my.lst)"},
         {"-filenames a.f90*a.obj*my.lst*"},
         "-nfix"},
        {Edition::unlocked,
         {"d.f90"},
         {"-win", "-dll", "-ml", "msvc"},
         {"-dllname d*d", "-filenames d.f90*d.obj*d.xp$*d.de$"},
         "-nfix"},
        {Edition::unlocked,
         {"d.f90"},
         {"-win", "-dll", "-ml", "BC"},
         {"-dllname d*d", "-filenames d.f90*d.obj*d.xp$*d.de$"},
         "-nfix"},
        {Edition::unlocked,
         {"d.f90", "e.f90"},
         {"-win", "-dll", "-lst"},
         {"-dllname d*d", "-filenames d.f90*d.obj*d.lst*d.xp$*d.im$",
          "e.f90*e.obj*e.lst*e.xp$*e.im$"},
         "-nfix"},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(c.edition);
        Lines args = c.files;
        // The copy is taken by value so that only the file written on the host gets forward
        // slashes. The arguments keep "src\a.f90" as the driver must see it.
        for (std::string file : c.files) {
            std::replace(file.begin(), file.end(), '\\', '/');
            s.write_file(file, "end\n");
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        // -c stops after compiling, so exactly one front-end call is expected and its argument
        // file can be checked alone.
        args.push_back("-c");
        Result r = s.run(args);
        std::string context = ::testing::PrintToString(args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        ASSERT_EQ(r.tools(), Lines{"kovra_1.exe"}) << context;
        const Lines& lines = r.calls[0].argfile_lines;
        // The match string ends in a blank, so only the option line itself marks where the records
        // start.
        EXPECT_EQ(scenario::lines_after(lines, "-compiler_to_driver "), c.records) << context;
        EXPECT_EQ(scenario::lines_between(lines, "-trap", "-zfe_vesk").back(), c.fix) << context;
    });
}

// The files the front end is about to write are removed before it runs.
TEST(FrontEnd, StaleWorkingFilesAreRemovedFirst) {
    Scenario s(Edition::unlocked);
    // Written with the default content, since only its presence matters here.
    s.write_file("d.f90");
    for (const char* stale : {"d.obj", "d.lst", "d.xp$", "d.im$"})
        s.write_file(stale, "stale");
    // The stub's report stands in for a successful compile of d.f90, so the run ends with status 0
    // and no other tool is involved.
    s.tool("kovra_1.exe").reports("d.f90*d.obj*successful*-\n(\n").exits(0);
    Result r = s.run({"d.f90", "-win", "-dll", "-lst", "-c", "-verbose"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* stale : {"d.obj", "d.lst", "d.xp$", "d.im$"})
        EXPECT_FALSE(s.exists(stale)) << stale;
    // The verbose output deletes the export and import files first, then the object, then the
    // listing. This is not the order of the fields in the file record.
    EXPECT_THAT(r.out, HasSubstr("  pre-deleting working file d.xp$...\n"
                                 "  pre-deleting working file d.im$...\n"
                                 "  pre-deleting working file d.obj...\n"
                                 "  pre-deleting working file d.lst...\n"));
}

// The back end's switches by optimisation level, trace, debugging information and target.
TEST(FrontEnd, BackendSwitchesByLevel) {
    struct Case {
        Lines args;
        Lines code_generation; // between the call-name convention and the intrinsic prefix
    };
    // -o1 and -o2 both give opt_level=3, and only -o3 adds the IPOPT switches. -trace puts the
    // base-pointer switch before the level, except with -o0, whose block already has it. Any -g
    // row gives the debugging block whatever else is asked for.
    const Case cases[] = {
        {{}, {"-mGLOB_opt_level=3"}}, // this build's default level is 1
        {{"-o0"}, {"-mGLOB_opt_level=0", "-mGLOB_use_base_pointer", "-mGLOB_hyper_level=0"}},
        {{"-o1"}, {"-mGLOB_opt_level=3"}},
        {{"-o2"}, {"-mGLOB_opt_level=3"}},
        {{"-o3"}, {"-mGLOB_opt_level=3", "-mIPOPT_activate", "-mIPOPT_temp_dir=."}},
        {{"-trace", "-o1"}, {"-mGLOB_use_base_pointer", "-mGLOB_opt_level=3"}},
        {{"-trace", "-o3"},
         {"-mGLOB_use_base_pointer", "-mGLOB_opt_level=3", "-mIPOPT_activate",
          "-mIPOPT_temp_dir=."}},
        {{"-trace", "-o0"},
         {"-mGLOB_opt_level=0", "-mGLOB_use_base_pointer", "-mGLOB_hyper_level=0"}},
        {{"-g", "-o2"}, DEBUG_BACKEND_SWITCHES},
        {{"-g", "-o0", "-trace"}, DEBUG_BACKEND_SWITCHES},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(Edition::unlocked);
        s.write_file("a.f90");
        // -keep is needed so the back-end file still exists for kept_lines once the run is over.
        Lines args = {"a.f90", "-c", "-keep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.run(args);
        std::string context = ::testing::PrintToString(args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        Lines backend = scenario::kept_lines(s, r, "$T2");
        EXPECT_EQ(scenario::lines_between(
                      backend, "-mP1OPT_call_name_convention=", "-mGLOB_intrinsic_prefix=zf"),
                  c.code_generation)
            << context;
        // Every row also checks that the closing switch stays last, so a level or trace switch
        // never follows it.
        EXPECT_EQ(backend.back(), "-mGLOB_pack_sort_init_list=TRUE") << context;
    });
}

// The processor's machine model, the assembly target and the assembly output file.
TEST(FrontEnd, BackendSwitchesByProcessorAndTarget) {
    struct Case {
        Edition edition;
        Lines args;
        Lines between_os_target_and_call_names;
        Lines machine_models;
    };
    // -t3 writes no machine model, while -t4, -tp and -tpp each write one. -nwin switches the
    // assembly target to PHARLAP in either edition. -asm adds an output file named after the
    // source, with the source's directory in the backslash form given.
    const Case cases[] = {
        {Edition::unlocked, {"-t3"}, {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6"}, {}},
        {Edition::unlocked,
         {"-t4"},
         {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6"},
         {"-mGLOB_machine_model=GLOB_MACHINE_MODEL_P4"}},
        {Edition::unlocked,
         {"-tp"},
         {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6"},
         {"-mGLOB_machine_model=GLOB_MACHINE_MODEL_P5"}},
        {Edition::unlocked,
         {"-tpp", "-nwin"},
         {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_PHARLAP"},
         {"-mGLOB_machine_model=GLOB_MACHINE_MODEL_PA"}},
        {Edition::locked, {"-nwin"}, {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_PHARLAP"}, {}},
        {Edition::locked,
         {"-asm"},
         {"-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6", "-mGLOB_as_output_file=src\\a.asm"},
         {}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(c.edition);
        s.write_file("src/a.f90");
        // The source is named with a backslash, which lets the -asm row show that the output path
        // keeps it.
        Lines args = {"src\\a.f90", "-c", "-keep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.run(args);
        std::string context = ::testing::PrintToString(args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        Lines backend = scenario::kept_lines(s, r, "$T2");
        EXPECT_EQ(
            scenario::lines_between(backend, "-mGLOB_os_target=", "-mP1OPT_call_name_convention="),
            c.between_os_target_and_call_names)
            << context;
        Lines models;
        // Machine-model lines are gathered from the whole file, so an empty expectation shows that
        // none is written anywhere.
        for (const std::string& line : backend)
            if (line.rfind("-mGLOB_machine_model=", 0) == 0) models.push_back(line);
        EXPECT_EQ(models, c.machine_models) << context;
    });
}

// -debug runs the front end under the debugger and goes on as if it had compiled.
TEST(FrontEnd, DebugRunsTheFrontEndUnderTheDebugger) {
    Scenario s;
    s.write_file("prog.f90");
    // The debugger stub writes an object as if it had compiled. The test then shows that this
    // object is not left behind.
    s.tool("mdb.exe").writes("prog.obj", "object");
    Result r = s.run({"prog.f90", "-debug"});
    ASSERT_EQ(r.tools(), Lines{"mdb.exe"}) << r.out;
    // The debugger is started by its bare name, with the front end's path and argument file as its
    // own arguments. This is why Scenario::run does not apply the path check to mdb.exe.
    EXPECT_THAT(r.calls[0].argv,
                ElementsAre("mdb.exe", "$BIN/kovra_1.exe", "$T1" + scenario::ARGFILE_END));
    // The argument file still passes -debug on to the front end.
    EXPECT_THAT(r.calls[0].argfile_lines, ::testing::Contains("-debug"));
    EXPECT_THAT(r.out, HasSubstr("\nIn debug mode\n"));
    // The debugger here wrote no report, so the run ends as a front end that stopped early.
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(s.exists("prog.obj"));
    EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty());
}

TEST(FrontEnd, DebugWithoutADebuggerIsFatal) {
    Scenario s;
    s.write_file("prog.f90");
    // With the stub gone from bin, and bin the only PATH entry, the debugger cannot be found.
    s.remove_tool("mdb.exe");
    Result r = s.run({"prog.f90", "-debug"});
    EXPECT_EQ(r.status, 4);
    // The error message must be the last output, and the debug-mode notice must never be printed
    // before it.
    EXPECT_THAT(r.out, ::testing::EndsWith("ERROR --  Cannot find debugger program mdb.exe.\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("In debug mode")));
    EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty());
}

TEST(FrontEnd, SelfCheckRunsTheCheckingFrontEnd) {
    Scenario s;
    s.write_file("prog.f90");
    // -verbose makes the driver print each tool it invokes and its arguments, which the second
    // check relies on.
    Result r = s.run({"prog.f90", "-self_check", "-verbose"});
    EXPECT_EQ(r.status, 0) << r.out;
    // -self_check starts the checking front end in place of the normal one, and the link still
    // follows.
    EXPECT_EQ(r.tools(), (Lines{"kovra_1d.exe", "386link.exe"}));
    EXPECT_THAT(r.out, HasSubstr(" DEBUG VERS\n"));
    EXPECT_THAT(
        r.out,
        HasSubstr("INVOKING: kovra_1d.exe\nArguments:\n    -base=$BIN/\n    -stack 20000h\n"));
}

// A front end that fails, crashes or cannot be found fails the run without linking. One that
// wrote no closing line (or nothing at all) ends the run with status 1.
TEST(FrontEnd, FailingFrontEnd) {
    // The three ways a front end can let the run down: its report says it was unsuccessful, it is
    // killed by a signal, or its program is missing from bin.
    enum class Fault { Fails, Crashes, Missing };
    struct Case {
        Fault fault;
        int status;
        std::string output;
    };
    // A reported failure gives status 4; a crash or a missing program gives 1. Only the missing
    // program has a message checked; the empty strings match any output.
    const Case cases[] = {
        {Fault::Fails, 4, ""},
        {Fault::Crashes, 1, ""},
        {Fault::Missing, 1, "Error calling kovra_1.exe: Program not found\n"},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("prog.f90");
        // The old program's content must survive, which shows the failed run neither linked nor
        // replaced it.
        s.write_file("prog.exe", "old program");
        if (c.fault == Fault::Fails)
            s.tool("kovra_1.exe").reports("prog.f90*prog.obj*unsuccessful*-\n(\n").exits(2);
        if (c.fault == Fault::Crashes) s.tool("kovra_1.exe").dies_by_signal(9);
        if (c.fault == Fault::Missing) s.remove_tool("kovra_1.exe");
        Result r = s.run({"prog.f90"});
        // A failing row is identified by the enum's integer value, since Fault has no printer.
        std::string context = std::to_string(static_cast<int>(c.fault)) + "\n" + r.out;
        EXPECT_EQ(r.status, c.status) << context;
        EXPECT_THAT(r.out, HasSubstr(c.output)) << context;
        // A missing program leaves no stub call in the log, so no tools are recorded.
        EXPECT_EQ(r.tools(), c.fault == Fault::Missing ? Lines{} : Lines{"kovra_1.exe"}) << context;
        EXPECT_EQ(s.read_file("prog.exe"), "old program") << context;
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    }
}

// With # the tools are shown, not run, and the back-end file is shown too. No report is read; the
// requested objects count as compiled, so the link is shown as well.
TEST(FrontEnd, ShowOnlyShowsTheBackendFile) {
    Scenario s;
    s.write_file("prog.f90");
    // With -# no tool is started, so numbering follows the order of the output text alone. The
    // back-end file is printed first and becomes $T1, and the front end's argument file becomes
    // $T2, the reverse of a real run.
    Result r = s.run({"prog.f90", "-#"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.calls, ::testing::IsEmpty());
    EXPECT_THAT(r.out, HasSubstr("BACKEND FILE $T1 contains:\n    -mGLOB_maintain_precision\n"));
    EXPECT_THAT(r.out, HasSubstr("    -mGLOB_pack_sort_init_list=TRUE\n\n"));
    EXPECT_THAT(r.out, HasSubstr("INVOKING: $BIN/kovra_1.exe $T2" + scenario::ARGFILE_END +
                                 "\nARGFILE $T2 contains:\n    -base=$BIN/\n"));
    EXPECT_THAT(r.out, HasSubstr("    -filenames prog.f90*prog.obj*\n\n"));
    // The linker is shown taking its argument file with an "@" prefix, and the file's content
    // follows.
    EXPECT_THAT(r.out, HasSubstr("INVOKING: $BIN/386link.exe @$T4" + scenario::ARGFILE_END +
                                 "\nARGFILE $T4 contains:\n"));
    EXPECT_THAT(r.out, HasSubstr("    \"prog.obj\"\n"));
    EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty());
}
