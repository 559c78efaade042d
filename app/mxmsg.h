// The mixer program's spoken messages: a key names a text, and SpeakMessage shows the text
// and speaks it, preferring a recording of the same name in the message directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare {

std::string MessageText(std::string_view key);
// Every key of the catalogue, in order.
std::vector<std::string> CatalogueKeys();
void SpeakMessage(std::string_view key, int lineBreaks);
void ClearFromRow(int row);

}  // namespace falare
