#include "program.h"

#include <cstdlib>
#include <vector>

namespace {

// slot_queue.exe lies beside the driver.
std::wstring program_path() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD len;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles until
    // the length comes out smaller.
    while ((len = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    std::wstring self(path.data(), len);
    // For C:\t\driver.exe the last separator is at index 4, so the first 5 characters, C:\t\, are
    // kept. With no separator, npos + 1 wraps to 0 and the bare file name remains.
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"slot_queue.exe";
}

// Handles made with these the program inherits.
SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// The driver stops at once where the harness itself fails.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// A temporary file that holds `bytes`, gone once its last handle is closed.
HANDLE temp_file(const std::string &bytes, DWORD access) {
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    check(GetTempPathW(MAX_PATH + 1, dir) != 0 && GetTempFileNameW(dir, L"sq", 0, name) != 0);
    HANDLE writer =
        CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    check(writer != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // An empty input needs no write; otherwise a short write counts as a failure too.
    check(bytes.empty() ||
          (WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size()));
    // Opened before the writer closes, because closing a delete-on-close handle bars later opens.
    // The new handle has its own file position, so the child starts at byte 0.
    HANDLE file = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    check(file != INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    return file;
}

// A pipe whose writing end the program inherits.
void make_pipe(HANDLE &read_end, HANDLE &write_end) {
    check(CreatePipe(&read_end, &write_end, &inherited, 0));
    // If the child inherited the reading end as well, closing the driver's copy would not make the
    // child's writes fail.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
}

// A named pipe that the driver serves; the program inherits its client end,
// for writing.
HANDLE named_pipe_client(HANDLE &server) {
    static unsigned serial = 0;
    std::wstring name = L"\\\\.\\pipe\\slot_queue_tests_" + std::to_wstring(GetCurrentProcessId()) +
                        L"_" + std::to_wstring(serial++);
    server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                              4096, 4096, 0, nullptr);
    check(server != INVALID_HANDLE_VALUE);
    HANDLE client =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    check(client != INVALID_HANDLE_VALUE);
    check(ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
    return client;
}

// A handle of the console that the program inherits.
HANDLE inherited_copy(HANDLE h) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    check(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS));
    return copy;
}

// Appends what the pipe holds now. False once the pipe has ended.
bool drain(HANDLE pipe, std::string &to) {
    if (pipe == nullptr)
        return false;
    for (;;) {
        DWORD available = 0;
        // Peeking never blocks. It fails once every writing handle is closed and the buffered
        // bytes are used up, which is how the end is noticed.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buf[4096];
        DWORD got = 0;
        // Asks for no more than is known to be there, so the read cannot block: 10000 waiting
        // bytes come as 4096, 4096 and 1808.
        if (!ReadFile(pipe, buf, available < sizeof buf ? available : sizeof buf, &got, nullptr))
            return false;
        to.append(buf, got);
    }
}

} // namespace

program_run::program_run(const run_options &options) {
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE, err = nullptr;
    if (options.in == input_from::pipe) {
        check(CreatePipe(&in, &in_pipe_, &inherited, 0));
        SetHandleInformation(in_pipe_, HANDLE_FLAG_INHERIT, 0);
        give_input(options.input);
    } else if (options.in == input_from::console) {
        in = inherited_copy(console_input());
    } else if (options.in != input_from::none) {
        in =
            temp_file(options.input, options.in == input_from::file ? GENERIC_READ : GENERIC_WRITE);
    }
    if (options.out == output_to::none) {
        // nothing: the program's standard output is no handle
    } else if (options.out == output_to::read_only_file) {
        out = temp_file("", GENERIC_READ);
    } else if (options.out == output_to::console) {
        out = inherited_copy(console_output());
    } else if (options.out == output_to::console_write_only || options.out == output_to::nul) {
        out =
            CreateFileW(options.out == output_to::nul ? L"NUL" : L"CONOUT$", GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
        check(out != INVALID_HANDLE_VALUE);
    } else if (options.out == output_to::named_pipe_closed ||
               options.out == output_to::named_pipe_disconnected) {
        out = named_pipe_client(server_);
        if (options.out == output_to::named_pipe_closed) {
            CloseHandle(server_);
            server_ = nullptr;
        } else {
            check(DisconnectNamedPipe(server_));
        }
    } else {
        make_pipe(out_pipe_, out);
        if (options.out == output_to::closed_pipe) {
            CloseHandle(out_pipe_);
            out_pipe_ = nullptr;
        }
    }
    make_pipe(err_pipe_, err);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring path = program_path();
    std::wstring command = L"\"" + path + L"\"";
    PROCESS_INFORMATION info = {};
    check(CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE,
                         options.console ? 0 : DETACHED_PROCESS, nullptr, nullptr, &startup,
                         &info));
    started_ = GetTickCount64();
    process_ = info.hProcess;
    CloseHandle(info.hThread);
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
}

program_run::~program_run() {
    if (running())
        TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, run_ms);
    CloseHandle(process_);
    if (out_pipe_ != nullptr)
        CloseHandle(out_pipe_);
    CloseHandle(err_pipe_);
    end_input();
    if (server_ != nullptr)
        CloseHandle(server_);
}

