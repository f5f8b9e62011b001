// The text view: the browser control embedded through a minimal in-place
// container (HtmlSite), the document streamed in from memory, and the
// plain-text fallback in the edit control.
#include "frame/html_view_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstring>
#include <new>

#include "common/grow_array.h"
#include "frame/html_text.h"
#include "frame/start_dialog_win32.h"
#include "text/narrow_string.h"

// Two separate views. Each one has its own OLE start-up flag, window, site and browser.
HtmlView gStartTextView;
HtmlView gLicenseTextView;

namespace {

// The class that registerViewClass registers and showText creates its host window from.
const char kViewClass[] = "ZamHtmlClassName";
// Measured as a difference of GetTickCount values; unsigned subtraction stays correct across a
// wrap of the tick counter.
const DWORD kDocumentWaitMs = 10000;
// Room for what loadDocument puts around the text ("<html>", the character
// set header, "</html>").
const size_t kDocumentFrame = 128;

}  // namespace

// The container of the browser control: client site, in-place site, in-place
// frame and a dispatch interface that knows no names. One reference count
// for all four; it starts at 1.
class HtmlSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    // The first reference belongs to view.site and is given up by the site->Release() in tearDown;
    // rect starts as the host's whole client area and is handed to the DoVerb calls.
    explicit HtmlSite(HWND host) : refs_(1), host_(host), browserObject(nullptr) { GetClientRect(host, &rect); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        // IUnknown is always answered with the IOleClientSite pointer, so identity checks made
        // through different interfaces see the same object; IOleWindow and IOleInPlaceUIWindow are
        // not answered.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceFrame))
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (IsEqualIID(riid, IID_IDispatch))
            *out = static_cast<IDispatch*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // Each successful query adds a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is read into left before delete, so the return value does not touch the freed
        // object.
        ULONG left = --refs_;
        if (left == 0) {
            if (browserObject) browserObject->Release();
            delete this;
        }
        return left;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of both the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* out) override {
        *out = host_;
        // out is set even when the host window is gone; S_FALSE tells the caller that it is no
        // longer a window.
        return IsWindow(host_) ? S_OK : S_FALSE;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame pointer handed out carries its own reference, which the caller releases.
        AddRef();
        *document = nullptr;
        RECT client;
        GetClientRect(host_, &client);
        *position = client;
        *clip = client;
        // There is no document window and there are no accelerators; position and clip are both
        // the host's current client area.
        info->cb = 20;
        info->fMDIApp = FALSE;
        info->hwndFrame = host_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        // Every requested name gets -1 and the call reports an unknown name, and Invoke answers
        // every id with member not found, so nothing can be called through this interface.
        for (UINT i = 0; i < count; i++) ids[i] = -1;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    // The pointer passed to SetClientSite and the DoVerb calls.
    IOleClientSite* clientSite() { return static_cast<IOleClientSite*>(this); }

private:
    ULONG refs_;
    HWND host_;

public:
    // Holds the reference returned by CoCreateInstance in embedBrowser; Release gives it up when
    // the count reaches zero.
    IUnknown* browserObject;  // the browser control, released with the site
    RECT rect;                // the control's position in the host window
};

namespace {

// Returns nullptr for a null object or a failed query; otherwise the caller owns the returned
// reference.
template <typename T>
T* query(IUnknown* object, REFIID riid) {
    void* out = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(riid, &out))) return nullptr;
    return static_cast<T*>(out);
}

// The HTML document class behind the browser: without it (a system whose
// HTML engine is missing or switched off) the browser would only wait its
// ten seconds for a document that never comes. Asked once.
bool htmlEngineAvailable() {
    // -1 means not yet asked; afterwards it is 0 or 1, from SUCCEEDED.
    static int state = -1;
    if (state < 0) {
        const CLSID documentClass = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
        IUnknown* document = nullptr;
        state = SUCCEEDED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                           reinterpret_cast<void**>(&document)));
        // The object is released at once, because only whether it could be created matters.
        if (document != nullptr) document->Release();
    }
    return state == 1;
}

// The NT family below major version 5 never gets the browser; if the version cannot be read, the
// decision falls to the engine test.
bool supportsBrowser() {
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 5)
        return false;
    return htmlEngineAvailable();
}

bool useUtf8() {
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
    // If the version cannot be read, UTF-8 is assumed; only the Windows 9x family with a build
    // number low word below 1998 gets ANSI.
    if (!GetVersionExA(&version)) return true;
    return version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS || LOWORD(version.dwBuildNumber) >= 1998;
}

