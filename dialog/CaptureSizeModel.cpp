// Arithmetic of the capture size dialog.
#include "dialog/CaptureSizeModel.h"

#include <cmath>
#include <limits>

namespace ZelMMediaDialog {

namespace {

// Pins a 64-bit result to the nearest int bound instead of letting the narrowing wrap to an
// unrelated value.
int Saturate(long long value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A resolution lowered to a pixel limit; a limit of 0 pixels would give no resolution at all,
// so the resolution is then kept.
float Lowered(float dpi, double limited) {
    const float value = static_cast<float>(limited);
    return value > 0.0f ? value : dpi;
}

} // namespace

// Converts toward zero with defined results for every double, since a plain cast of NaN or of an
// out-of-range value is undefined. NaN gives 0. The lower bound is one further out than the
// smallest int because -2147483648.5 still truncates to a valid int.
int Truncate(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int MultiplySaturated(int a, int b) {
    // The product of two ints fits in 64 bits, so only the result needs pinning: 100000 times
    // 100000 gives 2147483647.
    return Saturate(static_cast<long long>(a) * static_cast<long long>(b));
}

// The minimum is applied last and therefore wins when the bounds cross: value 50 with maximum 40
// and minimum 60 gives 60.
int ClampPixels(int value, int maximum, int minimum) {
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

// Same order as ClampPixels, so the minimum wins here too. NaN fails both comparisons and is
// returned unchanged.
float ClampLength(float value, float maximum, float minimum) {
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

float UsableDpi(float dpi) {
    // Zero, negative values and NaN all fail this test and become DpiMin, which keeps later
    // divisions by the resolution meaningful.
    return dpi > 0.0f ? dpi : DpiMin;
}

// Works back from a size to the size it is a percentage of: 1500 pixels at 150 percent give 1000.
// Without a percentage the pixels are the reference themselves. The result is at least 1, so it
// can serve as a divisor.
int ReferenceSize(int pixels, const int* percent) {
    long long size = pixels;
    if (percent) {
        // A percentage below 1 counts as 1, which also rules out division by zero.
        const long long divisor = *percent < 1 ? 1 : *percent;
        size = static_cast<long long>(pixels) * 100 / divisor;
    }
    return size < 1 ? 1 : Saturate(size);
}

float InitialDpi(float dpi) {
    if (dpi < DpiMin)
        dpi = DpiMin;
    if (dpi > DpiMax)
        dpi = static_cast<float>(DpiMax);
    return dpi;
}

int IntegerPercent(int pixels, int reference) {
    if (reference == 0)
        return 0;
    // Multiplying first, in 64 bits, keeps the precision that dividing first would lose: 333 of
    // 1000 gives 33, not 0.
    return Saturate(static_cast<long long>(pixels) * 100 / reference);
}

// Gives the longer side the full limit and scales the other to keep the proportions: 1600 x 900
// with a limit of 30000 gives 30000 x 16875. Equal sides take the second branch. If both are 0 the
// quotient is NaN, which Truncate turns into an xMax of 0.
PixelLimits ComputePixelLimits(int x0, int y0, int maxPixel) {
    if (maxPixel < 1)
        maxPixel = 1;
    PixelLimits limits{};
    if (x0 > y0) {
        limits.xMax = maxPixel;
        limits.yMax = Truncate(static_cast<double>(static_cast<long long>(y0) * maxPixel) / x0);
    } else {
        limits.yMax = maxPixel;
        limits.xMax = Truncate(static_cast<double>(static_cast<long long>(x0) * maxPixel) / y0);
    }
    return limits;
}

double PercentSliderMaximum(int x0, int y0, const PixelLimits& limits) {
    // Must pick the same side as ComputePixelLimits, the one that received the exact limit; the
    // other side's limit has been truncated.
    if (x0 > y0)
        return limits.xMax * PercentScale / x0;
    return limits.yMax * PercentScale / y0;
}

float PixelsToCm(int pixels, float dpi) {
    return static_cast<float>(pixels * CmPerInch / dpi);
}

double PixelsAsLength(int pixels, float dpi, int cmUnit) {
    if (cmUnit == Centimetres)
        return pixels * CmPerInch / dpi;
    return pixels / static_cast<double>(dpi);
}

double LengthSliderMaximum(int maxPixels, float dpi, int cmUnit) {
    return PixelsAsLength(maxPixels, dpi, cmUnit) + LengthSliderMargin;
}

// The limit comes in centimetres whatever unit is shown. It is converted before the margin is
// added, so the margin counts in the shown unit.
double LengthSliderMaximumFromLimit(float limit, int cmUnit) {
    if (cmUnit == Centimetres)
        return limit + LengthSliderMargin;
    return limit / CmPerInch + LengthSliderMargin;
}

int LengthToPixels(float length, float dpi, int maximum, int minimum) {
    // Any fraction of a pixel is dropped before the bounds apply.
    return ClampPixels(Truncate(length / CmPerInch * dpi), maximum, minimum);
}

int PercentShown(int x, int x0) {
    // With x0 at 0 the position is infinite or NaN; Truncate still gives a defined int.
    return Truncate(PercentPosition(x, x0));
}

double PercentPosition(int x, int x0) {
    return static_cast<double>(x) / x0 * PercentScale;
}

int PixelsFromPercent(int x0, int percent, int maximum, int minimum) {
    // A product too large for an int is capped before the division, so it cannot wrap to a
    // negative size.
    return ClampPixels(Truncate(MultiplySaturated(x0, percent) / PercentScale), maximum, minimum);
}

// Derives one side from the other at a fixed ratio: 3 to 2 with 300 pixels gives 450, then the
// bounds apply.
int FollowRatio(float numerator, float denominator, int pixels, int maximum, int minimum) {
    const double ratio = static_cast<double>(numerator) / denominator;
    return ClampPixels(Truncate(ratio * pixels), maximum, minimum);
}

float LengthFromEditor(float value, int cmUnit) {
    if (cmUnit == Centimetres)
        return value;
    return static_cast<float>(value * CmPerInch);
}

float ProportionalLength(int otherReference, float length, int reference) {
    // For example, a length of 10 for 1600 pixels gives 900 * 10 / 1600 = 5.625 for 900 pixels.
    return static_cast<float>(otherReference * static_cast<double>(length) / reference);
}

// The width leads: it is bounded first, and the height follows from the bounded value. The height
// is then bounded by itself without correcting the width, so the proportions can change once a
// height bound takes effect. The lower bounds are the lengths of x0 and y0 pixels at dpi, which
// must not be 0.
PhysicalSize SizeFromWidth(float width, float widthMax, float heightMax, int x0, int y0,
                           float dpi) {
    PhysicalSize size{};
    size.width = ClampLength(width, widthMax, PixelsToCm(x0, dpi));
    size.height =
        ClampLength(ProportionalLength(y0, size.width, x0), heightMax, PixelsToCm(y0, dpi));
    return size;
}

// Mirror of SizeFromWidth with the height leading, so here it is the width that may depart from
// the proportions.
PhysicalSize SizeFromHeight(float height, float widthMax, float heightMax, int x0, int y0,
                            float dpi) {
    PhysicalSize size{};
    size.height = ClampLength(height, heightMax, PixelsToCm(y0, dpi));
    size.width =
        ClampLength(ProportionalLength(x0, size.height, y0), widthMax, PixelsToCm(x0, dpi));
    return size;
}

double LengthDisplay(float length, int cmUnit) {
    if (cmUnit == Centimetres)
        return length;
    // Takes centimetres. In inches, anything up to one inch is shown as 1.0; the centimetre branch
    // has no such floor.
    return length > CmPerInch ? length / CmPerInch : 1.0;
}

float DpiFromEditor(float value, int dpiUnit) {
    if (dpiUnit == PerInch)
        return value;
    return static_cast<float>(value * CmPerInch);
}

// Lowers the resolution, never raising a positive one, until the physical size fits the pixel
// limits. A width that would need 4000 pixels against an xMax of 2000 halves it. Sides that are
// not positive are skipped.
float LimitDpi(float dpi, float width, float height, const PixelLimits& limits) {
    if (dpi <= 0.0f)
        dpi = 1.0f;
    if (width > 0.0f && dpi * static_cast<double>(width) / CmPerInch > limits.xMax)
        dpi = Lowered(dpi, limits.xMax * CmPerInch / width);
    // Tests the resolution already lowered for the width, so the stricter of the two limits
    // decides.
    if (height > 0.0f && dpi * static_cast<double>(height) / CmPerInch > limits.yMax)
        dpi = Lowered(dpi, limits.yMax * CmPerInch / height);
    return dpi;
}

double DpiAsShown(double dpi, int dpiUnit) {
    if (dpiUnit == PerInch)
        return dpi;
    return dpi / CmPerInch;
}

// On a change of unit the displayed number still belongs to the previous one, so the old unit must
// be passed, not the newly chosen one.
float ShownLengthInCm(float shown, int oldCmUnit) {
    if (oldCmUnit == Inches)
        return static_cast<float>(shown * CmPerInchSingle);
    return shown;
}

float ShownDpiPerInch(float shown, int oldDpiUnit) {
    if (oldDpiUnit == PerCentimetre)
        return static_cast<float>(shown * CmPerInchSingle);
    return shown;
}

float ClampShownDpi(float dpi) {
    if (dpi > DpiMax)
        dpi = static_cast<float>(DpiMax);
    if (dpi < DpiMin)
        dpi = DpiMin;
    return dpi;
}

double DpiSliderMinimum(int dpiUnit) {
    return DpiAsShown(DpiMin, dpiUnit);
}

double DpiSliderMaximum(int dpiUnit) {
    return DpiAsShown(DpiMax, dpiUnit);
}

int SliderPixels(float value, int reference) {
    // Compares the truncated value: with a reference of 800, 799.9 is raised to 800, while 800.7
    // passes and also returns 800.
    if (Truncate(value) < reference)
        value = static_cast<float>(reference);
    return Truncate(value);
}

int SliderPercent(float value) {
    if (Truncate(value) < PercentScale)
        value = static_cast<float>(PercentScale);
    return Truncate(value);
}

// Keeps a length from falling below that of the reference pixels by comparing in pixels. In inches
// at 100 dpi with a reference of 800, 7.5 means 750 pixels and is raised to 8.
float SliderLength(float value, float dpi, int reference, int cmUnit) {
    if (cmUnit == Centimetres) {
        if (value * static_cast<double>(dpi) / CmPerInch < reference)
            value = static_cast<float>(reference * CmPerInch / dpi);
    } else if (value * static_cast<double>(dpi) < reference) {
        value = static_cast<float>(reference / static_cast<double>(dpi));
    }
    return value;
}

// Returns the slider value in its own unit together with the same resolution per inch. Only the
// lower bound is enforced here.
SliderResolution SliderDpi(float value, int dpiUnit) {
    const double dpiMin = DpiMin;
    SliderResolution result{};
    if (dpiUnit == PerCentimetre) {
        if (value * CmPerInch < dpiMin)
            value = static_cast<float>(dpiMin / CmPerInch);
        // Computed after the value has been raised, so that both results describe the same
        // resolution.
        result.dpi = static_cast<float>(value * CmPerInch);
    } else {
        if (value < dpiMin)
            value = DpiMin;
        result.dpi = value;
    }
    result.shown = value;
    return result;
}

} // namespace ZelMMediaDialog
