// Linked by the linker into every program it builds (never into a DLL). It gives the main program
// the stack that -stack asks for, and says in words what gfortran's run-time library names only
// by its signal: a stack overflow, and which floating-point exception trapped.
//
// The linker wraps `main` (crt1.o's call lands in __wrap_main) and `_gfortran_set_options` (the
// main program's first call, which installs gfortran's backtrace handlers), and records the -stack
// size as the size of the program's PT_GNU_STACK header. Only the C library is used: this object
// is linked by gfortran, without the C++ library.
#include <elf.h>
#include <errno.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern "C" {
int __real_main(int argc, char** argv, char** envp);
int __wrap_main(int argc, char** argv, char** envp);
void __real__gfortran_set_options(int count, const int options[]);
void __wrap__gfortran_set_options(int count, const int options[]);
void _gfortran_backtrace(void) __attribute__((weak));
}

namespace {

constexpr size_t ALTERNATE_STACK_SIZE = 256 * 1024;
// Below the main program's own stack: a fault this close under its lowest address is an overflow.
constexpr uintptr_t GUARD_SIZE = 1024 * 1024;
// A fault this close below the stack pointer is the stack growing past its limit.
constexpr uintptr_t NEAR_STACK_POINTER = 64 * 1024;
// The innermost calls shown for an overflow: a whole backtrace of a runaway recursion would be
// millions of lines.
constexpr int OVERFLOW_BACKTRACE_LINES = 24;
constexpr int BACKTRACE_TIMEOUT_MS = 10000;

constexpr int REPORTED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE};

struct StackBounds {
    uintptr_t low = 0; // the lowest address the main program's stack may reach
    size_t size = 0;
};
StackBounds main_stack;
struct sigaction previous_actions[NSIG];

// --- Writing from a signal handler: only write(2), no buffers, no allocation. ---

void write_text(const char* text) {
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void write_number(unsigned long long value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_text(p);
}

// --- The reports. ---

const char* floating_point_exception(int code) {
    switch (code) {
    case FPE_FLTDIV:
        return "division by zero";
    case FPE_FLTINV:
        return "invalid operation";
    case FPE_FLTOVF:
        return "overflow";
    case FPE_FLTUND:
        return "underflow";
    case FPE_FLTRES:
        return "inexact result";
    case FPE_INTDIV:
        return "integer division by zero";
    case FPE_INTOVF:
        return "integer overflow";
    default:
        return nullptr; // sent by kill or raise: nothing to say
    }
}

bool is_handler(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// gfortran installs its handlers only when the main program was compiled with -fbacktrace.
bool backtrace_wanted() {
    return is_handler(previous_actions[SIGSEGV]) && _gfortran_backtrace != nullptr;
}

uintptr_t stack_pointer(void* context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

// A fault at the end of the stack: under its lowest address (or within the guard region there),
// or just below the stack pointer where the stack could not grow.
bool is_stack_overflow(const siginfo_t* info, void* context) {
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (main_stack.low != 0 && address + GUARD_SIZE >= main_stack.low &&
        address < main_stack.low + GUARD_SIZE)
        return true;
    uintptr_t sp = stack_pointer(context);
    return sp != 0 && address <= sp && address + NEAR_STACK_POINTER >= sp;
}

// gfortran's backtrace, cut after its first lines, printed by a copy of the process so that the
// copy can be stopped once enough is shown.
void write_innermost_calls() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    pid_t child = _Fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        _gfortran_backtrace();
        _exit(0);
    }
    close(pipe_ends[1]);
    if (child > 0) {
        char buffer[4096];
        int frames = 0;
        pollfd input{pipe_ends[0], POLLIN, 0};
        while (frames <= OVERFLOW_BACKTRACE_LINES && poll(&input, 1, BACKTRACE_TIMEOUT_MS) > 0) {
            ssize_t got = read(pipe_ends[0], buffer, sizeof buffer - 1);
            if (got <= 0) break;
            ssize_t shown = 0;
            while (shown < got && frames <= OVERFLOW_BACKTRACE_LINES)
                if (buffer[shown++] == '#') ++frames;
            if (frames > OVERFLOW_BACKTRACE_LINES) --shown; // stop before the next frame
            buffer[shown] = '\0';
            write_text(buffer);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        if (frames > OVERFLOW_BACKTRACE_LINES) write_text("...\n");
    }
    close(pipe_ends[0]);
}

void report_stack_overflow() {
    write_text("\nProgram received signal SIGSEGV: stack overflow - the main program used up its "
               "stack of ");
    write_number(main_stack.size);
    write_text(" bytes; -stack gives it a larger one.\n");
    if (!backtrace_wanted()) return;
    write_text("\nBacktrace for this error (innermost calls):\n");
    write_innermost_calls();
}

void restore_and_chain(int signal_number, siginfo_t* info, void* context) {
    struct sigaction previous = previous_actions[signal_number];
    sigaction(signal_number, &previous, nullptr);
    if (!is_handler(previous)) return; // the fault happens again, with the default action
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal_number, info, context);
    else
        previous.sa_handler(signal_number);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
    if (signal_number == SIGFPE) {
        if (const char* what = floating_point_exception(info->si_code)) {
            write_text("\nFloating-point exception: ");
            write_text(what);
            write_text(".\n");
        }
    } else if (info->si_code > 0 && is_stack_overflow(info, context)) {
        report_stack_overflow();
        previous_actions[signal_number].sa_handler = SIG_DFL; // no second, misleading report
        previous_actions[signal_number].sa_flags = 0;
    }
    restore_and_chain(signal_number, info, context);
}

// --- Installing the handlers. ---

void use_alternate_stack() {
    void* memory = mmap(nullptr, ALTERNATE_STACK_SIZE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t alternate{};
    alternate.ss_sp = memory;
    alternate.ss_size = ALTERNATE_STACK_SIZE;
    sigaltstack(&alternate, nullptr);
}

// Puts the reports in front of whatever handles the signals now (gfortran's backtrace handler, or
// the default action), which still runs after them.
void install_reports() {
    struct sigaction ours {};
    ours.sa_sigaction = on_fatal_signal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int signal_number : REPORTED_SIGNALS) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_fatal_signal) continue;
        previous_actions[signal_number] = current;
        sigaction(signal_number, &ours, nullptr);
    }
}

