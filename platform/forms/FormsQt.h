// Inside of the windowed class library: the link between the controls and their Qt widgets.
// Not for the program's code.
#pragma once

#include "Controls.h"
#include "Forms.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>

inline QString ToQt(const AnsiString& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline AnsiString FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
Qt::CursorShape ToQtCursor(TCursor cursor);

// Exceptions of event handlers, as in the class library: a handler that our code sets off
// through Qt (a setter whose Qt call emits a signal) throws to that code; one that the
// message loop runs for the user's input goes to the application object. No exception ever
// passes through Qt's own frames.

namespace FormsDetail {

// A call from our code into Qt that may run handlers. depth is the number of entries from
// Qt into our code around it.
struct TCodeCall {
    int depth = 0;
    std::exception_ptr error;
};

int& EntryDepth();
void PushCodeCall(TCodeCall* call);
void PopCodeCall();
// Takes the exception being handled by an entry made at depth: into the code call that
// made Qt enter there, else to the application object.
void HandleEscaped(int depth) noexcept;

} // namespace FormsDetail

// Runs an event handler. Its exception goes to the caller; the entry from Qt decides the rest.
template <class F, class... A> void Fire(const F& handler, A&&... args) {
    if (handler)
        handler(std::forward<A>(args)...);
}

// Every entry from Qt into our code (slots, event filters, overridden Qt functions, the
// application's event hook) runs under this.
template <class F> void Guarded(F&& code) noexcept {
    int& depth = FormsDetail::EntryDepth();
    const int entered = depth++;
    try {
        code();
    } catch (...) {
        FormsDetail::HandleEscaped(entered);
    }
    --depth;
}

// Collects, from its making to Rethrow, the exceptions of handlers that Qt runs straight
// from our calls (a setter whose Qt call emits a signal); Rethrow throws the first of them
// once the setter has done its own work.
class TFromCode {
public:
    TFromCode() {
        call_.depth = FormsDetail::EntryDepth();
        FormsDetail::PushCodeCall(&call_);
    }
    ~TFromCode() {
        if (!done_)
            FormsDetail::PopCodeCall();
    }
    TFromCode(const TFromCode&) = delete;
    TFromCode& operator=(const TFromCode&) = delete;

    void Rethrow() {
        FormsDetail::PopCodeCall();
        done_ = true;
        if (call_.error)
            std::rethrow_exception(call_.error);
    }

private:
    FormsDetail::TCodeCall call_;
    bool done_ = false;
};

// Runs Qt calls of ours that may run handlers at once, under a TFromCode.
template <class F> void FromCode(F&& qtCalls) {
    TFromCode fromCode;
    qtCalls();
    fromCode.Rethrow();
}

// A message loop run inside our code (a modal form, a message box, ProcessMessages) runs
// the user's input again: its handlers' exceptions go to the application object.
class TNestedLoop {
public:
    TNestedLoop() { FormsDetail::PushCodeCall(nullptr); }
    ~TNestedLoop() { FormsDetail::PopCodeCall(); }
    TNestedLoop(const TNestedLoop&) = delete;
    TNestedLoop& operator=(const TNestedLoop&) = delete;
};

// Watches the control's widget (size, place, focus) for the control.
class TControlBridge : public QObject {
public:
    explicit TControlBridge(TControl* control) : control_(control) {}

    TControl* Control() const { return control_; }
    QWidget* Widget() const { return widget_.data(); }
    void Attach(QWidget* widget);

    bool clickByRelease = false;
    bool pressedLeft = false;
    int placing = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControl* control_;
    QPointer<QWidget> widget_;
};

// The control that a widget (or one of Qt's inner widgets of it) belongs to; none for the
// widgets of a window that Qt made (a message box), whichever form it stands over.
TControl* ControlOf(const QObject* object);

// Key, mouse and wheel events in the class library's order; true when the event is used up.
bool DispatchKeyEvent(QObject* receiver, QEvent* event, bool& replaced);
void DispatchMouseEvent(QObject* receiver, QEvent* event);
bool DispatchWheelEvent(QObject* receiver, QEvent* event);
void EnforceCursorClip();

// Event loops of the modal forms, so that Terminate can end them.
void RegisterModalLoop(class QEventLoop* loop);
void UnregisterModalLoop(class QEventLoop* loop);
void QuitModalLoops();
