#include "zuravid/CQzOverlay.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

CQzOverlay::~CQzOverlay() = default;

void CQzOverlay::Draw(QPainter*) {}

void CQzZOverlay::CalculatePrinterScaling(QPainter* painter) {
    // A screen or an image has about 96 dots per inch; a printer several times that.
    const int dpi = painter && painter->device() ? painter->device()->logicalDpiX() : 96;
    m_printerStep = std::max(1, static_cast<int>(std::lround(dpi / 96.0)));
}
