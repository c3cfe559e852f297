/*
 * Turns the library's colours and fonts into Qt's and draws with them. A canvas holds pen, brush,
 * font and pen position between paints, but reaches the screen only while a QPainter is lent to it
 * from BeginPaint to EndPaint; each drawing call loads the painter from that state first. Colours
 * go through ColorToRGB, so a system colour is looked up again at each use. Fonts and pictures
 * keep their own data and run OnChange once it is in place.
 */
#include "Graphics.h"

#include "FormsQt.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cstring>
#include <strings.h>

namespace {

// One row of the lookup in ColorToRGB. The group is needed for clGrayText, the one row read from
// the disabled palette. The fallback is in 0x00BBGGRR order like other colours: 0xD77800 is red 0,
// green 0x78, blue 0xD7.
struct TSystemColor {
    TColor color;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    TColor fallback;
};

// The class library's system colours by the desktop's palette roles.
const TSystemColor systemColors[] = {
    {clScrollBar, QPalette::Active, QPalette::Button, 0xC8C8C8},
    {clBackground, QPalette::Active, QPalette::Window, 0xF0F0F0},
    {clActiveCaption, QPalette::Active, QPalette::Highlight, 0xD1B499},
    {clWindow, QPalette::Active, QPalette::Base, 0xFFFFFF},
    {clWindowText, QPalette::Active, QPalette::WindowText, 0x000000},
    {clCaptionText, QPalette::Active, QPalette::HighlightedText, 0x000000},
    {clAppWorkSpace, QPalette::Active, QPalette::Mid, 0xABABAB},
    {clHighlight, QPalette::Active, QPalette::Highlight, 0xD77800},
    {clHighlightText, QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},
    {clBtnFace, QPalette::Active, QPalette::Window, 0xF0F0F0},
    {clBtnShadow, QPalette::Active, QPalette::Dark, 0xA0A0A0},
    {clGrayText, QPalette::Disabled, QPalette::Text, 0x6D6D6D},
    {clBtnText, QPalette::Active, QPalette::ButtonText, 0x000000},
    {clBtnHighlight, QPalette::Active, QPalette::Light, 0xFFFFFF},
    {cl3DDkShadow, QPalette::Active, QPalette::Shadow, 0x696969},
    {cl3DLight, QPalette::Active, QPalette::Midlight, 0xE3E3E3},
    {clInfoText, QPalette::Active, QPalette::ToolTipText, 0x000000},
    {clInfoBk, QPalette::Active, QPalette::ToolTipBase, 0xE1FFFF},
};

// Ignores letter case. An empty name counts as sans-serif, so a font without a name gets the
// desktop's general font.
bool SansSerifName(const AnsiString& name) {
    static const char* const names[] = {
        "MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial",     "Segoe UI",  "Verdana",
        "MS Shell Dlg",  "MS Shell Dlg 2",       "System", "Helvetica", "sans-serif"};
    for (const char* n : names)
        if (strcasecmp(n, name.c_str()) == 0)
            return true;
    return name.empty();
}

bool FixedName(const AnsiString& name) {
    static const char* const names[] = {"Courier New", "Courier",   "Lucida Console",
                                        "Consolas",    "monospace", "Fixedsys"};
    for (const char* n : names)
        if (strcasecmp(n, name.c_str()) == 0)
            return true;
    return false;
}

} // namespace

// A colour whose high byte is not exactly 0xFF loses that byte: clNone (0x1FFFFFFF) comes out as
// 0xFFFFFF and clDefault as 0. A system colour without a row in the table gives 0, black.
TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) != clSystemColor)
        return color & 0x00FFFFFFu;
    for (const TSystemColor& entry : systemColors) {
        if (entry.color != color)
            continue;
        // The palette belongs to the GUI application object. Before that object exists, or under a
        // plain QCoreApplication, the row's fixed colour is used.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return entry.fallback;
        const QColor c = QGuiApplication::palette().color(entry.group, entry.role);
        return RGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()));
    }
    return 0;
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The name picks the family, then height and style are laid over it. The styles are set both ways,
// so a desktop font that is bold by itself becomes plain unless fsBold is in the set.
QFont ToQFont(const TFont& font) {
    QFont result;
    if (FixedName(font.Name()))
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    else if (SansSerifName(font.Name()))
        result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    else
        result = QFont(ToQt(font.Name()));
    // Qt takes only positive pixel sizes, so -11 and 11 both give 11 pixels. Height 0 leaves the
    // size that the chosen font came with.
    const int height = font.Height();
    if (height != 0)
        result.setPixelSize(height < 0 ? -height : height);
    result.setBold(font.Style().Contains(fsBold));
    result.setItalic(font.Style().Contains(fsItalic));
    result.setUnderline(font.Style().Contains(fsUnderline));
    result.setStrikeOut(font.Style().Contains(fsStrikeOut));
    return result;
}

void TFont::SetName(const AnsiString& name) {
    if (name_ == name)
        return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height_ == height)
        return;
    height_ = height;
    Changed();
}

// Integer division drops the fraction: height -11 gives 792 / 96 = 8 points. A positive height
// gives a negative size.
int TFont::Size() const {
    return -height_ * 72 / 96;
}

// The 36 is half of the divisor and rounds to the nearest pixel: 8 points give -(768 + 36) / 72 =
// -11. Storing and notifying are left to SetHeight.
void TFont::SetSize(int points) {
    SetHeight(-(points * 96 + 36) / 72);
}

void TFont::SetStyle(TFontStyles style) {
    if (style_ == style)
        return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color_ == color)
        return;
    color_ = color;
    Changed();
}

