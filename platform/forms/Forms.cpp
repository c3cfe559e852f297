#include "Forms.h"

#include "FormsQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWheelEvent>
#include <QWindow>

#if defined(ORBITON_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

// Both are filled in by the TGlobals object at the end, during static initialization; code that
// may run earlier has to test for null, as the functions here do.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// ---- the pointer's clipping rectangle

bool clipActive = false;
// Right and Bottom lie just outside the allowed area, as in a Windows rectangle. The value counts
// only while clipActive is set.
TRect clipRect;

// With Left 10 and Right 20 an x of 25 becomes 19. The inner max keeps the upper bound from
// falling below the lower one for an empty rectangle, which std::clamp does not allow; the pointer
// is then held at the left or top edge.
QPoint ClampToClip(QPoint p) {
    if (!clipActive)
        return p;
    return QPoint(std::clamp(p.x(), clipRect.Left, std::max(clipRect.Left, clipRect.Right - 1)),
                  std::clamp(p.y(), clipRect.Top, std::max(clipRect.Top, clipRect.Bottom - 1)));
}

// ---- the mouse buttons held down on a control

// The press and the release of a button reach the same control. When its window stops
// getting that mouse first (hidden or unmapped, deactivated, blocked by a modal window, a
// grab taken from it), the release may never come: the buttons are let go as if released,
// so that what the press started ends.
struct THeldMouse {
    QPointer<QWidget> Widget;
    TControl* Control = nullptr;
    Qt::MouseButtons Buttons;
    unsigned Serial = 0; // of the press that began the hold
} held;
unsigned pressSerial = 0;

// On X11 the release often comes all the same: a window deactivated by another program
// keeps the pointer grab of the press, and Qt still hands the release to a control whose
// page was hidden. Such a release was let go already and runs nothing.
THeldMouse letGo;

void NoteMousePress(TControl* control, QWidget* widget, Qt::MouseButton button) {
    if (held.Widget != widget || held.Control != control)
        held = THeldMouse{widget, control, {}, ++pressSerial};
    held.Buttons |= button;
}

void NoteMouseRelease(Qt::MouseButton button) {
    held.Buttons &= ~button;
    if (held.Buttons == Qt::NoButton)
        held = THeldMouse{};
}

// A new press ends what the let-go waits for: a later release is that press's own.
void ForgetLetGo(TControl* control, QWidget* widget, Qt::MouseButton button) {
    if (letGo.Widget != widget || letGo.Control != control)
        letGo = THeldMouse{};
    else
        letGo.Buttons &= ~button;
}

// Whether the release is the one of a button let go on this control; it is then used up.
bool TakeLetGoRelease(TControl* control, QWidget* widget, Qt::MouseButton button) {
    if (letGo.Widget != widget || letGo.Control != control || !(letGo.Buttons & button))
        return false;
    letGo.Buttons &= ~button;
    return true;
}

TMouseButton ToMouseButton(Qt::MouseButton button) {
    if (button == Qt::RightButton)
        return mbRight;
    if (button == Qt::MiddleButton)
        return mbMiddle;
    return mbLeft;
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

void LetGoHeldMouse(unsigned serial) {
    // Released meanwhile, and maybe pressed again: that hold is not the lost one.
    if (held.Serial != serial)
        return;
    const THeldMouse lost = held;
    held = THeldMouse{};
    // The control may have gone meanwhile.
    if (lost.Widget == nullptr || ControlOf(lost.Widget) != lost.Control)
        return;
    // A let-go still waiting on this control keeps its buttons: each release is used up once.
    if (letGo.Widget == lost.Widget && letGo.Control == lost.Control)
        letGo.Buttons |= lost.Buttons;
    else
        letGo = lost;
    TControl* control = lost.Control;
    control->Bridge()->pressedLeft = false; // no click
    const QPoint global = QCursor::pos();
    const TPoint pos = control->ScreenToClient(TPoint{global.x(), global.y()});
    Qt::MouseButtons down = lost.Buttons;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (!(down & button))
            continue;
        down &= ~button;
        Fire(control->OnMouseUp, static_cast<TObject*>(control), ToMouseButton(button),
             ShiftOf(QGuiApplication::keyboardModifiers(), down), pos.x, pos.y);
    }
    // Qt's own state of the press (a button drawn down) ends with a release away from the
    // widget, which clicks nothing and does not come back to our handlers.
    if (lost.Widget != nullptr && (lost.Buttons & Qt::LeftButton)) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(global), Qt::LeftButton,
                            Qt::NoButton, QGuiApplication::keyboardModifiers());
        static_cast<QApplication*>(QCoreApplication::instance())->QApplication::notify(lost.Widget, &release);
    }
}

// Whether the event tells that the window of the held control no longer gets its mouse.
bool TakesHeldMouse(QObject* receiver, QEvent* event) {
    QWidget* widget = held.Widget;
    if (held.Buttons == Qt::NoButton || widget == nullptr)
        return false;
    QWidget* window = widget->window();
    switch (event->type()) {
    case QEvent::Expose:
        return receiver == window->windowHandle() && !window->windowHandle()->isExposed();
    case QEvent::Hide:
        return receiver->isWidgetType() &&
               (receiver == widget || static_cast<QWidget*>(receiver)->isAncestorOf(widget));
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
        return receiver == window;
    case QEvent::UngrabMouse:
        return receiver == widget;
    default:
        return false;
    }
}

// Let go on the next turn of the loop, outside the event that told of it: that may come
// while windows are being torn down.
void WatchHeldMouse(QObject* receiver, QEvent* event) {
    if (TakesHeldMouse(receiver, event))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [serial = held.Serial] { Guarded([serial] { LetGoHeldMouse(serial); }); }, Qt::QueuedConnection);
}

// ---- modal loops

std::vector<QEventLoop*> modalLoops;
// Points at a local of Run and is null outside its loop, which is how Terminate knows whether
// there is a loop to quit.
QEventLoop* mainLoop = nullptr;

// ---- the end of the session: signals reach the loop through a pipe

int signalPipe[2] = {-1, -1};

