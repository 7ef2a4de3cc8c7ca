// Canvas text through GDI: the text's box of the canvas is copied into a
// DIB section, GDI draws the text there over it, and the box is copied back.
// GDI leaves the alpha byte of the pixels it draws at zero, so the copy back
// sets it opaque again.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/CanvasFont.h"
#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {
namespace {

class TCanvasFontWin32 final : public TCanvasFont {
  public:
    TCanvasFontWin32(int PixelHeight, bool Bold) {
        Dc_ = CreateCompatibleDC(nullptr);
        NONCLIENTMETRICSW Metrics{};
        Metrics.cbSize = sizeof Metrics;
        LOGFONTW Face{};
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0))
            Face = Metrics.lfMessageFont;
        else
            wcscpy(Face.lfFaceName, L"Segoe UI");
        Face.lfHeight = -PixelHeight;  // negative: the em, not the cell
        Face.lfWidth = 0;
        Face.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
        Face.lfQuality = ANTIALIASED_QUALITY;
        Font_ = CreateFontIndirectW(&Face);
        if (!Dc_ || !Font_) {
            Release();
            throw std::runtime_error("Windows gave no font for the history window.");
        }
        Old_ = SelectObject(Dc_, Font_);
        TEXTMETRICW Text{};
        GetTextMetricsW(Dc_, &Text);
        Height_ = Text.tmHeight;
    }
    ~TCanvasFontWin32() override { Release(); }
    TCanvasFontWin32(const TCanvasFontWin32&) = delete;
    TCanvasFontWin32& operator=(const TCanvasFontWin32&) = delete;

    int Height() const override { return Height_; }
    int Width(std::string_view Text) const override {
        const std::wstring Wide = win32::Widen(std::string(Text));
        SIZE Size{};
        if (!GetTextExtentPoint32W(Dc_, Wide.c_str(), static_cast<int>(Wide.size()), &Size))
            return 0;
        return Size.cx;
    }

    void Draw(TCanvas& Canvas, int X, int Y, std::string_view Text, TColor Colour) const override {
        TColor* const Bits = Canvas.MutableBits();
        if (!Bits) return;
        const std::wstring Wide = win32::Widen(std::string(Text));
        SIZE Size{};
        GetTextExtentPoint32W(Dc_, Wide.c_str(), static_cast<int>(Wide.size()), &Size);
        // A little room on both sides for glyphs that overhang their advance.
        const int Pad = Height_ / 4 + 1;
        const int Left = std::max(X - Pad, 0);
        const int Top = std::max(Y, 0);
        const int Right = std::min(X + static_cast<int>(Size.cx) + Pad, Canvas.Width());
        const int Bottom = std::min(Y + Height_, Canvas.Height());
        if (Left >= Right || Top >= Bottom) return;
        const int W = Right - Left, H = Bottom - Top;

        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = W;
        Info.bmiHeader.biHeight = -H;  // top row first
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        void* Dib = nullptr;
        HBITMAP Bitmap = CreateDIBSection(Dc_, &Info, DIB_RGB_COLORS, &Dib, nullptr, 0);
        if (!Bitmap || !Dib) return;
        auto* const Box = static_cast<TColor*>(Dib);
        for (int Row = 0; Row < H; ++Row)
            std::memcpy(Box + static_cast<size_t>(Row) * W,
                        Bits + static_cast<size_t>(Top + Row) * Canvas.Width() + Left,
                        static_cast<size_t>(W) * sizeof(TColor));
        const HGDIOBJ Previous = SelectObject(Dc_, Bitmap);
        SetBkMode(Dc_, TRANSPARENT);
        SetTextColor(Dc_, RGB((Colour >> 16) & 0xff, (Colour >> 8) & 0xff, Colour & 0xff));
        ExtTextOutW(Dc_, X - Left, Y - Top, 0, nullptr, Wide.c_str(),
                    static_cast<UINT>(Wide.size()), nullptr);
        GdiFlush();
        for (int Row = 0; Row < H; ++Row) {
            TColor* const Line = Bits + static_cast<size_t>(Top + Row) * Canvas.Width() + Left;
            const TColor* const From = Box + static_cast<size_t>(Row) * W;
            for (int Col = 0; Col < W; ++Col) Line[Col] = From[Col] | 0xff000000u;
        }
        SelectObject(Dc_, Previous);
        DeleteObject(Bitmap);
    }

  private:
    void Release() {
        if (Dc_ && Old_) SelectObject(Dc_, Old_);
        if (Font_) DeleteObject(Font_);
        if (Dc_) DeleteDC(Dc_);
        Dc_ = nullptr;
        Font_ = nullptr;
        Old_ = nullptr;
    }

    HDC Dc_ = nullptr;
    HFONT Font_ = nullptr;
    HGDIOBJ Old_ = nullptr;
    int Height_ = 0;
};

}  // namespace

std::unique_ptr<TCanvasFont> MakeCanvasFont(int PixelHeight, bool Bold) {
    return std::make_unique<TCanvasFontWin32>(PixelHeight, Bold);
}

}  // namespace clackwise
