// Test tool: a small screen-reader client of the setup window, through the system's
// accessibility layer (another process, as a real screen reader is).
//   reader_client <window title>
// Listens to the window's events from the start and reads commands from its input, one a
// line; every answer and every event is one line of tab-separated fields (UTF-8):
//   tree                 item <child> <role> <state> <name> <value> <default action>
//                        <x> <y> <width> <height> <hit child>  for each child (place in
//                        client pixels; the hit child is accHitTest at the item's centre),
//                        then focus <child>, then end
//   do <name>            accDoDefaultAction on the child of that name: done <HRESULT>
//   set <name>\t<text>   put_accValue on the editable text of that name: done <HRESULT>
//   box <caption>        control <role> <name> for the visible dialog box of that caption
//                        and each of its controls, read through their accessible objects;
//                        then end
//   read                 reads the whole tree again and again, a fresh object each time
//                        and the one taken first, until the window is gone: reading after
//                        the first round, read <rounds> at the window's end, then end
//   quit
// Events: event <type> <child> <milliseconds> <name> <value> <state>, the type one of
// focus, state, name, value, reorder or a number.
#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

HWND target = nullptr;

struct Event {
    DWORD type;
    LONG child;
    DWORD time;
};
std::vector<Event> events; // filled by the hook, on this thread

std::mutex command_mutex;
std::deque<std::wstring> commands;
HANDLE command_ready = nullptr;

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::wstring wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size > 0 ? size : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

void print_line(const std::wstring& line) {
    std::string bytes = utf8(line) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

// A field: tabs and line breaks become spaces.
std::wstring field(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    }
    return text;
}

std::wstring take_bstr(BSTR text) {
    std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return out;
}

VARIANT child_variant(LONG child) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = child;
    return v;
}

std::wstring name_of(IAccessible* object, LONG child) {
    BSTR text = nullptr;
    object->get_accName(child_variant(child), &text);
    return take_bstr(text);
}

std::wstring value_of(IAccessible* object, LONG child) {
    BSTR text = nullptr;
    object->get_accValue(child_variant(child), &text);
    return take_bstr(text);
}

std::wstring number(LONG value) {
    return std::to_wstring(value);
}

LONG long_of(const VARIANT& v) {
    return v.vt == VT_I4 ? v.lVal : -1;
}

LONG role_of(IAccessible* object, LONG child) {
    VARIANT role;
    VariantInit(&role);
    object->get_accRole(child_variant(child), &role);
    const LONG out = long_of(role);
    VariantClear(&role);
    return out;
}

LONG state_of(IAccessible* object, LONG child) {
    VARIANT state;
    VariantInit(&state);
    object->get_accState(child_variant(child), &state);
    const LONG out = long_of(state);
    VariantClear(&state);
    return out;
}

