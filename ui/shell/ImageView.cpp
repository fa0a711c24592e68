// Paints the held image over the whole item; an empty image paints nothing.
#include "ui/shell/ImageView.h"

#include <QPainter>

namespace nimbral::ui {

ImageView::ImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ImageView::setImage(const QImage& image) {
  if (image == m_image) return;
  m_image = image;
  emit imageChanged();
  update();
}

void ImageView::paint(QPainter* painter) {
  if (m_image.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

}  // namespace nimbral::ui
