// The screen of the test's Xvfb as a picture: its frame buffer is an XWD file.
#pragma once

#include <QImage>
#include <string>

// The picture, or a null image with the reason in error. Reads 24- and 32-bit TrueColor
// ZPixmap files of either byte order, as Xvfb writes them.
QImage ReadXwd(const std::string& file, std::string& error);
