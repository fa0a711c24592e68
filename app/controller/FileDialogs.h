// The open dialog for audio files, the save dialog of exports and the clipboard, through Qt.
#pragma once

#include <QString>

#include <optional>
#include <string>

class QWindow;

namespace nimbral {

// The window the dialogs are modal to (null until the window exists).
void setDialogOwnerWindow(QWindow* window);
// "Audio Files", "WAV Files", "All Files"; starts in startFolder when it is an existing folder,
// else in the Music folder, or in the home folder where there is no Music folder. Nothing when
// cancelled or when no dialog can be shown.
std::optional<std::string> showOpenAudioDialog(const std::string& startFolder);
// One file type, "<format> Audio" with "*.<ext>", the suggested name, and the start folder when it
// exists; the returned path always ends in ".<ext>".
std::optional<std::string> showSaveDialog(const std::string& suggestedName, int exportFormat,
                                          const std::string& startFolder);
// The path unchanged when it already ends in "." + ext in any letter case, else with it appended.
std::string ensureFileExtension(const std::string& path, const std::string& ext);
// Puts the text on the system clipboard; false when the clipboard did not take it.
bool writeClipboardText(const QString& text);

}  // namespace nimbral
