// Components and controls of the windowed class library: ownership and names, parent and
// children, place and size, alignment, the common properties and the mouse and key events.
#pragma once

#include "Classes.h"
#include "Graphics.h"
#include "Kernel.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TWinControl;
class TControlBridge;

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// A component belongs to its owner, which destroys it; owned components are found by
// name, letter case ignored.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    AnsiString Name() const { return name_; }
    // EComponentError when another component of the same owner bears the name.
    void SetName(const AnsiString& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Null outside 0 .. ComponentCount() - 1.
    TComponent* Components(int index) const;
    // Null for the empty name or when no owned component bears it.
    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees the owned components, the last first.
    void DestroyComponents();

    // Run by whoever creates the component, after the whole constructor (a form runs
    // OnCreate here), and by Free before the destructor (a form runs OnDestroy here).
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete. Owners free their components this way.
    void Free();

private:
    TComponent* owner_ = nullptr;
    AnsiString name_;
    int tag_ = 0;
    std::vector<TComponent*> components_;
};

enum TShiftStateEnum : unsigned char { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateEnum>;
enum TMouseButton : unsigned char { mbLeft, mbRight, mbMiddle };
enum TAlign : unsigned char { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment : unsigned char { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : unsigned char { tlTop, tlCenter, tlBottom };

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1; // invisible
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Key is a virtual-key code (VK_...); a handler that sets it to 0 discards the key.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// Key is the typed character (8 Backspace, 13 Enter, 27 Escape, 1..26 Ctrl+A..Ctrl+Z; a
// character beyond ASCII arrives as its first UTF-8 byte); setting it to 0 discards it,
// setting another ASCII character types that one instead.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
// WheelDelta: 120 per notch, positive away from the user; MousePos in screen pixels.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

// Virtual-key codes of the key events.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own ASCII codes.
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_NUMPAD1 = 0x61;
constexpr WORD VK_NUMPAD2 = 0x62;
constexpr WORD VK_NUMPAD3 = 0x63;
constexpr WORD VK_NUMPAD4 = 0x64;
constexpr WORD VK_NUMPAD5 = 0x65;
constexpr WORD VK_NUMPAD6 = 0x66;
constexpr WORD VK_NUMPAD7 = 0x67;
constexpr WORD VK_NUMPAD8 = 0x68;
constexpr WORD VK_NUMPAD9 = 0x69;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70; // VK_F1 + n - 1 for Fn, up to F24
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_OEM_1 = 0xBA;      // ;
constexpr WORD VK_OEM_PLUS = 0xBB;   // =
constexpr WORD VK_OEM_COMMA = 0xBC;  // ,
constexpr WORD VK_OEM_MINUS = 0xBD;  // -
constexpr WORD VK_OEM_PERIOD = 0xBE; // .
constexpr WORD VK_OEM_2 = 0xBF;      // /
constexpr WORD VK_OEM_3 = 0xC0;      // `
constexpr WORD VK_OEM_4 = 0xDB;      // [
constexpr WORD VK_OEM_5 = 0xDC;      // backslash
constexpr WORD VK_OEM_6 = 0xDD;      // ]
constexpr WORD VK_OEM_7 = 0xDE;      // '

// A visible element of a window. Left and Top are relative to the parent's client area.
// Every control stands on a Qt widget of its own, made by the derived class.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return TRect{left_, top_, left_ + width_, top_ + height_}; }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual void SetClientWidth(int width) { SetWidth(width); }
    virtual void SetClientHeight(int height) { SetHeight(height); }
    TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and every parent up to a shown window visible too.
    bool Showing() const;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The control's font; until it is changed the control uses its parent's font
    // (ParentFont), and reading it gives a copy of that.
    TFont* Font();
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    // Caption and Text are one text, as in the class library.
    AnsiString Caption() const { return GetText(); }
    void SetCaption(const AnsiString& caption) { SetText(caption); }
    AnsiString Text() const { return GetText(); }
    void SetText(const AnsiString& text);

    // The hint is shown as a tooltip while ShowHint is on.
    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool showHint);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    void BringToFront();
    void SendToBack();
    void Invalidate();
    // Paints at once.
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();

    // What a mouse click does: OnClick.
    virtual void Click();

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The Qt widget the control stands on (for the tests, pictures of the windows, and
    // the few places that need Qt itself).
    QWidget* Widget() const;

    // Used by the event dispatcher of the application object.
    TControlBridge* Bridge() const { return bridge_.get(); }

protected:
    // The derived constructor gives the control its widget, which the control owns.
    void SetWidget(QWidget* widget);
    virtual AnsiString GetTextValue() const;
    virtual void SetTextValue(const AnsiString& text);
    // The colour as the derived control paints it; the default fills the background.
    virtual void ApplyColor();
    virtual void ApplyFont();
    // Run after the place or size changed.
    virtual void BoundsChanged() {}
    AnsiString GetText() const { return GetTextValue(); }
    // Puts the widget at the stored place inside the parent's client widget.
    virtual void PlaceWidget();
    // Run when the control enters or leaves a parent: the widget is put into or taken out
    // of the parent's client widget.
    virtual void AttachWidget();
    virtual void DetachWidget();
    // Shows or hides the widget inside its parent as Visible says.
    virtual void ApplyVisible();
    // Qt moved or resized the widget (a page of a page control, a window moved by the user).
    virtual void PlaceChangedByQt();
    // Stores a place and size that the widget already has.
    void StoreBounds(int left, int top, int width, int height);
    // The colour the control has until Color is set (an edit's is clWindow).
    void SetDefaultColor(TColor color) { color_ = color; }
    bool ColorSet() const { return colorSet_; }
    // Controls that Qt does not click by itself (labels, panels, images, paint boxes) get
    // OnClick from a left press and release inside them.
    void SetClickByRelease(bool value);

private:
    friend class TWinControl;
    friend class TControlBridge;

    std::unique_ptr<TControlBridge> bridge_;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    bool enabled_ = true;
    bool visible_ = true;
    TColor color_ = clBtnFace;
    bool colorSet_ = false;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool fontColorSet_ = false;
    AnsiString hint_;
    bool showHint_ = true;
    TCursor cursor_ = crDefault;
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    // Frees the child controls first.
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // Null outside 0 .. ControlCount() - 1.
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    // A frame inside the control that the children keep clear of.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    int ClientWidth() const override;
    int ClientHeight() const override;

    // Qt paints every widget double buffered; the flag is kept for the callers.
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }

    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    // Places the aligned children in the client area.
    void Realign();

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // The widget that holds the children.
    virtual QWidget* ClientWidget() const;
    // Where the aligned children go, in client coordinates.
    virtual TRect AlignRect() const;
    // Offset of the client origin inside the widget.
    virtual TPoint ClientOrigin() const { return TPoint{borderWidth_, borderWidth_}; }

protected:
    void BoundsChanged() override { Realign(); }

private:
    std::vector<TControl*> controls_;
    int borderWidth_ = 0;
    bool doubleBuffered_ = false;
    bool tabStop_ = true;
    bool aligning_ = false;
};

// A control without a window of its own in the class library: labels, speed buttons,
// paint boxes, images. It never takes the focus.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

// The component bearing the name in owner, cast to T; null when there is none or it is of
// another kind.
template <class T> T* FindComponentAs(const TComponent* owner, const AnsiString& name) {
    return owner == nullptr ? nullptr : dynamic_cast<T*>(owner->FindComponent(name));
}
