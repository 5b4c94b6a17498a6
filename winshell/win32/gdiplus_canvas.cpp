// The drawing layer over GDI+'s flat interface. GDI+ is started on the first
// canvas or font, on whichever thread asks first, and never shut down; the
// string format, the fonts and the measuring canvas are made once and kept
// for the life of the process. Every failure gives nothing or draws nothing.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// GDI+ needs the Windows types first.
#include <gdiplus.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/text/utf16.h"
#include "winshell/canvas.h"

namespace sprelo {
namespace {

// A GDI+ font, never freed: fonts are kept until the process ends.
class GdiplusFont final : public Font {
 public:
  GdiplusFont(std::int32_t pixel_height, Gdiplus::GpFont* native) : Font(pixel_height), native_(native) {}
  Gdiplus::GpFont* native() const { return native_; }

 private:
  Gdiplus::GpFont* native_;
};

// The layer makes every font its canvases are given.
Gdiplus::GpFont* native_font(const Font& font) { return static_cast<const GdiplusFont&>(font).native(); }

namespace flat = Gdiplus::DllExports;

// NoFitBlackBox, MeasureTrailingSpaces, NoWrap, LineLimit and NoClip: one
// line measured whole, trailing blanks included, never cut.
constexpr INT TEXT_FORMAT_FLAGS = 0x7804;

bool gdiplus_startup_once() {
  static const ULONG_PTR token = [] {
    ULONG_PTR started = 0;
    const Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
    if (Gdiplus::GdiplusStartup(&started, &input, nullptr) != Gdiplus::Ok) return ULONG_PTR{0};
    return started;
  }();
  return token != 0;
}

// The shared string format; nothing means GDI+'s default.
Gdiplus::GpStringFormat* text_format_once() {
  static Gdiplus::GpStringFormat* const format = [] {
    Gdiplus::GpStringFormat* made = nullptr;
    if (flat::GdipCreateStringFormat(TEXT_FORMAT_FLAGS, LANG_NEUTRAL, &made) != Gdiplus::Ok) made = nullptr;
    return made;
  }();
  return format;
}

// UTF-16 for GDI+; an invalid UTF-8 sequence becomes U+FFFD.
std::wstring to_utf16(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return {units.begin(), units.end()};
}

class SolidBrush {
 public:
  explicit SolidBrush(Argb colour) { flat::GdipCreateSolidFill(colour, &brush_); }
  ~SolidBrush() {
    if (brush_ != nullptr) flat::GdipDeleteBrush(brush_);
  }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  Gdiplus::GpBrush* get() const { return brush_; }

 private:
  Gdiplus::GpSolidFill* brush_ = nullptr;
};

// One closed figure: the two end arcs, joined by straight sides when the figure closes.
void add_capsule(Gdiplus::GpPath* path, const Capsule& c) {
  if (c.width <= 0 || c.height <= 0) return;
  if (c.width < c.height) {
    flat::GdipAddPathArcI(path, c.x, c.y + c.height - c.width, c.width, c.width, 0, 180);
    flat::GdipAddPathArcI(path, c.x, c.y, c.width, c.width, 180, 180);
  } else {
    flat::GdipAddPathArcI(path, c.x + c.width - c.height, c.y, c.height, c.height, -90, 180);
    flat::GdipAddPathArcI(path, c.x, c.y, c.height, c.height, 90, 180);
  }
  flat::GdipClosePathFigure(path);
}

class GdiplusCanvas final : public Canvas {
 public:
  // Made only by create(), which checks every part.
  GdiplusCanvas(std::int32_t width, std::int32_t height)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

  ~GdiplusCanvas() override {
    if (graphics_ != nullptr) flat::GdipDeleteGraphics(graphics_);
    if (bitmap_ != nullptr) flat::GdipDisposeImage(bitmap_);
  }
  GdiplusCanvas(const GdiplusCanvas&) = delete;
  GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

