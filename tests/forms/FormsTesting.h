// Helpers for tests that drive the windows offscreen as a user does.
#pragma once

#include <functional>

class QWidget;
class QMessageBox;

// Runs action on the first modal window (a message box or a modal form) shown after the
// call, from inside its own loop; the action presses one of its buttons. Gives up after
// timeoutMs without a modal window.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 20000);
// Presses the message box's button of that standard kind (QMessageBox::Yes, ...).
void PressMessageBoxButton(QWidget* modal, int standardButton);
// Runs the message loop until done() holds or timeoutMs pass; false on time-out.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 20000);
