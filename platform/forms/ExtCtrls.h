// Panels, paint boxes, images and timers.
#pragma once

#include "Controls.h"

#include <memory>

class QTimer;

enum TBevelCut : unsigned char { bvNone, bvLowered, bvRaised, bvSpace };

// A panel with an outer and an inner bevel and a caption. Aligned children keep inside
// the bevels and the border; the others are placed from the panel's top-left corner
// plus the border width.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

    TRect AlignRect() const override;

    // Used by the panel's widget to paint itself.
    void PaintPanel(void* painter);

protected:
    AnsiString GetTextValue() const override { return caption_; }
    void SetTextValue(const AnsiString& text) override;

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    TAlignment alignment_ = taCenter;
    AnsiString caption_;
};

// A surface that its OnPaint handler draws on through Canvas.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;

    TCanvas* Canvas() { return canvas_.get(); }

    TNotifyEvent OnPaint;

    // Used by the paint box's widget.
    void PaintBox(void* painter);

private:
    std::unique_ptr<TCanvas> canvas_;
};

// Shows a picture at its top-left corner, centred, or stretched to its size. A
// transparent image lets its parent show through the picture's transparent pixels;
// otherwise its Color fills what the picture leaves.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* Picture() { return picture_.get(); }
    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool proportional);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // Used by the image's widget.
    void PaintImage(void* painter);

protected:
    void ApplyColor() override;

private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    bool center_ = false;
    bool stretch_ = false;
    bool proportional_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

// Runs OnTimer every Interval milliseconds while Enabled; switching it off and on, or a
// new Interval, starts the period afresh. An interval of 0 never fires.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);

    TNotifyEvent OnTimer;

private:
    void Restart();

    std::unique_ptr<QTimer> timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};
