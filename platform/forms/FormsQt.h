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

// Runs an event handler; an exception that leaves it goes to the application object and
// never into Qt.
template <class F, class... A> void Fire(const F& handler, A&&... args) {
    if (!handler)
        return;
    try {
        handler(std::forward<A>(args)...);
    } catch (...) {
        if (Application != nullptr)
            Application->HandleException(nullptr);
    }
}

// Runs any code of ours called from Qt under the same rule.
template <class F> void Guarded(F&& code) {
    try {
        code();
    } catch (...) {
        if (Application != nullptr)
            Application->HandleException(nullptr);
    }
}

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

// The control that a widget (or one of Qt's inner widgets of it) belongs to.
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
