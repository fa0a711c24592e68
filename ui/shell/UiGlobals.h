// The function-only UI globals as QML singletons: icons by module, style and preset-icon id, the tints of
// a style, and the accent gradient's stops. Pure functions over UiLookups.
#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace nimbral::ui {

class ModuleIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QUrl moduleIconFor(const QString& moduleId) const;
};

class StyleIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QUrl styleIconFor(const QString& styleId) const;
};

class CustomIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QUrl customPresetIconFor(const QString& iconId) const;
};

class StyleGradients : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QColor styleColorDeep(const QString& styleId) const;
  Q_INVOKABLE QColor styleColorBase(const QString& styleId) const;
  Q_INVOKABLE QColor styleColorBright(const QString& styleId) const;
  Q_INVOKABLE QColor styleColorPale(const QString& styleId) const;
};

class Recipes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QColor hsvClampColor(const QColor& color) const;
  // The accent gradient's stops as [{position, color}, ...], for a 90-degree Gradient in QML.
  Q_INVOKABLE QVariantList accentGradientStops(bool bright) const;
};

}  // namespace nimbral::ui
