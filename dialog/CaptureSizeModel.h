// Arithmetic of the capture size dialog: the conversions between pixels, lengths, percentages
// and resolutions, the clamps and the truncations, each exactly as the dialog applies them.
//
// Computations run in double precision; a result that the dialog keeps as a float is returned
// as a float, which is the single-precision store. Conversions to int cut toward zero and
// saturate at the int range (NaN gives 0), so that a degenerate size cannot give an undefined
// conversion; integer products are done in 64 bits and saturated for the same reason. Clamps
// apply the upper bound first and the lower bound last, so the lower bound wins when the two
// cross. Length units: 1 centimetres, 0 inches; resolution units: 0 per inch, 1 per centimetre.
#ifndef CAPTURESIZEMODEL_H
#define CAPTURESIZEMODEL_H

namespace ZelMMediaDialog {

constexpr double CmPerInch = 2.54;
// The unit switches convert with 2.54 rounded to single precision.
constexpr double CmPerInchSingle = static_cast<double>(2.54f);
// Smallest resolution of the resolution slider, the float nearest to 25.4 / 0.278.
constexpr float DpiMin = 91.366905f;
constexpr double DpiMax = 1000.0;
constexpr double PercentScale = 100.0;
// Added to the upper bound of the width and height sliders.
constexpr double LengthSliderMargin = 1.0;
// Third argument of every slider range.
constexpr int SliderTicks = 10;

constexpr int Inches = 0;
constexpr int Centimetres = 1;
constexpr int PerInch = 0;
constexpr int PerCentimetre = 1;

struct PixelLimits {
    int xMax;
    int yMax;
};

struct PhysicalSize {
    float width;  // centimetres
    float height; // centimetres
};

struct SliderResolution {
    float shown; // what the resolution editor gets, in the unit shown
    float dpi;   // the new resolution per inch
};

int Truncate(double value);
int MultiplySaturated(int a, int b);
int ClampPixels(int value, int maximum, int minimum);
float ClampLength(float value, float maximum, float minimum);

// Construction.
// A resolution that is not above 0 (or not a number) is replaced by DpiMin.
float UsableDpi(float dpi);
// (pixels × 100) / percent with a null percent giving pixels; a percent below 1 counts as 1
// and the result is at least 1 pixel.
int ReferenceSize(int pixels, const int* percent);
// The resolution shown first: DpiMin when below it, then 1000 when above.
float InitialDpi(float dpi);
// (pixels × 100) / reference in integer arithmetic.
int IntegerPercent(int pixels, int reference);
// The longer side of the reference size gets maxPixel (at least 1), the other its share of it.
PixelLimits ComputePixelLimits(int x0, int y0, int maxPixel);
double PercentSliderMaximum(int x0, int y0, const PixelLimits& limits);

// Pixels and lengths.
// pixels × 2.54 / dpi, stored: the physical size in centimetres (and the length limits).
float PixelsToCm(int pixels, float dpi);
// pixels × 2.54 / dpi in centimetres, pixels / dpi in inches.
double PixelsAsLength(int pixels, float dpi, int cmUnit);
// Upper bound of a length slider for a pixel limit: maxPixels × 2.54 / dpi + 1 in centimetres,
// maxPixels / dpi + 1 in inches.
double LengthSliderMaximum(int maxPixels, float dpi, int cmUnit);
// Same from a length limit in centimetres: limit + 1, or limit / 2.54 + 1 in inches.
double LengthSliderMaximumFromLimit(float limit, int cmUnit);
// trunc(length / 2.54 × dpi) clamped.
int LengthToPixels(float length, float dpi, int maximum, int minimum);

// Percentages.
// trunc(x / x0 × 100), what the percentage editor shows.
int PercentShown(int x, int x0);
// x / x0 × 100, the position of the percentage slider.
double PercentPosition(int x, int x0);
// trunc((x0 × percent) / 100.0) clamped.
int PixelsFromPercent(int x0, int percent, int maximum, int minimum);

// The other side at the locked ratio: trunc(numerator / denominator × pixels) clamped.
int FollowRatio(float numerator, float denominator, int pixels, int maximum, int minimum);

// Width and height entries.
// An entry in the unit shown, in centimetres.
float LengthFromEditor(float value, int cmUnit);
// otherReference × length / reference, stored.
float ProportionalLength(int otherReference, float length, int reference);
// A new width: clamped to the width limit, then to the reference width; the height follows in
// the proportions of the reference size, clamped likewise.
PhysicalSize SizeFromWidth(float width, float widthMax, float heightMax, int x0, int y0, float dpi);
PhysicalSize SizeFromHeight(float height, float widthMax, float heightMax, int x0, int y0,
                            float dpi);
// A length as shown after a width or height entry: itself in centimetres; in inches its value in
// inches when above one inch, else 1.
double LengthDisplay(float length, int cmUnit);

// Resolution.
// An entry in the unit shown, per inch.
float DpiFromEditor(float value, int dpiUnit);
// 1 for a resolution not above 0; then lowered so that the physical size needs at most the
// pixel limits, first for the width, then for the height (a side of length 0 needs no pixels;
// a limit of 0 pixels leaves the resolution as it is).
float LimitDpi(float dpi, float width, float height, const PixelLimits& limits);
// A resolution per inch in the unit shown.
double DpiAsShown(double dpi, int dpiUnit);

// Unit switches (from what the editors show).
// A length shown in the old unit, in centimetres.
float ShownLengthInCm(float shown, int oldCmUnit);
// A resolution shown in the old unit, per inch.
float ShownDpiPerInch(float shown, int oldDpiUnit);
// 1000 when above, DpiMin when below.
float ClampShownDpi(float dpi);
double DpiSliderMinimum(int dpiUnit);
double DpiSliderMaximum(int dpiUnit);

// Slider moves: the value written into the paired editor.
// trunc(v), raised to the reference when below it.
int SliderPixels(float value, int reference);
int SliderPercent(float value);
// A length at least the length of the reference pixels, in the unit shown.
float SliderLength(float value, float dpi, int reference, int cmUnit);
// A resolution at least DpiMin, in the unit shown, and the resolution per inch it gives.
SliderResolution SliderDpi(float value, int dpiUnit);

} // namespace ZelMMediaDialog

#endif
