// CQzDoubleBuffer: flicker-free painting. Drawing goes to an off-screen image
// of the widget's size through GetMemDC(); SwapBuffer() copies the image to
// the screen painter in one step. Without a widget the image takes the size
// of the screen painter's device.
#pragma once

#include "tidewell_chart_export.h"

#include <QImage>
#include <QPainter>

class QWidget;

class TIDEWELL_CHART_EXPORT CQzDoubleBuffer {
public:
    CQzDoubleBuffer(QWidget* widget, QPainter* screen);
    CQzDoubleBuffer(const CQzDoubleBuffer&) = delete;
    CQzDoubleBuffer& operator=(const CQzDoubleBuffer&) = delete;
    ~CQzDoubleBuffer();

    // The painter on the off-screen image; valid until SwapBuffer.
    QPainter* GetMemDC() { return &m_memory; }
    // Ends drawing to the image and draws it on the screen painter at (0, 0).
    void SwapBuffer();
    const QImage& Image() const { return m_image; }

private:
    QPainter* m_screen;
    QImage m_image;
    QPainter m_memory;
};
