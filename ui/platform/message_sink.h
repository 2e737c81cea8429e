// Message boxes that any thread may ask for. The box always shows on the user-interface thread;
// a worker that asks waits until the user has dismissed it and gets the button back. The
// user-interface thread must keep its event loop running while workers may ask (the long jobs
// run under a modal progress dialog), or the worker waits forever.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

// Box types and results, with the values of the Windows message box.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONMASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The title of every box: the window title.
inline constexpr char16_t kMessageTitle[] = u"栖文阅读器";

// Shows text in a modal box of type (buttons and icon as above) over the active window, on the
// user-interface thread, and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO). From any
// other thread the caller blocks until the box is dismissed. 0, with nothing shown, when no
// application object exists. Any thread.
int AfxMessageBox(const CString& text, UINT type = MB_OK);

// What shows a box: by default a QMessageBox. A presenter runs on the user-interface thread.
using MessagePresenter = std::function<int(const CString& text, UINT type)>;

// Replaces the presenter for its lifetime and puts the previous one back at the end; tests use
// it to see every message and answer it without a modal loop. User-interface thread.
class ScopedMessagePresenter {
 public:
  explicit ScopedMessagePresenter(MessagePresenter presenter);
  ~ScopedMessagePresenter();
  ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
  ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;

 private:
  MessagePresenter m_previous;
};