bool startsWithHtmlTag(const char* text) {
    while (*text == ' ') text++;
    return std::strlen(text) >= 6 && compareNoCaseN(text, "<html>", 6) == 0;
}

// The document in block (zero-filled, `size` bytes): "<html>", a UTF-8
// header when wanted, the text, "</html>" unless the text is a whole
// document; plain text converted; then recoded to UTF-8 behind a byte-order
// mark, or the character set dropped when that fails. Returns the length.
size_t buildDocument(char* block, size_t size, const char* text) {
    // Tested on the text alone, because the frame put around it adds "</html>", and that alone
    // would always pass the test.
    bool isHtml = hasClosingTag(text);
    bool utf8 = useUtf8();
    size_t length = 0;
    auto put = [&](const char* s) {
        size_t n = std::strlen(s);
        // Anything that does not fit is cut off, so the block always stays zero-terminated within
        // size.
        if (length + n >= size) n = size - length - 1;
        std::memcpy(block + length, s, n);
        length += n;
        block[length] = 0;
    };
    put("<html>");
    size_t charsetAt = 0;
    if (utf8) {
        put("<head><meta http-equiv=\"content-type\" content=\"text/html; charset=");
        // Remembers where the character set name starts, so that a failed recoding can overwrite
        // its first character.
        charsetAt = length;
        put("utf-8\"></head>");
    }
    if (startsWithHtmlTag(text)) {
        while (*text == ' ') text++;
        put(text + 6);
    } else {
        put(text);
        put("</html>");
    }
    if (!isHtml) {
        // The frame texts add fewer than kDocumentFrame characters, and loadDocument sized the
        // block from the text length plus kDocumentFrame, so textToHtml's capacity requirement
        // holds.
        textToHtml(block, size);
        // textToHtml put kPlainTextStyle in front of everything, so the remembered position moves
        // by its length.
        if (charsetAt != 0) charsetAt += kPlainTextStyleLength;
    }
    length = std::strlen(block);
    if (!utf8) return length;

    bool recoded = false;
    // ANSI to UTF-16, then UTF-16 to UTF-8; the -1 lengths make every count include the
    // terminating zero.
    int units = MultiByteToWideChar(CP_ACP, 0, block, -1, nullptr, 0);
    WCHAR* wide = units > 0 ? new (std::nothrow) WCHAR[units] : nullptr;
    if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, block, -1, wide, units) > 0) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        // The size check leaves room for the three marker bytes and the zero; the UTF-8 is written
        // from the separate wide copy, so it may overwrite the block's ANSI text.
        if (bytes > 0 && static_cast<size_t>(bytes) + 3 <= size &&
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, block + 3, bytes, nullptr, nullptr) > 0) {
            block[0] = '\xEF';
            block[1] = '\xBB';
            block[2] = '\xBF';
            // bytes counts the zero: "<html>" alone gives bytes 7 and length 6 + 3 = 9.
            length = static_cast<size_t>(bytes) - 1 + 3;
            recoded = true;
        }
    }
    delete[] wide;
    if (!recoded) block[charsetAt] = '_';  // no character set declared
    return recoded ? length : std::strlen(block);
}

// Waits for the browser's document, serving window messages meanwhile; a
// message may destroy the view's window, and the wait ends with it.
IDispatch* waitForDocument(HtmlView& view) {
    DWORD start = GetTickCount();
    // Checked on every pass because a served message can tear the view down, and tearDown clears
    // view.browser.
    while (view.browser != nullptr) {
        IDispatch* document = nullptr;
        if (SUCCEEDED(view.browser->get_Document(&document)) && document != nullptr) return document;
        if (GetTickCount() - start >= kDocumentWaitMs) return nullptr;
        // With no handles this only sleeps up to 10 ms, or until input arrives, before one message
        // is served.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pumpOneWindowMessage();
    }
    return nullptr;
}

