/*
 * Keeps the component tree of owners, the control tree of parents and the tree of Qt widgets in
 * step. Owners free their components, while a parent deletes the controls standing on it, and a
 * destructor takes its object out of both lists so that neither frees it again. A control stores
 * its bounds relative to the parent's client area. PlaceWidget carries them to the widget, and the
 * bridge's event filter carries Qt's own moves back, with the placing counter telling the two
 * directions apart. A size change runs BoundsChanged, by which a window control realigns its
 * children.
 */
#include "Controls.h"

#include "Forms.h"
#include "FormsQt.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>

#include <algorithm>
#include <strings.h>

namespace {

// Attach writes the control's address under this key, ControlOf reads it and the control's
// destructor clears it.
const char* const controlProperty = "orbitonControl";

} // namespace

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr)
        owner->InsertComponent(this);
}

// Owned components go first, while this object can still be their owner. When the owner itself is
// doing the freeing, DestroyComponents has already cleared owner_, so the removal below is
// skipped.
TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr)
        owner_->RemoveComponent(this);
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_)
        return;
    // The empty name is exempt, so several components of one owner may be nameless.
    if (!name.empty() && owner_ != nullptr) {
        TComponent* other = owner_->FindComponent(name);
        // The search ignores case, so changing "Ok" to "OK" finds the component itself, which must
        // not count as a clash.
        if (other != nullptr && other != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        return nullptr;
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.empty())
        return nullptr;
    for (TComponent* component : components_)
        if (strcasecmp(component->name_.c_str(), name.c_str()) == 0)
            return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->owner_ == this)
        return;
    // A component stands in one owner's list at a time; left in the old one, it would be freed
    // twice.
    if (component->owner_ != nullptr)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

// Only unlinks the component and deletes nothing; afterwards no owner will free it.
void TComponent::RemoveComponent(TComponent* component) {
    if (component == nullptr || component->owner_ != this)
        return;
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end())
        components_.erase(it);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        // The component is unlinked before it is freed, so its destructor does not come back to
        // alter this list. Testing for empty on each round, instead of iterating, also copes with
        // components whose destruction removes others from the list.
        TComponent* component = components_.back();
        components_.pop_back();
        component->owner_ = nullptr;
        component->Free();
    }
}

void TComponent::Free() {
    // Has to run before delete: once the destructors have begun, a derived class's override could
    // no longer be reached by a virtual call.
    BeforeDestruction();
    delete this;
}

// ---- the bridge between a control and its widget

void TControlBridge::Attach(QWidget* widget) {
    widget_ = widget;
    widget->setProperty(controlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control_)));
    widget->installEventFilter(this);
}

bool TControlBridge::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_.data())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        // A nonzero count means that the control itself is moving or reparenting the widget, so
        // its stored bounds already hold and must not be overwritten.
        if (placing == 0) {
            // Qt placed the widget (a page of a page control, a window moved by the
            // user): the control takes over the new place.
            Guarded([&] { control_->PlaceChangedByQt(); });
        }
        break;
    default:
        break;
    }
    // False lets the event go on to the widget; the filter merely observes.
    return false;
}

// Climbs from any Qt object to the nearest control, so a widget nested inside a control's own
// widget resolves to that control. The property is tested before the window check, which lets a
// window that is itself a control's widget be found.
TControl* ControlOf(const QObject* object) {
    while (object != nullptr) {
        const QVariant value = object->property(controlProperty);
        if (value.isValid())
            return reinterpret_cast<TControl*>(value.value<quintptr>());
        // A window of Qt's own (a message box, a file dialog) keeps its events: the form
        // behind it is not the parent of its widgets. A drop-down list of ours climbs on.
        if (const auto* widget = qobject_cast<const QWidget*>(object);
            widget != nullptr && widget->isWindow() && widget->windowType() != Qt::Popup)
            return nullptr;
        object = object->parent();
    }
    return nullptr;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), bridge_(std::make_unique<TControlBridge>(this)) {}

TControl::~TControl() {
    QWidget* widget = bridge_->Widget();
    if (widget != nullptr) {
        // Signals, filter and back pointer are cut first, because the derived parts of the control
        // are already destroyed and detaching or deleting the widget can still raise events.
        widget->disconnect();
        widget->removeEventFilter(bridge_.get());
        widget->setProperty(controlProperty, QVariant());
    }
    // RemoveControl needs the widget alive to detach it, so the widget is deleted after this.
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
    delete widget;
}

QWidget* TControl::Widget() const {
    return bridge_->Widget();
}

void TControl::SetWidget(QWidget* widget) {
    bridge_->Attach(widget);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    widget->setMouseTracking(true);
    // Stays hidden until a parent is set; a parentless widget that is shown would open as a window
    // of its own.
    widget->hide();
}