// Runs as a signal handler, so it keeps to write, which is allowed there, and touches neither Qt
// nor the heap. errno is put back because the interrupted code may be about to read it. A full
// pipe loses the byte without harm: the bytes already waiting wake the loop just as well.
void OnSessionSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (signalPipe[1] >= 0) {
        ssize_t written = write(signalPipe[1], &byte, 1);
        (void)written;
    }
    errno = saved;
}

// ---- the application object of Qt, through which every event passes

class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        // Our dispatchers are an entry from Qt; the event's delivery is not: a handler that
        // it runs is an entry of its own (a slot, a paint event), and one set off by code
        // (a repaint) still throws to that code.
        bool used = false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            used = true;
            Guarded([&] {
                bool replaced = false;
                used = DispatchKeyEvent(receiver, event, replaced);
            });
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            used = true;
            Guarded([&] {
                if (event->type() == QEvent::MouseMove)
                    EnforceCursorClip();
                DispatchMouseEvent(receiver, event);
                used = false;
            });
            break;
        case QEvent::Wheel:
            used = true;
            Guarded([&] { used = DispatchWheelEvent(receiver, event); });
            break;
        case QEvent::Expose:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked:
        case QEvent::UngrabMouse:
            WatchHeldMouse(receiver, event);
            break;
        default:
            break;
        }
        // An event whose handler failed goes no further.
        if (used)
            return true;
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            // Our entries keep their exceptions; this keeps anything else out of the loop.
            FormsDetail::HandleEscaped(FormsDetail::EntryDepth());
            return true;
        }
    }
};

// QApplication keeps a reference to argc and the pointer to argv for its whole life, so these must
// be static and not locals of Initialize.
int qtArgc = 1;
char qtArgv0[] = "orbiton";
char* qtArgv[] = {qtArgv0, nullptr};

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier)
        shift << ssShift;
    if (modifiers & Qt::ControlModifier)
        shift << ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift << ssAlt;
    if (buttons & Qt::LeftButton)
        shift << ssLeft;
    if (buttons & Qt::RightButton)
        shift << ssRight;
    if (buttons & Qt::MiddleButton)
        shift << ssMiddle;
    return shift;
}

// The virtual-key code of a Qt key; 0 for keys without one.
WORD VirtualKey(const QKeyEvent* event) {
    // Digits, letters and function keys are consecutive in both code sets, so an offset is enough:
    // 7 gives '7', or VK_NUMPAD0 + 7 from the keypad, and F5 gives VK_F1 + 4. The other keys need
    // the table below.
    const int key = event->key();
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<WORD>(keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<WORD>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    // Qt names a key by the symbol it produced, a virtual key by the physical key. Symbols that
    // share a key on a US keyboard therefore share a code here, such as the semicolon and the
    // colon.
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Asterisk:
        // Away from the keypad the asterisk is Shift with 8 on a US keyboard, so the code is that
        // of the digit.
        return keypad ? VK_MULTIPLY : static_cast<WORD>('8');
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma:
        // Some keypads have a comma on the decimal key; it is still the decimal key.
        return keypad ? VK_DECIMAL : VK_OEM_COMMA;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    // Shifted digits of a US keyboard report the symbol.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    default:
        // Letters with accents, for instance, end here. DispatchKeyEvent then skips the key-down
        // and key-up events, but the key press can still report a typed character.
        return 0;
    }
}

// The character a key press types, as the class library's key-press event sees it; 0 for
// keys that type nothing.
char TypedChar(const QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool alt = (modifiers & Qt::AltModifier) != 0;
    // Ctrl+C gives 3, Ctrl+Z gives 26. Ctrl together with Alt passes on to the text below, since
    // AltGr may be reported as that pair and does type characters.
    if (ctrl && !alt) {
        // Ctrl types the control characters of the letters only.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return static_cast<char>(1 + (key - Qt::Key_A));
        return 0;
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    // Tab moves the focus, so it makes no key-press event.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0;
    default:
        break;
    }
    // Alt with a key is a shortcut, not typing.
    if (alt && !ctrl)
        return 0;
    const QString text = event->text();
    // Drops control characters that Qt puts in the text, among them 127 for the Delete key; keys
    // without text, such as the arrows, end here too.
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127)
        return 0;
    // The event carries a single byte, so a character beyond ASCII is reported by the first byte
    // of its UTF-8 form: é gives 0xC3.
    const QByteArray utf8 = text.left(1).toUtf8();
    return utf8.isEmpty() ? 0 : utf8.at(0);
}

// Goes up from the control behind the receiver to the nearest one that is a TWinControl. Null
// means that the receiver belongs to no such control, and its keys are then left to Qt untouched.
TWinControl* KeyTarget(QObject* receiver) {
    for (TControl* control = ControlOf(receiver); control != nullptr; control = control->Parent())
        if (auto* win = dynamic_cast<TWinControl*>(control))
            return win;
    return nullptr;
}

bool InPopup(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget != nullptr && widget->window()->windowType() == Qt::Popup;
}

// False tells the caller that the key was not used, so a hidden or disabled default button does
// not swallow Enter.
bool ClickIfAvailable(TButton* button) {
    if (button == nullptr || !button->CanFocus())
        return false;
    button->Click();
    return true;
}

// Enter and Escape as dialog keys: the focused button, the default and the cancel button.
bool DialogKey(TForm* form, TWinControl* target, WORD key) {
    if (form == nullptr)
        return false;
    if (key == VK_RETURN) {
        // A focused button wins over the default button, so Enter presses the one the user is on.
        // A memo needs Enter for its line breaks and keeps it.
        if (auto* button = dynamic_cast<TButton*>(target))
            return ClickIfAvailable(button);
        if (dynamic_cast<TMemo*>(target) != nullptr)
            return false;
        return ClickIfAvailable(form->DefaultButton());
    }
    if (key == VK_ESCAPE)
        return ClickIfAvailable(form->CancelButton());
    return false;
}

// Collects depth first, a container's buttons at the place where the container stands among its
// siblings. DefaultButton and CancelButton take the first match, so this order settles which one
// wins if several qualify.
void FillButtons(const TWinControl* root, std::vector<TButton*>& buttons) {
    for (int i = 0; i < root->ControlCount(); ++i) {
        TControl* control = root->Controls(i);
        if (auto* button = dynamic_cast<TButton*>(control))
            buttons.push_back(button);
        if (auto* win = dynamic_cast<TWinControl*>(control))
            FillButtons(win, buttons);
    }
}

} // namespace