void loadDocument(HtmlView& view, const char* text) {
    BSTR blank = SysAllocString(L"about:blank");
    if (blank == nullptr) return;
    VARIANT empty;
    VariantInit(&empty);
    // Navigating to the blank page gives the browser an empty document, which waitForDocument
    // waits for and the stream is then loaded into.
    HRESULT navigated = view.browser->Navigate(blank, &empty, &empty, &empty, &empty);
    SysFreeString(blank);
    if (FAILED(navigated)) return;

    size_t size = htmlBufferSize(std::strlen(text) + kDocumentFrame);
    // GHND memory is zero-filled, as buildDocument requires.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    if (memory == nullptr) return;
    char* block = static_cast<char*>(GlobalLock(memory));
    if (block == nullptr) {
        GlobalFree(memory);
        return;
    }
    size_t length = buildDocument(block, size, text);
    GlobalUnlock(memory);

    IStream* stream = nullptr;
    // With TRUE the stream frees the memory on its last release; only when the stream cannot be
    // made is the memory freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return;
    }
    ULARGE_INTEGER streamSize;
    streamSize.QuadPart = length;
    // The stream starts as large as the whole allocation; trimming it keeps the zero-filled tail
    // out of the loaded document.
    stream->SetSize(streamSize);
    IDispatch* document = waitForDocument(view);
    if (document != nullptr) {
        IPersistStreamInit* persist = query<IPersistStreamInit>(document, IID_IPersistStreamInit);
        if (persist != nullptr) {
            persist->InitNew();
            // loaded becomes true only when the load succeeds; showText falls back to plain text
            // otherwise.
            view.loaded = SUCCEEDED(persist->Load(stream));
            persist->Release();
        }
        document->Release();
    }
    stream->Release();
}

void embedBrowser(HtmlView& view, HWND host) {
    // With no browser nothing is created and loaded stays false, so showText shows plain text
    // instead.
    if (view.disabled || !supportsBrowser()) return;
    // Kept in view.site even if a later step fails, so tearDown still releases it; a failed
    // allocation here is the out-of-memory stop.
    HtmlSite* site = new HtmlSite(host);
    view.site = site;
    CLSID browserClass;
    IUnknown* object = nullptr;
    if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &browserClass)) ||
        FAILED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object))))
        return;
    // The site takes over the creation reference from here on.
    site->browserObject = object;
    IOleObject* ole = query<IOleObject>(object, IID_IOleObject);
    if (ole == nullptr) return;
    // The client site is set and the object initialised before the verbs are run, because
    // activation uses the site and the host rectangle.
    ole->SetClientSite(site->clientSite());
    if (IPersistStreamInit* persist = query<IPersistStreamInit>(object, IID_IPersistStreamInit)) {
        persist->InitNew();
        persist->Release();
    }
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site->clientSite(), 0, host, &site->rect);
    ole->DoVerb(OLEIVERB_SHOW, nullptr, site->clientSite(), 0, host, &site->rect);
    ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site->clientSite(), 0, host, &site->rect);
    ole->Release();
    // The view holds its own IWebBrowser2 reference, which tearDown releases first.
    view.browser = query<IWebBrowser2>(object, IID_IWebBrowser2);
    if (view.browser == nullptr) return;
    view.browser->put_Offline(VARIANT_TRUE);
    // This runs inside CreateWindowExA, on WM_CREATE, so view.text set by showText is still valid
    // and the whole load finishes before that call returns.
    loadDocument(view, view.text);
}

