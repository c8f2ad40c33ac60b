// The Windows test driver. The cases type keys into a console, so they run in
// a console of the driver's own: the driver makes a pseudo console (which
// needs no display, unlike AllocConsole) and runs itself again inside it,
// with its standard output and error where they were. A console that the
// driver might have been started in is left alone: no key typed here lands
// in the user's shell.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

const wchar_t inside_marker[] = L"SLOT_QUEUE_DRIVER_INSIDE";

// The driver's side of the pseudo console: what it shows is read and dropped,
// else the console would block once its pipe is full.
DWORD WINAPI discard(void *pipe) {
    char buf[4096];
    DWORD got;
    while (ReadFile(static_cast<HANDLE>(pipe), buf, sizeof buf, &got, nullptr) && got > 0) {
    }
    return 0;
}

HANDLE inheritable(DWORD which) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

// Starts the driver again inside a new pseudo console: false, with `error`
// set, if either could not be made.
bool start_inside(HPCON &console, PROCESS_INFORMATION &info, DWORD &error) {
    HANDLE keys_read, keys_write, screen_read, screen_write;
    if (!CreatePipe(&keys_read, &keys_write, nullptr, 0) ||
        !CreatePipe(&screen_read, &screen_write, nullptr, 0)) {
        error = GetLastError();
        return false;
    }
    HRESULT made = CreatePseudoConsole({120, 40}, keys_read, screen_write, 0, &console);
    if (FAILED(made)) {
        error = static_cast<DWORD>(made);
        return false;
    }
    CreateThread(nullptr, 0, discard, screen_read, 0, nullptr);

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string list_bytes(size, '\0');
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                              nullptr, nullptr);

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = inheritable(STD_ERROR_HANDLE);
    startup.lpAttributeList = list;
    SetEnvironmentVariableW(inside_marker, L"1");
    bool started =
        CreateProcessW(nullptr, GetCommandLineW(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info);
    error = GetLastError();
    SetEnvironmentVariableW(inside_marker, nullptr);
    CloseHandle(startup.StartupInfo.hStdOutput);
    CloseHandle(startup.StartupInfo.hStdError);
    DeleteProcThreadAttributeList(list);
    if (!started)
        ClosePseudoConsole(console);
    return started;
}

int run_inside_pseudo_console() {
    HPCON console = nullptr;
    PROCESS_INFORMATION info = {};
    DWORD error = 0;
    // Under wine, a process now and then fails to start in a pseudo console
    // that is still coming up (error 1359): the driver tries again.
    bool started = false;
    for (int attempt = 1; attempt <= 5 && !started; ++attempt) {
        started = start_inside(console, info, error);
        if (!started)
            Sleep(static_cast<DWORD>(100 * attempt));
    }
    if (!started) {
        std::fprintf(stderr, "driver: cannot run itself in a pseudo console (error %lu)\n", error);
        return 3;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(info.hProcess, &code);
    ClosePseudoConsole(console);
    return static_cast<int>(code);
}

// The cases raise Ctrl-C in the console, which reaches the driver too. Not
// the ignore flag (a null handler), which the program would inherit.
BOOL WINAPI keep_running(DWORD) {
    return TRUE;
}

// Listing the cases types no key: no console needed.
bool only_lists(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--gtest_list_tests")
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (GetEnvironmentVariableW(inside_marker, nullptr, 0) == 0 && !only_lists(argc, argv))
        return run_inside_pseudo_console();
    SetConsoleCtrlHandler(keep_running, TRUE);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
