/*
 * Decodes an XWD screen dump into a 32-bit QImage. ReadXwd loads the whole file, checks the header
 * and the sizes before it touches a pixel, then rebuilds each pixel as a number and lets one
 * TChannel per colour mask extract its part. A refused file gives a null image and a reason in
 * error; on success error is left alone.
 */
#include "Screenshots.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The XWD header: 25 big-endian 32-bit words, then the window name up to header_size,
// then ncolors colour entries of 12 bytes, then the rows of pixels.
enum : int {
    // Indexes of 32-bit words, not byte offsets: BitsPerPixel is bytes 44..47 of the file.
    HeaderSize = 0,
    FileVersion = 1,
    PixmapFormat = 2,
    PixmapWidth = 4,
    PixmapHeight = 5,
    ByteOrder = 7,
    BitsPerPixel = 11,
    BytesPerLine = 12,
    RedMask = 14,
    GreenMask = 15,
    BlueMask = 16,
    ColorCount = 19,
    HeaderWords = 25,
};

std::uint32_t BigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// One colour channel of a pixel, by its mask, scaled to 0..255.
struct TChannel {
    // Shift counts the zero bits below the mask and Top is the channel's largest value: 0x00FF0000
    // gives 16 and 255. An empty mask gets Top 1, so the division stays defined and the channel
    // reads 0.
    explicit TChannel(std::uint32_t mask) : Mask(mask) {
        while (mask != 0 && ((mask >> Shift) & 1u) == 0)
            ++Shift;
        Top = mask == 0 ? 1 : mask >> Shift;
    }
    int operator()(std::uint32_t pixel) const {
        return static_cast<int>(((pixel & Mask) >> Shift) * 255u / Top);
    }

    std::uint32_t Mask;
    int Shift = 0;
    std::uint32_t Top;
};

} // namespace

QImage ReadXwd(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and ends here as well.
    if (data.size() < HeaderWords * 4) {
        error = "no XWD file at " + file;
        return {};
    }
    std::uint32_t h[HeaderWords];
    for (int i = 0; i < HeaderWords; ++i)
        h[i] = BigEndian(&data[static_cast<std::size_t>(i) * 4]);
    const std::uint32_t bpp = h[BitsPerPixel];
    if (h[FileVersion] != 7 || h[PixmapFormat] != 2 || (bpp != 32 && bpp != 24)) {
        error = "not a 24- or 32-bit ZPixmap XWD file";
        return {};
    }
    const int width = static_cast<int>(h[PixmapWidth]);
    const int height = static_cast<int>(h[PixmapHeight]);
    const std::size_t line = h[BytesPerLine];
    const std::size_t start = std::size_t{h[HeaderSize]} + std::size_t{h[ColorCount]} * 12;
    // Rows may be padded, so line may exceed the pixel bytes but not fall below them. These checks
    // keep the row pointers below inside data.
    if (width <= 0 || height <= 0 || line < std::size_t(width) * (bpp / 8) ||
        data.size() < start + line * static_cast<std::size_t>(height)) {
        error = "the XWD file is cut short";
        return {};
    }
    const bool msbFirst = h[ByteOrder] != 0;
    const std::size_t step = bpp / 8;
    const TChannel red(h[RedMask]), green(h[GreenMask]), blue(h[BlueMask]);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = &data[start + line * static_cast<std::size_t>(y)];
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + step * static_cast<std::size_t>(x);
            std::uint32_t pixel = 0;
            // Puts the most significant byte first whatever the file's order: with msbFirst false,
            // the bytes 33 22 11 00 become 0x00112233.
            for (std::size_t b = 0; b < step; ++b)
                pixel |= std::uint32_t{p[msbFirst ? b : step - 1 - b]} << (8 * (step - 1 - b));
            out[x] = qRgb(red(pixel), green(pixel), blue(pixel));
        }
    }
    return image;
}
