// The on-screen joystick and the cross-hair of both panes.
#include "OrbitonUnit.h"

void TFormOrbiton::PanelJoyButtonMouseDown(TObject* /*Sender*/, TMouseButton /*Button*/,
                                           TShiftState /*Shift*/, int /*X*/, int /*Y*/) {}

void TFormOrbiton::PanelJoyButtonMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
}

void TFormOrbiton::PanelJoyButtonMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                         int /*X*/, int /*Y*/) {}

void TFormOrbiton::PaintBoxCrossPanePaint(TObject* /*Sender*/) {}