void TControl::SetClickByRelease(bool value) {
    bridge_->clickByRelease = value;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_ || parent == this)
        return;
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
    if (parent != nullptr)
        parent->InsertControl(this);
}

void TControl::AttachWidget() {
    QWidget* widget = Widget();
    if (widget == nullptr || parent_ == nullptr)
        return;
    // A counter and not a flag, so that nested placements do not switch the filter back on too
    // early.
    ++bridge_->placing;
    widget->setParent(parent_->ClientWidget());
    --bridge_->placing;
    PlaceWidget();
    // Qt hides a widget when its parent changes, so it has to be shown again here if Visible says
    // so.
    ApplyVisible();
}

void TControl::ApplyVisible() {
    QWidget* widget = Widget();
    if (widget != nullptr && parent_ != nullptr)
        widget->setVisible(visible_);
}

void TControl::DetachWidget() {
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    ++bridge_->placing;
    // Hidden before it loses its parent, since a widget without one is a top-level window.
    widget->hide();
    widget->setParent(nullptr);
    --bridge_->placing;
}

void TControl::PlaceWidget() {
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    TPoint origin{0, 0};
    if (parent_ != nullptr)
        origin = parent_->ClientOrigin();
    ++bridge_->placing;
    // Left and Top count from the client origin: in a plain parent with BorderWidth 2, a control
    // at Left 10 has its widget at x = 12.
    widget->setGeometry(origin.x + left_, origin.y + top_, std::max(0, width_), std::max(0, height_));
    --bridge_->placing;
}

void TControl::PlaceChangedByQt() {
    QWidget* widget = Widget();
    // The geometry of a top-level window is in screen coordinates, not relative to a parent, so it
    // is not taken over here.
    if (widget == nullptr || widget->isWindow())
        return;
    TPoint origin{0, 0};
    if (parent_ != nullptr)
        origin = parent_->ClientOrigin();
    const QRect g = widget->geometry();
    // Qt holds back the move and resize events of a hidden widget until it is shown, after placing
    // has dropped to 0 again. Such late events match the stored bounds and end here.
    if (g.x() - origin.x == left_ && g.y() - origin.y == top_ && g.width() == width_ && g.height() == height_)
        return;
    StoreBounds(g.x() - origin.x, g.y() - origin.y, g.width(), g.height());
}

void TControl::StoreBounds(int left, int top, int width, int height) {
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // A mere move needs no realignment, as the children's places are relative to this control.
    if (resized)
        BoundsChanged();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    PlaceWidget();
    // The parent has the last word on an aligned control. An alTop control alone in a client area
    // 200 wide, given (30, 0, 50, 25), ends at (0, 0, 200, 25): only its height survives.
    if (align_ != alNone && parent_ != nullptr)
        parent_->Realign();
    if (resized)
        BoundsChanged();
}

TPoint TControl::ClientToScreen(TPoint point) const {
    QWidget* widget = Widget();
    if (widget == nullptr)
        return point;
    TPoint origin{0, 0};
    // Points are in client coordinates but Qt maps from the widget's corner, so the client origin
    // is added here and subtracted again in ScreenToClient. Other controls have no such offset.
    if (const auto* win = dynamic_cast<const TWinControl*>(this))
        origin = win->ClientOrigin();
    const QPoint p = widget->mapToGlobal(QPoint(point.x + origin.x, point.y + origin.y));
    return TPoint{p.x(), p.y()};
}

TPoint TControl::ScreenToClient(TPoint point) const {
    QWidget* widget = Widget();
    if (widget == nullptr)
        return point;
    TPoint origin{0, 0};
    if (const auto* win = dynamic_cast<const TWinControl*>(this))
        origin = win->ClientOrigin();
    const QPoint p = widget->mapFromGlobal(QPoint(point.x, point.y));
    return TPoint{p.x() - origin.x, p.y() - origin.y};
}

void TControl::SetAlign(TAlign align) {
    if (align == align_)
        return;
    align_ = align;
    if (parent_ != nullptr)
        parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // A control that loses the focus this way runs OnExit, the next one OnEnter.
    if (QWidget* widget = Widget())
        FromCode([&] { widget->setEnabled(enabled); });
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    FromCode([&] { ApplyVisible(); });
    // Realign skips hidden controls, so the neighbours take over or give back the space.
    if (parent_ != nullptr && align_ != alNone)
        parent_->Realign();
}

bool TControl::Showing() const {
    QWidget* widget = Widget();
    // Asks Qt, so a hidden parent counts too, whereas Visible returns just the control's own flag.
    return widget != nullptr && widget->isVisible();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    colorSet_ = true;
    ApplyColor();
}

