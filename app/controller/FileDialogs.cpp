// Qt file dialogs used modally and synchronously, and the clipboard. Dialogs need a widgets
// application; without one (e.g. under tests) they answer "cancelled".
#include "app/controller/FileDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

#include "services/DiagLog.h"
#include "services/ExportFormat.h"

namespace nimbral {

namespace {

QPointer<QWindow>& ownerWindow() {
  static QPointer<QWindow> owner;
  return owner;
}

bool widgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// The Music folder where the person has one, else the home folder (else none: the dialog's own choice).
// The dialog takes a start path that is no folder as a file name to select, and would show "Music"
// typed in its name field.
QString defaultOpenFolder() {
  for (const QString& folder : {QStandardPaths::writableLocation(QStandardPaths::MusicLocation), QDir::homePath()})
    if (isFolder(folder.toStdString())) return folder;
  return {};
}

}  // namespace

void setDialogOwnerWindow(QWindow* window) { ownerWindow() = window; }

std::optional<std::string> showOpenAudioDialog(const std::string& startFolder) {
  if (!widgetsAvailable()) return std::nullopt;
  const QString folder = isFolder(startFolder) ? QString::fromStdString(startFolder) : defaultOpenFolder();
  QFileDialog dialog(nullptr, QString(), folder,
                     QStringLiteral("Audio Files (*.wav *.mp3 *.flac *.aiff *.aif);;WAV Files (*.wav);;All Files (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> showSaveDialog(const std::string& suggestedName, int exportFormat,
                                          const std::string& startFolder) {
  logDiag("save dialog: creating");
  if (!widgetsAvailable()) return std::nullopt;
  const std::string ext = exportFormatExtension(exportFormat);
  const QString filter = QStringLiteral("%1 Audio (*.%2)")
                             .arg(QString::fromUtf8(exportFormatDisplayName(exportFormat)), QString::fromStdString(ext));
  logDiag("save dialog: checking start folder '%s'", startFolder.c_str());
  QFileDialog dialog(nullptr, QString(), isFolder(startFolder) ? QString::fromStdString(startFolder) : QString(),
                     filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QString::fromStdString(ext));
  dialog.selectFile(QString::fromStdString(suggestedName));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setWindowModality(Qt::ApplicationModal);
  const int answer = dialog.exec();
  logDiag("save dialog: closed result=%d", answer);
  if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ensureFileExtension(dialog.selectedFiles().first().toStdString(), ext);
}

std::string ensureFileExtension(const std::string& path, const std::string& ext) {
  const std::string suffix = "." + ext;
  if (path.size() >= suffix.size()) {
    std::string tail = path.substr(path.size() - suffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == suffix) return path;
  }
  return path + suffix;
}

bool writeClipboardText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(text);
  // Another owner (or no clipboard service) may refuse the text: report what really arrived.
  return clipboard->text() == text;
}

}  // namespace nimbral
