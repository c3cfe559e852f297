/*
 * Builds panels, paint boxes, images and timers on Qt objects. The visible ones share one widget
 * template, whose paint event calls back into the control's own paint method, so the drawing code
 * lives in the control and reads its current properties. Setters store a value and ask for a
 * repaint; those that change the space for children realign them first. The timer wraps a QTimer
 * that is restarted whenever its state or period changes.
 */
#include "ExtCtrls.h"

#include "FormsQt.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

namespace {

// Widgets that let their control paint them.
template <class Control, void (Control::*Paint)(void*)> class TPaintedWidget : public QWidget {
public:
    explicit TPaintedWidget(Control* control) : control_(control) {}

protected:
    // The painter lives for this one event, so a control must not keep the pointer it is given.
    // The call is guarded because drawing may run a user's handler, whose exception must not pass
    // through Qt.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Guarded([&] { (control_->*Paint)(&painter); });
    }
    // The control keeps its mouse events: a press does not travel on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    Control* control_;
};

// Draws one-pixel rings from the outside in and shrinks rect by each, so the caller is left with
// the area inside the bevel. A width of 2 moves all four edges in by 2. bvSpace takes the room
// without drawing, bvNone takes none, and the loop stops early when no area is left.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QPalette& palette) {
    if (cut == bvNone)
        return;
    QColor topLeft = palette.color(QPalette::Light);
    QColor bottomRight = palette.color(QPalette::Dark);
    // Light comes from the top left, so a sunken bevel is the raised one with its two colours
    // swapped.
    if (cut == bvLowered)
        std::swap(topLeft, bottomRight);
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        if (cut != bvSpace) {
            painter.setPen(topLeft);
            painter.drawLine(rect.left(), rect.top(), rect.right() - 1, rect.top());
            painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom() - 1);
            painter.setPen(bottomRight);
            painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        }
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
    SetWidget(new TPaintedWidget<TPanel, &TPanel::PaintPanel>(this));
    SetBounds(0, 0, 185, 41);
    SetClickByRelease(true);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    Realign();
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    bevelInner_ = bevel;
    Realign();
    Invalidate();
}

void TPanel::SetBevelWidth(int width) {
    // A bevel that is switched on takes at least one pixel; bvNone is the way to have none.
    bevelWidth_ = std::max(1, width);
    Realign();
    Invalidate();
}

void TPanel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TPanel::SetTextValue(const AnsiString& text) {
    caption_ = text;
    Invalidate();
}

// Each bevel that is present takes its width from all sides: two bevels of width 2 inset the
// children by 4. The max calls keep a panel smaller than its bevels from giving a rectangle with
// negative size.
TRect TPanel::AlignRect() const {
    int inset = 0;
    if (bevelOuter_ != bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != bvNone)
        inset += bevelWidth_;
    TRect rect = TWinControl::AlignRect();
    rect.Left += inset;
    rect.Top += inset;
    rect.Right = std::max(rect.Left, rect.Right - inset);
    rect.Bottom = std::max(rect.Top, rect.Bottom - inset);
    return rect;
}

void TPanel::PaintPanel(void* p) {
    QPainter& painter = *static_cast<QPainter*>(p);
    QWidget* widget = Widget();
    const QPalette& palette = widget->palette();
    QRect rect = widget->rect();
    painter.fillRect(rect, ToQColor(Color()));
    QRect frame = rect.adjusted(0, 0, -1, -1);
    // The order matters, as each step narrows the frame for the next: outer bevel, border, inner
    // bevel, and last the caption in what remains.
    DrawBevel(painter, frame, bevelOuter_, bevelWidth_, palette);
    frame.adjust(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth());
    DrawBevel(painter, frame, bevelInner_, bevelWidth_, palette);
    if (caption_.empty())
        return;
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    align |= alignment_ == taLeftJustify    ? Qt::AlignLeft
             : alignment_ == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    painter.setFont(widget->font());
    painter.setPen(
        palette.color(widget->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(frame, align, ToQt(caption_));
}

// ---- TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner), canvas_(std::make_unique<TCanvas>()) {
    SetWidget(new TPaintedWidget<TPaintBox, &TPaintBox::PaintBox>(this));
    SetBounds(0, 0, 105, 105);
    SetClickByRelease(true);
}

TPaintBox::~TPaintBox() = default;

void TPaintBox::PaintBox(void* p) {
    // Font and colour are set afresh for each paint, so what a handler changed on the canvas last
    // time does not carry over. OnPaint has to run between BeginPaint and EndPaint, while the
    // painter is valid.
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    canvas_->BeginPaint(static_cast<QPainter*>(p));
    Fire(OnPaint, static_cast<TObject*>(this));
    canvas_->EndPaint();
}

// ---- TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    SetWidget(new TPaintedWidget<TImage, &TImage::PaintImage>(this));
    SetBounds(0, 0, 105, 105);
    SetClickByRelease(true);
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() {
    // The handler holds a pointer to this image, and the picture is destroyed after this body has
    // run; a late change must not call back.
    picture_->OnChange = nullptr;
}

void TImage::SetCenter(bool center) {
    center_ = center;
    Invalidate();
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    Invalidate();
}

void TImage::SetProportional(bool proportional) {
    proportional_ = proportional;
    Invalidate();
}

void TImage::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Switching it on takes the size of a picture already loaded at once.
    PictureChanged();
}

void TImage::ApplyColor() {}

void TImage::PictureChanged() {
    // An empty picture leaves the bounds alone, so the control does not collapse to nothing.
    if (autoSize_ && !picture_->Empty())
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

void TImage::PaintImage(void* p) {
    const QPixmap* pixmap = picture_->Pixmap();
    if (pixmap == nullptr)
        return;
    QPainter& painter = *static_cast<QPainter*>(p);
    const QRect area = Widget()->rect();
    QSize size = pixmap->size();
    // Proportional alone only shrinks: in a 100 x 100 area a 400 x 200 picture becomes 100 x 50,
    // while a 50 x 20 one keeps its size. With stretch as well, the small one grows to 100 x 40.
    // Stretch alone fills the area and ignores the ratio.
    if (stretch_ || (proportional_ && (size.width() > area.width() || size.height() > area.height())))
        size = proportional_ ? size.scaled(area.size(), Qt::KeepAspectRatio) : area.size();
    QRect target(QPoint(0, 0), size);
    if (center_)
        target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, *pixmap);
}

// ---- TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>()) {
    // Qt's default coarse timer may tick up to 5% early; a period here is a lower bound
    // (the repeater's 250 ms, the two seconds of a warning).
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(),
                     [this] { Guarded([this] { Fire(OnTimer, static_cast<TObject*>(this)); }); });
    // Enabled and a period of 1000 ms are the defaults, so the timer runs from construction on.
    Restart();
}

TTimer::~TTimer() {
    timer_->stop();
}

void TTimer::SetEnabled(bool enabled) {
    // Setting the same value again must not restart a period that is under way; SetInterval keeps
    // the same rule.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void TTimer::SetInterval(unsigned milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Restart();
}

void TTimer::Restart() {
    timer_->stop();
    // QTimer takes a signed int, so a longer period is cut to the largest int instead of turning
    // negative.
    if (enabled_ && interval_ > 0)
        timer_->start(static_cast<int>(std::min<unsigned>(interval_, 0x7FFFFFFF)));
}