// ---- exceptions of handlers

namespace {

// The code calls into Qt now running, innermost last; null marks a nested message loop.
thread_local std::vector<FormsDetail::TCodeCall*> codeCalls;
// Handed out by reference through EntryDepth, so the counter can be raised and lowered from
// outside. HandleEscaped compares it with the depth stored in a code call. Both variables are kept
// per thread.
thread_local int entryDepth = 0;

} // namespace

int& FormsDetail::EntryDepth() {
    return entryDepth;
}

// Calls are kept by address, so an entry must stay alive until its PopCodeCall. Pushes and pops
// have to match like brackets: popping an empty vector is undefined.
void FormsDetail::PushCodeCall(TCodeCall* call) {
    codeCalls.push_back(call);
}

void FormsDetail::PopCodeCall() {
    codeCalls.pop_back();
}

// Must be called inside a catch block, since it takes the exception from std::current_exception.
// It is noexcept because the callers stand between a handler and Qt; HandleException swallows what
// its own handlers throw, so nothing gets out of here.
void FormsDetail::HandleEscaped(int depth) noexcept {
    // Only an entry that Qt made straight from the innermost code call belongs to it; one
    // made deeper (by a handler's own call into Qt that collects nothing) and one of a
    // nested loop go to the application object, as the loop's own do.
    TCodeCall* call = codeCalls.empty() ? nullptr : codeCalls.back();
    if (call != nullptr && call->depth == depth) {
        // The first failure is the one passed on; later ones of the same call are dropped.
        if (!call->error)
            call->error = std::current_exception();
        return;
    }
    if (Application != nullptr)
        Application->HandleException(nullptr);
}

// ---- event dispatch

bool DispatchKeyEvent(QObject* receiver, QEvent* event, bool& replaced) {
    // Runs a press through a fixed order: the form's OnKeyDown if it previews keys, the target's
    // OnKeyDown, the dialog keys, then OnKeyPress for form and target. Each step can end the
    // journey. True means that Qt must not deliver the original event, either because it was
    // consumed or because a replacement was delivered here.
    replaced = false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    TWinControl* target = KeyTarget(receiver);
    if (target == nullptr)
        return false;
    TForm* form = GetParentForm(target);
    const TShiftState shift = ShiftOf(keyEvent->modifiers());
    const WORD vk = VirtualKey(keyEvent);

    if (event->type() == QEvent::KeyRelease) {
        // Qt repeats a held key as release and press pairs; the class library only as presses.
        if (keyEvent->isAutoRepeat() || vk == 0)
            return false;
        WORD key = vk;
        // The last test keeps a form that has the focus itself from getting the same event twice,
        // once as previewer and once as target.
        if (form != nullptr && form->KeyPreview() && form != target) {
            Fire(form->OnKeyUp, static_cast<TObject*>(form), key, shift);
            if (key == 0)
                return true;
        }
        Fire(target->OnKeyUp, static_cast<TObject*>(target), key, shift);
        return key == 0;
    }

    // Enter and Escape in a drop-down list belong to the list.
    const bool listKey = InPopup(receiver) && (vk == VK_RETURN || vk == VK_ESCAPE);
    if (vk != 0) {
        // Handlers get the key by reference and set it to 0 to consume it. Another value matters
        // just for the dialog keys below; Qt still delivers the original key.
        WORD key = vk;
        if (form != nullptr && form->KeyPreview() && form != target) {
            Fire(form->OnKeyDown, static_cast<TObject*>(form), key, shift);
            if (key == 0)
                return true;
        }
        Fire(target->OnKeyDown, static_cast<TObject*>(target), key, shift);
        if (key == 0)
            return true;
        // The dialog keys come after the handlers, so a handler can keep Enter from pressing the
        // default button by clearing the key.
        if (!InPopup(receiver) && DialogKey(form, target, key))
            return true;
    }

    const char typed = listKey ? 0 : TypedChar(keyEvent);
    if (typed == 0) {
        // A key that types nothing normally goes to Qt as it is; the exception is Ctrl without Alt
        // when Qt attached a text to it.
        const bool ctrlOnly =
            (keyEvent->modifiers() & Qt::ControlModifier) && !(keyEvent->modifiers() & Qt::AltModifier);
        if (!ctrlOnly || keyEvent->text().isEmpty())
            return false;
        // Ctrl with a key that types nothing in the class library (a digit, a keypad key):
        // Qt would still insert its text, so the control gets the key without it.
        QKeyEvent bare(QEvent::KeyPress, keyEvent->key(), keyEvent->modifiers(), QString(),
                       keyEvent->isAutoRepeat());
        replaced = true;
        // The qualified call goes straight to Qt's own notify and past the override in
        // TQtApplication. Through the override the new event would run all the handlers a second
        // time.
        static_cast<QApplication*>(QCoreApplication::instance())->QApplication::notify(receiver, &bare);
        return true;
    }
    char c = typed;
    if (form != nullptr && form->KeyPreview() && form != target) {
        Fire(form->OnKeyPress, static_cast<TObject*>(form), c);
        if (c == 0)
            return true;
    }
    Fire(target->OnKeyPress, static_cast<TObject*>(target), c);
    if (c == 0)
        return true;
    // Values below 32 are let through, so Backspace still works in a full field.
    if (auto* edit = dynamic_cast<TEdit*>(target); edit != nullptr && static_cast<unsigned char>(c) >= 32) {
        // A full field takes no more characters, also when code put a longer text there.
        auto* line = static_cast<QLineEdit*>(edit->Widget());
        // The typed character replaces the selection, so that part is taken off first: with 10
        // characters, 3 of them selected, and a limit of 8, the sum is 10 - 3 + 1 = 8 and the key
        // passes. A limit of 0 means none.
        if (edit->MaxLength() > 0 && !line->isReadOnly() &&
            line->text().size() - line->selectedText().size() + 1 > edit->MaxLength())
            return true;
    }
    // A handler that turns 'a' into 'A' ends here. A byte of 128 or more is no complete UTF-8
    // character and cannot be sent as a text of its own.
    if (c != typed && static_cast<unsigned char>(c) < 128) {
        // The handler typed another character: deliver that one instead.
        const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : static_cast<unsigned char>(c);
        // Ctrl is taken off so that the field sees text to insert and not a shortcut.
        QKeyEvent other(QEvent::KeyPress, key, keyEvent->modifiers() & ~Qt::ControlModifier,
                        QString(QChar(static_cast<char16_t>(c))), keyEvent->isAutoRepeat());
        replaced = true;
        static_cast<QApplication*>(QCoreApplication::instance())->QApplication::notify(receiver, &other);
        return true;
    }
    return false;
}