// --- The main program's stack. ---

size_t page_rounded(unsigned long long bytes) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return static_cast<size_t>((bytes + page - 1) / page * page);
}

// The bounds of the stack the calling thread runs on.
StackBounds current_stack() {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        bounds.low = reinterpret_cast<uintptr_t>(low);
        bounds.size = size;
    }
    pthread_attr_destroy(&attributes);
    return bounds;
}

// The stack size the linker recorded in the program's header (0 when none).
unsigned long long requested_stack() {
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    unsigned long count = getauxval(AT_PHNUM);
    for (unsigned long i = 0; headers != nullptr && i < count; ++i)
        if (headers[i].p_type == PT_GNU_STACK) return headers[i].p_memsz;
    return 0;
}

// The system's stack (its limit) is used when it is at least as large as the request.
bool system_stack_suffices(unsigned long long wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted;
}

struct MainCall {
    int argc;
    char** argv;
    char** envp;
    int status;
};

void* run_main_program(void* data) {
    MainCall* call = static_cast<MainCall*>(data);
    use_alternate_stack(); // each thread has its own
    call->status = __real_main(call->argc, call->argv, call->envp);
    return nullptr;
}

void warn_no_stack(size_t wanted, int error) {
    write_text("warning: the program runs on the system's stack: a stack of ");
    write_number(wanted);
    write_text(" bytes (-stack) could not be made: ");
    write_text(strerror(error));
    write_text("\n");
}

// Runs the main program on a thread whose stack of the requested size lies above a guard region
// that no other mapping can take.
bool run_on_own_stack(MainCall& call, size_t wanted) {
    size_t total = wanted + GUARD_SIZE;
    void* memory =
        mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        warn_no_stack(wanted, errno);
        return false;
    }
    char* stack = static_cast<char*>(memory) + GUARD_SIZE;
    if (mprotect(stack, wanted, PROT_READ | PROT_WRITE) != 0) {
        warn_no_stack(wanted, errno);
        munmap(memory, total);
        return false;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, wanted);
    pthread_t thread;
    main_stack = {reinterpret_cast<uintptr_t>(stack), wanted};
    int error = pthread_create(&thread, &attributes, run_main_program, &call);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        main_stack = {};
        warn_no_stack(wanted, error);
        munmap(memory, total);
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

} // namespace

int __wrap_main(int argc, char** argv, char** envp) {
    use_alternate_stack();
    install_reports();
    MainCall call{argc, argv, envp, 0};
    size_t wanted = page_rounded(requested_stack());
    if (!system_stack_suffices(wanted) && run_on_own_stack(call, wanted)) return call.status;
    main_stack = current_stack();
    return __real_main(argc, argv, envp);
}

// gfortran's handlers, installed here when the program was compiled with -fbacktrace, replace
// the reports: they go in front again.
void __wrap__gfortran_set_options(int count, const int options[]) {
    __real__gfortran_set_options(count, options);
    install_reports();
}
