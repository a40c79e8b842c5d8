/* inject_faults: a library preloaded into quilmet (LD_PRELOAD) that makes
 * one chosen file call fail, so that a test can see what the program does
 * with every failure the operating system can give it.
 *
 * The calls are counted per function family (open, read (pread too), write, close,
 * lseek, fsync, rename, fstat, lstat, stat, linkat, access, fchmod, fchown,
 * sync_file_range, statvfs, readlink, and lock: the fcntl calls that set a
 * record lock), from the moment main()
 * is entered: what the dynamic loader and the C++ run time do at start-up is
 * not counted, so call numbers stay the same from run to run. Calls on
 * standard input, output and error are the terminal's, not files', and are
 * neither counted nor failed.
 *
 * Environment:
 *   QUILMET_FAULT=FAMILY:WHICH:EFFECT   one call of FAMILY gets EFFECT. WHICH
 *       is a call number (from 1), or a file name and a number, NAME#K:
 *       the K-th call on a file of that name (its last path component),
 *       NAME alone for the first. EFFECT is an errno name
 *       (EIO, ENOSPC, EINTR, ...) or number, which the call
 *       returns without being made (close is made, then fails, as Linux
 *       always releases the descriptor); "short", a read or write of half
 *       the bytes asked for; "zero", a write that stores nothing and
 *       returns 0; "hold=MS", a write or read held up MS milliseconds, as by a
 *       stalled disk, then made: in a thread that takes signals a signal
 *       ends the hold and the write fails with EINTR, in one that blocks
 *       them (the table's writer) it is held the whole time. An fsync
 *       is held the whole time anywhere, as no signal interrupts one.
 *   QUILMET_FAULT_THREAD_MEMORY=1   the allocation of a helper thread
 *       fails: the first operator new while SIGTERM is blocked by
 *       pthread_sigmask (as the program blocks every signal to start one)
 *       throws std::bad_alloc.
 *   QUILMET_FAULT_NO_TMPFILE=1   every open with O_TMPFILE fails with
 *       EOPNOTSUPP, as on a file system without unnamed files.
 *   QUILMET_FAULT_HELD_MARK=PATH   PATH is created as a held call begins
 *       to wait, so that a test can signal the program once it is held,
 *       however slowly it got there (a loaded machine, a sanitizer).
 *   QUILMET_FAULT_REPORT=PATH   at exit PATH gets one line per family,
 *       "calls FAMILY COUNT", one per family and file name, "file FAMILY
 *       NAME COUNT", and, when the fault was made, "injected FAMILY N
 *       EFFECT PATH-OF-THE-FILE", and "late writes COUNT", the writes made to
 *       a file after an fsync of it, "closes held COUNT", the closes of a
 *       descriptor while a held write or fsync on it still waits (a file
 *       opened later could get its number and the write), and "failed thread allocation" when
 *       QUILMET_FAULT_THREAD_MEMORY was made.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum Family {
    kOpen,
    kRead,
    kWrite,
    kClose,
    kLseek,
    kFsync,
    kRename,
    kFstat,
    kLstat,
    kStat,
    kLinkat,
    kAccess,
    kFchmod,
    kFchown,
    kSyncFileRange,
    kStatvfs,
    kReadlink,
    kLock,
    kFamilies
};

static const char* const kFamilyNames[kFamilies] = {
    "open",   "read",   "write",           "close",   "lseek",    "fsync",
    "rename", "fstat",  "lstat",           "stat",    "linkat",   "access",
    "fchmod", "fchown", "sync_file_range", "statvfs", "readlink", "lock"};

enum Effect { kNone, kErrno, kShort, kZero, kHold };

static struct {
    int counting; /* main() has been entered */
    long calls[kFamilies];
    int family; /* the fault's, or -1 */
    long call;  /* its number, or 0 for the fileCall-th call on `file` */
    char file[256];
    long fileCall;
    enum Effect effect;
    int error;
    long holdMs;
    char effectName[32];
    int noTmpfile;
    int threadMemory;     /* QUILMET_FAULT_THREAD_MEMORY */
    int signalsBlocked;   /* SIGTERM is blocked by the last pthread_sigmask */
    int threadMemoryMade; /* the allocation was failed */
    char fsynced[1024];   /* by descriptor: an fsync was made, no close since */
    long lateWrites;
    /* By descriptor: a held write or fsync is in progress on it. Set and
     * cleared by the holding thread, read by the one that closes. */
    volatile char holding[1024];
    long closesHeld;
    const char* report;
    const char* heldMark;
    int injected;
    char injectedPath[4096];
    /* Calls by family and file name, for the report. */
    struct {
        int family;
        char name[256];
        long calls;
    } files[128];
    int fileCount;
} state = {.family = -1};