void DispatchMouseEvent(QObject* receiver, QEvent* event) {
    TControl* control = ControlOf(receiver);
    // Clicks in a drop-down list are the list's own.
    if (control == nullptr || (InPopup(receiver) && !InPopup(control->Widget())))
        return;
    QWidget* widget = control->Widget();
    if (widget == nullptr)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        ForgetLetGo(control, widget, mouse->button());
    else if (type == QEvent::MouseButtonRelease && TakeLetGoRelease(control, widget, mouse->button()))
        return;
    if (!widget->isEnabled()) {
        // No handlers, but the release still ends the hold, or a later let-go would run one.
        if (type == QEvent::MouseButtonRelease)
            NoteMouseRelease(mouse->button());
        return;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    TPoint pos = control->ScreenToClient(TPoint{global.x(), global.y()});
    TShiftState shift = ShiftOf(mouse->modifiers(), mouse->buttons());
    const TMouseButton button = ToMouseButton(mouse->button());
    TControlBridge* bridge = control->Bridge();
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        NoteMousePress(control, widget, mouse->button());
        // The second press of a double click is no new click of its own.
        shift << ssDouble;
        Fire(control->OnMouseDown, static_cast<TObject*>(control), button, shift, pos.x, pos.y);
        break;
    case QEvent::MouseButtonPress:
        NoteMousePress(control, widget, mouse->button());
        if (mouse->button() == Qt::LeftButton)
            bridge->pressedLeft = true;
        Fire(control->OnMouseDown, static_cast<TObject*>(control), button, shift, pos.x, pos.y);
        break;
    case QEvent::MouseButtonRelease: {
        NoteMouseRelease(mouse->button());
        const bool inside = widget->rect().contains(widget->mapFromGlobal(global));
        // Only the left button's release reaches the control away from it.
        if (mouse->button() == Qt::LeftButton || inside)
            Fire(control->OnMouseUp, static_cast<TObject*>(control), button, shift, pos.x, pos.y);
        if (mouse->button() == Qt::LeftButton) {
            const bool clicked = bridge->pressedLeft && inside;
            bridge->pressedLeft = false;
            if (clicked && bridge->clickByRelease)
                control->Click();
        }
        break;
    }
    case QEvent::MouseMove:
        Fire(control->OnMouseMove, static_cast<TObject*>(control), shift, pos.x, pos.y);
        break;
    default:
        break;
    }
}

// Looks at vertical turning alone; a sideways turn is left to Qt. The event goes to the form and
// not to the control under the pointer, and a handler that sets handled keeps Qt from scrolling as
// well.
bool DispatchWheelEvent(QObject* receiver, QEvent* event) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    if (delta == 0)
        return false;
    TControl* control = ControlOf(receiver);
    TForm* form = control == nullptr ? nullptr : GetParentForm(control);
    if (form == nullptr || !form->OnMouseWheel)
        return false;
    const QPoint global = wheel->globalPosition().toPoint();
    bool handled = false;
    Fire(form->OnMouseWheel, static_cast<TObject*>(form), ShiftOf(wheel->modifiers(), wheel->buttons()),
         delta, TPoint{global.x(), global.y()}, handled);
    return handled;
}

void EnforceCursorClip() {
    if (!clipActive)
        return;
    const QPoint pos = QCursor::pos();
    const QPoint clamped = ClampToClip(pos);
    // Moving the pointer can cause another mouse move, which leads back here. Setting it only when
    // it is outside lets this come to rest after one correction.
    if (clamped != pos)
        QCursor::setPos(clamped);
}

void RegisterModalLoop(QEventLoop* loop) {
    modalLoops.push_back(loop);
}

void UnregisterModalLoop(QEventLoop* loop) {
    auto it = std::find(modalLoops.begin(), modalLoops.end(), loop);
    // A loop that is not in the list is ignored, so the call does no harm when made twice.
    if (it != modalLoops.end())
        modalLoops.erase(it);
}

// quit only tells a loop to end; the code behind each exec goes on when control gets back to it.
// The forms are plain widgets and no QDialog, so the second part does not touch them: their loops
// were told above, and ShowModal then finds the application terminated.
void QuitModalLoops() {
    for (QEventLoop* loop : modalLoops)
        loop->quit();
    // Message boxes and other dialogs of Qt end as if cancelled.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
}

// Qt names the diagonals by the stroke: the north-east to south-west arrow lies like a slash,
// which is SizeBDiagCursor. A cursor without a match here, crDefault included, shows the arrow.
Qt::CursorShape ToQtCursor(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// ---- TForm

namespace {

class TQtForm : public QWidget {
public:
    explicit TQtForm(TForm* form) : form_(form) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window's close box: the form decides, through Close.
        event->ignore();
        // Guarded, since the OnCloseQuery handler that runs from here may throw and the caller is
        // Qt.
        Guarded([this] { form_->CloseBoxPressed(); });
    }

private:
    TForm* form_;
};

} // namespace

// What a form keeps beyond its bounds and style. focusOnShow is a QPointer, so it turns null by
// itself when the widget is deleted before the form is shown. loop points at a local of ShowModal
// and is null whenever no such loop stands ready; that is why it is tested before each quit.
struct TForm::TFormState {
    QPointer<QWidget> focusOnShow;
    QEventLoop* loop = nullptr;
    bool shownOnce = false;
};

// The widget comes first, because the colour, the font and the window flags are applied to it.
// DeleteOnClose is switched off so that closing the window never deletes the widget behind the
// form's back.
TForm::TForm(TComponent* owner) : TWinControl(owner), state_(std::make_unique<TFormState>()) {
    auto* widget = new TQtForm(this);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    SetWidget(widget);
    SetColor(clBtnFace);
    // The class library's default: the desktop's sans-serif font at 11 pixels.
    Font();
    SetParentFont(false);
    ApplyWindowFlags();
    clientWidth_ = 0;
    clientHeight_ = 0;
}

