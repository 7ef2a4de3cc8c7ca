#include "platform/Canvas.h"

#include "platform/CanvasFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace clackwise {

void TCanvas::Reset(int Width, int Height, TColor Background) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    if (Width == 0 || Height == 0) Width = Height = 0;
    // resize() keeps the allocation when the size stays.
    Pixels_.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
    Width_ = Width;
    Height_ = Height;
    if (Pixels_.empty()) return;
    // One row pixel by pixel, the others copied from it: a row copy runs
    // many pixels per instruction where a fill of 32-bit words runs one.
    TColor* const First = Pixels_.data();
    std::fill(First, First + Width, Background);
    for (int Row = 1; Row < Height; ++Row)
        std::memcpy(First + static_cast<size_t>(Row) * static_cast<size_t>(Width), First,
                    static_cast<size_t>(Width) * sizeof(TColor));
}

void TCanvas::SetPenColor(uint8_t R, uint8_t G, uint8_t B) {
    Pen_ = Rgb(R, G, B);
}

void TCanvas::MoveTo(int32_t X, int32_t Y) {
    PenX_ = X;
    PenY_ = Y;
}

// Bresenham along the longer axis ("major"), the start pixel included and the
// end pixel left out. Step t (0 <= t < major length) sits at
//   major = M0 + t * MajorStep
//   minor = N0 + k(t) * MinorStep,  k(t) = floor((2 t dMinor + dMajor - 1) / (2 dMajor)),
// the pixel nearest the ideal line, ties going to the start's side. The range
// of t is clipped to the buffer first and k is computed directly at the first
// visible step, so a line of any length costs at most one step per column or
// row of the buffer. All arithmetic is 64-bit: deltas of 32-bit coordinates
// reach 2^32.
void TCanvas::LineTo(int32_t X, int32_t Y) {
    const int64_t X0 = PenX_;
    const int64_t Y0 = PenY_;
    PenX_ = X;
    PenY_ = Y;

    const int64_t Dx = std::abs(int64_t{X} - X0);
    const int64_t Dy = std::abs(int64_t{Y} - Y0);
    const bool XMajor = Dx >= Dy;
    const int64_t DMajor = XMajor ? Dx : Dy;
    const int64_t DMinor = XMajor ? Dy : Dx;
    if (DMajor == 0) return;

    const int64_t M0 = XMajor ? X0 : Y0;
    const int64_t N0 = XMajor ? Y0 : X0;
    const int64_t MajorStep = (XMajor ? int64_t{X} - X0 : int64_t{Y} - Y0) > 0 ? 1 : -1;
    const int64_t MinorStep = (XMajor ? int64_t{Y} - Y0 : int64_t{X} - X0) >= 0 ? 1 : -1;
    const int64_t MajorSize = XMajor ? Width_ : Height_;
    const int64_t MinorSize = XMajor ? Height_ : Width_;

    // Steps whose major coordinate lies inside the buffer: [Step, StepEnd).
    int64_t Step, StepEnd;
    if (MajorStep > 0) {
        Step = std::max<int64_t>(0, -M0);
        StepEnd = std::min(DMajor, MajorSize - M0);
    } else {
        Step = std::max<int64_t>(0, M0 - MajorSize + 1);
        StepEnd = std::min(DMajor, M0 + 1);
    }
    if (Step >= StepEnd) return;

    // k(Step) and the remainder of its division, without forming 2 t dMinor,
    // which can pass 2^64: t dMinor < 2^64 fits unsigned, the rest is small.
    const uint64_t Product = static_cast<uint64_t>(Step) * static_cast<uint64_t>(DMinor);
    const uint64_t Quotient = Product / static_cast<uint64_t>(DMajor);
    const int64_t Rest = static_cast<int64_t>(Product % static_cast<uint64_t>(DMajor));
    const int64_t TwoMajor = 2 * DMajor;
    const int64_t Num = 2 * Rest + DMajor - 1;  // < 3 dMajor
    // Quotient <= dMinor < 2^33, so the minor coordinate stays well inside 64 bits.
    int64_t Minor = N0 + MinorStep * (static_cast<int64_t>(Quotient) + Num / TwoMajor);
    int64_t Rem = Num % TwoMajor;
    int64_t Major = M0 + MajorStep * Step;

    TColor* const Bits = Pixels_.data();
    for (; Step < StepEnd; ++Step) {
        if (Minor >= 0 && Minor < MinorSize) {
            const int64_t Px = XMajor ? Major : Minor;
            const int64_t Py = XMajor ? Minor : Major;
            Bits[Py * Width_ + Px] = Pen_;
        } else if ((MinorStep > 0) == (Minor >= MinorSize)) {
            break;  // past the far edge: the minor coordinate never comes back
        }
        Major += MajorStep;
        Rem += 2 * DMinor;
        if (Rem >= TwoMajor) {
            Rem -= TwoMajor;
            Minor += MinorStep;
        }
    }
}

void TCanvas::FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, TColor Colour) {
    // 64-bit edges: X + Width may pass 2^31.
    const int64_t X0 = std::max<int64_t>(X, 0);
    const int64_t Y0 = std::max<int64_t>(Y, 0);
    const int64_t X1 = std::min<int64_t>(int64_t{X} + Width, Width_);
    const int64_t Y1 = std::min<int64_t>(int64_t{Y} + Height, Height_);
    if (X0 >= X1 || Y0 >= Y1) return;
    for (int64_t Row = Y0; Row < Y1; ++Row) {
        TColor* const Line = Pixels_.data() + Row * Width_;
        std::fill(Line + X0, Line + X1, Colour);
    }
}

void TCanvas::WriteText(int32_t X, int32_t Y, std::string_view Text) {
    if (Font_ && !Pixels_.empty() && !Text.empty()) Font_->Draw(*this, X, Y, Text, TextColour_);
}

int TCanvas::TextWidth(std::string_view Text) const {
    return Font_ ? Font_->Width(Text) : 0;
}

int TCanvas::TextHeight() const {
    return Font_ ? Font_->Height() : 0;
}

}  // namespace clackwise
