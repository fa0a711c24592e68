// List models of the UI row types: a vector of rows shown with one role per field, changed row by row
// with notifications only where a row really changed.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

#include "ui/shell/RowTypes.h"

namespace nimbral::ui {

template <typename Row>
struct RowRole {
  QByteArray name;
  QVariant (*read)(const Row&);
};

// One specialisation per row type (RowRoles.cpp) lists its roles in field order.
template <typename Row>
struct RowRoles {
  static const std::vector<RowRole<Row>>& table();
};

template <>
const std::vector<RowRole<ResultData>>& RowRoles<ResultData>::table();
template <>
const std::vector<RowRole<PresetData>>& RowRoles<PresetData>::table();
template <>
const std::vector<RowRole<StyleData>>& RowRoles<StyleData>::table();
template <>
const std::vector<RowRole<CustomPresetData>>& RowRoles<CustomPresetData>::table();
template <>
const std::vector<RowRole<ChainItemData>>& RowRoles<ChainItemData>::table();
template <>
const std::vector<RowRole<ModuleParamData>>& RowRoles<ModuleParamData>::table();
template <>
const std::vector<RowRole<ChainPreviewItemData>>& RowRoles<ChainPreviewItemData>::table();
template <>
const std::vector<RowRole<ModuleCatalogEntry>>& RowRoles<ModuleCatalogEntry>::table();
template <>
const std::vector<RowRole<ModuleCatalogRow>>& RowRoles<ModuleCatalogRow>::table();
template <>
const std::vector<RowRole<float>>& RowRoles<float>::table();

template <typename Row>
class VectorModel : public QAbstractListModel {
 public:
  VectorModel() = default;
  explicit VectorModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const Row* row = rowAt(index.row());
    const auto& roles = RowRoles<Row>::table();
    const int field = role - (Qt::UserRole + 1);
    if (!row || !index.isValid() || field < 0 || field >= static_cast<int>(roles.size())) return {};
    return roles[static_cast<size_t>(field)].read(*row);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    const auto& roles = RowRoles<Row>::table();
    for (size_t i = 0; i < roles.size(); ++i) names.insert(Qt::UserRole + 1 + static_cast<int>(i), roles[i].name);
    return names;
  }

  int size() const { return static_cast<int>(m_rows.size()); }
  const std::vector<Row>& rows() const { return m_rows; }

  // The row at an index, or nothing when the index is out of range.
  const Row* rowAt(int index) const {
    if (index < 0 || index >= size()) return nullptr;
    return &m_rows[static_cast<size_t>(index)];
  }

  // Replaces one row; an equal row changes nothing and notifies nothing. Returns whether it changed.
  bool setRowData(int index, const Row& row) {
    if (index < 0 || index >= size()) return false;
    Row& stored = m_rows[static_cast<size_t>(index)];
    if (stored == row) return false;
    stored = row;
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed);
    return true;
  }

  void push(const Row& row) { insert(size(), row); }

  void insert(int index, const Row& row) {
    if (index < 0 || index > size()) index = size();
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(m_rows.begin() + index, row);
    endInsertRows();
  }

  bool remove(int index) {
    if (index < 0 || index >= size()) return false;
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
    return true;
  }

  void setRows(std::vector<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
  }

 private:
  std::vector<Row> m_rows;
};

// A model of floats (waveforms); its one role, "value", is also QML's modelData.
class FloatListModel : public VectorModel<float> {
 public:
  using VectorModel<float>::VectorModel;
};

using ResultModel = VectorModel<ResultData>;
using PresetModel = VectorModel<PresetData>;
using StyleModel = VectorModel<StyleData>;
using CustomPresetModel = VectorModel<CustomPresetData>;
using ChainItemModel = VectorModel<ChainItemData>;
using ModuleParamModel = VectorModel<ModuleParamData>;
using ChainPreviewModel = VectorModel<ChainPreviewItemData>;
using ModuleCatalogEntryModel = VectorModel<ModuleCatalogEntry>;
using ModuleCatalogRowModel = VectorModel<ModuleCatalogRow>;

// The model of models behind the module cards: one parameter model per card, in card order, shown
// through the role "params" as the inner model object.
template <>
const std::vector<RowRole<std::shared_ptr<ModuleParamModel>>>& RowRoles<std::shared_ptr<ModuleParamModel>>::table();
using ChainItemParamsModel = VectorModel<std::shared_ptr<ModuleParamModel>>;

}  // namespace nimbral::ui