// Wakes a modal loop that is still waiting on this form and lets the application object forget it
// as main form, so that no pointer to it stays there.
TForm::~TForm() {
    if (state_->loop != nullptr)
        state_->loop->quit();
    if (Application != nullptr)
        Application->FormDestroyed(this);
}

// Kept out of the constructor so that OnCreate runs on a finished object, with the parts of
// derived classes in place. The flag is set before the event, so a second call, even from inside
// the handler, does not fire it again.
void TForm::AfterConstruction() {
    if (created_)
        return;
    created_ = true;
    // As in the class library, the application object shows what OnCreate throws.
    try {
        Fire(OnCreate, static_cast<TObject*>(this));
    } catch (...) {
        if (Application != nullptr)
            Application->HandleException(this);
    }
}

// Fires OnDestroy while the form is still whole. From the first call on destroying_ is set, which
// makes ShowModal and the close box do nothing.
void TForm::BeforeDestruction() {
    if (destroying_)
        return;
    destroying_ = true;
    if (QWidget* widget = Widget())
        widget->hide();
    // The base class's version is called on purpose: the form's own SetVisible would fire OnHide
    // during destruction.
    TControl::SetVisible(false);
    // OnDestroy too, so that the form is destroyed whole.
    try {
        Fire(OnDestroy, static_cast<TObject*>(this));
    } catch (...) {
        if (Application != nullptr)
            Application->HandleException(this);
    }
}

QWidget* TForm::ClientWidget() const {
    return Widget();
}

AnsiString TForm::GetTextValue() const {
    return FromQt(Widget()->windowTitle());
}

void TForm::SetTextValue(const AnsiString& text) {
    Widget()->setWindowTitle(ToQt(text));
}

// Takes the outer size, as the class library does, and derives the client size from the frame the
// window has now. If the frame adds 2 by 30 pixels, bounds of 300 x 230 give a client area of 298
// x 200. A frame larger than the bounds gives 0.
void TForm::SetBounds(int left, int top, int width, int height) {
    QWidget* widget = Widget();
    const int frameW = widget->frameGeometry().width() - widget->width();
    const int frameH = widget->frameGeometry().height() - widget->height();
    // A place set by code overrides centring: PlaceOnShow then leaves the form where it is.
    if (left != Left() || top != Top())
        position_ = poDesigned;
    clientWidth_ = std::max(0, width - frameW);
    clientHeight_ = std::max(0, height - frameH);
    TControlBridge* bridge = Bridge();
    // Marks the move and resize as the form's own doing while Qt carries them out. It is a
    // counter, so nested calls do not clear the mark too early.
    ++bridge->placing;
    widget->move(left, top);
    ApplyFixedSize();
    --bridge->placing;
    StoreBounds(left, top, clientWidth_ + frameW, clientHeight_ + frameH);
    Realign();
}

int TForm::ClientWidth() const {
    return clientWidth_;
}
int TForm::ClientHeight() const {
    return clientHeight_;
}

// Works from the inside out, the reverse of SetBounds: the client size is given and the frame is
// added for the stored width. The position and the other dimension stay as they are, so a centred
// form is still centred when shown.
void TForm::SetClientWidth(int width) {
    QWidget* widget = Widget();
    const int frameW = widget->frameGeometry().width() - widget->width();
    clientWidth_ = std::max(0, width);
    ++Bridge()->placing;
    ApplyFixedSize();
    --Bridge()->placing;
    StoreBounds(Left(), Top(), clientWidth_ + frameW, Height());
    Realign();
}

void TForm::SetClientHeight(int height) {
    QWidget* widget = Widget();
    const int frameH = widget->frameGeometry().height() - widget->height();
    clientHeight_ = std::max(0, height);
    ++Bridge()->placing;
    ApplyFixedSize();
    --Bridge()->placing;
    StoreBounds(Left(), Top(), Width(), clientHeight_ + frameH);
    Realign();
}

void TForm::ApplyFixedSize() {
    QWidget* widget = Widget();
    const bool fixed = borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow ||
                       borderStyle_ == bsNone;
    if (fixed) {
        widget->setFixedSize(clientWidth_, clientHeight_);
    } else {
        // The limits are reset first; otherwise a form that once had a fixed style would keep the
        // size pinned then.
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        widget->resize(clientWidth_, clientHeight_);
    }
}

// The way back from SetBounds: takes over the place and size the window really has.
void TForm::PlaceChangedByQt() {
    QWidget* widget = Widget();
    const QRect frame = widget->frameGeometry();
    // Compared before the fields are overwritten. A mere move leaves the children where they are,
    // so it needs no realigning.
    const bool resized = widget->width() != clientWidth_ || widget->height() != clientHeight_;
    clientWidth_ = widget->width();
    clientHeight_ = widget->height();
    StoreBounds(frame.x(), frame.y(), frame.width(), frame.height());
    if (resized)
        Realign();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    // The flags come first and the size limits after, both read from the new style; a change from
    // sizeable to dialog also pins the present client size.
    ApplyWindowFlags();
    ApplyFixedSize();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    QWidget* widget = Widget();
    Qt::WindowFlags flags;
    switch (borderStyle_) {
    case bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    default:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    }
    if (borderStyle_ != bsNone) {
        // The system menu is the precondition for all title-bar buttons: without biSystemMenu the
        // minimize and maximize icons are ignored too. Minimizing is further denied to dialog and
        // tool windows, and maximizing needs a sizeable border.
        if (borderIcons_.Contains(biSystemMenu))
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        const bool canMinimize =
            borderStyle_ != bsDialog && borderStyle_ != bsToolWindow && borderStyle_ != bsSizeToolWin;
        if (canMinimize && borderIcons_.Contains(biMinimize) && borderIcons_.Contains(biSystemMenu))
            flags |= Qt::WindowMinimizeButtonHint;
        if (borderStyle_ == bsSizeable && borderIcons_.Contains(biMaximize) &&
            borderIcons_.Contains(biSystemMenu))
            flags |= Qt::WindowMaximizeButtonHint;
        if (borderStyle_ == bsSingle)
            flags |= Qt::MSWindowsFixedSizeDialogHint;
    }
    // Has to be read before the flags change, because setWindowFlags hides the window. Without the
    // show below, changing the border of a form on view would make it disappear.
    const bool visible = widget->isVisible();
    widget->setWindowFlags(flags);
    if (visible)
        widget->show();
}