  static std::unique_ptr<GdiplusCanvas> create(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || !gdiplus_startup_once()) return nullptr;
    auto canvas = std::make_unique<GdiplusCanvas>(width, height);
    // The bitmap draws straight into our buffer.
    if (flat::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, canvas->pixels_.data(),
                                        &canvas->bitmap_) != Gdiplus::Ok ||
        flat::GdipGetImageGraphicsContext(canvas->bitmap_, &canvas->graphics_) != Gdiplus::Ok) {
      return nullptr;
    }
    flat::GdipSetSmoothingMode(canvas->graphics_, Gdiplus::SmoothingModeAntiAlias);
    flat::GdipSetPixelOffsetMode(canvas->graphics_, Gdiplus::PixelOffsetModeHalf);
    flat::GdipSetTextRenderingHint(canvas->graphics_, Gdiplus::TextRenderingHintAntiAliasGridFit);
    flat::GdipGraphicsClear(canvas->graphics_, 0);
    return canvas;
  }

  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }

  void fill_capsules(std::span<const Capsule> capsules, Argb colour) override {
    Gdiplus::GpPath* path = nullptr;
    if (flat::GdipCreatePath(Gdiplus::FillModeAlternate, &path) != Gdiplus::Ok) return;
    for (const Capsule& capsule : capsules) add_capsule(path, capsule);
    const SolidBrush brush(colour);
    if (brush.get() != nullptr) flat::GdipFillPath(graphics_, brush.get(), path);
    flat::GdipDeletePath(path);
  }

  TextSize measure_text(std::string_view text, const Font& font) override {
    if (text.empty()) return {};
    const std::wstring wide = to_utf16(text);
    const Gdiplus::RectF layout(0, 0, 1000000, 1000000);
    Gdiplus::RectF box(0, 0, 0, 0);
    if (flat::GdipMeasureString(graphics_, wide.c_str(), static_cast<INT>(wide.size()), native_font(font), &layout,
                                text_format_once(), &box, nullptr, nullptr) != Gdiplus::Ok) {
      return {};
    }
    return {.width = box.Width, .height = box.Height};
  }

  void draw_text(std::string_view text, const Font& font, Argb colour, float x, float y) override {
    if (text.empty()) return;
    const std::wstring wide = to_utf16(text);
    const SolidBrush brush(colour);
    if (brush.get() == nullptr) return;
    // An empty layout rectangle: the text starts at (x, y), neither wrapped nor clipped.
    const Gdiplus::RectF at(x, y, 0, 0);
    flat::GdipDrawString(graphics_, wide.c_str(), static_cast<INT>(wide.size()), native_font(font), &at,
                         text_format_once(), brush.get());
  }

  std::span<const std::uint8_t> pixels() const override { return pixels_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint8_t> pixels_;
  Gdiplus::GpBitmap* bitmap_ = nullptr;
  Gdiplus::GpGraphics* graphics_ = nullptr;
};

Gdiplus::GpFont* make_font(std::int32_t pixel_height, const wchar_t* face) {
  LOGFONTW description{};
  description.lfHeight = pixel_height;  // positive: the cell height
  description.lfWeight = 600;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  description.lfQuality = DEFAULT_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH;
  std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
  HDC context = CreateCompatibleDC(nullptr);
  if (context == nullptr) return nullptr;
  Gdiplus::GpFont* font = nullptr;
  if (flat::GdipCreateFontFromLogfontW(context, &description, &font) != Gdiplus::Ok) font = nullptr;
  DeleteDC(context);
  return font;
}

// GDI+ for the whole process: started once, its fonts and measuring canvas kept.
class GdiplusDrawingLayer final : public DrawingLayer {
 public:
  std::unique_ptr<Canvas> create_canvas(std::int32_t width, std::int32_t height) override {
    return GdiplusCanvas::create(width, height);
  }

  const Font* pill_font(std::int32_t pixel_height) override {
    if (pixel_height <= 0 || !gdiplus_startup_once()) return nullptr;
    const std::scoped_lock lock(font_lock_);
    for (const auto& font : fonts_) {
      if (font->pixel_height() == pixel_height) return font.get();
    }
    // Segoe UI is on every Windows; where it is missing, GDI may substitute a
    // face GDI+ cannot use, so Tahoma, which Windows and Wine both carry, follows.
    Gdiplus::GpFont* native = make_font(pixel_height, L"Segoe UI");
    if (native == nullptr) native = make_font(pixel_height, L"Tahoma");
    if (native == nullptr) return nullptr;  // not kept: the next call tries again
    return fonts_.emplace_back(std::make_unique<GdiplusFont>(pixel_height, native)).get();
  }

  TextSize measure_text_offscreen(std::string_view text, const Font& font) override {
    const std::scoped_lock lock(measuring_lock_);
    if (!measuring_) measuring_ = GdiplusCanvas::create(1, 1);
    if (!measuring_) return {};
    return measuring_->measure_text(text, font);
  }

 private:
  std::mutex font_lock_;
  std::vector<std::unique_ptr<GdiplusFont>> fonts_;
  std::mutex measuring_lock_;
  std::unique_ptr<GdiplusCanvas> measuring_;
};

}  // namespace

DrawingLayer& system_drawing_layer() {
  static GdiplusDrawingLayer layer;
  return layer;
}

}  // namespace sprelo
