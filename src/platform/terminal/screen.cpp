// The screen model: print items, zones, tabs, the scrolling window and the pixel plane.
// Writing a character into a cell clears that cell's 8x8 pixels, as text output in
// graphics mode does, so a cell's pixels are its "ink".
#include "platform/terminal/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velkar::platform {

std::string numberText(double value) {
  if (value == 0) return " 0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", std::fabs(value));
  std::string digits = buf;
  if (digits.find('e') != std::string::npos) {
    // Very large or small values: keep the exponent form the formatter gives.
  } else if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    digits.erase(0, 1);  // ".5", not "0.5"
  }
  return (value < 0 ? "-" : " ") + digits;
}

Screen::Screen()
    : cells_(kRows * kCols, ' '), pixels_(kPixelWidth * kPixelHeight, 0), lines_(kPixelWidth * kPixelHeight, 0) {}

void Screen::setMode(ScreenMode mode) {
  mode_ = mode;
  top_ = 1;
  bottom_ = kRows;
  clear();
}

void Screen::clear() {
  std::fill(cells_.begin(), cells_.end(), ' ');
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(lines_.begin(), lines_.end(), 0);
  row_ = top_;
  col_ = 1;
  ++version_;
}

void Screen::clearWindow() {
  for (int r = top_; r <= bottom_; ++r) clearRow(r);
  row_ = top_;
  col_ = 1;
  ++version_;
}

void Screen::setWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  bottom_ = std::clamp(bottom, top_, kRows);
  row_ = top_;
  col_ = 1;
  ++version_;
}

void Screen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(column, 1, kCols);
  ++version_;
}

void Screen::clearRow(int row) {
  std::fill_n(cells_.begin() + (row - 1) * kCols, kCols, ' ');
  std::fill_n(pixels_.begin() + (row - 1) * 8 * kPixelWidth, 8 * kPixelWidth, 0);
  std::fill_n(lines_.begin() + (row - 1) * 8 * kPixelWidth, 8 * kPixelWidth, 0);
}

void Screen::scrollWindow() {
  for (int r = top_; r < bottom_; ++r) {
    std::copy_n(cells_.begin() + r * kCols, kCols, cells_.begin() + (r - 1) * kCols);
    std::copy_n(pixels_.begin() + r * 8 * kPixelWidth, 8 * kPixelWidth, pixels_.begin() + (r - 1) * 8 * kPixelWidth);
    std::copy_n(lines_.begin() + r * 8 * kPixelWidth, 8 * kPixelWidth, lines_.begin() + (r - 1) * 8 * kPixelWidth);
  }
  clearRow(bottom_);
}

void Screen::newLine() {
  col_ = 1;
  // A cursor outside the window (placed there by locate) moves down without scrolling.
  if (row_ == bottom_) {
    scrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  } else {
    scrollWindow();
  }
  ++version_;
}

void Screen::putChar(char c) {
  // The cell after the last of a row is the first of the next row.
  if (col_ > kCols) newLine();
  cells_[(row_ - 1) * kCols + (col_ - 1)] = c;
  for (int y = 0; y < 8; ++y) {
    const std::size_t at = static_cast<std::size_t>(((row_ - 1) * 8 + y) * kPixelWidth + (col_ - 1) * 8);
    std::fill_n(pixels_.begin() + at, 8, 0);
    std::fill_n(lines_.begin() + at, 8, 0);
  }
  ++col_;
}

void Screen::print(std::string_view text) {
  for (char c : text) putChar(c);
  ++version_;
}

void Screen::putText(int row, int column, std::string_view text) {
  const int savedRow = row_, savedCol = col_;
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(column, 1, kCols);
  for (char c : text) {
    if (col_ > kCols) break;
    putChar(c);
  }
  row_ = savedRow;
  col_ = savedCol;
  ++version_;
}

void Screen::printNumber(double value) { print(numberText(value) + " "); }

void Screen::printLine(std::string_view text) {
  print(text);
  newLine();
}

void Screen::tab(int column) {
  column = std::clamp(column, 1, kCols);
  if (col_ > column) newLine();
  while (col_ < column) putChar(' ');
  ++version_;
}

void Screen::nextZone() {
  int next = ((col_ - 1) / 14 + 1) * 14 + 1;
  if (next + 13 > kCols) {
    newLine();
  } else {
    while (col_ < next) putChar(' ');
  }
  ++version_;
}

void Screen::setPixel(int x, int y, int v) {
  if (x < 0 || y < 0 || x >= kPixelWidth || y >= kPixelHeight) return;
  pixels_[y * kPixelWidth + x] = static_cast<std::uint8_t>(v);
}

void Screen::drawLine(int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    setPixel(x1, y1, 1);
    if (x1 >= 0 && y1 >= 0 && x1 < kPixelWidth && y1 < kPixelHeight) lines_[y1 * kPixelWidth + x1] = 1;
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++version_;
}

int Screen::readPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kPixelWidth || y >= kPixelHeight) return 0;
  return pixels_[y * kPixelWidth + x];
}

Block Screen::saveBlock(int x1, int y1, int x2, int y2) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Block b;
  b.width = x2 - x1 + 1;
  b.height = y2 - y1 + 1;
  b.pixels.reserve(static_cast<size_t>(b.width) * b.height);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) b.pixels.push_back(static_cast<std::uint8_t>(readPixel(x, y)));
  return b;
}

void Screen::putBlock(int x, int y, const Block& image, PutMode mode) {
  for (int j = 0; j < image.height; ++j)
    for (int i = 0; i < image.width; ++i) {
      int v = image.pixels[static_cast<size_t>(j) * image.width + i];
      setPixel(x + i, y + j, mode == PutMode::Inverse ? 1 - v : v);
    }
  ++version_;
}

char Screen::cell(int row, int column) const { return cells_[(row - 1) * kCols + (column - 1)]; }

std::string Screen::rowText(int row) const {
  return std::string(cells_.begin() + (row - 1) * kCols, cells_.begin() + row * kCols);
}

int Screen::readLine(int x, int y) const {
  if (x < 0 || y < 0 || x >= kPixelWidth || y >= kPixelHeight) return 0;
  return lines_[y * kPixelWidth + x];
}

bool Screen::cellReverse(int row, int column) const {
  // A line pixel is taken as the background around it: set where the cell is normal,
  // clear where a block inverted it. So a line through an inverted block neither makes a
  // cell normal nor counts as ink of its own.
  int n = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const std::size_t at = static_cast<std::size_t>(((row - 1) * 8 + y) * kPixelWidth + (column - 1) * 8 + x);
      n += pixels_[at] ^ lines_[at];
    }
  return n > 32;
}

int Screen::cellInk(int row, int column) const {
  int n = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) n += pixels_[((row - 1) * 8 + y) * kPixelWidth + (column - 1) * 8 + x];
  return n;
}

}  // namespace velkar::platform