void TForm::SetPosition(TPosition position) {
    position_ = position;
}

// Centres by the outer size: a 400 x 300 window on a 1920 x 1080 screen goes to 760, 390. The
// position kinds not named here leave the window where it is. A main or owner form that is
// missing, hidden or this form itself is replaced by the screen.
void TForm::PlaceOnShow() {
    if (position_ != poScreenCenter && position_ != poDesktopCenter && position_ != poMainFormCenter &&
        position_ != poOwnerFormCenter)
        return;
    QRect area(0, 0, Screen != nullptr ? Screen->Width() : 0, Screen != nullptr ? Screen->Height() : 0);
    TForm* around = nullptr;
    if (position_ == poMainFormCenter && Application != nullptr)
        around = Application->MainForm();
    else if (position_ == poOwnerFormCenter)
        around = dynamic_cast<TForm*>(Owner());
    if (around != nullptr && around != this && around->Widget()->isVisible())
        area = around->Widget()->frameGeometry();
    QWidget* widget = Widget();
    const int width = widget->frameGeometry().width();
    const int height = widget->frameGeometry().height();
    const int left = area.x() + (area.width() - width) / 2;
    const int top = area.y() + (area.height() - height) / 2;
    ++Bridge()->placing;
    widget->move(left, top);
    --Bridge()->placing;
    StoreBounds(left, top, width, height);
}

// The focused widget may be an inner part of a control, so the search goes up to the nearest
// TWinControl; reaching the form itself means that no control is active. While the focus is in
// another window or nowhere, the answer is the control remembered for the next show.
TWinControl* TForm::ActiveControl() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == Widget()) {
        for (TControl* control = ControlOf(focus); control != nullptr; control = control->Parent())
            if (auto* win = dynamic_cast<TWinControl*>(control))
                return win == this ? nullptr : win;
    }
    if (!state_->focusOnShow.isNull())
        return dynamic_cast<TWinControl*>(ControlOf(state_->focusOnShow.data()));
    return nullptr;
}

void TForm::SetActiveControl(TWinControl* control) {
    if (control == nullptr) {
        state_->focusOnShow = nullptr;
        return;
    }
    // Remembered even when the form is on view, so the control gets the focus again the next time
    // the form is shown.
    state_->focusOnShow = control->Widget();
    if (Widget()->isVisible())
        control->SetFocus();
}

void TForm::SetVisible(bool visible) {
    QWidget* widget = Widget();
    // Nothing changes on the desktop, so just the property is stored and neither OnShow nor OnHide
    // fires.
    if (visible == widget->isVisible()) {
        TControl::SetVisible(visible);
        return;
    }
    TControl::SetVisible(visible);
    if (visible) {
        PlaceOnShow();
        // The focus moves: OnEnter and OnExit may run.
        FromCode([&] {
            widget->show();
            widget->raise();
            widget->activateWindow();
            if (!state_->focusOnShow.isNull())
                state_->focusOnShow->setFocus(Qt::OtherFocusReason);
        });
        state_->shownOnce = true;
        // The frame's size is known once the window is on view: centre it again by its outer
        // size. Qt reports a move while the frame is still being laid round the window and
        // none once it sits where it was asked to, so read the place it really has now.
        PlaceOnShow();
        PlaceChangedByQt();
        // Comes last, when the window is on view in its final place, so a handler reads the true
        // bounds.
        Fire(OnShow, static_cast<TObject*>(this));
    } else {
        FromCode([&] { widget->hide(); });
        Fire(OnHide, static_cast<TObject*>(this));
    }
}

void TForm::BringToFront() {
    QWidget* widget = Widget();
    widget->raise();
    widget->activateWindow();
}

TModalResult TForm::ShowModal() {
    // A form already in a modal loop cannot start a second one, and a form being destroyed cannot
    // start any; both count as cancelled.
    if (modalLevel_ > 0 || destroying_)
        return mrCancel;
    QWidget* widget = Widget();
    // Qt applies a new modality only when a window is shown, so a visible form is hidden first.
    if (widget->isVisible())
        SetVisible(false);
    modalResult_ = mrNone;
    ++modalLevel_;
    widget->setWindowModality(Qt::ApplicationModal);
    // The dialog belongs to the main window, so the desktop keeps it above that one.
    TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
    if (main != nullptr && main != this && main->Widget()->isVisible()) {
        // Asking for the id makes Qt create the native window now; before that windowHandle would
        // be null and there would be nothing to attach to the main window.
        widget->winId();
        if (widget->windowHandle() != nullptr)
            widget->windowHandle()->setTransientParent(main->Widget()->windowHandle());
    }
    // OnShow runs in here and may already set a result or terminate the program. No loop is
    // registered yet to be quit, which is why the code below tests both before it waits for the
    // first time.
    SetVisible(true);
    QEventLoop loop;
    state_->loop = &loop;
    RegisterModalLoop(&loop);
    for (;;) {
        // Tested before the result, so that the end of the program is not held up by OnCloseQuery.
        if (Application != nullptr && Application->Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        if (modalResult_ != mrNone) {
            // A button or Close ended the dialog: OnCloseQuery may keep it open, and so does
            // a question that fails, shown by the application object.
            bool canClose = false;
            try {
                canClose = CloseQuery();
            } catch (...) {
                if (Application != nullptr)
                    Application->HandleException(this);
            }
            if (canClose)
                break;
            // The refused result is cleared, or the next turn would ask the same question again
            // without waiting for the user.
            modalResult_ = mrNone;
        }
        TNestedLoop nested;
        // Returns when SetModalResult, Terminate or the form's destructor quits the loop; the turn
        // then starts again with the tests above.
        loop.exec();
    }
    UnregisterModalLoop(&loop);
    state_->loop = nullptr;
    // Copied before the form is hidden, because OnHide could still change the field.
    const TModalResult result = modalResult_;
    SetVisible(false);
    widget->setWindowModality(Qt::NonModal);
    --modalLevel_;
    return result;
}

// mrNone is stored without waking the loop, so a button with that result leaves the dialog open.
void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && state_->loop != nullptr)
        state_->loop->quit();
}