int program_run::close_console_input() {
    // Handles are small multiples of 4: each of the program's that is the
    // console's input (its mode and its count of events can be read through
    // a copy) is closed in the program.
    int closed = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        HANDLE theirs = reinterpret_cast<HANDLE>(value);
        HANDLE mine;
        if (!DuplicateHandle(process_, theirs, GetCurrentProcess(), &mine, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        DWORD mode, events;
        bool input = GetConsoleMode(mine, &mode) && GetNumberOfConsoleInputEvents(mine, &events);
        CloseHandle(mine);
        // Closed in the program by a copy to here that closes its source.
        if (input && DuplicateHandle(process_, theirs, GetCurrentProcess(), &mine, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) {
            CloseHandle(mine);
            ++closed;
        }
    }
    return closed;
}

void program_run::give_input(const std::string &bytes) {
    DWORD written = 0;
    check(bytes.empty() ||
          (WriteFile(in_pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size()));
}

void program_run::end_input() {
    if (in_pipe_ != nullptr)
        CloseHandle(in_pipe_);
    in_pipe_ = nullptr;
}

// Empties both pipes in turn, so the child does not stall on a full one while the other is read.
// Returns early once both have ended; with ms 0 it still makes one pass.
void program_run::read_pipes(DWORD ms) {
    ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        bool out_open = drain(out_pipe_, out_);
        bool err_open = drain(err_pipe_, err_);
        ended_ = !out_open && !err_open;
        if (ended_ || GetTickCount64() >= until)
            return;
        Sleep(1);
    }
}

bool program_run::wait_for(const std::string &text, DWORD ms) {
    ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        // Searching comes before the end and time checks, so text from the last read still counts.
        // With "ab ab" in out_, a first wait for "ab" moves mark_ to 2 and a second to 5; a failed
        // wait leaves it alone.
        std::size_t at = out_.find(text, mark_);
        if (at != std::string::npos) {
            mark_ = at + text.size();
            return true;
        }
        if (ended_ || GetTickCount64() >= until)
            return false;
        read_pipes(1);
    }
}

std::string program_run::settle(DWORD ms) {
    read_pipes(ms);
    std::string since = out_.substr(mark_);
    // Marks everything as seen, so a later wait matches only newer output.
    mark_ = out_.size();
    return since;
}

bool program_run::running() const {
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

DWORD program_run::exit_code() {
    ULONGLONG deadline = started_ + run_ms;
    ULONGLONG now = GetTickCount64();
    // Pipes are read before the process is awaited, since a child blocked on a full pipe would not
    // exit. The limit runs from the launch: called 3000 ms after it, this reads for at most 7000
    // ms. The comparison keeps the unsigned subtraction from wrapping.
    read_pipes(now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    now = GetTickCount64();
    if (WaitForSingleObject(process_, now < deadline ? static_cast<DWORD>(deadline - now) : 0) !=
        WAIT_OBJECT_0) {
        TerminateProcess(process_, 0xDEAD);
        // Termination is asynchronous; without this wait the exit code could still read as
        // STILL_ACTIVE.
        WaitForSingleObject(process_, INFINITE);
    }
    // Collects bytes written after the earlier read stopped.
    read_pipes(0);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

piped_run run_piped(const std::string &input, bool) {
    run_options options;
    options.input = input;
    options.console = false;
    program_run run(options);
    // Must come before out(), which holds only what has been read so far.
    DWORD status = run.exit_code();
    return {run.out(), status};
}

HANDLE console_input() {
    // Opened on the first call and shared by all later ones, so callers must not close it. CONIN$
    // names the console even where standard input is redirected.
    static HANDLE conin =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return conin;
}

HANDLE console_output() {
    static HANDLE conout =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return conout;
}

namespace {

DWORD screen_cells() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    check(GetConsoleScreenBufferInfo(console_output(), &info));
    // Counts the whole screen buffer, not just the visible window: 80 columns by 300 rows give
    // 24000 cells.
    return static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
}

} // namespace

void clear_console_screen() {
    DWORD done;
    check(FillConsoleOutputCharacterW(console_output(), L' ', screen_cells(), {0, 0}, &done));
    SetConsoleCursorPosition(console_output(), {0, 0});
}

std::wstring console_screen() {
    // Rows follow one another without line breaks: at 80 columns, row 2 starts at index 160.
    std::wstring shown(screen_cells(), L' ');
    DWORD done = 0;
    check(ReadConsoleOutputCharacterW(console_output(), shown.data(),
                                      static_cast<DWORD>(shown.size()), {0, 0}, &done));
    shown.resize(done);
    return shown;
}

std::vector<std::wstring> console_lines() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    check(GetConsoleScreenBufferInfo(console_output(), &info));
    std::wstring shown = console_screen();
    std::size_t width = static_cast<std::size_t>(info.dwSize.X);
    std::vector<std::wstring> lines;
    for (std::size_t at = 0; at < shown.size(); at += width) {
        std::wstring line = shown.substr(at, width);
        line.erase(line.find_last_not_of(L' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool wait_screen(const std::wstring &text, DWORD ms) {
    ULONGLONG until = GetTickCount64() + ms;
    while (console_screen().find(text) == std::wstring::npos) {
        if (GetTickCount64() >= until)
            return false;
        Sleep(1);
    }
    return true;
}

DWORD console_mode() {
    DWORD mode = 0;
    check(GetConsoleMode(console_input(), &mode));
    return mode;
}

void set_console_mode(DWORD mode) {
    check(SetConsoleMode(console_input(), mode));
}

void clear_console_input() {
    FlushConsoleInputBuffer(console_input());
}

void fresh_console() {
    clear_console_input();
    set_console_mode(usual_mode);
}

INPUT_RECORD key_record(bool down, WORD virtual_key, wchar_t ch, DWORD control_keys, WORD repeat) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD &key = record.Event.KeyEvent;
    key.bKeyDown = down;
    key.wRepeatCount = repeat;
    key.wVirtualKeyCode = virtual_key;
    key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    key.uChar.UnicodeChar = ch;
    key.dwControlKeyState = control_keys;
    return record;
}

std::vector<INPUT_RECORD> key_records(WORD virtual_key, wchar_t ch, DWORD control_keys) {
    return {key_record(true, virtual_key, ch, control_keys),
            key_record(false, virtual_key, ch, control_keys)};
}

void type_records(const std::vector<INPUT_RECORD> &records) {
    DWORD written = 0;
    check(WriteConsoleInputW(console_input(), records.data(), static_cast<DWORD>(records.size()),
                             &written) &&
          written == records.size());
}

void type_key(WORD virtual_key, wchar_t ch, DWORD control_keys) {
    type_records(key_records(virtual_key, ch, control_keys));
}

void type_text(const std::wstring &text) {
    for (wchar_t c : text) {
        SHORT scan = VkKeyScanW(c);
        // The low byte is the virtual key and the high byte the shift state, which is dropped:
        // 0x0141 gives key 0x41. A character the keyboard layout lacks goes in with key 0, carried
        // by its character alone.
        type_key(scan == -1 ? 0 : static_cast<WORD>(scan & 0xFF), c);
    }
}

bool wait_mode_change(DWORD mode, DWORD ms) {
    ULONGLONG until = GetTickCount64() + ms;
    // The mode belongs to the shared console input, so a change made by the child shows here. It
    // is checked before the time, so even ms 0 looks once.
    while (console_mode() == mode) {
        if (GetTickCount64() >= until)
            return false;
        Sleep(1);
    }
    return true;
}