void TControl::ApplyColor() {
    QWidget* widget = Widget();
    // Until SetColor is called the widget keeps the palette Qt gives it; color_ then merely
    // reports the default.
    if (widget == nullptr || !colorSet_)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Made on first use. While ParentFont holds, each call refreshes the copy, climbing through the
// parents; the same TFont object is returned each time. A change made through it runs OnChange,
// which ends ParentFont and applies the font.
TFont* TControl::Font() {
    if (font_ == nullptr) {
        font_ = std::make_unique<TFont>();
        font_->OnChange = [this](TObject*) {
            parentFont_ = false;
            ApplyFont();
        };
    }
    if (parentFont_) {
        // A copy of the parent's font; copying it does not make the font our own.
        TFont* source = parent_ != nullptr ? parent_->Font() : nullptr;
        if (source != nullptr) {
            // OnChange is set aside during Assign, since it would clear parentFont_ and cut the
            // control off from its parent's font.
            TNotifyEvent keep = std::move(font_->OnChange);
            font_->OnChange = nullptr;
            font_->Assign(source);
            font_->OnChange = std::move(keep);
        }
    }
    return font_.get();
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_)
        return;
    parentFont_ = parentFont;
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    if (parentFont) {
        // Back to the parent's font and text colour; the control's own Color stays.
        widget->setFont(QFont());
        if (fontColorSet_) {
            fontColorSet_ = false;
            // An empty palette drops the background colour along with the text colour, hence the
            // ApplyColor that follows.
            widget->setPalette(QPalette());
            ApplyColor();
        }
    } else {
        ApplyFont();
    }
}

void TControl::ApplyFont() {
    QWidget* widget = Widget();
    if (widget == nullptr || font_ == nullptr)
        return;
    widget->setFont(ToQFont(*font_));
    // The default text colour is left to the palette, so disabled controls stay grey.
    if (font_->Color() == clWindowText && !fontColorSet_)
        return;
    fontColorSet_ = true;
    QPalette palette = widget->palette();
    const QColor color = ToQColor(font_->Color());
    // The Disabled group is left out on purpose, and three roles are set because different widgets
    // draw their text with different ones.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, color);
    widget->setPalette(palette);
}

void TControl::SetText(const AnsiString& text) {
    // Setting the same text again does nothing, so it raises no change event.
    if (text == GetTextValue())
        return;
    // An edit's or a memo's OnChange throws to the caller.
    FromCode([&] { SetTextValue(text); });
}

AnsiString TControl::GetTextValue() const {
    return AnsiString();
}
// A control that does not override this pair has no text: it reads as empty and ignores what is
// set.
void TControl::SetTextValue(const AnsiString&) {}

void TControl::SetHint(const AnsiString& hint) {
    hint_ = hint;
    if (QWidget* widget = Widget())
        widget->setToolTip(showHint_ ? ToQt(hint_) : QString());
}

void TControl::SetShowHint(bool showHint) {
    showHint_ = showHint;
    // Passes the stored hint again to refresh the tooltip, so SetHint must not return early on an
    // unchanged text.
    SetHint(hint_);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    QWidget* widget = Widget();
    if (widget == nullptr)
        return;
    if (cursor == crDefault)
        widget->unsetCursor();
    else
        widget->setCursor(ToQtCursor(cursor));
}

void TControl::BringToFront() {
    if (QWidget* widget = Widget())
        widget->raise();
}

void TControl::SendToBack() {
    if (QWidget* widget = Widget())
        widget->lower();
}

void TControl::Invalidate() {
    if (QWidget* widget = Widget())
        widget->update();
}

void TControl::Repaint() {
    // Paints before returning, unlike Invalidate and Update, which leave the painting to the event
    // loop.
    if (QWidget* widget = Widget())
        FromCode([&] { widget->repaint(); });
}

void TControl::Update() {
    if (QWidget* widget = Widget())
        widget->update();
}

void TControl::Click() {
    Fire(OnClick, this);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Deleting a child makes it call RemoveControl on this object, which shortens the list and so
    // ends the loop. The child also leaves its owner's list, so the owner will not free it later.
    while (!controls_.empty()) {
        TControl* control = controls_.back();
        delete control;
    }
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        return nullptr;
    return controls_[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
    if (control == nullptr || control->parent_ == this)
        return;
    if (control->parent_ != nullptr)
        control->parent_->RemoveControl(control);
    controls_.push_back(control);
    // Must be set before AttachWidget, which finds the client widget and the origin through
    // parent_.
    control->parent_ = this;
    control->AttachWidget();
    if (control->align_ != alNone)
        Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    if (control == nullptr || control->parent_ != this)
        return;
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it != controls_.end())
        controls_.erase(it);
    control->DetachWidget();
    control->parent_ = nullptr;
    // The control is already out of the list, so the others close the gap it leaves.
    if (control->align_ != alNone)
        Realign();
}