bool TForm::CloseQuery() {
    // Without a handler the form may close.
    bool canClose = true;
    Fire(OnCloseQuery, this, canClose);
    return canClose;
}

// Has three outcomes once closing is allowed: a modal form ends its loop with mrCancel, the main
// form ends the program, and another form is hidden but stays alive and can be shown again.
void TForm::Close() {
    if (modalLevel_ > 0) {
        // The modal loop asks OnCloseQuery.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
    else
        SetVisible(false);
}

void TForm::CloseBoxPressed() {
    if (destroying_)
        return;
    Close();
}

void TForm::Dispatch(TMessage&) {}

// Searches afresh on each call, so buttons that were added or changed in the meantime count. Null
// when no button is marked; ClickIfAvailable accepts that.
TButton* TForm::DefaultButton() const {
    std::vector<TButton*> buttons;
    FillButtons(this, buttons);
    for (TButton* button : buttons)
        if (button->Default())
            return button;
    return nullptr;
}

TButton* TForm::CancelButton() const {
    std::vector<TButton*> buttons;
    FillButtons(this, buttons);
    for (TButton* button : buttons)
        if (button->Cancel())
            return button;
    return nullptr;
}

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr), icon_(std::make_unique<TPicture>()) {
    // The window icon can be set only once Qt's application object exists and the picture holds an
    // image.
    icon_->OnChange = [this](TObject*) {
        if (qApp != nullptr && icon_->Pixmap() != nullptr)
            QApplication::setWindowIcon(QIcon(*icon_->Pixmap()));
    };
}

TApplication::~TApplication() {
    // Owned components go while the members are still there; a form's destructor may call back
    // into FormDestroyed.
    DestroyComponents();
    icon_->OnChange = nullptr;
}

bool TApplication::Initialized() const {
    // The cast asks for the class defined here: another kind of application object would not pass
    // events through the dispatchers and does not count.
    return dynamic_cast<TQtApplication*>(QCoreApplication::instance()) != nullptr;
}

void TApplication::Initialize() {
    if (QCoreApplication::instance() == nullptr) {
        auto* app = new TQtApplication(qtArgc, qtArgv);
        // Hiding the last form must not end the program; that is decided by Terminate alone.
        app->setQuitOnLastWindowClosed(false);
        // Qt's own texts (the buttons of a message box) in the desktop's language.
        auto* translator = new QTranslator(app);
        if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        QObject::connect(app, &QApplication::focusChanged, app, [](QWidget* old, QWidget* now) {
            Guarded([&] {
                TControl* from = ControlOf(old);
                TControl* to = ControlOf(now);
                // Focus that moves between two inner widgets of one control is no change for that
                // control. Otherwise the old control's OnExit comes before the new one's OnEnter.
                if (from == to)
                    return;
                if (auto* win = dynamic_cast<TWinControl*>(from))
                    Fire(win->OnExit, static_cast<TObject*>(win));
                if (auto* win = dynamic_cast<TWinControl*>(to))
                    Fire(win->OnEnter, static_cast<TObject*>(win));
            });
        });
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) {
            // Queued, so the session ends from the event loop after Qt's callback has returned,
            // and not in the middle of it.
            QMetaObject::invokeMethod(
                qApp, [] { Guarded([] { Application->EndSession(); }); }, Qt::QueuedConnection);
        });
    }
    // Qt hands the desktop's locale to the C library; the numbers the program prints (the
    // version "5.6") keep their full stop whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    // Made once, even if Initialize is called again. Being non-blocking lets the drain loop below
    // stop when the pipe is empty, and lets the signal handler return when it is full.
    // Close-on-exec keeps the pipe out of programs started from here.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char buffer[16];
            // Empties the pipe, so several signals in a row lead to one EndSession and the
            // notifier does not fire again for old bytes.
            while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (Application != nullptr)
                Guarded([] { Application->EndSession(); });
        });
        struct sigaction action {};
        action.sa_handler = OnSessionSignal;
        sigemptyset(&action.sa_mask);
        // System calls that the signal interrupts are resumed where the system can do so, instead
        // of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    terminated_ = false;
}

void TApplication::SetTitle(const AnsiString& title) {
    title_ = title;
    // Not the display name: Qt would add that to every window title.
    QCoreApplication::setApplicationName(ToQt(title));
}

AnsiString TApplication::ExeName() const {
    if (!exeNameForTesting_.empty())
        return exeNameForTesting_;
    std::error_code error;
    // The link names the running program itself, whatever argv or the current folder say. If it
    // cannot be read the result is empty and nothing is thrown.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? AnsiString() : path.string();
}

void TApplication::FormCreated(TForm* form) {
    // The first form created becomes the main form, and it does so before OnCreate fires, so the
    // handler already finds itself there.
    if (mainForm_ == nullptr)
        mainForm_ = form;
    form->AfterConstruction();
}