void tearDown(HtmlView& view) {
    if (view.browser != nullptr) {
        view.browser->Release();
        view.browser = nullptr;
    }
    HtmlSite* site = view.site;
    // The site is taken off the view before the teardown calls, so a nested call finds nothing
    // left to tear down.
    view.site = nullptr;
    if (site == nullptr) return;
    if (IUnknown* object = site->browserObject) {
        if (IOleObject* ole = query<IOleObject>(object, IID_IOleObject)) {
            // Closes the object and then detaches it from the site before the site's own reference
            // is given up.
            ole->Close(OLECLOSE_NOSAVE);
            ole->SetClientSite(nullptr);
            ole->Release();
        }
        if (IOleInPlaceObject* inPlace = query<IOleInPlaceObject>(object, IID_IOleInPlaceObject)) {
            inPlace->UIDeactivate();
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
    }
    site->Release();  // releases the browser object too
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // GWLP_USERDATA is still zero for any message before WM_NCCREATE, hence the null checks below.
    HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        // lpCreateParams is the HtmlView that showText passed to CreateWindowExA.
        view = static_cast<HtmlView*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        view->window = window;  // from here on destroyViewWindow can reach it
        break;
    case WM_CREATE:
        if (view != nullptr) embedBrowser(*view, window);
        break;
    case WM_DESTROY:
        if (view != nullptr) tearDown(*view);
        break;
    case WM_SIZE:
        if (view != nullptr && view->site != nullptr) {
            RECT& r = view->site->rect;
            // The new client width and height are in the low and high words of lParam; the control
            // is given the whole area.
            SetRect(&r, 0, 0, LOWORD(lParam), HIWORD(lParam));
            if (IOleInPlaceObject* inPlace =
                    query<IOleInPlaceObject>(view->site->browserObject, IID_IOleInPlaceObject)) {
                inPlace->SetObjectRects(&r, &r);
                inPlace->Release();
            }
        }
        break;
    }
    // Every message, including the ones handled above, also goes on to the default procedure.
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerViewClass(HINSTANCE instance) {
    WNDCLASSA windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS;
    windowClass.lpfnWndProc = viewProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The system colour index plus one, used as the background brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kViewClass;
    RegisterClassA(&windowClass);  // a second registration fails harmlessly
}

// The text without the browser: tags gone, in the edit control itself.
void showPlainText(HWND textWindow, const char* text) {
    size_t length = std::strlen(text);
    size_t size = htmlBufferSize(length);
    // Sized for textToHtml; plain new, so a failed allocation is the out-of-memory stop.
    char* buffer = new char[size];
    std::memcpy(buffer, text, length + 1);
    // After conversion the text holds "</style>", so htmlToPlain treats it as HTML: "a  b" becomes
    // "a &nbsp;b", and the dropped entity leaves "a b"; a single CR LF becomes a blank, and
    // "\r\n\r\n" becomes one "<br>" and then one line break.
    if (!hasClosingTag(buffer)) textToHtml(buffer, size);
    GrowArray<char> plain;
    htmlToPlain(buffer, plain);
    delete[] buffer;
    SetWindowTextA(textWindow, plain.data());
}

}  // namespace

void showText(HtmlView& view, HWND textWindow, const char* text) {
    // Tried again on each call until OLE starts, so a failed start is never balanced by
    // OleUninitialize.
    if (!view.oleStarted) {
        view.oleStarted = SUCCEEDED(OleInitialize(nullptr));
        InitCommonControls();
    }
    if (view.instance == nullptr) view.instance = GetModuleHandleA(nullptr);
    view.loaded = false;
    // The edit control is hidden while the browser is tried, and shown again only on fallback.
    ShowWindow(textWindow, SW_HIDE);
    registerViewClass(view.instance);
    // A borrowed pointer used only during this call; it is cleared again before each return.
    view.text = text;

    RECT box;
    GetWindowRect(textWindow, &box);
    HWND parent = GetParent(textWindow);
    // Converts the edit control's rectangle from screen coordinates to the parent's client
    // coordinates; the view is then placed one pixel in from each side.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    destroyViewWindow(view);
    // Set after destroyViewWindow, which clears it; a destroyViewWindow run from a message served
    // during the load clears it again, and that is what interrupted detects.
    view.loading = true;
    HWND made = CreateWindowExA(0, kViewClass, "", WS_CHILD, box.left + 1, box.top, box.right - box.left - 2,
                                box.bottom - box.top, parent, nullptr, view.instance, &view);
    bool interrupted = !view.loading;  // the window went while the document loaded (a log line came)
    view.loading = false;
    if (interrupted) {
        // The window may already be gone, so it is destroyed only if it still exists.
        if (made != nullptr && IsWindow(made)) DestroyWindow(made);
        view.window = nullptr;
        view.text = nullptr;
        return;
    }
    view.window = made;
    if (view.window != nullptr) {
        ShowWindow(view.window, SW_SHOW);
        UpdateWindow(view.window);
    }
    if (!view.loaded) {
        // The browser did not load the text: the view goes and the edit control shows the plain
        // version instead.
        destroyViewWindow(view);
        ShowWindow(textWindow, SW_SHOW);
        showPlainText(textWindow, text);
    }
    view.text = nullptr;
}

void destroyViewWindow(HtmlView& view) {
    // Cleared even when there is no window, so a call during a load still signals the interruption
    // to showText.
    view.loading = false;
    if (view.window == nullptr) return;
    HWND window = view.window;
    // Cleared before DestroyWindow, so nested calls made while the window is being destroyed find
    // no window.
    view.window = nullptr;
    DestroyWindow(window);
}

void destroyView(HtmlView& view) {
    destroyViewWindow(view);
    // Balances only an OleInitialize that succeeded for this view.
    if (view.oleStarted) OleUninitialize();
    view.oleStarted = false;
}
