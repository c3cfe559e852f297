// Small helpers shared by the main window and the user-command dialog.
#pragma once

#include "Controls.h"
#include "Graphics.h"
#include "SysUtils.h"

// array[i] := the component of owner named prefix + (first + i), or null; with setTag
// that component's Tag := i.
void FindNumberedComponents(TComponent* owner, TComponent** array, int count, const AnsiString& prefix,
                            bool setTag, int first);

// Typed arrays of controls, filled the same way.
template <class T>
void FindNumberedComponents(TComponent* owner, T** array, int count, const AnsiString& prefix, bool setTag,
                            int first) {
    for (int i = 0; i < count; ++i) {
        TComponent* component =
            owner == nullptr ? nullptr : owner->FindComponent(prefix + IntToStr(first + i));
        array[i] = dynamic_cast<T*>(component);
        if (setTag && array[i] != nullptr)
            array[i]->SetTag(i);
    }
}

// DoubleBuffered for root and, through ownership, every windowed control below it.
void EnableDoubleBuffering(TWinControl* root);

// control and its children (every level when recursive, else one level) enabled or not.
void SetControlEnabled(TControl* control, bool enabled, bool recursive);

// One to eight hexadecimal digits of either case; anything else gives def.
int HexToIntDef(const AnsiString& text, int def);

// The system's text for code, or fallbackFormat filled with code when it has none.
AnsiString GetSystemErrorText(int code, const AnsiString& fallbackFormat);

// The hourglass over every window for the life of the object, while a call holds the main
// thread; the default cursor comes back also when the call throws.
class THourGlass {
public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

// Opens a document or web address in the desktop's default program, under an hourglass.
void ShellOpen(const AnsiString& target);

// from mixed towards to by position / range (position clamped to 0 .. range); plain RGB.
TColor BlendColors(TColor from, TColor to, int position, int range);