void TApplication::FormDestroyed(TForm* form) {
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

// Starts Qt if needed, shows the main form and turns the loop until Terminate. If OnCreate already
// terminated the program, both are skipped and only the clean-up below runs.
void TApplication::Run() {
    if (!Initialized())
        Initialize();
    running_ = true;
    // Guarded, so an error in OnShow is reported and the loop still starts.
    if (!terminated_ && showMainForm_ && mainForm_ != nullptr)
        Guarded([this] { mainForm_->Show(); });
    if (!terminated_) {
        QEventLoop loop;
        mainLoop = &loop;
        TNestedLoop nested;
        // The flag decides and not the loop's return: a loop that ends for another reason is
        // started again.
        while (!terminated_)
            loop.exec();
        mainLoop = nullptr;
    }
    running_ = false;
    // On the way out the forms go, the last created first, each with its OnDestroy.
    DestroyComponents();
    mainForm_ = nullptr;
}

// The flag goes first, because the loops woken afterwards test it. The call returns to its caller;
// the program ends later, when the running handlers have returned to their loops.
void TApplication::Terminate() {
    terminated_ = true;
    QuitModalLoops();
    if (mainLoop != nullptr)
        mainLoop->quit();
}

void TApplication::ProcessMessages() {
    // Marks a nested loop, so an exception from a handler run here goes to the application object
    // and not to the code that called Qt further out.
    TNestedLoop nested;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleException(TObject* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        try {
            // Rethrown to find its type. The library's own Exception is passed on as it is; other
            // kinds are wrapped, since OnException takes an Exception pointer. A handler in
            // OnException replaces the message box.
            std::rethrow_exception(current);
        } catch (Exception& e) {
            if (OnException)
                OnException(sender, &e);
            else
                ShowException(&e);
        } catch (std::exception& e) {
            Exception wrapped(e.what());
            if (OnException)
                OnException(sender, &wrapped);
            else
                ShowException(&wrapped);
        } catch (...) {
            Exception wrapped("");
            if (OnException)
                OnException(sender, &wrapped);
            else
                ShowException(&wrapped);
        }
    } catch (...) {
        // An exception from the exception handler itself is dropped.
    }
}

void TApplication::ShowException(const Exception* e) {
    AnsiString message = e != nullptr ? e->Message : AnsiString();
    // Adds a full stop when the last character sorts after '.': "Disk full" becomes "Disk full.",
    // while a text that ends in '.' or '!' stays as it is. The cast makes bytes above 127 count as
    // large and not as negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    MessageBox(message, title_, MB_OK | MB_ICONSTOP);
}

// The flags are packed in groups of four bits, as in Windows: the lowest choose the buttons, the
// next the icon, the third the default button. Unknown values fall back to a box with OK, without
// an icon, and with the first button as default.
int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    if (!Initialized())
        Initialize();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    struct TChoice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<TChoice> choices;
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QWidget* parent = nullptr;
    if (QWidget* active = QApplication::activeWindow())
        parent = active;
    else if (mainForm_ != nullptr && mainForm_->Widget()->isVisible())
        parent = mainForm_->Widget();
    QMessageBox box(icon, ToQt(caption), ToQt(text), QMessageBox::NoButton, parent);
    // Qt would otherwise guess the format, and a text with angle brackets could be taken for
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    for (const TChoice& choice : choices)
        box.addButton(choice.button);
    // Counts from 0: MB_YESNO with 0x100 gives index 1, the No button.
    const std::size_t defaultIndex = (flags >> 8) & 0x0F;
    box.setDefaultButton(choices[defaultIndex < choices.size() ? defaultIndex : 0].button);
    // The answer when the box is closed otherwise: Cancel, else No, else OK, as Windows.
    int escapeId = choices.front().id;
    // Yes and No give No; with Cancel in the set, Cancel wins. Abort, Retry, Ignore has neither
    // and stays at the first, Abort.
    for (const TChoice& choice : choices)
        if (choice.id == IDCANCEL || (choice.id == IDNO && escapeId != IDCANCEL))
            escapeId = choice.id;
    // A program that is ending asks nothing more and answers as if the box had been closed. A box
    // already on view gets the same answer when QuitModalLoops rejects it.
    if (terminated_)
        return escapeId;
    {
        TNestedLoop nested;
        box.exec();
    }
    QAbstractButton* clicked = box.clickedButton();
    for (const TChoice& choice : choices)
        if (clicked != nullptr && clicked == box.button(choice.button))
            return choice.id;
    return escapeId;
}

void TApplication::EndSession() {
    if (mainForm_ != nullptr) {
        TMessage message;
        message.Msg = WM_QUERYENDSESSION;
        message.Result = 1;
        TForm* form = mainForm_;
        // The result is preset to 1, consent, for a form that leaves the message alone. The guard
        // makes sure that a failing handler does not keep Terminate from being called.
        Guarded([&] { form->Dispatch(message); });
    }
    // The session ends whatever the answer; the forms go in order after the loop.
    Terminate();
}

// ---- TScreen

namespace {

// Hands what Qt has asked of the window system (a new cursor) to it now, without running
// the loop: a blocking call that follows must not keep the old cursor on view.
void SyncWindowSystem() {
#if defined(ORBITON_HAVE_XCB) && QT_CONFIG(xcb)
    // Null when Qt runs on something other than X11, such as Wayland; there is then nothing to
    // wait for.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection) != 0)
        return;
    // A round trip: once its answer is here, the server has carried out every request
    // before it. Qt's events stay queued for its loop.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
#endif
}

} // namespace

// Qt keeps override cursors on a stack, and this keeps at most one entry there: leaving crDefault
// pushes it, a further change replaces it, and crDefault empties the stack. Pushing each time
// would leave old cursors behind to be restored one by one.
void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    const TCursor old = cursor_;
    cursor_ = cursor;
    if (qApp == nullptr)
        return;
    if (cursor == crDefault) {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    } else if (old == crDefault) {
        QGuiApplication::setOverrideCursor(QCursor(ToQtCursor(cursor)));
    } else {
        QGuiApplication::changeOverrideCursor(QCursor(ToQtCursor(cursor)));
    }
    SyncWindowSystem();
}

int TScreen::Width() const {
    // The primary screen counts, also with several attached. Before Qt is started, or without a
    // screen, the size is 0.
    QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    return screen != nullptr ? screen->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    return screen != nullptr ? screen->geometry().height() : 0;
}

// ---- the pointer

BOOL GetCursorPos(TPoint* point) {
    if (point == nullptr)
        return FALSE;
    // Clamped as well, so a caller never reads a point outside the clip, even if the pointer has
    // slipped out and has not been pulled back yet.
    const QPoint p = ClampToClip(QCursor::pos());
    *point = TPoint{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    QCursor::setPos(ClampToClip(QPoint(x, y)));
    return TRUE;
}

// Null lifts the limit. A rectangle is copied, so the caller need not keep it, and the pointer is
// brought inside at once and not at its next move.
BOOL ClipCursor(const TRect* rect) {
    if (rect == nullptr) {
        clipActive = false;
        return TRUE;
    }
    clipRect = *rect;
    clipActive = true;
    EnforceCursorClip();
    return TRUE;
}

namespace {

// The global objects of the class library live for the whole program.
struct TGlobals {
    // Makes the objects without starting Qt, which the application object does later in
    // Initialize. Neither is deleted, so destructors that run at exit can still use the pointers.
    TGlobals() {
        Application = new TApplication;
        Screen = new TScreen;
    }
};
const TGlobals globals;

} // namespace
