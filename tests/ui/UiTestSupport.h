// Driving the real windows offscreen: the application's title, clicks on the controls'
// widgets and letting the loop turn.
#pragma once

#include "Controls.h"
#include "Forms.h"
#include "FormsTesting.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <functional>

// The title that main gives the application; the window texts use it.
inline void EnsureApplication() {
    if (Application->Title().empty())
        Application->SetTitle("Orbiton");
}

inline void Click(TControl* control, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(control->Widget(), button);
}

inline void PressRight(TControl* control) {
    QTest::mousePress(control->Widget(), Qt::RightButton);
    QTest::mouseRelease(control->Widget(), Qt::RightButton);
}

// Lets queued events and zero-time timers run.
inline void Pump(int ms = 0) {
    QApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
}

// A left click at point, from a thread other than the window's (a user who clicks while a
// handler runs). The events are made on the window's thread: making a mouse event changes
// the pointing device's state, which that thread uses as it delivers them.
inline void PostClickFromThread(QWidget* widget, QPointF point) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QMetaObject::invokeMethod(
            widget,
            [widget, point, type] {
                QMouseEvent event(type, point, point, Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &event);
            },
            Qt::QueuedConnection);
}