// Copies the four values and then notifies once, so the handler never sees a half-copied font.
// OnChange itself is not copied, and equal fonts notify nobody.
void TFont::Assign(const TFont* source) {
    if (source == nullptr || source == this)
        return;
    if (name_ == source->name_ && height_ == source->height_ && style_ == source->style_ &&
        color_ == source->color_)
        return;
    name_ = source->name_;
    height_ = source->height_;
    style_ = source->style_;
    color_ = source->color_;
    Changed();
}

void TFont::Changed() {
    if (OnChange)
        OnChange(this);
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

// The painter is borrowed, not owned. EndPaint must come before it is destroyed, since the drawing
// calls test only for a null pointer.
void TCanvas::BeginPaint(QPainter* painter) {
    painter_ = painter;
}
void TCanvas::EndPaint() {
    painter_ = nullptr;
}

// False means that there is no painter and the caller must draw nothing. A clear pen still returns
// true, so that a shape without outline gets its filling.
bool TCanvas::PreparePen() {
    if (painter_ == nullptr)
        return false;
    if (pen_.Style() == psClear) {
        painter_->setPen(Qt::NoPen);
        return true;
    }
    QPen pen(ToQColor(pen_.Color()));
    pen.setWidth(pen_.Width());
    switch (pen_.Style()) {
    case psDash:
        pen.setStyle(Qt::DashLine);
        break;
    case psDot:
        pen.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    painter_->setPen(pen);
    return true;
}

bool TCanvas::PrepareBrush() {
    if (painter_ == nullptr)
        return false;
    if (brush_.Style() == bsClear)
        painter_->setBrush(Qt::NoBrush);
    else
        painter_->setBrush(ToQColor(brush_.Color()));
    return true;
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = TPoint{x, y};
}

// The pen position moves even when nothing can be drawn, so a chain of LineTo calls keeps its
// course.
void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = TPoint{x, y};
    if (!PreparePen() || (from.x == x && from.y == y))
        return;
    // The end point is not part of the line: step one pixel back along the main axis.
    int endX = x;
    int endY = y;
    const int dx = x - from.x;
    const int dy = y - from.y;
    // Qt draws both end points. From (10, 5) to (14, 5) the line stops at x = 13; from (14, 5) to
    // (10, 5) it stops at x = 11. Equal distances step back along x.
    if (std::abs(dx) >= std::abs(dy))
        endX -= dx > 0 ? 1 : -1;
    else
        endY -= dy > 0 ? 1 : -1;
    painter_->drawLine(from.x, from.y, endX, endY);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (!PreparePen() || !PrepareBrush())
        return;
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    // With a one-pixel pen Qt's outline covers one pixel more than the given width and height.
    // Corners 0 and 10 are passed as size 9 and cover pixels 0 to 9.
    painter_->drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (!PreparePen() || !PrepareBrush())
        return;
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    painter_->drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::FillRect(const TRect& rect) {
    if (painter_ == nullptr || brush_.Style() == bsClear)
        return;
    painter_->fillRect(rect.Left, rect.Top, rect.Width(), rect.Height(), ToQColor(brush_.Color()));
}

// (x, y) is the top left corner of the text, while Qt wants the baseline, hence the added ascent.
// A brush that is not clear paints the text's box first. The pen position ends up right of the
// text.
void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (painter_ == nullptr)
        return;
    const QFont font = ToQFont(font_);
    const QFontMetrics metrics(font);
    painter_->setFont(font);
    if (brush_.Style() != bsClear)
        painter_->fillRect(x, y, metrics.horizontalAdvance(ToQt(text)), metrics.height(),
                           ToQColor(brush_.Color()));
    painter_->setPen(ToQColor(font_.Color()));
    painter_->drawText(x, y + metrics.ascent(), ToQt(text));
    penPos_ = TPoint{x + metrics.horizontalAdvance(ToQt(text)), y};
}

// Defined here because the header only declares QPixmap, and destroying the unique_ptr needs the
// full type.
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// The old picture is dropped before decoding, so a failed load leaves none behind, and OnChange
// runs either way. The size limit keeps the cast to Qt's length type exact.
bool TPicture::LoadFromData(const void* data, std::size_t size) {
    pixmap_.reset();
    bool ok = false;
    if (data != nullptr && size > 0 && size <= static_cast<std::size_t>(INT32_MAX)) {
        auto pixmap = std::make_unique<QPixmap>();
        if (pixmap->loadFromData(static_cast<const uchar*>(data), static_cast<uint>(size)) &&
            !pixmap->isNull()) {
            pixmap_ = std::move(pixmap);
            ok = true;
        }
    }
    if (OnChange)
        OnChange(this);
    return ok;
}

// Makes a pixmap object of its own, so that the source may change or go afterwards. A null or
// empty source empties this picture.
void TPicture::Assign(const TPicture* source) {
    if (source == this)
        return;
    if (source == nullptr || source->pixmap_ == nullptr)
        pixmap_.reset();
    else
        pixmap_ = std::make_unique<QPixmap>(*source->pixmap_);
    if (OnChange)
        OnChange(this);
}

void TPicture::Clear() {
    pixmap_.reset();
    if (OnChange)
        OnChange(this);
}

bool TPicture::Empty() const {
    return pixmap_ == nullptr;
}
int TPicture::Width() const {
    return pixmap_ == nullptr ? 0 : pixmap_->width();
}
int TPicture::Height() const {
    return pixmap_ == nullptr ? 0 : pixmap_->height();
}