void TWinControl::SetBorderWidth(int width) {
    width = std::max(0, width);
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    // Stored bounds stay the same while the client origin moves: going from 0 to 4 shifts a child
    // at Left 10 from x = 10 to 14. Realign alone would not do it, as it passes over unaligned
    // children and those whose bounds are unchanged.
    for (TControl* control : controls_)
        control->PlaceWidget();
    Realign();
}

int TWinControl::ClientWidth() const {
    return std::max(0, Width() - 2 * borderWidth_);
}
int TWinControl::ClientHeight() const {
    return std::max(0, Height() - 2 * borderWidth_);
}

QWidget* TWinControl::ClientWidget() const {
    return Widget();
}

TRect TWinControl::AlignRect() const {
    return TRect{0, 0, ClientWidth(), ClientHeight()};
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
    // Without a tab stop the control can still be focused by a click.
    if (QWidget* widget = Widget())
        widget->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::CanFocus() const {
    // One disabled or hidden parent is enough to rule out the focus. The stored flags are tested,
    // not the state of the widgets.
    for (const TControl* control = this; control != nullptr; control = control->Parent())
        if (!control->Enabled() || !control->Visible())
            return false;
    return true;
}

bool TWinControl::Focused() const {
    QWidget* focus = QApplication::focusWidget();
    // The focus may lie in a widget inside the control's own, so the nearest control is looked up.
    // A parent of the focused control does not count as focused.
    return focus != nullptr && ControlOf(focus) == this;
}

void TWinControl::SetFocus() {
    if (QWidget* widget = Widget())
        FromCode([&] { widget->setFocus(Qt::OtherFocusReason); });
}

// Lays out the aligned children by cutting strips off a shrinking rectangle. In a 200 x 100 client
// area, alTop of height 20, alBottom of height 10 and alLeft of width 50 leave alClient the place
// (50, 20) with size 150 x 70.
void TWinControl::Realign() {
    // Placing a child can lead back here, for instance when its BoundsChanged sets bounds again;
    // the running pass goes on alone.
    if (aligning_)
        return;
    aligning_ = true;
    TRect rect = AlignRect();
    // Writes the fields directly because SetBounds would ask this parent to realign once more for
    // each child.
    auto place = [](TControl* control, int left, int top, int width, int height) {
        width = std::max(0, width);
        height = std::max(0, height);
        if (left == control->left_ && top == control->top_ && width == control->width_ &&
            height == control->height_)
            return;
        const bool resized = width != control->width_ || height != control->height_;
        control->left_ = left;
        control->top_ = top;
        control->width_ = width;
        control->height_ = height;
        control->PlaceWidget();
        if (resized)
            control->BoundsChanged();
    };
    // The order decides the corners: top and bottom strips take the full width, and left and right
    // ones fit between them.
    const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign align : order) {
        std::vector<TControl*> list;
        for (TControl* control : controls_)
            if (control->align_ == align && control->visible_)
                list.push_back(control);
        // As the class library: the nearest to the edge that the control sticks to first.
        std::stable_sort(list.begin(), list.end(), [align](const TControl* a, const TControl* b) {
            switch (align) {
            case alTop:
                return a->top_ < b->top_;
            case alBottom:
                return a->top_ + a->height_ > b->top_ + b->height_;
            case alLeft:
                return a->left_ < b->left_;
            case alRight:
                return a->left_ + a->width_ > b->left_ + b->width_;
            default:
                return false;
            }
        });
        for (TControl* control : list) {
            switch (align) {
            case alTop:
                place(control, rect.Left, rect.Top, rect.Width(), control->height_);
                // The height is read after placing, so a change made by BoundsChanged is counted.
                rect.Top += control->height_;
                break;
            case alBottom:
                place(control, rect.Left, rect.Bottom - control->height_, rect.Width(), control->height_);
                rect.Bottom -= control->height_;
                break;
            case alLeft:
                place(control, rect.Left, rect.Top, control->width_, rect.Height());
                rect.Left += control->width_;
                break;
            case alRight:
                place(control, rect.Right - control->width_, rect.Top, control->width_, rect.Height());
                rect.Right -= control->width_;
                break;
            default:
                // The rectangle is not reduced here, so several alClient controls lie on top of
                // one another.
                place(control, rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
            // Strips larger than the space left would turn the rectangle inside out. With Bottom
            // at 10, an alTop control of height 30 moves Top to 30, and Bottom follows to 30,
            // leaving zero height for the rest.
            if (rect.Bottom < rect.Top)
                rect.Bottom = rect.Top;
            if (rect.Right < rect.Left)
                rect.Right = rect.Left;
        }
    }
    aligning_ = false;
}
