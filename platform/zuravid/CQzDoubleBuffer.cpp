/*
 * Backs a painter with an off-screen premultiplied ARGB image sized in device pixels, so that
 * SwapBuffer can show the finished drawing with one drawImage call. The memory painter begins in
 * the constructor and is ended by SwapBuffer or by the destructor, whichever comes first.
 */
#include "zuravid/CQzDoubleBuffer.h"

#include <QWidget>

#include <algorithm>

CQzDoubleBuffer::CQzDoubleBuffer(QWidget* widget, QPainter* screen) : m_screen(screen) {
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QSize size(1, 1);
    if (widget)
        size = widget->size();
    else if (screen && screen->device())
        size = QSize(screen->device()->width(), screen->device()->height());
    // Logical size times the pixel ratio, at least 1 in each direction so the image is never null.
    // setDevicePixelRatio then lets drawImage scale it back to logical size.
    m_image = QImage(std::max(1, static_cast<int>(size.width() * ratio)),
                     std::max(1, static_cast<int>(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    m_memory.begin(&m_image);
}

CQzDoubleBuffer::~CQzDoubleBuffer() {
    if (m_memory.isActive()) m_memory.end();
}

void CQzDoubleBuffer::SwapBuffer() {
    // Painting on the image must be finished before the image is drawn.
    if (m_memory.isActive()) m_memory.end();
    if (m_screen && m_screen->isActive()) m_screen->drawImage(QPointF(0, 0), m_image);
}
