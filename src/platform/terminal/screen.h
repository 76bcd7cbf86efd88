// The display as a plain value: 80x25 character cells over a 640x200 one-bit pixel
// plane, a cursor and a scrolling text window. No terminal in here; front-ends render it.
// Rows 1-25 and columns 1-80 count from 1; pixels (x 0-639, y 0-199) from 0.
// Row r covers pixel rows 8(r-1) .. 8r-1.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkar::platform {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 200;

enum class ScreenMode { Text, Graphics };
enum class PutMode { Set, Inverse };

/// A saved rectangle of pixels, corners included.
struct Block {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, 0 or 1
  bool empty() const { return pixels.empty(); }
};

/// The text of a number as the console writes it: "-" or a blank, then the digits
/// (up to 7 significant, no leading zero before the point: 0.5 gives " .5").
std::string numberText(double value);

class Screen {
 public:
  Screen();

  /// Sets the mode; setting a mode clears the screen and resets the window to 1-25.
  void setMode(ScreenMode mode);
  ScreenMode mode() const { return mode_; }

  /// Clears every cell and pixel; the cursor goes to the window's first row, column 1.
  void clear();
  /// Clears the rows of the text window only; cursor to its first row, column 1.
  void clearWindow();
  /// Output scrolls only within rows top..bottom; the cursor goes to row top, column 1.
  void setWindow(int top, int bottom);
  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }

  /// Puts the cursor at row, column (clamped to the screen).
  void locate(int row, int column);
  int cursorRow() const { return row_; }
  /// The column the next character goes to (81 after the last cell of a row was written).
  int cursorColumn() const { return col_; }

  /// A text item: writes each character at the cursor, wrapping after column 80.
  void print(std::string_view text);
  /// A number item: sign place, digits, one trailing blank.
  void printNumber(double value);
  /// Moves to column n with blanks; a new line first when the cursor is past n.
  void tab(int column);
  /// Moves to the next 14-column zone (1, 15, 29, 43, 57) when 14 columns still fit
  /// after its start, else to a new line.
  void nextZone();
  /// Line end: column 1 of the next row, scrolling at the window's last row.
  void newLine();
  /// print(text) then newLine().
  void printLine(std::string_view text);
  /// Writes `text` into the cells of a row from `column` on, cut at column 80; the cursor
  /// and the window stay as they are (a status line beside the text window).
  void putText(int row, int column, std::string_view text);

  /// A one-pixel line (Bresenham), foreground colour.
  void drawLine(int x1, int y1, int x2, int y2);
  /// 0 or 1; 0 outside the plane.
  int readPixel(int x, int y) const;
  /// The rectangle x1..x2, y1..y2, corners included.
  Block saveBlock(int x1, int y1, int x2, int y2) const;
  /// Draws the image with its top-left corner at (x, y), as saved or inverted.
  void putBlock(int x, int y, const Block& image, PutMode mode);

  /// The character in a cell (a blank when empty).
  char cell(int row, int column) const;
  /// A whole row as 80 characters.
  std::string rowText(int row) const;
  /// Number of set pixels in a cell's 8x8 square (0-64).
  int cellInk(int row, int column) const;
  /// True when more than half of a cell's pixels are set, not counting the lines drawn
  /// through it: shown in reverse video. (A cell that a band only grazes, such as the row
  /// between the menu and the inverted legend, stays normal.)
  bool cellReverse(int row, int column) const;
  /// 1 where drawLine drew and nothing has written over it since (a block put over a line
  /// leaves it a line); 0 outside the plane.
  int readLine(int x, int y) const;
  /// The cursor is shown while the operator types a line; hidden otherwise.
  void showCursor(bool shown) {
    cursorShown_ = shown;
    ++version_;
  }
  bool cursorShown() const { return cursorShown_; }
  /// Grows on every change; front-ends redraw when it moved.
  std::uint64_t version() const { return version_; }

 private:
  void putChar(char c);
  void scrollWindow();
  void clearRow(int row);
  void setPixel(int x, int y, int v);

  ScreenMode mode_ = ScreenMode::Text;
  std::vector<char> cells_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> lines_;  // the pixels drawLine set, apart from blocks put over them
  int top_ = 1;
  int bottom_ = kRows;
  int row_ = 1;
  int col_ = 1;
  std::uint64_t version_ = 0;
  bool cursorShown_ = false;
};

}  // namespace velkar::platform