ComPtr<IAccessible> window_object() {
    ComPtr<IAccessible> object;
    AccessibleObjectFromWindow(target, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                               reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

void CALLBACK on_event(HWINEVENTHOOK, DWORD type, HWND window, LONG object, LONG child, DWORD,
                       DWORD time) {
    if (window == target && object == OBJID_CLIENT)
        events.push_back({type, child, time});
}

std::wstring event_name(DWORD type) {
    switch (type) {
    case EVENT_OBJECT_FOCUS:
        return L"focus";
    case EVENT_OBJECT_STATECHANGE:
        return L"state";
    case EVENT_OBJECT_NAMECHANGE:
        return L"name";
    case EVENT_OBJECT_VALUECHANGE:
        return L"value";
    case EVENT_OBJECT_REORDER:
        return L"reorder";
    default:
        return number(static_cast<LONG>(type));
    }
}

void report_events() {
    while (!events.empty()) {
        const Event event = events.front();
        events.erase(events.begin());
        std::wstring line = L"event\t" + event_name(event.type) + L"\t" + number(event.child) +
                            L"\t" + number(static_cast<LONG>(event.time));
        ComPtr<IAccessible> object = window_object();
        if (object && event.child > 0) {
            line += L"\t" + field(name_of(object.Get(), event.child)) + L"\t" +
                    field(value_of(object.Get(), event.child)) + L"\t" +
                    number(state_of(object.Get(), event.child));
        }
        print_line(line);
    }
}

void tree() {
    ComPtr<IAccessible> object = window_object();
    if (!object) {
        print_line(L"error\tno accessible object");
        return;
    }
    LONG count = 0;
    object->get_accChildCount(&count);
    std::vector<VARIANT> children(static_cast<std::size_t>(count > 0 ? count : 0));
    LONG obtained = 0;
    AccessibleChildren(object.Get(), 0, count, children.data(), &obtained);
    POINT origin = {0, 0};
    ClientToScreen(target, &origin);
    for (LONG i = 0; i < obtained; ++i) {
        const LONG child = long_of(children[static_cast<std::size_t>(i)]);
        VariantClear(&children[static_cast<std::size_t>(i)]);
        BSTR action = nullptr;
        object->get_accDefaultAction(child_variant(child), &action);
        LONG x = 0, y = 0, w = 0, h = 0;
        object->accLocation(&x, &y, &w, &h, child_variant(child));
        VARIANT hit;
        VariantInit(&hit);
        object->accHitTest(x + w / 2, y + h / 2, &hit);
        print_line(L"item\t" + number(child) + L"\t" + number(role_of(object.Get(), child)) +
                   L"\t" + number(state_of(object.Get(), child)) + L"\t" +
                   field(name_of(object.Get(), child)) + L"\t" +
                   field(value_of(object.Get(), child)) + L"\t" + field(take_bstr(action)) + L"\t" +
                   number(x - origin.x) + L"\t" + number(y - origin.y) + L"\t" + number(w) + L"\t" +
                   number(h) + L"\t" + number(long_of(hit)));
        VariantClear(&hit);
    }
    VARIANT focus;
    VariantInit(&focus);
    object->get_accFocus(&focus);
    print_line(L"focus\t" + number(long_of(focus)));
    VariantClear(&focus);
    print_line(L"end");
}

// Every question of a reader about one object and its children; false once the object
// answers no more (disconnected, or its window gone).
bool read_all(IAccessible* object) {
    LONG count = 0;
    if (FAILED(object->get_accChildCount(&count)))
        return false;
    std::vector<VARIANT> children(static_cast<std::size_t>(count > 0 ? count : 0));
    LONG obtained = 0;
    AccessibleChildren(object, 0, count, children.data(), &obtained);
    for (LONG i = 0; i < obtained; ++i) {
        const LONG child = long_of(children[static_cast<std::size_t>(i)]);
        VariantClear(&children[static_cast<std::size_t>(i)]);
        name_of(object, child);
        value_of(object, child);
        role_of(object, child);
        state_of(object, child);
        BSTR action = nullptr;
        object->get_accDefaultAction(child_variant(child), &action);
        SysFreeString(action);
        LONG x = 0, y = 0, w = 0, h = 0;
        object->accLocation(&x, &y, &w, &h, child_variant(child));
        VARIANT hit;
        VariantInit(&hit);
        object->accHitTest(x + w / 2, y + h / 2, &hit);
        VariantClear(&hit);
    }
    VARIANT focus;
    VariantInit(&focus);
    object->get_accFocus(&focus);
    VariantClear(&focus);
    // The parent (the system's object of the whole window, served by the window's process)
    // is asked too, and through it the client area again.
    ComPtr<IDispatch> parent;
    object->get_accParent(parent.GetAddressOf());
    ComPtr<IAccessible> window;
    if (parent && SUCCEEDED(parent.As(&window))) {
        LONG window_children = 0;
        window->get_accChildCount(&window_children);
        name_of(window.Get(), CHILDID_SELF);
        VARIANT client;
        VariantInit(&client);
        if (window->accNavigate(NAVDIR_FIRSTCHILD, child_variant(CHILDID_SELF), &client) == S_OK)
            VariantClear(&client);
    }
    return SUCCEEDED(object->get_accChildCount(&count));
}

LONG read_rounds(bool first_round_told) {
    ComPtr<IAccessible> first = window_object();
    LONG rounds = 0;
    while (IsWindow(target)) {
        ComPtr<IAccessible> object = window_object();
        if (object)
            read_all(object.Get());
        if (first)
            read_all(first.Get());
        if (++rounds == 1 && first_round_told)
            print_line(L"reading");
    }
    return rounds;
}

DWORD WINAPI read_on_thread(void* rounds) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    *static_cast<LONG*>(rounds) = read_rounds(false);
    CoUninitialize();
    return 0;
}

// The tree read on `threads` threads at once (calls of one reader overlapping, as a
// reader's own threads and its event callbacks do).
void read_until_gone(int threads) {
    std::vector<LONG> counts(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0), 0);
    std::vector<HANDLE> others;
    for (LONG& count : counts)
        others.push_back(CreateThread(nullptr, 0, read_on_thread, &count, 0, nullptr));
    LONG rounds = read_rounds(true);
    for (HANDLE other : others) {
        if (other != nullptr) {
            WaitForSingleObject(other, INFINITE);
            CloseHandle(other);
        }
    }
    for (LONG count : counts)
        rounds += count;
    print_line(L"read\t" + number(rounds));
    print_line(L"end");
}

// The first child of the window's object with this name (and this role, unless -1), or 0.
LONG child_named(IAccessible* object, const std::wstring& name, LONG role) {
    LONG count = 0;
    object->get_accChildCount(&count);
    for (LONG child = 1; child <= count; ++child) {
        if (name_of(object, child) == name && (role == -1 || role_of(object, child) == role))
            return child;
    }
    return 0;
}

