/*
 * Helpers for walking component trees, reading hexadecimal text, wording system errors, opening
 * documents and mixing colours. They keep no state of their own; the hourglass acts on the shared
 * Screen.
 */
#include "Common.h"

#include "Forms.h"
#include "Kernel.h"
#include "Shell.h"

void FindNumberedComponents(TComponent* owner, TComponent** array, int count, const AnsiString& prefix,
                            bool setTag, int first) {
    // The explicit <TComponent> picks the template; without it this overload would match best and
    // call itself without end.
    FindNumberedComponents<TComponent>(owner, array, count, prefix, setTag, first);
}

void EnableDoubleBuffering(TWinControl* root) {
    if (root == nullptr)
        return;
    root->SetDoubleBuffered(true);
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TWinControl*>(root->Components(i)))
            EnableDoubleBuffering(control);
}

void SetControlEnabled(TControl* control, bool enabled, bool recursive) {
    if (control == nullptr)
        return;
    control->SetEnabled(enabled);
    // Only a windowed control has children, so for others the work ends here.
    auto* parent = dynamic_cast<TWinControl*>(control);
    if (parent == nullptr)
        return;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* child = parent->Controls(i);
        if (child == nullptr)
            continue;
        if (recursive)
            SetControlEnabled(child, enabled, true);
        else
            child->SetEnabled(enabled);
    }
}

int HexToIntDef(const AnsiString& text, int def) {
    // Eight digits fill 32 bits, which keeps the shift below at 28 or less.
    if (text.empty() || text.size() > 8)
        return def;
    std::uint32_t value = 0;
    unsigned shift = 0;
    // Runs from the last digit: "1F" gives 15, then 1 << 4, together 31. "FFFFFFFF" comes out as
    // -1.
    for (auto it = text.rbegin(); it != text.rend(); ++it, shift += 4) {
        const char c = *it;
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return def;
        value |= digit << shift;
    }
    return static_cast<int>(value);
}

AnsiString GetSystemErrorText(int code, const AnsiString& fallbackFormat) {
    AnsiString text;
    if (GetSystemMessage(static_cast<DWORD>(code), text))
        return text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // The format is not a literal, so the compiler cannot check it; it has to take exactly one
    // int.
    return Format(fallbackFormat.c_str(), code);
#pragma GCC diagnostic pop
}

THourGlass::THourGlass() {
    Screen->SetCursor(crHourGlass);
}

THourGlass::~THourGlass() {
    Screen->SetCursor(crDefault);
}

void ShellOpen(const AnsiString& target) {
    // Lives until the function returns, so it covers the whole call.
    THourGlass hourGlass;
    ShellOpenDocument(target);
}

TColor BlendColors(TColor from, TColor to, int position, int range) {
    // Also keeps the division below from meeting a zero range.
    if (range <= 0)
        return to & 0xFFFFFFu;
    if (position < 0)
        position = 0;
    if (position > range)
        position = range;
    // Mixes one 8-bit channel, rounding down: 0 towards 255 at 1 of 4 gives 255 / 4 = 63. The long
    // long keeps the products from overflowing for a large range.
    const auto mix = [&](unsigned shift) {
        const long long a = (from >> shift) & 0xFF;
        const long long b = (to >> shift) & 0xFF;
        return static_cast<TColor>((a * (range - position) + b * position) / range) << shift;
    };
    return mix(0) | mix(8) | mix(16);
}