/* The functions of the C library that the wrappers hand on to. */
static struct {
    int (*startMain)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void),
                     void (*)(void), void*);
    int (*open)(const char*, int, ...);
    int (*open64)(const char*, int, ...);
    int (*openat)(int, const char*, int, ...);
    int (*openat64)(int, const char*, int, ...);
    int (*mkostemp)(char*, int);
    int (*mkostemp64)(char*, int);
    ssize_t (*read)(int, void*, size_t);
    int (*fcntl)(int, int, ...);
    int (*fcntl64)(int, int, ...);
    ssize_t (*pread)(int, void*, size_t, off_t);
    ssize_t (*pread64)(int, void*, size_t, off64_t);
    ssize_t (*write)(int, const void*, size_t);
    int (*close)(int);
    off_t (*lseek)(int, off_t, int);
    off64_t (*lseek64)(int, off64_t, int);
    int (*fsync)(int);
    int (*fdatasync)(int);
    int (*rename)(const char*, const char*);
    int (*renameat)(int, const char*, int, const char*);
    int (*renameat2)(int, const char*, int, const char*, unsigned);
    int (*fstat)(int, struct stat*);
    int (*fstat64)(int, struct stat64*);
    int (*fstatat)(int, const char*, struct stat*, int);
    int (*fstatat64)(int, const char*, struct stat64*, int);
    int (*fxstat)(int, int, struct stat*);
    int (*fxstat64)(int, int, struct stat64*);
    int (*lxstat)(int, const char*, struct stat*);
    int (*lxstat64)(int, const char*, struct stat64*);
    int (*xstat)(int, const char*, struct stat*);
    int (*xstat64)(int, const char*, struct stat64*);
    int (*statx)(int, const char*, int, unsigned, struct statx*);
    int (*lstat)(const char*, struct stat*);
    int (*lstat64)(const char*, struct stat64*);
    int (*stat)(const char*, struct stat*);
    int (*stat64)(const char*, struct stat64*);
    int (*linkat)(int, const char*, int, const char*, int);
    int (*access)(const char*, int);
    int (*faccessat)(int, const char*, int, int);
    int (*fchmod)(int, mode_t);
    int (*fchown)(int, uid_t, gid_t);
    int (*syncFileRange)(int, off64_t, off64_t, unsigned);
    int (*statvfs)(const char*, struct statvfs*);
    int (*statvfs64)(const char*, struct statvfs64*);
    ssize_t (*readlink)(const char*, char*, size_t);
    ssize_t (*readlinkat)(int, const char*, char*, size_t);
    int (*pthreadSigmask)(int, const sigset_t*, sigset_t*);
    void* (*newOperator)(size_t);
    void (*throwBadAlloc)(void);
} real;

// ISO C has no conversion from dlsym's object pointer to a function
// pointer; POSIX guarantees the bytes are the same.
#define RESOLVE(member, symbol)                             \
    do {                                                    \
        void* const address = dlsym(RTLD_NEXT, symbol);     \
        memcpy(&real.member, &address, sizeof real.member); \
    } while (0)