void act(const std::wstring& name, const std::wstring* value) {
    ComPtr<IAccessible> object = window_object();
    // A value goes to the field, which has its label's name.
    const LONG role = value == nullptr ? -1 : ROLE_SYSTEM_TEXT;
    const LONG child = object ? child_named(object.Get(), name, role) : 0;
    if (child == 0) {
        print_line(L"done\tnone");
        return;
    }
    HRESULT hr = E_FAIL;
    if (value == nullptr) {
        hr = object->accDoDefaultAction(child_variant(child));
    } else {
        BSTR text = SysAllocStringLen(value->data(), static_cast<UINT>(value->size()));
        hr = object->put_accValue(child_variant(child), text);
        SysFreeString(text);
    }
    print_line(L"done\t" + number(static_cast<LONG>(hr)));
}

void print_control(HWND window) {
    ComPtr<IAccessible> object;
    AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                               reinterpret_cast<void**>(object.GetAddressOf()));
    if (object)
        print_line(L"control\t" + number(role_of(object.Get(), CHILDID_SELF)) + L"\t" +
                   field(name_of(object.Get(), CHILDID_SELF)));
}

struct BoxSearch {
    std::wstring caption;
    HWND box;
};

BOOL CALLBACK find_box(HWND window, LPARAM param) {
    BoxSearch& search = *reinterpret_cast<BoxSearch*>(param);
    wchar_t text[512];
    const int length = GetWindowTextW(window, text, 512);
    wchar_t class_name[64];
    GetClassNameW(window, class_name, 64);
    if (IsWindowVisible(window) && lstrcmpW(class_name, L"#32770") == 0 &&
        std::wstring(text, length > 0 ? length : 0) == search.caption) {
        search.box = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK visit_control(HWND window, LPARAM) {
    print_control(window);
    return TRUE;
}

void box(const std::wstring& caption) {
    BoxSearch search{caption, nullptr};
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
    if (search.box != nullptr) {
        print_control(search.box);
        EnumChildWindows(search.box, visit_control, 0);
    }
    print_line(L"end");
}

// Reads the commands from the input on a thread of its own; the main thread runs them
// between the window events.
DWORD WINAPI read_commands(void*) {
    std::string pending;
    char buffer[1024];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) &&
           read > 0) {
        pending.append(buffer, read);
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            {
                std::lock_guard<std::mutex> lock(command_mutex);
                commands.push_back(wide(line));
            }
            SetEvent(command_ready);
        }
    }
    {
        std::lock_guard<std::mutex> lock(command_mutex);
        commands.push_back(L"quit");
    }
    SetEvent(command_ready);
    return 0;
}

// Runs one command; false for quit.
bool run_command(const std::wstring& line) {
    const std::size_t space = line.find(L' ');
    const std::wstring verb = line.substr(0, space);
    const std::wstring rest = space == std::wstring::npos ? L"" : line.substr(space + 1);
    if (verb == L"tree") {
        tree();
    } else if (verb == L"do") {
        act(rest, nullptr);
    } else if (verb == L"set") {
        const std::size_t tab = rest.find(L'\t');
        const std::wstring value = tab == std::wstring::npos ? L"" : rest.substr(tab + 1);
        act(rest.substr(0, tab), &value);
    } else if (verb == L"read") {
        read_until_gone(rest.empty() ? 1 : _wtoi(rest.c_str()));
    } else if (verb == L"box") {
        box(rest);
    } else if (verb == L"quit") {
        return false;
    } else {
        print_line(L"error\tunknown command");
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    // Calls go out from this thread only, and nothing is served here: no message pumping
    // inside a call, so the events are reported in the order they came.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    target = FindWindowW(nullptr, argv[1]);
    if (target == nullptr) {
        print_line(L"error\tno window");
        CoUninitialize();
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                         on_event, process, 0, WINEVENT_OUTOFCONTEXT);
    command_ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE reader = CreateThread(nullptr, 0, read_commands, nullptr, 0, nullptr);
    print_line(L"ready");

    bool running = true;
    while (running) {
        const DWORD woke =
            MsgWaitForMultipleObjects(1, &command_ready, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        report_events();
        if (woke == WAIT_OBJECT_0) {
            for (;;) {
                std::wstring line;
                {
                    std::lock_guard<std::mutex> lock(command_mutex);
                    if (commands.empty())
                        break;
                    line = commands.front();
                    commands.pop_front();
                }
                running = running && run_command(line);
                report_events();
            }
        }
    }

    UnhookWinEvent(hook);
    CloseHandle(reader);
    CloseHandle(command_ready);
    CoUninitialize();
    return 0;
}
