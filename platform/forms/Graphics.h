// Colours, fonts, pens, brushes, the drawing canvas and pictures of the windowed class library.
#pragma once

#include "Classes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QPainter;
class QPixmap;

// A small set of enumeration values, used like the class library's sets:
// Shift.Contains(ssCtrl), Style << fsBold.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E value : values)
            bits_ |= Bit(value);
    }
    constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& operator<<(E value) {
        bits_ |= Bit(value);
        return *this;
    }
    constexpr TSet& operator>>(E value) {
        bits_ &= ~Bit(value);
        return *this;
    }
    constexpr TSet& Clear() {
        bits_ = 0;
        return *this;
    }
    constexpr bool operator==(const TSet& other) const = default;
    constexpr unsigned Bits() const { return bits_; }

private:
    static constexpr unsigned Bit(E value) { return 1u << static_cast<unsigned>(value); }
    unsigned bits_ = 0;
};

struct TPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};

// Right and bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}
constexpr TPoint Point(int x, int y) {
    return TPoint{x, y};
}

// 0x00BBGGRR for plain colours; system colours carry clSystemColor in the high byte and
// follow the desktop's palette (ColorToRGB gives their current value).
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t GetGValue(TColor c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(TColor c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The plain 0x00BBGGRR value; a system colour is read from the desktop's palette.
TColor ColorToRGB(TColor color);

enum TFontStyle : unsigned char { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// Name, height and style of a text font. A negative Height is the character height in
// pixels (the class library's convention); the Windows names "MS Sans Serif", "Tahoma",
// "Arial" and the like stand for the desktop's sans-serif font, "Courier New" for its
// fixed-width font.
class TFont : public TObject {
public:
    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points at 96 dots per inch: Size = -Height * 72 / 96.
    int Size() const;
    void SetSize(int points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void Assign(const TFont* source);

    // Run after every change; the control that owns the font applies it.
    TNotifyEvent OnChange;

private:
    void Changed();

    AnsiString name_ = "MS Sans Serif";
    int height_ = -11;
    TFontStyles style_;
    TColor color_ = clWindowText;
};

enum TPenStyle : unsigned char { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle : unsigned char { bsSolid, bsClear };

class TPen : public TObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width < 1 ? 1 : width; }
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style) { style_ = style; }

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

class TBrush : public TObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style) { style_ = style; }

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

// Drawing surface of a paint box. Drawing works while the control paints (its OnPaint);
// outside of that the calls draw nothing.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }
    TFont* Font() { return &font_; }
    TPoint PenPos() const { return penPos_; }

    void MoveTo(int x, int y);
    // A line from the pen position to (x, y), the end point itself not drawn.
    void LineTo(int x, int y);
    // Outlined with the pen and filled with the brush; right and bottom exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // Filled with the brush, no outline.
    void FillRect(const TRect& rect);
    void TextOut(int x, int y, const AnsiString& text);

    // Used by the painting control.
    void BeginPaint(QPainter* painter);
    void EndPaint();
    bool Painting() const { return painter_ != nullptr; }

private:
    bool PreparePen();
    bool PrepareBrush();

    TPen pen_;
    TBrush brush_;
    TFont font_;
    TPoint penPos_;
    QPainter* painter_ = nullptr;
};

// A picture held as decoded image (PNG and the other formats Qt reads).
class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // False, and the picture left empty, when the bytes are no readable image.
    bool LoadFromData(const void* data, std::size_t size);
    void Assign(const TPicture* source);
    void Clear();
    bool Empty() const;
    int Width() const;
    int Height() const;

    const QPixmap* Pixmap() const { return pixmap_.get(); }

    TNotifyEvent OnChange;

private:
    std::unique_ptr<QPixmap> pixmap_;
};
