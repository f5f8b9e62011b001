// The text view: formatted text over an edit control of a dialog, shown by
// the system's web browser control in a child window of class
// "ZamHtmlClassName", or, when the browser cannot be used, as plain text in
// the edit control itself. Two views live for the whole run: one for the
// start dialog and one for the license dialog. Windows only.
#pragma once
#include <windows.h>

struct IWebBrowser2;
class HtmlSite;

// Zero-initialised state; no constructor, so the views can be static.
struct HtmlView {
    HINSTANCE instance;
    HWND window;           // the "ZamHtmlClassName" child, or nullptr
    HtmlSite* site;        // the browser's container while the window exists
    IWebBrowser2* browser;
    const char* text;      // the text being shown (the caller's)
    bool oleStarted;       // OLE was initialised by this view
    bool loaded;           // the last document reached the browser
    bool disabled;         // never use the browser
    bool loading;          // showText is making the window; cleared when it is destroyed meanwhile
};

extern HtmlView gStartTextView;
extern HtmlView gLicenseTextView;

// Shows text over the edit control textWindow; the text stays the caller's
// and need not outlive the call.
void showText(HtmlView& view, HWND textWindow, const char* text);
// Destroys the view's window (and with it the browser), if any.
void destroyViewWindow(HtmlView& view);
// At shutdown: the window goes, and OLE when this view started it.
void destroyView(HtmlView& view);
