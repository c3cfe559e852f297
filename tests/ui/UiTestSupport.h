// Driving the real windows offscreen: the application's title, clicks on the controls'
// widgets and letting the loop turn.
#pragma once

#include "Controls.h"
#include "Forms.h"
#include "FormsTesting.h"

#include <QApplication>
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
