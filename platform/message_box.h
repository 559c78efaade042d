// A modal message box: shows a text and returns when the user has acknowledged it. The
// program installs the handler that fits its console (a window or the terminal); until then
// the message goes to standard error.
#pragma once
#include <functional>
#include <string_view>

namespace falare::platform {

// Text and title are Windows-1252.
using MessageBoxHandler = std::function<void(std::string_view text, std::string_view title)>;

// Installs a handler; an empty one restores the default (standard error, UTF-8).
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(std::string_view text, std::string_view title = {});

}  // namespace falare::platform
