#pragma once
// Screen scaling of the program's design sizes: a design size n shows as
// round(n × p / 100) with p = round(ScaleFactor × 100). The main window owns
// the one scale (set when it is shown) and lends it to what it lays out.

#include <QtGlobal>

int ScalePercent(float factor);
int ScaledSize(int designSize, int percent);

struct ScreenScale {
    float ScaleFactor = 1.0f;   // gScaleFactor: logical dots per inch / 96
    int toScreen(int designSize) const { return ScaledSize(designSize, ScalePercent(ScaleFactor)); }
};

inline int ScalePercent(float factor)
{
    return qRound(static_cast<double>(factor) * 100.0);
}

inline int ScaledSize(int designSize, int percent)
{
    return qRound(static_cast<double>(designSize) * percent / 100.0);
}
