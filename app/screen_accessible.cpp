/*
 * Makes the items drawn in the setup window readable and operable for screen readers through
 * IAccessible. `publish_screen_items` stores each new item list in the shared `ScreenAccess` and
 * raises events for what changed; `answer_get_object` hands out one `ScreenAccessible`, which
 * answers queries from that stored list. Requests go the other way as posted window messages,
 * which `take_reader_message` turns into `access.input` for the window's own code to act on.
 * `end_screen_access` has to run before the `ScreenAccess` goes away, because the object only
 * borrows a pointer to it and clients may hold the object longer.
 */
#include "screen_accessible.h"

#include "system_dlls.h"
#include "window_texts.h"

#include "../toolkit/text_encoding.h"

#include <cmath>
#include <new>

namespace {

// Passes the length explicitly, so the text needs no terminator. The caller owns the BSTR; null
// means the allocation failed.
BSTR to_bstr(const std::string& utf8) {
    const std::wstring wide = orvelund::to_wide(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

LONG role_of(ItemRole role) {
    switch (role) {
    case ItemRole::static_text:
        return ROLE_SYSTEM_STATICTEXT;
    case ItemRole::editable_text:
        return ROLE_SYSTEM_TEXT;
    case ItemRole::push_button:
        return ROLE_SYSTEM_PUSHBUTTON;
    case ItemRole::check_box:
        return ROLE_SYSTEM_CHECKBUTTON;
    case ItemRole::progress_bar:
        return ROLE_SYSTEM_PROGRESSBAR;
    }
    // Reached only by a value outside the enumeration. Leaving `default` out of the switch lets
    // the compiler warn when a new role is not handled.
    return ROLE_SYSTEM_STATICTEXT;
}

// Combines independent flags, so a focused, checked box reports FOCUSABLE, FOCUSED and CHECKED
// together. Static text and progress bars are also marked read-only, as the user cannot change
// them.
LONG state_of(const ScreenItem& item) {
    LONG state = 0;
    if (item.focusable)
        state |= STATE_SYSTEM_FOCUSABLE;
    if (item.focused)
        state |= STATE_SYSTEM_FOCUSED;
    if (item.disabled)
        state |= STATE_SYSTEM_UNAVAILABLE;
    if (item.checked)
        state |= STATE_SYSTEM_CHECKED;
    if (item.is_default)
        state |= STATE_SYSTEM_DEFAULT;
    if (item.role == ItemRole::static_text || item.role == ItemRole::progress_bar)
        state |= STATE_SYSTEM_READONLY;
    return state;
}

// Writes a 32-bit integer VARIANT. Besides child ids it also carries roles and states, which MSAA
// returns in the same VT_I4 form.
void set_child(VARIANT* out, LONG child) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = child;
}

// The accessible object of the window's client area. Its children are simple elements, the
// items of the last complete frame, numbered from 1 in the list's order (the Tab order).
// It answers only while the window's run lasts; afterwards every call fails.
class ScreenAccessible final : public IAccessible {
  public:
    // `access` is borrowed, not owned: it must stay valid until `disconnect` clears it.
    explicit ScreenAccessible(ScreenAccess* access) : access_(access) {}

    // From here on `access_` is null and calls that need the window return RPC_E_DISCONNECTED,
    // even for clients that still hold references.
    void disconnect() { access_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer serves
        // all three interfaces.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives in the window's single-threaded apartment; the counts are
    // interlocked all the same, as COM's own objects' are.
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because `refs_` must not be read once the object has
        // deleted itself.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: screen readers call the interface directly; no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr)
            return E_POINTER;
        *parent = nullptr;
        if (access_ == nullptr)
            return RPC_E_DISCONNECTED;
        // The parent of the client area is the window's own standard object, so the request is
        // passed on for OBJID_WINDOW, and its result code is returned unchanged.
        return accessible_object_from_window(access_->window, static_cast<DWORD>(OBJID_WINDOW),
                                             IID_IDispatch, reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        if (access_ == nullptr)
            return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(access_->items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        const ScreenItem* item = nullptr;
        // `lookup` also checks the connection. After it succeeds, `access_` is not null and a null
        // `item` stands for the window object itself; the other methods taking a child id rely on
        // the same rule.
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        // S_FALSE with a null pointer tells the client that the child exists but has no object of
        // its own, so it should keep asking this object with the child id. The object is not its
        // own child, hence E_INVALIDARG for CHILDID_SELF.
        return item != nullptr ? S_FALSE : E_INVALIDARG; // children are simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr)
            return E_POINTER;
        *name = nullptr;
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        if (item == nullptr) {
            *name = SysAllocString(window_text::window_title);
            return *name != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return text_result(item->name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr)
            return E_POINTER;
        *value = nullptr;
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        // Only the text field and the progress bar have a value. For other roles the property is
        // reported as unsupported, which differs from S_FALSE, the answer for a supported but
        // empty value.
        if (item == nullptr ||
            (item->role != ItemRole::editable_text && item->role != ItemRole::progress_bar))
            return DISP_E_MEMBERNOTFOUND;
        return text_result(item->value, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return no_text(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr)
            return E_POINTER;
        VariantInit(role);
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        set_child(role, item == nullptr ? ROLE_SYSTEM_CLIENT : role_of(item->role));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr)
            return E_POINTER;
        VariantInit(state);
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        if (item == nullptr) {
            // The items have no window handles of their own, so keyboard focus as Windows sees it
            // belongs to the whole window whichever item is marked focused.
            LONG own = STATE_SYSTEM_FOCUSABLE;
            if (GetFocus() == access_->window)
                own |= STATE_SYSTEM_FOCUSED;
            set_child(state, own);
        } else {
            set_child(state, state_of(*item));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return no_text(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file != nullptr)
            *file = nullptr;
        if (topic != nullptr)
            *topic = 0;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return no_text(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (focus == nullptr)
            return E_POINTER;
        VariantInit(focus);
        if (access_ == nullptr)
            return RPC_E_DISCONNECTED;
        // A focused item is looked for first, since it is more precise than the window. Its index
        // is turned into a child id by adding 1: the item at index 2 is child 3.
        for (std::size_t i = 0; i < access_->items.size(); ++i) {
            if (access_->items[i].focused) {
                set_child(focus, static_cast<LONG>(i) + 1);
                return S_OK;
            }
        }
        if (GetFocus() == access_->window) {
            set_child(focus, CHILDID_SELF);
            return S_OK;
        }
        return S_FALSE; // VT_EMPTY: the focus is elsewhere
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection == nullptr)
            return E_POINTER;
        VariantInit(selection);
        // S_FALSE with the VARIANT left VT_EMPTY means nothing is selected; the items have no
        // notion of selection.
        return access_ == nullptr ? RPC_E_DISCONNECTED : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr)
            return E_POINTER;
        *action = nullptr;
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        // The same test guards `accDoDefaultAction`, so an action is named exactly for the items
        // that accept one. Change both together.
        if (item == nullptr || !item_can_be_pressed(item->kind))
            return DISP_E_MEMBERNOTFOUND;
        // A check box names what a press would do next, not its present state: a checked box
        // offers the uncheck action.
        if (item->role == ItemRole::check_box)
            return text_result(
                item->checked ? window_text::uncheck_action : window_text::check_action, action);
        return text_result(window_text::press_action, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        RECT rect = {};
        if (item == nullptr) {
            GetClientRect(access_->window, &rect);
        } else {
            // Edges are rounded rather than the width, so neighbours sharing an edge stay flush.
            // With x 10.4 and width 20.3, left becomes 10 and right lround(30.7) = 31, which gives
            // a width of 21.
            rect.left = static_cast<LONG>(std::lround(item->x));
            rect.top = static_cast<LONG>(std::lround(item->y));
            rect.right = static_cast<LONG>(std::lround(item->x + item->width));
            rect.bottom = static_cast<LONG>(std::lround(item->y + item->height));
        }
        // Item coordinates are relative to the client area while MSAA expects screen coordinates.
        // Only the corner is converted; the size is taken from the rectangle.
        POINT origin = {rect.left, rect.top};
        ClientToScreen(access_->window, &origin);
        *left = origin.x;
        *top = origin.y;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr)
            return E_POINTER;
        VariantInit(end);
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(start, item);
        if (FAILED(hr))
            return hr;
        const LONG count = static_cast<LONG>(access_->items.size());
        // 0 is not a valid target, so a direction not handled below, such as left or right, falls
        // through to S_FALSE.
        LONG to = 0;
        if (item == nullptr && direction == NAVDIR_FIRSTCHILD)
            to = 1;
        else if (item == nullptr && direction == NAVDIR_LASTCHILD)
            to = count;
        else if (item != nullptr && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN))
            to = start.lVal + 1;
        else if (item != nullptr && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP))
            to = start.lVal - 1;
        // Catches both ends of the list and an empty one. With 5 items, next from child 5 gives 6
        // and previous from child 1 gives 0, and neither moves; with no items, last child gives 0.
        if (to < 1 || to > count)
            return S_FALSE;
        set_child(end, to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr)
            return E_POINTER;
        VariantInit(hit);
        if (access_ == nullptr)
            return RPC_E_DISCONNECTED;
        POINT point = {x, y};
        ScreenToClient(access_->window, &point);
        RECT client = {};
        GetClientRect(access_->window, &client);
        // A point outside the client area hits nothing, while a point inside it that misses every
        // item hits the window object itself.
        if (!PtInRect(&client, point))
            return S_FALSE;
        for (std::size_t i = 0; i < access_->items.size(); ++i) {
            const ScreenItem& item = access_->items[i];
            const float px = static_cast<float>(point.x), py = static_cast<float>(point.y);
            // The right and bottom edges are excluded, so a point on the border between two
            // adjacent items belongs to only one of them. If items overlap, the earlier one in the
            // list wins.
            if (px >= item.x && px < item.x + item.width && py >= item.y &&
                py < item.y + item.height) {
                set_child(hit, static_cast<LONG>(i) + 1);
                return S_OK;
            }
        }
        set_child(hit, CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        if (item == nullptr || !item_can_be_pressed(item->kind))
            return DISP_E_MEMBERNOTFOUND;
        if (item->disabled)
            return E_FAIL;
        // Done by the next frame, on the window's thread, as a click would be.
        if (!PostMessageW(access_->window, reader_press_message, static_cast<WPARAM>(item->kind),
                          0))
            return E_FAIL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        if (FAILED(hr))
            return hr;
        if (item == nullptr || item->role != ItemRole::editable_text)
            return DISP_E_MEMBERNOTFOUND;
        // The text waits in the shared state because the message carries no data. SysStringLen
        // gives 0 for a null BSTR, so null clears the folder text. The text must be stored before
        // posting, as `take_reader_message` reads it from there.
        access_->posted_folder_text =
            orvelund::to_utf8(std::wstring(value != nullptr ? value : L"", SysStringLen(value)));
        if (!PostMessageW(access_->window, reader_folder_message, 0, 0))
            return E_FAIL;
        return S_OK;
    }

  private:
    // Private, so the object can only live on the heap and ends through `Release`.
    ~ScreenAccessible() = default;

    // The item a child id names, or null for the object itself.
    HRESULT lookup(const VARIANT& child, const ScreenItem*& item) const {
        item = nullptr;
        if (access_ == nullptr)
            return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF)
            return S_OK;
        if (child.lVal < 1 || child.lVal > static_cast<LONG>(access_->items.size()))
            return E_INVALIDARG;
        item = &access_->items[static_cast<std::size_t>(child.lVal - 1)];
        return S_OK;
    }

    // Expects the caller to have set `*out` to null already, because an empty text returns S_FALSE
    // without touching it.
    static HRESULT text_result(const std::string& text, BSTR* out) {
        if (text.empty())
            return S_FALSE;
        *out = to_bstr(text);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Shared answer for the properties no item has. The child id is still checked, so a bad id or
    // a disconnected object gives an error rather than S_FALSE.
    HRESULT no_text(const VARIANT& child, BSTR* text) const {
        if (text == nullptr)
            return E_POINTER;
        *text = nullptr;
        const ScreenItem* item = nullptr;
        const HRESULT hr = lookup(child, item);
        return FAILED(hr) ? hr : S_FALSE;
    }

    // Starts at 1: the creator holds the first reference and must take it over without another
    // AddRef.
    volatile LONG refs_ = 1;
    ScreenAccess* access_;
};

DWORD win_event(ItemEventType type) {
    switch (type) {
    case ItemEventType::focus:
        return EVENT_OBJECT_FOCUS;
    case ItemEventType::state:
        return EVENT_OBJECT_STATECHANGE;
    case ItemEventType::name:
        return EVENT_OBJECT_NAMECHANGE;
    case ItemEventType::value:
        return EVENT_OBJECT_VALUECHANGE;
    case ItemEventType::reorder:
        return EVENT_OBJECT_REORDER;
    }
    return EVENT_OBJECT_REORDER;
}

} // namespace

bool answer_get_object(ScreenAccess& access, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // Object ids are negative 32-bit numbers, so only the low 32 bits are compared; the upper half
    // of a 64-bit LPARAM may or may not carry the sign. Other ids are left to the default
    // procedure.
    if (static_cast<LONG>(lparam) != OBJID_CLIENT)
        return false;
    // Created on the first request and reused afterwards, so no object exists until some client
    // asks for one.
    if (!access.object) {
        ScreenAccessible* object = new (std::nothrow) ScreenAccessible(&access);
        if (object == nullptr)
            return false;
        access.object.Attach(object); // takes the object's first reference
    }
    // Without oleacc.dll (0, or a failure code) the default procedure answers.
    result = lresult_from_object(IID_IAccessible, wparam, access.object.Get());
    // Only a positive value is an answer to WM_GETOBJECT. On false, `result` may hold 0 or a
    // failure code and is not to be returned to the client.
    return result > 0;
}

void take_reader_message(ScreenAccess& access, UINT message, WPARAM wparam) {
    if (message == reader_press_message) {
        // Anyone may post to the window: a kind out of range is no press.
        if (wparam > static_cast<WPARAM>(ItemKind::close))
            return;
        // Only records the request. There is a single slot, so a second press arriving before the
        // first is picked up replaces it.
        access.input.press = true;
        access.input.press_kind = static_cast<ItemKind>(wparam);
    } else if (message == reader_folder_message) {
        access.input.set_folder = true;
        access.input.folder_text = access.posted_folder_text;
    }
}

void publish_screen_items(ScreenAccess& access, const std::vector<ScreenItem>& items,
                          DWORD now_ms) {
    // Has to come before the assignment below: the events are the difference between the old list
    // and the new one.
    const std::vector<ItemEvent> events = item_events(access.items, items, access.pacing, now_ms);
    // The object answers from the new list before any listener asks about the events.
    access.items = items;
    for (const ItemEvent& event : events)
        NotifyWinEvent(win_event(event.type), access.window, OBJID_CLIENT,
                       event.type == ItemEventType::reorder ? CHILDID_SELF : event.child);
}

void end_screen_access(ScreenAccess& access) {
    if (!access.object)
        return;
    // Order matters: the object is cut off from `access` while the pointer is still held, then COM
    // drops remote clients' connections, and last the window's own reference goes. In-process
    // holders may keep the object alive after that, but it no longer reaches `access`.
    static_cast<ScreenAccessible*>(access.object.Get())->disconnect();
    CoDisconnectObject(access.object.Get(), 0);
    access.object.Reset();
}