static const struct {
    const char* name;
    int value;
} kErrors[] = {
    {"EPERM", EPERM},         {"ENOENT", ENOENT},
    {"EINTR", EINTR},         {"EIO", EIO},
    {"EBADF", EBADF},         {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},       {"EACCES", EACCES},
    {"EBUSY", EBUSY},         {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},         {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},       {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},       {"EMFILE", EMFILE},
    {"EFBIG", EFBIG},         {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},       {"EROFS", EROFS},
    {"EMLINK", EMLINK},       {"ELOOP", ELOOP},
    {"EDQUOT", EDQUOT},       {"ENAMETOOLONG", ENAMETOOLONG},
    {"ESTALE", ESTALE},       {"ETXTBSY", ETXTBSY},
    {"EOVERFLOW", EOVERFLOW}, {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENOSYS", ENOSYS},       {"ENOLCK", ENOLCK},
};

static void ParseFault(const char* text) {
    char family[16];
    char which[256];
    char effect[32];
    if (sscanf(text, "%15[a-z0-9_]:%255[^:]:%31s", family, which, effect) != 3) return;
    char* end = NULL;
    long call = strtol(which, &end, 10);
    if (*end != '\0') {
        call = 0;
        state.fileCall = 1;
        char* mark = strrchr(which, '#');
        if (mark != NULL) {
            *mark = '\0';
            state.fileCall = atol(mark + 1);
            if (state.fileCall < 1) return;
        }
        snprintf(state.file, sizeof state.file, "%s", which);
    } else if (call < 1) {
        return;
    }
    int found = -1;
    for (int f = 0; f < kFamilies; ++f) {
        if (strcmp(family, kFamilyNames[f]) == 0) found = f;
    }
    if (found < 0) return;
    if (strncmp(effect, "hold=", 5) == 0) {
        state.effect = kHold;
        state.holdMs = atol(effect + 5);
        if (state.holdMs <= 0) return;
    } else if (strcmp(effect, "short") == 0) {
        state.effect = kShort;
    } else if (strcmp(effect, "zero") == 0) {
        state.effect = kZero;
    } else {
        state.effect = kErrno;
        state.error = atoi(effect);
        for (size_t e = 0; e < sizeof kErrors / sizeof kErrors[0]; ++e) {
            if (strcmp(effect, kErrors[e].name) == 0) state.error = kErrors[e].value;
        }
        if (state.error <= 0) return;
    }
    state.family = found;
    state.call = call;
    snprintf(state.effectName, sizeof state.effectName, "%s", effect);
}

__attribute__((constructor)) static void Setup(void) {
    RESOLVE(startMain, "__libc_start_main");
    RESOLVE(open, "open");
    RESOLVE(open64, "open64");
    RESOLVE(openat, "openat");
    RESOLVE(openat64, "openat64");
    RESOLVE(mkostemp, "mkostemp");
    RESOLVE(mkostemp64, "mkostemp64");
    RESOLVE(read, "read");
    RESOLVE(fcntl, "fcntl");
    RESOLVE(fcntl64, "fcntl64");
    RESOLVE(pread, "pread");
    RESOLVE(pread64, "pread64");
    RESOLVE(write, "write");
    RESOLVE(close, "close");
    RESOLVE(lseek, "lseek");
    RESOLVE(lseek64, "lseek64");
    RESOLVE(fsync, "fsync");
    RESOLVE(fdatasync, "fdatasync");
    RESOLVE(rename, "rename");
    RESOLVE(renameat, "renameat");
    RESOLVE(renameat2, "renameat2");
    RESOLVE(fstat, "fstat");
    RESOLVE(fstat64, "fstat64");
    RESOLVE(fstatat, "fstatat");
    RESOLVE(fstatat64, "fstatat64");
    RESOLVE(fxstat, "__fxstat");
    RESOLVE(fxstat64, "__fxstat64");
    RESOLVE(lxstat, "__lxstat");
    RESOLVE(lxstat64, "__lxstat64");
    RESOLVE(xstat, "__xstat");
    RESOLVE(xstat64, "__xstat64");
    RESOLVE(statx, "statx");
    RESOLVE(lstat, "lstat");
    RESOLVE(lstat64, "lstat64");
    RESOLVE(stat, "stat");
    RESOLVE(stat64, "stat64");
    RESOLVE(linkat, "linkat");
    RESOLVE(access, "access");
    RESOLVE(faccessat, "faccessat");
    RESOLVE(fchmod, "fchmod");
    RESOLVE(fchown, "fchown");
    RESOLVE(syncFileRange, "sync_file_range");
    RESOLVE(statvfs, "statvfs");
    RESOLVE(statvfs64, "statvfs64");
    RESOLVE(readlink, "readlink");
    RESOLVE(readlinkat, "readlinkat");
    RESOLVE(pthreadSigmask, "pthread_sigmask");
    RESOLVE(newOperator, "_Znwm");
    RESOLVE(throwBadAlloc, "_ZSt17__throw_bad_allocv");

    const char* fault = getenv("QUILMET_FAULT");
    if (fault != NULL) ParseFault(fault);
    const char* noTmpfile = getenv("QUILMET_FAULT_NO_TMPFILE");
    state.noTmpfile = noTmpfile != NULL && strcmp(noTmpfile, "1") == 0;
    const char* threadMemory = getenv("QUILMET_FAULT_THREAD_MEMORY");
    state.threadMemory = threadMemory != NULL && strcmp(threadMemory, "1") == 0;
    state.report = getenv("QUILMET_FAULT_REPORT");
    state.heldMark = getenv("QUILMET_FAULT_HELD_MARK");
}

__attribute__((destructor)) static void Report(void) {
    state.counting = 0;
    if (state.report == NULL || real.open == NULL) return;
    int handle = real.open(state.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (handle < 0) return;
    char line[4200];
    for (int f = 0; f < kFamilies; ++f) {
        int length = snprintf(line, sizeof line, "calls %s %ld\n", kFamilyNames[f], state.calls[f]);
        real.write(handle, line, (size_t)length);
    }
    for (int f = 0; f < state.fileCount; ++f) {
        int length =
            snprintf(line, sizeof line, "file %s %s %ld\n", kFamilyNames[state.files[f].family],
                     state.files[f].name, state.files[f].calls);
        real.write(handle, line, (size_t)length);
    }
    {
        int length = snprintf(line, sizeof line, "late writes %ld\n", state.lateWrites);
        real.write(handle, line, (size_t)length);
        length = snprintf(line, sizeof line, "closes held %ld\n", state.closesHeld);
        real.write(handle, line, (size_t)length);
    }
    if (state.threadMemoryMade) {
        static const char kFailed[] = "failed thread allocation\n";
        real.write(handle, kFailed, sizeof kFailed - 1);
    }
    if (state.injected) {
        int length =
            snprintf(line, sizeof line, "injected %s %ld %s %s\n", kFamilyNames[state.family],
                     state.call, state.effectName, state.injectedPath);
        real.write(handle, line, (size_t)length);
    }
    real.close(handle);
}

/* main() wrapped, so that counting starts when the program's own code does. */
static int (*programMain)(int, char**, char**);

static int CountingMain(int argc, char** argv, char** envp) {
    state.counting = 1;
    return programMain(argc, argv, envp);
}

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtldFini)(void), void* stackEnd) {
    if (real.startMain == NULL) Setup();
    programMain = main;
    return real.startMain(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

/* The file of a call: the path of an open descriptor as /proc shows it,
 * or the path given. */
static void FileOfCall(int descriptor, const char* path, char* into, size_t size) {
    if (descriptor >= 0) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        ssize_t length = real.readlink(link, into, size - 1);
        into[length > 0 ? length : 0] = '\0';
    } else {
        snprintf(into, size, "%s", path != NULL ? path : "");
    }
}

static const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

/* Adds one to the calls of `family` on the file `name`; returns them. */
static long CountFileCall(enum Family family, const char* name) {
    for (int f = 0; f < state.fileCount; ++f) {
        if (state.files[f].family == (int)family && strcmp(state.files[f].name, name) == 0) {
            return ++state.files[f].calls;
        }
    }
    if (state.fileCount == (int)(sizeof state.files / sizeof state.files[0])) return 0;
    state.files[state.fileCount].family = (int)family;
    size_t length = strlen(name);
    if (length >= sizeof state.files[0].name) length = sizeof state.files[0].name - 1;
    memcpy(state.files[state.fileCount].name, name, length);
    state.files[state.fileCount].name[length] = '\0';
    state.files[state.fileCount].calls = 1;
    ++state.fileCount;
    return 1;
}

/* Counts a call; true when this is the one to fail. A descriptor below 3
 * is the terminal's and is passed over. */
static int Hit(enum Family family, int descriptor, const char* path) {
    if (!state.counting || (descriptor >= 0 && descriptor <= 2)) return 0;
    long call = ++state.calls[family];
    char file[4096];
    FileOfCall(descriptor, path, file, sizeof file);
    long fileCall = CountFileCall(family, BaseName(file));
    if ((int)family != state.family || state.injected) return 0;
    if (state.call != 0 && call != state.call) return 0;
    if (state.call == 0 &&
        (strcmp(BaseName(file), state.file) != 0 || fileCall != state.fileCall)) {
        return 0;
    }
    state.call = call;
    state.injected = 1;
    snprintf(state.injectedPath, sizeof state.injectedPath, "%s", file);
    return 1;
}

static int Fail(void) {
    errno = state.error;
    return -1;
}

/* Whether a faulted call is failed with errno (read and write may instead
 * be made short, or, for a write, return 0). */
#define FAILS(family, descriptor, path) (Hit(family, descriptor, path) && state.effect == kErrno)

/* ------------------------------------------------------------------ open */

static int WantsMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int OpenCall(int directory, const char* path, int flags, mode_t mode) {
    if (Hit(kOpen, -1, path) && state.effect == kErrno) return Fail();
    if (state.noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real.openat(directory, path, flags, mode);
}

#define MODE_ARGUMENT(flags, mode)        \
    mode_t mode = 0;                      \
    if (WantsMode(flags)) {               \
        va_list arguments;                \
        va_start(arguments, flags);       \
        mode = va_arg(arguments, mode_t); \
        va_end(arguments);                \
    }

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return OpenCall(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return OpenCall(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return OpenCall(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode)
    return OpenCall(directory, path, flags, mode);
}

/* What a hardened build (_FORTIFY_SOURCE) calls for an open without a mode
 * whose flags the compiler cannot see. */
int __open_2(const char* path, int flags) { return OpenCall(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenCall(AT_FDCWD, path, flags, 0); }
int __openat_2(int directory, const char* path, int flags) {
    return OpenCall(directory, path, flags, 0);
}
int __openat64_2(int directory, const char* path, int flags) {
    return OpenCall(directory, path, flags, 0);
}

/* A named temporary file is opened too. */
int mkostemp(char* pattern, int flags) {
    if (FAILS(kOpen, -1, pattern)) return Fail();
    return real.mkostemp(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
    if (FAILS(kOpen, -1, pattern)) return Fail();
    return real.mkostemp64(pattern, flags);
}

/* ------------------------------------------------------------ read, write */

/* Holds the calling thread `ms` milliseconds; -1 with EINTR when a signal
 * handler ran meanwhile. */
static int Hold(long ms) {
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    return nanosleep(&left, &left) == 0 ? 0 : -1;
}

static void MarkHolding(int descriptor, char holding) {
    if (descriptor >= 0 && descriptor < (int)sizeof state.holding) {
        state.holding[descriptor] = holding;
    }
    if (holding && state.heldMark != NULL && real.open != NULL) {
        const int mark = real.open(state.heldMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) real.close(mark);
    }
}

/* A read's fault: -1 (errno set) for one that fails, else the count to ask. */
static int ReadFault(int descriptor, size_t* count) {
    if (!Hit(kRead, descriptor, NULL)) return 0;
    if (state.effect == kErrno) return Fail();
    if (state.effect == kShort && *count > 1) *count /= 2;
    if (state.effect == kHold) {
        MarkHolding(-1, 1);
        if (Hold(state.holdMs) != 0) {
            errno = EINTR;
            return -1;
        }
    }
    return 0;
}

ssize_t read(int descriptor, void* into, size_t count) {
    if (ReadFault(descriptor, &count) != 0) return -1;
    return real.read(descriptor, into, count);
}

ssize_t pread(int descriptor, void* into, size_t count, off_t offset) {
    if (ReadFault(descriptor, &count) != 0) return -1;
    return real.pread(descriptor, into, count, offset);
}

ssize_t pread64(int descriptor, void* into, size_t count, off64_t offset) {
    if (ReadFault(descriptor, &count) != 0) return -1;
    return real.pread64(descriptor, into, count, offset);
}

ssize_t write(int descriptor, const void* from, size_t count) {
    if (Hit(kWrite, descriptor, NULL)) {
        if (state.effect == kErrno) return Fail();
        if (state.effect == kZero) return 0;
        if (state.effect == kShort && count > 1) count /= 2;
        if (state.effect == kHold) {
            MarkHolding(descriptor, 1);
            const int interrupted = Hold(state.holdMs) != 0;
            MarkHolding(descriptor, 0);
            if (interrupted) {
                errno = EINTR;
                return -1;
            }
        }
    }
    if (state.counting && descriptor > 2 && descriptor < (int)sizeof state.fsynced &&
        state.fsynced[descriptor]) {
        ++state.lateWrites;
    }
    return real.write(descriptor, from, count);
}

/* ---------------------------------------------------------- close, lseek */

int close(int descriptor) {
    if (descriptor >= 0 && descriptor < (int)sizeof state.fsynced) state.fsynced[descriptor] = 0;
    if (descriptor >= 0 && descriptor < (int)sizeof state.holding && state.holding[descriptor]) {
        ++state.closesHeld;
    }
    if (FAILS(kClose, descriptor, NULL)) {
        real.close(descriptor);
        return Fail();
    }
    return real.close(descriptor);
}

off_t lseek(int descriptor, off_t offset, int whence) {
    if (FAILS(kLseek, descriptor, NULL)) return Fail();
    return real.lseek(descriptor, offset, whence);
}

off64_t lseek64(int descriptor, off64_t offset, int whence) {
    if (FAILS(kLseek, descriptor, NULL)) return Fail();
    return real.lseek64(descriptor, offset, whence);
}

/* ---------------------------------------------------------------- fsync */

static void NoteFsync(int descriptor) {
    if (descriptor >= 0 && descriptor < (int)sizeof state.fsynced) state.fsynced[descriptor] = 1;
}

int fsync(int descriptor) {
    if (Hit(kFsync, descriptor, NULL)) {
        if (state.effect == kErrno) return Fail();
        if (state.effect == kHold) {
            struct timespec left = {state.holdMs / 1000, (state.holdMs % 1000) * 1000000L};
            MarkHolding(descriptor, 1);
            while (nanosleep(&left, &left) != 0 && errno == EINTR) {
            }
            MarkHolding(descriptor, 0);
        }
    }
    NoteFsync(descriptor);
    return real.fsync(descriptor);
}

int fdatasync(int descriptor) {
    if (FAILS(kFsync, descriptor, NULL)) return Fail();
    NoteFsync(descriptor);
    return real.fdatasync(descriptor);
}

/* --------------------------------------------------------------- rename */

int rename(const char* from, const char* to) {
    if (FAILS(kRename, -1, from)) return Fail();
    return real.rename(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (FAILS(kRename, -1, from)) return Fail();
    return real.renameat(fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned flags) {
    if (FAILS(kRename, -1, from)) return Fail();
    return real.renameat2(fromDirectory, from, toDirectory, to, flags);
}

/* ----------------------------------------------------------------- stat */

int fstat(int descriptor, struct stat* status) {
    if (FAILS(kFstat, descriptor, NULL)) return Fail();
    return real.fstat(descriptor, status);
}

int fstat64(int descriptor, struct stat64* status) {
    if (FAILS(kFstat, descriptor, NULL)) return Fail();
    return real.fstat64(descriptor, status);
}

/* The entry points of binaries built against a C library before 2.33. */
int __fxstat(int version, int descriptor, struct stat* status) {
    if (FAILS(kFstat, descriptor, NULL)) return Fail();
    return real.fxstat(version, descriptor, status);
}

int __fxstat64(int version, int descriptor, struct stat64* status) {
    if (FAILS(kFstat, descriptor, NULL)) return Fail();
    return real.fxstat64(version, descriptor, status);
}

/* fstatat and statx stand for fstat, lstat or stat by their arguments. */
static int AtFamily(int directory, const char* path, int flags) {
    if ((flags & AT_EMPTY_PATH) && path != NULL && path[0] == '\0') {
        return FAILS(kFstat, directory, NULL);
    }
    return FAILS((flags & AT_SYMLINK_NOFOLLOW) ? kLstat : kStat, -1, path);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
    if (AtFamily(directory, path, flags)) return Fail();
    return real.fstatat(directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) {
    if (AtFamily(directory, path, flags)) return Fail();
    return real.fstatat64(directory, path, status, flags);
}

int statx(int directory, const char* path, int flags, unsigned mask, struct statx* status) {
    if (AtFamily(directory, path, flags)) return Fail();
    return real.statx(directory, path, flags, mask, status);
}

int lstat(const char* path, struct stat* status) {
    if (FAILS(kLstat, -1, path)) return Fail();
    return real.lstat(path, status);
}

int lstat64(const char* path, struct stat64* status) {
    if (FAILS(kLstat, -1, path)) return Fail();
    return real.lstat64(path, status);
}

int __lxstat(int version, const char* path, struct stat* status) {
    if (FAILS(kLstat, -1, path)) return Fail();
    return real.lxstat(version, path, status);
}

int __lxstat64(int version, const char* path, struct stat64* status) {
    if (FAILS(kLstat, -1, path)) return Fail();
    return real.lxstat64(version, path, status);
}

int stat(const char* path, struct stat* status) {
    if (FAILS(kStat, -1, path)) return Fail();
    return real.stat(path, status);
}

int stat64(const char* path, struct stat64* status) {
    if (FAILS(kStat, -1, path)) return Fail();
    return real.stat64(path, status);
}

int __xstat(int version, const char* path, struct stat* status) {
    if (FAILS(kStat, -1, path)) return Fail();
    return real.xstat(version, path, status);
}

int __xstat64(int version, const char* path, struct stat64* status) {
    if (FAILS(kStat, -1, path)) return Fail();
    return real.xstat64(version, path, status);
}

/* --------------------------------------------------------------- linkat */

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    if (FAILS(kLinkat, -1, to)) return Fail();
    return real.linkat(fromDirectory, from, toDirectory, to, flags);
}

/* ------------------------------------------------- access, modes, owners */

int access(const char* path, int mode) {
    if (FAILS(kAccess, -1, path)) return Fail();
    return real.access(path, mode);
}

int faccessat(int directory, const char* path, int mode, int flags) {
    if (FAILS(kAccess, -1, path)) return Fail();
    return real.faccessat(directory, path, mode, flags);
}

int fchmod(int descriptor, mode_t mode) {
    if (FAILS(kFchmod, descriptor, NULL)) return Fail();
    return real.fchmod(descriptor, mode);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
    if (FAILS(kFchown, descriptor, NULL)) return Fail();
    return real.fchown(descriptor, owner, group);
}

/* ------------------------------------------ write-back, volumes, links */

int sync_file_range(int descriptor, off64_t offset, off64_t count, unsigned flags) {
    if (FAILS(kSyncFileRange, descriptor, NULL)) return Fail();
    return real.syncFileRange(descriptor, offset, count, flags);
}

int statvfs(const char* path, struct statvfs* volume) {
    if (FAILS(kStatvfs, -1, path)) return Fail();
    return real.statvfs(path, volume);
}

int statvfs64(const char* path, struct statvfs64* volume) {
    if (FAILS(kStatvfs, -1, path)) return Fail();
    return real.statvfs64(path, volume);
}

ssize_t readlink(const char* path, char* into, size_t size) {
    if (FAILS(kReadlink, -1, path)) return Fail();
    return real.readlink(path, into, size);
}

ssize_t readlinkat(int directory, const char* path, char* into, size_t size) {
    if (FAILS(kReadlink, -1, path)) return Fail();
    return real.readlinkat(directory, path, into, size);
}

/* ------------------------------------------------------------------ lock */

static int SetsLock(int command) {
    return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
           command == F_OFD_SETLKW;
}

/* Every command's one argument is an int or a pointer, passed alike. */
int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (SetsLock(command) && FAILS(kLock, descriptor, NULL)) return Fail();
    return real.fcntl(descriptor, command, argument);
}

int fcntl64(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (SetsLock(command) && FAILS(kLock, descriptor, NULL)) return Fail();
    return real.fcntl64(descriptor, command, argument);
}

/* ------------------------------------------------ helper thread memory */

/* Both may be called by other libraries' start-up before Setup has run. */
int pthread_sigmask(int how, const sigset_t* set, sigset_t* previous) {
    if (real.pthreadSigmask == NULL) RESOLVE(pthreadSigmask, "pthread_sigmask");
    if (set != NULL && how != SIG_UNBLOCK) state.signalsBlocked = sigismember(set, SIGTERM) == 1;
    if (set != NULL && how == SIG_UNBLOCK && sigismember(set, SIGTERM) == 1) {
        state.signalsBlocked = 0;
    }
    return real.pthreadSigmask(how, set, previous);
}

/* operator new(size_t): unwinding passes through here, so this file is
 * built with -fexceptions. */
void* _Znwm(size_t size) {
    if (real.newOperator == NULL) RESOLVE(newOperator, "_Znwm");
    if (state.threadMemory && state.counting && state.signalsBlocked && !state.threadMemoryMade) {
        state.threadMemoryMade = 1;
        real.throwBadAlloc();
    }
    return real.newOperator(size);
}
