// Forms, the application object with its message loop, the screen, the message box and the
// end of the desktop session.
#pragma once

#include "Controls.h"
#include "StdCtrls.h"

#include <cstdint>
#include <functional>
#include <memory>

class TButton;

enum TFormBorderStyle : unsigned char { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned char { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition : unsigned char {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A window message handed to a form's Dispatch.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// The desktop session is ending (SIGTERM, SIGHUP or the session manager): sent to the main
// form, which sets Result to 1 to let it end. The program ends in order either way.
constexpr unsigned WM_QUERYENDSESSION = 0x0011;

// A top-level window. Width, Height, Left and Top are the outer frame in screen pixels;
// the client area holds the controls.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Runs OnCreate (Application->CreateForm calls it after the constructor).
    void AfterConstruction() override;
    // Hides the window and runs OnDestroy while every member still exists.
    void BeforeDestruction() override;

    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width) override;
    void SetClientHeight(int height) override;

    // bsSingle, bsDialog and bsToolWindow windows keep their size; bsToolWindow has a
    // small title bar.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    // Where the window appears when it is shown; setting Left or Top from code makes it
    // poDesigned.
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position);
    // The form's key events run before those of the focused control.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    // Kept for the callers; pixel sizes are used as given.
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    bool OldCreateOrder() const { return false; }
    void SetOldCreateOrder(bool) {}

    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* control);

    // Shows the window, runs a message loop of its own until ModalResult is set (by a
    // button, Close or the end of the application) and hides it again. The other windows
    // take no input meanwhile.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    bool Modal() const { return modalLevel_ > 0; }
    // Asks OnCloseQuery; when allowed a modal form ends with mrCancel, the main form ends
    // the application and any other form is hidden. A question that throws keeps the form
    // open and throws to the caller (the close box and a modal loop show it).
    void Close();
    bool CloseQuery();
    void SetVisible(bool visible) override;
    // Brings the shown window to the front and gives it the keyboard.
    void BringToFront();

    // The message map; the default handles nothing.
    virtual void Dispatch(TMessage& message);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseQueryEvent OnCloseQuery;
    TMouseWheelEvent OnMouseWheel;

    // Used by the key dispatcher: the buttons answering Enter and Escape.
    TButton* DefaultButton() const;
    TButton* CancelButton() const;
    // Used by the window when its close box is pressed.
    void CloseBoxPressed();

    QWidget* ClientWidget() const override;
    TPoint ClientOrigin() const override { return TPoint{0, 0}; }

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void PlaceChangedByQt() override;

private:
    struct TFormState;
    void ApplyWindowFlags();
    void ApplyFixedSize();
    void PlaceOnShow();

    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    bool keyPreview_ = false;
    bool scaled_ = true;
    TModalResult modalResult_ = mrNone;
    int modalLevel_ = 0;
    bool destroying_ = false;
    bool created_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::unique_ptr<TFormState> state_;
};

using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;

// MessageBox flags and answers.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x0040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The application object (the global Application). Initialize creates Qt's application
// object, which every window needs; create it there, not elsewhere, since the key, mouse
// and exception handling of the forms live in it.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Creates the Qt application once (safe to call again) and hooks SIGTERM and SIGHUP.
    void Initialize();
    bool Initialized() const;

    AnsiString Title() const { return title_; }
    void SetTitle(const AnsiString& title);
    // When false, Run does not show the main form by itself.
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool value) { showMainForm_ = value; }
    TForm* MainForm() const { return mainForm_; }
    // The program's window icon.
    TPicture* Icon() { return icon_.get(); }
    // Full path of the running program.
    AnsiString ExeName() const;
    // Tests: ExeName returns this path instead (the empty text restores the real one), so
    // that test processes running side by side keep files of their own beside it.
    void SetExeNameForTesting(const AnsiString& path) { exeNameForTesting_ = path; }

    // Creates a form owned by the application: reference is set, then OnCreate runs. The
    // first form created is the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = new T(this);
        FormCreated(reference);
    }

    // The message loop: returns when the main form has closed or Terminate was called.
    // The owned forms are then destroyed in order (OnDestroy runs for each), the last
    // created first.
    void Run();
    // Ends the message loop and any modal loop.
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();

    // What happens to an exception that leaves an event handler: OnException when set,
    // else ShowException; the loop goes on. Call it from a catch block.
    void HandleException(TObject* sender);
    // A message box with the exception's text (a full stop added), the title as caption.
    void ShowException(const Exception* e);
    // A modal message box; the result is IDOK, IDCANCEL, IDYES, IDNO, ... (the escape
    // answer when the box is closed otherwise).
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);

    // The end of the desktop session: the main form's Dispatch gets WM_QUERYENDSESSION,
    // then the application terminates without asking OnCloseQuery. The signal handler and
    // the session manager come here through the message loop.
    void EndSession();

    TExceptionEvent OnException;

    // Used by the forms.
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);

private:
    AnsiString title_;
    bool showMainForm_ = true;
    bool terminated_ = false;
    bool running_ = false;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<TPicture> icon_;
    AnsiString exeNameForTesting_;
};

// The screen: its size and the application's cursor.
class TScreen : public TComponent {
public:
    TScreen() : TComponent(nullptr) {}

    // Shown over every window of the application; crDefault lets each control show its own.
    // The change is on the display when SetCursor returns, so a blocking call may follow;
    // no handler runs meanwhile.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    // The primary screen in pixels.
    int Width() const;
    int Height() const;

private:
    TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

// The pointer in screen coordinates, kept inside the ClipCursor rectangle while one is set.
BOOL GetCursorPos(TPoint* point);
BOOL SetCursorPos(int x, int y);
// Keeps the pointer inside the rectangle (right and bottom exclusive) while it moves over
// the application's windows; null frees it. The reading of GetCursorPos keeps to the
// rectangle always; moving the real pointer back is best effort (X11 allows it, Wayland
// and the offscreen platform may not).
BOOL ClipCursor(const TRect* rect);
