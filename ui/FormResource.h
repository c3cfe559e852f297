// Building a window's components in code, as its form resource would.
#pragma once

#include "Controls.h"

// A control of owner, named, on parent, at its place and size.
template <class T>
T* MakeControl(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
               int height) {
    T* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}
