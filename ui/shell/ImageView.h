// A QML item that paints a QImage property (the rendered backdrop), stretched to the item's size.
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace nimbral::ui {

class ImageView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

 public:
  explicit ImageView(QQuickItem* parent = nullptr);

  QImage image() const { return m_image; }
  void setImage(const QImage& image);
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();

 private:
  QImage m_image;
};

}  // namespace nimbral::ui
